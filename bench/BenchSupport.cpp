#include "BenchSupport.h"

#include "Application.h"

#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QSysInfo>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <thread>

#include "FormTestSupport.h"

namespace znk::bench {

namespace {

struct Word {
    QString text;
    int characters;
};

// Slovenian words, one of them an emoji; the file variant writes "€" in its place.
std::vector<Word> words(bool forFile)
{
    std::vector<Word> out;
    const char16_t *plain[] = { u"število", u"znakov", u"čaša", u"šola", u"žaba", u"Čebela", u"in",
                                u"Šipek", u"Žerjav", u"besedilo", u"dolžina", u"kopiraj", u"prilepi",
                                u"okno", u"ključ", u"na", u"vrhu", u"več", u"vrstic", u"je" };
    for (const char16_t *w : plain) {
        const QString s = QString::fromUtf16(w);
        out.push_back({ s, int(s.size()) });
    }
    if (forFile)
        out.push_back({ QString::fromUtf16(u"€"), 1 });
    else
        out.push_back({ QString::fromUtf16(u"😀"), 1 }); // two UTF-16 units, one character
    return out;
}

int g_errorBoxes = 0;

double readStatusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

} // namespace

namespace {

// Letters of the Slovenian alphabet, for the words that are all different and the unbroken word.
const QString &letters()
{
    static const QString all = QString::fromUtf16(u"abcčdefghijklmnoprsštuvzž");
    return all;
}

// The i-th word of all words over the alphabet, shortest first: no two are the same.
QString uniqueWord(quint64 i)
{
    const QString &alphabet = letters();
    const quint64 base = quint64(alphabet.size());
    QString word;
    ++i;
    while (i > 0) {
        --i;
        word.prepend(alphabet.at(qsizetype(i % base)));
        i /= base;
    }
    return word;
}

} // namespace

BigText makeText(qsizetype length, Shape shape, bool forFile)
{
    BigText out;
    out.text.reserve(length);
    // A fixed pseudo-random walk, so every run builds the same text.
    quint32 state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    if (shape == Shape::Unbroken) {
        const QString &alphabet = letters();
        while (out.text.size() < length)
            out.text += alphabet.at(next() % alphabet.size());
        out.characters = out.text.size();
        return out;
    }
    const std::vector<Word> list = words(forFile);
    quint64 unique = 0;
    qsizetype lineLength = 0;
    for (;;) {
        Word word;
        if (shape == Shape::Unique) {
            const QString w = uniqueWord(unique++);
            word = { w, int(w.size()) };
        } else {
            word = list[next() % list.size()];
        }
        const bool breakLine = shape == Shape::Lines && lineLength + 1 + word.text.size() > 60;
        const QString separator = out.text.isEmpty() ? QString() : breakLine ? QStringLiteral("\r\n") : QStringLiteral(" ");
        if (out.text.size() + separator.size() + word.text.size() > length)
            break;
        out.text += separator;
        out.characters += separator.size();
        lineLength = breakLine ? 0 : lineLength + separator.size();
        out.text += word.text;
        out.characters += word.characters;
        lineLength += word.text.size();
    }
    return out;
}

QByteArray toCp1250(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out += char(u);
            continue;
        }
        switch (u) {
        case u'č': out += char(0xE8); break;
        case u'š': out += char(0x9A); break;
        case u'ž': out += char(0x9E); break;
        case u'Č': out += char(0xC8); break;
        case u'Š': out += char(0x8A); break;
        case u'Ž': out += char(0x8E); break;
        case u'€': out += char(0x80); break;
        default: qFatal("toCp1250: U+%04X has no byte here", unsigned(u));
        }
    }
    return out;
}

QString shapeName(Shape shape)
{
    switch (shape) {
    case Shape::Lines: return QStringLiteral("lines");
    case Shape::Words: return QStringLiteral("words");
    case Shape::Unique: return QStringLiteral("unique");
    case Shape::Unbroken: return QStringLiteral("unbroken");
    }
    return {};
}

bool shapeFromName(const QString &name, Shape &shape)
{
    for (const Shape s : kAllShapes) {
        if (shapeName(s) == name) {
            shape = s;
            return true;
        }
    }
    return false;
}

QString sizeName(qsizetype length)
{
    if (length >= 1 << 20 && length % (1 << 20) == 0)
        return QString::number(length >> 20) + QStringLiteral(" Mi");
    if (length >= 1'000'000 && length % 1'000'000 == 0)
        return QString::number(length / 1'000'000) + QStringLiteral(" MB");
    if (length >= 1000 && length % 1000 == 0)
        return QString::number(length / 1000) + QStringLiteral(" KB");
    return QString::number(length) + QStringLiteral(" B");
}

qsizetype sizeFromName(const QString &name)
{
    QString v = name.trimmed().toLower();
    qsizetype factor = 1;
    if (v.endsWith(u"mi")) {
        factor = 1 << 20;
        v.chop(2);
    } else if (v.endsWith(u'k')) {
        factor = 1000;
        v.chop(1);
    } else if (v.endsWith(u'm')) {
        factor = 1'000'000;
        v.chop(1);
    }
    bool ok = false;
    const double number = v.toDouble(&ok);
    return ok && number > 0 ? qsizetype(number * double(factor)) : 0;
}

void prepareEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
#ifdef ZNK_BENCH_OFFSCREEN_CONFIG
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + ZNK_BENCH_OFFSCREEN_CONFIG);
#else
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    }
    if (qEnvironmentVariableIsEmpty("QT_ACCESSIBILITY"))
        qputenv("QT_ACCESSIBILITY", "0");
}

std::unique_ptr<TForm1> startForm()
{
    TApplication::SetExceptionBox([](const QString &caption, const QString &text) {
        ++g_errorBoxes;
        std::fprintf(stderr, "error box: %s: %s\n", qPrintable(caption), qPrintable(text));
    });
    auto form = znk::test::startMainForm();
    drain();
    return form;
}

int errorBoxes() { return g_errorBoxes; }

void drain()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void clickButton(const TControl &button)
{
    QTest::mouseClick(button.Widget(), Qt::LeftButton, Qt::NoModifier, button.Widget()->rect().center());
}

void dropFile(TForm &form, const QString &path)
{
    QWindow *window = form.Window()->windowHandle();
    const QPointF at(form.Window()->width() / 2.0, form.Window()->height() - 10.0);
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(path) });
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    QCoreApplication::sendPostedEvents(form.Window(), QEvent::MetaCall); // the window's handler
}

double nowMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return double(clock.nsecsElapsed()) / 1e6;
}

void resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5"); // resets VmHWM to the present resident size
}

double peakRssMb() { return readStatusKb("VmHWM") / 1024.0; }
double currentRssMb() { return readStatusKb("VmRSS") / 1024.0; }

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString machineLine()
{
    QString cpu;
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (info.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : info.readAll().split('\n')) {
            if (line.startsWith("model name")) {
                cpu = QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
                break;
            }
        }
    }
    return QStringLiteral("%1, %2 cores, %3; Qt %4 (%5)")
        .arg(cpu)
        .arg(std::thread::hardware_concurrency())
        .arg(QSysInfo::prettyProductName(), QString::fromLatin1(qVersion()), QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM")));
}

} // namespace znk::bench
