/*
 * Gives the benchmarks repeatable texts with a known character count, a running main form with
 * simulated clicks and drops, and readings of time and memory. makeText hands the user shapes to
 * userText, which counts code points once the text is complete, and builds the others itself,
 * adding up the count piece by piece; toCp1250 turns a file variant into the bytes of a file for
 * dropFile. prepareEnvironment has to run before the application object is made, and startForm
 * after it. Errors the form would show in a box end up in a counter that errorBoxes reads.
 */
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

// makeText adds up `characters` without checking it against the text, so a new entry must bring
// its own right count in code points, not UTF-16 units.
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

// Picks the number out of a line such as "VmHWM:   123456 kB", giving 123456. The colon in the key
// keeps a field from matching a longer name that starts the same; a negative result means that
// nothing was read.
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
    // Counting in base 25 without a zero digit: the decrement before each letter makes "a" follow
    // nothing and "aa" follow "ž". Index 0 gives "a", 24 gives "ž", 25 gives "aa" and 26 gives
    // "ab"; a plain base conversion could not tell "a" from "aa".
    while (i > 0) {
        --i;
        word.prepend(alphabet.at(qsizetype(i % base)));
        i /= base;
    }
    return word;
}

} // namespace

namespace {

// Starts from the UTF-16 units and takes one off for each surrogate pair, so "a😀" is 3 units and 2
// characters. A surrogate without its partner counts as one.
qsizetype codePoints(const QString &text)
{
    qsizetype n = text.size();
    for (qsizetype i = 1; i < text.size(); ++i)
        n -= text[i].isLowSurrogate() && text[i - 1].isHighSurrogate() ? 1 : 0;
    return n;
}

// The texts users meet, built from pieces picked by a fixed pseudo-random walk up to `length`
// units, never splitting a piece.
BigText userText(qsizetype length, Shape shape)
{
    quint32 state = 4242;
    auto next = [&state](quint32 n) {
        // The unsigned product wraps at 32 bits by design. The upper half is used because the low
        // bits of such a generator repeat after short periods; the result is therefore below 65536
        // whatever `n` is, and `n` must not be 0.
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    static const QStringList slovenian = QString::fromUtf8(
        "število znakov čaša šola žaba Čebela in Šipek Žerjav besedilo dolžina kopiraj prilepi okno ključ na vrhu več "
        "vrstic je podjetje sporočilo izdelek stal oz. da bo so bili smo leta dne ura pošta Ljubljana Maribor Kranj "
        "občina zakon člen odstavek pogodba račun znesek").split(u' ');
    // Prose and paragraph texts may be written as Windows-1250, so a character added here or to
    // the words above needs a case in toCp1250, which ends the program at one it does not know.
    static const QStringList inserts = QString::fromUtf8(
        "12. 3. 2024|1.234,56 €|12 %|„novi“|(glej spodaj)|– po pošti –|https://www.primer.si/o-nas|info@primer.si|"
        "št. 45/2023|»Kamnik d.o.o.«|[1]|7.30|…|npr.|—").split(u'|');
    QString text;
    text.reserve(length);
    auto sentence = [&] {
        QString s;
        // Between 6 and 19 words, about one in five of them an insert. Each call of next moves the
        // walk on, so adding, removing or reordering one changes all the text after it and makes
        // earlier figures incomparable.
        const quint32 words = 6 + next(14);
        for (quint32 w = 0; w < words; ++w) {
            if (w > 0)
                s += next(9) == 0 ? QStringLiteral(", ") : QStringLiteral(" ");
            s += next(5) == 0 ? inserts[next(quint32(inserts.size()))] : slovenian[next(quint32(slovenian.size()))];
        }
        if (!s.isEmpty())
            s[0] = s[0].toUpper();
        return s + (next(6) == 0 ? QStringLiteral("? ") : QStringLiteral(". "));
    };
    // Takes a piece whole or not at all, and the first refusal ends the caller's loop. The text is
    // thus never longer than `length`, and may be shorter by less than the refused piece.
    auto add = [&](const QString &piece) {
        if (text.size() + piece.size() > length)
            return false;
        text += piece;
        return true;
    };
    switch (shape) {
    case Shape::Prose:
        for (;;) {
            QString paragraph;
            for (quint32 i = 1 + next(4); i > 0; --i)
                paragraph += sentence();
            // Trimming removes the blank that the last sentence ends with, so the paragraph's line
            // break follows its full stop or question mark directly.
            if (!add(paragraph.trimmed() + QStringLiteral("\r\n")))
                break;
        }
        break;
    case Shape::Paragraph:
        while (add(sentence())) {
        }
        break;
    case Shape::Cjk: {
        static const QString han = QString::fromUtf8(
            "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重被走电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产入先山五太水万市眼体别处总才场师书");
        static const QString kana = QString::fromUtf8("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをんアイウエオカキクケコ");
        // Each piece is one UTF-16 unit, about one in three of them kana. A punctuation mark
        // follows roughly every eighteenth, and it too can be the piece that no longer fits.
        while (add(next(3) == 0 ? QString(kana[next(quint32(kana.size()))]) : QString(han[next(quint32(han.size()))]))) {
            if (next(18) == 0 && !add(next(2) ? QString::fromUtf8("。") : QString::fromUtf8("、")))
                break;
        }
        break;
    }
    case Shape::Rtl: {
        static const QStringList words = QString::fromUtf8(
            "مرحبا بالعالم هذا نص عربي للتجربة مع بعض الكلمات كتاب مدرسة שלום עולם זהו טקסט בעברית לבדיקה ספר "
            "בית ספר 2024 (القاهرة) «تل أبيب» ،").split(u' ');
        while (add(words[next(quint32(words.size()))] + (next(10) == 0 ? QStringLiteral(". ") : QStringLiteral(" ")))) {
        }
        break;
    }
    case Shape::Emoji: {
        static const QStringList pieces = QString::fromUtf8(
            "👩‍💻 👨‍👩‍👧‍👦 🇸🇮 🇩🇪 🇯🇵 👍🏽 👋🏻 🧑🏿‍🚀 ❤️ 😀 🎉 in na je beseda okno ok 👍 🏳️‍🌈").split(u' ');
        while (add(pieces[next(quint32(pieces.size()))] + QStringLiteral(" "))) {
        }
        break;
    }
    case Shape::Marks: {
        static const QString base = QStringLiteral("aeiouncszdgrlmptkbvhj");
        for (;;) {
            QString word;
            // From 2 to 9 letters, each with 1 to 3 marks from U+0300 to U+036F.
            for (quint32 i = 2 + next(8); i > 0; --i) {
                word += base[next(quint32(base.size()))];
                for (quint32 m = 1 + next(3); m > 0; --m)
                    word += QChar(char16_t(0x300 + next(0x70)));
            }
            if (!add(word + QStringLiteral(" ")))
                break;
        }
        break;
    }
    case Shape::Devanagari: {
        static const QStringList words = QString::fromUtf8(
            "नमस्ते दुनिया यह एक परीक्षण है हिन्दी भाषा में लिखा गया पाठ विद्यालय पुस्तक क्षेत्र प्रधानमंत्री २०२४ । और के की").split(u' ');
        while (add(words[next(quint32(words.size()))] + QStringLiteral(" "))) {
        }
        break;
    }
    case Shape::Columns:
        for (;;) {
            QString line;
            for (int column = 0; column < 8; ++column) {
                if (column > 0)
                    line += u'\t';
                // The third and sixth of the eight cells are amounts. As next stays below 65536,
                // they run from 0.00 to 655.35.
                line += column % 3 == 2 ? QString::number(next(100000) / 100.0, 'f', 2) : slovenian[next(quint32(slovenian.size()))];
            }
            if (!add(line + QStringLiteral("\r\n")))
                break;
        }
        break;
    case Shape::Empty:
        // Each line end takes two units and counts as two characters, so a length of 5 gives 4
        // units and a count of 4.
        while (add(QStringLiteral("\r\n"))) {
        }
        break;
    case Shape::Repeated:
        text = QString(length, u'a');
        break;
    default:
        break;
    }
    return BigText { text, codePoints(text) };
}

} // namespace

bool hasCp1250(Shape shape)
{
    switch (shape) {
    case Shape::Lines: case Shape::Prose: case Shape::Paragraph: case Shape::Columns: case Shape::Empty: case Shape::Repeated:
        return true;
    default:
        return false;
    }
}

BigText makeText(qsizetype length, Shape shape, bool forFile)
{
    // User shapes leave here, and `forFile` has no effect on them.
    if (std::find(std::begin(kUserShapes), std::end(kUserShapes), shape) != std::end(kUserShapes))
        return userText(length, shape);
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
        // Each letter is a single unit, so this shape reaches `length` exactly and its size is
        // also its character count.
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
        // The 1 stands for the blank before the word. At 53 units a word of 6 makes 60 and stays
        // on the line; at 55 a word of 8 would make 64, so CR LF takes the blank's place and the
        // line starts again at 8.
        const bool breakLine = shape == Shape::Lines && lineLength + 1 + word.text.size() > 60;
        const QString separator = out.text.isEmpty() ? QString() : breakLine ? QStringLiteral("\r\n") : QStringLiteral(" ");
        // Tested before the separator is added, so the text ends with a word; when not even the
        // first word fits, it stays empty.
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

// Writes one byte for each UTF-16 unit, so the file is as many bytes long as the text has units.
// ASCII, line ends and tabs included, passes unchanged; 'č' (U+010D) becomes 0xE8.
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
        case u'„': out += char(0x84); break;
        case u'“': out += char(0x93); break;
        case u'–': out += char(0x96); break;
        case u'—': out += char(0x97); break;
        case u'…': out += char(0x85); break;
        case u'»': out += char(0xBB); break;
        case u'«': out += char(0xAB); break;
        // Ends the run rather than writing a substitute, which would make the dropped file differ
        // from the text whose count is expected.
        default: qFatal("toCp1250: U+%04X has no byte here", unsigned(u));
        }
    }
    return out;
}

