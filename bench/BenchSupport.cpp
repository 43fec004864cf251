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

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString ms(double value)
{
    if (value < 0)
        return QStringLiteral("–");
    if (value < 1)
        return fixed(value, 3);
    if (value < 100)
        return fixed(value, 1);
    return fixed(value, 0);
}

} // namespace

BigText makeText(qsizetype length, Shape shape, bool forFile)
{
    const std::vector<Word> list = words(forFile);
    BigText out;
    out.text.reserve(length);
    // A fixed pseudo-random walk over the words, so every run builds the same text.
    quint32 state = 12345;
    qsizetype lineLength = 0;
    for (;;) {
        state = state * 1103515245u + 12345u;
        const Word &word = list[(state >> 16) % list.size()];
        const bool breakLine = shape == Shape::Lines && lineLength + 1 + word.text.size() > 60;
        const QString separator = lineLength == 0 ? QString() : breakLine ? QStringLiteral("\r\n") : QStringLiteral(" ");
        if (out.text.size() + separator.size() + word.text.size() > length)
            break;
        out.text += separator;
        out.characters += separator.size();
        if (breakLine)
            lineLength = 0;
        else if (!separator.isEmpty())
            ++lineLength;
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

QString shapeName(Shape shape) { return shape == Shape::Lines ? QStringLiteral("lines") : QStringLiteral("single"); }

QString sizeName(qsizetype length)
{
    if (length >= 1'000'000 && length % 1'000'000 == 0)
        return QString::number(length / 1'000'000) + QStringLiteral(" MB");
    if (length >= 1000 && length % 1000 == 0)
        return QString::number(length / 1000) + QStringLiteral(" KB");
    return QString::number(length) + QStringLiteral(" B");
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

void typeKey(QWidget *widget, char key) { QTest::keyClick(widget, key); }

void backspace(QWidget *widget) { QTest::keyClick(widget, Qt::Key_Backspace); }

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

Table::Table(QString title)
    : m_title(std::move(title))
{
}

void Table::add(Row row)
{
    printRow(row);
    m_rows.push_back(std::move(row));
}

void Table::printHeader() const
{
    std::printf("\n### %s\n\n", qPrintable(m_title));
    std::printf("| text | shape | step | runs | event → caption (ms) | of which handler | then layout + paint | peak RSS (MB) | captions | note |\n");
    std::printf("|---|---|---|---:|---:|---:|---:|---:|---|---|\n");
    std::fflush(stdout);
}

void Table::printRow(const Row &row) const
{
    QString range;
    if (row.total.size() > 1) {
        const auto [lo, hi] = std::minmax_element(row.total.begin(), row.total.end());
        range = QStringLiteral(" (") + ms(*lo) + QStringLiteral("–") + ms(*hi) + QStringLiteral(")");
    }
    std::printf("| %s | %s | %s | %d | %s%s | %s | %s | %s | %s | %s |\n", qPrintable(row.text), qPrintable(row.shape),
                qPrintable(row.what), int(row.total.size()), qPrintable(ms(median(row.total))), qPrintable(range),
                qPrintable(ms(median(row.handler))), qPrintable(ms(median(row.paint))), qPrintable(fixed(row.peakMb, 0)),
                row.captionsRight ? "right" : "WRONG", qPrintable(row.note));
    std::fflush(stdout);
}

bool Table::allCaptionsRight() const
{
    return std::all_of(m_rows.begin(), m_rows.end(), [](const Row &r) { return r.captionsRight; });
}

void measure(Row &row, const RunPlan &plan, const std::function<double(double &handler, double &paint)> &once,
             const std::function<void()> &between)
{
    resetPeakRss();
    const double start = nowMs();
    for (int run = 0; run < plan.maxRuns; ++run) {
        if (run > 0 && nowMs() - start > plan.budgetMs)
            break;
        double handler = -1;
        double paint = -1;
        row.total.push_back(once(handler, paint));
        if (handler >= 0)
            row.handler.push_back(handler);
        if (paint >= 0)
            row.paint.push_back(paint);
        if (between)
            between();
    }
    row.peakMb = peakRssMb();
}

Options parseOptions(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString &name = arguments[i];
        const QStringList values = arguments[i + 1].toLower().split(u',', Qt::SkipEmptyParts);
        if (name == u"--sizes") {
            options.sizes.clear();
            for (QString v : values) {
                qsizetype factor = 1;
                if (v.endsWith(u'k')) {
                    factor = 1000;
                    v.chop(1);
                } else if (v.endsWith(u'm')) {
                    factor = 1'000'000;
                    v.chop(1);
                }
                options.sizes.push_back(qsizetype(v.toDouble() * double(factor)));
            }
            ++i;
        } else if (name == u"--shapes") {
            options.shapes.clear();
            for (const QString &v : values)
                options.shapes.push_back(v == u"single" ? Shape::Single : Shape::Lines);
            ++i;
        } else if (name == u"--runs") {
            options.runs = std::max(1, values.value(0).toInt());
            ++i;
        }
    }
    return options;
}

RunPlan planFor(qsizetype length, Shape shape, const Options &options)
{
    if (shape == Shape::Single && length >= 5'000'000)
        return { 1, 0 };
    return { options.runs, 4000 };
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