// These names label the table rows and are also what shapeFromName compares with, so renaming one
// changes the name that is accepted.
QString shapeName(Shape shape)
{
    switch (shape) {
    case Shape::Lines: return QStringLiteral("lines");
    case Shape::Words: return QStringLiteral("words");
    case Shape::Unique: return QStringLiteral("unique");
    case Shape::Unbroken: return QStringLiteral("unbroken");
    case Shape::Prose: return QStringLiteral("prose");
    case Shape::Paragraph: return QStringLiteral("paragraph");
    case Shape::Cjk: return QStringLiteral("cjk");
    case Shape::Rtl: return QStringLiteral("rtl");
    case Shape::Emoji: return QStringLiteral("emoji");
    case Shape::Marks: return QStringLiteral("marks");
    case Shape::Devanagari: return QStringLiteral("devanagari");
    case Shape::Columns: return QStringLiteral("columns");
    case Shape::Empty: return QStringLiteral("empty");
    case Shape::Repeated: return QStringLiteral("aaa");
    }
    return {};
}

bool shapeFromName(const QString &name, Shape &shape)
{
    // Generic because the two arrays differ in length and so in type. Case matters in the
    // comparison, and `shape` is left untouched when no name matches.
    auto find = [&](const auto &shapes) {
        for (const Shape s : shapes) {
            if (shapeName(s) == name) {
                shape = s;
                return true;
            }
        }
        return false;
    };
    return find(kAllShapes) || find(kUserShapes);
}

QString sizeName(qsizetype length)
{
    // Only whole multiples get a larger unit, tried from the largest down: 33554432 is "32 Mi",
    // 1000000 is "1 MB", but 1500000 is "1500 KB" and 1536 is "1536 B".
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
    // Fractions are allowed: "1.5m" gives 1500000 and "0.5k" gives 500. Negative numbers give 0,
    // and so does a label such as "1 MB", whose ending is none of these.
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
    // Qt reads the variable while the application object is being made, so a later call would have
    // no effect on the platform. An empty value is treated like a missing one.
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
    // Set before the form is made, so that errors raised while it starts are counted too.
    TApplication::SetExceptionBox([](const QString &caption, const QString &text) {
        ++g_errorBoxes;
        std::fprintf(stderr, "error box: %s: %s\n", qPrintable(caption), qPrintable(text));
    });
    auto form = znk::test::startMainForm();
    // Finishes the first layout and painting here, which would otherwise fall into the first
    // measured step.
    drain();
    return form;
}

int errorBoxes() { return g_errorBoxes; }

void drain()
{
    // Events posted while one pass runs are picked up by the next; the fixed number of passes ends
    // the call even when handlers keep posting.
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
    // The events go to the native window's object rather than to a widget, so Qt finds the widget
    // under the point as it does in a real drag. The point is in the middle, 10 pixels above the
    // bottom edge.
    QWindow *window = form.Window()->windowHandle();
    const QPointF at(form.Window()->width() / 2.0, form.Window()->height() - 10.0);
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(path) });
    // The order matters, since Qt delivers a drop to the widget that took the drag before it.
    // sendEvent returns after delivery, which lets `data` live on the stack.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    // Running the queued calls before returning puts the work they do inside the time measured
    // around dropFile.
    QCoreApplication::sendPostedEvents(form.Window(), QEvent::MetaCall); // the window's handler
}

double nowMs()
{
    // The clock starts at the first call, so only differences between two results mean anything.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return double(clock.nsecsElapsed()) / 1e6;
}

void resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // When the file cannot be opened nothing is reset, and the peak still covers the time before
    // this call.
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5"); // resets VmHWM to the present resident size
}

double peakRssMb() { return readStatusKb("VmHWM") / 1024.0; }
double currentRssMb() { return readStatusKb("VmRSS") / 1024.0; }

// Takes a copy because it sorts. {4, 1, 3} gives 3, {4, 1, 3, 2} gives 2.5, and no values give -1.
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
            // The file repeats the model for each processor, so the first is enough; without such
            // a line the name stays empty.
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
