// The memo's row index: the rows it counts for the caption, where rows break, and that rows kept
// up to date through edits are the rows of the same text wrapped from scratch.

#include "FieldFont.h"
#include "RowIndex.h"
#include "RowPositions.h"

#include <QFontMetricsF>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTest>

using namespace znk;
using znk::test::fieldFont;
using znk::test::positionAtX;
using znk::test::xOfPosition;

namespace znk {
// Rows read plainly in a failure's message.
char *toString(const Row &row)
{
    return qstrdup(QByteArray("{start " + QByteArray::number(row.start) + ", length " + QByteArray::number(row.length)
                              + ", line " + QByteArray::number(row.line) + (row.lastOfLine ? ", last}" : "}")));
}
} // namespace znk

namespace {

// A width that holds `columns` times the advance of 'a', and half an 'a' more.
qreal widthFor(int columns)
{
    const qreal a = QFontMetricsF(fieldFont()).horizontalAdvance(QLatin1Char('a'));
    return a * columns + a / 2;
}

bool hangs(QChar c) { return c == u' ' || c == QChar(0x3000) || c == u'\t'; }

// The rows of a text wrapped from scratch, a whole hard line at a time, by the breaking rules
// written out plainly: pieces run from one break opportunity to the next; a piece goes on the
// row if its content (without its trailing spaces and tabs, with the room of a hyphen when it
// ends in a soft hyphen) fits, or starts a row; spaces after a script other than Latin are as
// wide as they are shaped after it; a piece too wide for a row, or longer than 4096
// units, breaks between graphemes, where a space or a tab never starts a row.
QList<Row> referenceRows(const QString &text, const TextMeasure &m, double width)
{
    QList<Row> rows;
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    qsizetype lineStart = 0;
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const QString &line = lines[l];
        QList<qsizetype> breaks;
        QTextBoundaryFinder lineBreaks(QTextBoundaryFinder::Line, line);
        for (qsizetype b = lineBreaks.toNextBoundary(); b > 0; b = lineBreaks.toNextBoundary())
            breaks.append(b);
        QList<qsizetype> graphemes;
        QTextBoundaryFinder graphemeBreaks(QTextBoundaryFinder::Grapheme, line);
        for (qsizetype g = graphemeBreaks.toNextBoundary(); g > 0; g = graphemeBreaks.toNextBoundary())
            graphemes.append(g);
        // No row starts inside a grapheme (a combining mark after a space).
        breaks.removeIf([&](qsizetype b) { return !std::binary_search(graphemes.begin(), graphemes.end(), b); });
        QList<qsizetype> starts { 0 };
        double x = 0;
        auto place = [&](qsizetype from, qsizetype to) {
            for (qsizetype g = from; g < to;) {
                const qsizetype next = *std::upper_bound(graphemes.begin(), graphemes.end(), g);
                const QStringView piece = QStringView(line).sliced(g, next - g);
                const double room = piece == QStringView(u"\u00ad") ? m.softHyphenWidth() : m.advance(piece, x);
                if (g > starts.last() && x + room > width && !hangs(line[g])) {
                    starts.append(g);
                    x = 0;
                }
                x += m.advance(piece, x);
                g = next;
            }
        };
        qsizetype p = 0;
        for (const qsizetype q : breaks) {
            qsizetype contentEnd = q;
            while (contentEnd > p && hangs(line[contentEnd - 1]))
                --contentEnd;
            const QStringView content = QStringView(line).sliced(p, contentEnd - p);
            const double hyphen = contentEnd == q && content.endsWith(QChar(0xad)) ? m.softHyphenWidth() : 0;
            if (q - p > 4096) {
                if (p > starts.last()) {
                    starts.append(p);
                    x = 0;
                }
                place(p, q);
                p = q;
                continue;
            }
            if (p > starts.last() && x + m.advance(content, x) + hyphen > width) {
                starts.append(p);
                x = 0;
            }
            if (m.advance(content, x) + hyphen > width) {
                place(p, contentEnd);
            } else {
                x += m.advance(content, x);
                // Spaces after another script than Latin are in that script's font.
                const QStringView hanging = QStringView(line).sliced(contentEnd, q - contentEnd);
                if (!content.isEmpty() && content.back().unicode() >= 0x250 && !hanging.isEmpty()
                    && std::all_of(hanging.begin(), hanging.end(), [](QChar c) { return c == u' '; })) {
                    x += std::max(0.0, m.advance(QStringView(line).sliced(p, q - p), 0) - m.advance(content, 0));
                    contentEnd = q;
                }
            }
            place(contentEnd, q);
            p = q;
        }
        for (qsizetype i = 0; i < starts.size(); ++i) {
            const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : line.size();
            rows.append(Row { lineStart + starts[i], end - starts[i], l, i + 1 == starts.size() });
        }
        lineStart += line.size() + 2;
    }
    return rows;
}

// Small chunks of row starts for a test's lines, while it lives.
struct RowChunks {
    explicit RowChunks(bool small)
    {
        if (small)
            RowIndex::setRowChunks(8, 16);
    }
    ~RowChunks() { RowIndex::setRowChunks(8192, 4096); }
    RowChunks(const RowChunks &) = delete;
    RowChunks &operator=(const RowChunks &) = delete;
};

QList<Row> allRows(const RowIndex &index)
{
    QList<Row> rows;
    for (qsizetype i = 0; i < index.rowCount(); ++i)
        rows.append(index.row(i));
    return rows;
}

} // namespace

class TestRowIndex final : public QObject {
    Q_OBJECT

private slots:
    void captionCounts_data();
    void captionCounts();
    void longLineBreaksIntoRows_data();
    void longLineBreaksIntoRows();
    void tabsReachTheNextStop_data();
    void tabsReachTheNextStop();
    void rowsEqualQtLayout_data();
    void rowsEqualQtLayout();
    void xAlongARowWithTabs();
    void noRowStartsInsideAPair();
    void editsThatMakeOrPartLineBreaks_data();
    void editsThatMakeOrPartLineBreaks();
    void editsInRunsOfOneLetter_data();
    void editsInRunsOfOneLetter();
    void keysOneAfterAnotherInARun();
    void editsKeepRowsOfTheWholeText_data();
    void editsKeepRowsOfTheWholeText();
    void newTextWidthOrFontThenEdits_data();
    void newTextWidthOrFontThenEdits();
    void largeTextsWrappedWhole_data();
    void largeTextsWrappedWhole();
    void savedRowsOutliveEditsOfTheirLines();
    void rowsInPartsSharedWithSavedRows();
    void rowsOnThreadsEqualRowsOnOne_data();
    void rowsOnThreadsEqualRowsOnOne();
    void measureLearnsOnThreadsAsOnOne();
    void longLinesInPiecesOnThreads_data();
    void longLinesInPiecesOnThreads();
    void longLinesMeasuredAheadAsOnOne_data();
    void longLinesMeasuredAheadAsOnOne();
    void longLineMeasuredAheadLearnsAsOnOne();
};

void TestRowIndex::captionCounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("three letters") << QStringLiteral("abc") << 1;
    QTest::newRow("three letters and a break") << QStringLiteral("abc\r\n") << 1;
    QTest::newRow("two lines") << QStringLiteral("abc\r\ndef") << 2;
    QTest::newRow("a break alone") << QStringLiteral("\r\n") << 1;
    QTest::newRow("two breaks") << QStringLiteral("\r\n\r\n") << 2;
    QTest::newRow("three letters and two breaks") << QStringLiteral("abc\r\n\r\n") << 2;
    QTest::newRow("300 letters in rows of 120") << QString(300, QLatin1Char('a')) << 3;
    QTest::newRow("lone CR and LF break nothing") << QStringLiteral("a\rb\nc\vd\fe\u0085f") << 1;
    QTest::newRow("spaces hang at a row's end") << QStringLiteral("a") + QString(500, QLatin1Char(' ')) << 1;
}

void TestRowIndex::captionCounts()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    TextStore store(text);
    RowIndex index(store, fieldFont(), widthFor(120));
    QCOMPARE(index.lineCountForCaption(), qsizetype(lines));
}

void TestRowIndex::longLineBreaksIntoRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("lengths");
    QTest::newRow("one word: between graphemes") << QString(300, QLatin1Char('a')) << QList<int> { 120, 120, 60 };
    QTest::newRow("words: at the spaces") << QStringLiteral("aaaaaaaaaaaaaaaaaaa ").repeated(15) << QList<int> { 120, 120, 60 };
}

void TestRowIndex::longLineBreaksIntoRows()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, lengths);
    TextStore store(text);
    // A space is no wider than an 'a', so a row of 120 a's holds 6 words of 19 and a space
    const qreal a = QFontMetricsF(fieldFont()).horizontalAdvance(QLatin1Char('a'));
    const qreal space = QFontMetricsF(fieldFont()).horizontalAdvance(QLatin1Char(' '));
    QVERIFY(space <= a);
    RowIndex index(store, fieldFont(), widthFor(120));
    QCOMPARE(index.rowCount(), lengths.size());
    qsizetype start = 0;
    for (int i = 0; i < lengths.size(); ++i) {
        const Row r = index.row(i);
        QCOMPARE(r.start, start);
        QCOMPARE(r.length, qsizetype(lengths[i]));
        QCOMPARE(r.lastOfLine, i + 1 == lengths.size());
        start += r.length;
        QCOMPARE(index.rowOfPosition(r.start), qsizetype(i));
        if (i > 0)
            QCOMPARE(index.rowOfPosition(r.start, Affinity::Upstream), qsizetype(i - 1));
    }
}

void TestRowIndex::tabsReachTheNextStop_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("rows");
    // Stops every 80 pixels, measured from the row's start; tabs at a row's end hang past it, as
    // spaces do, and what comes after them starts the next row at x 0.
    QTest::newRow("two tabs in 170 px") << QStringLiteral("\t\t") << qreal(170) << 1;
    QTest::newRow("three tabs in 170 px hang") << QStringLiteral("\t\t\t") << qreal(170) << 1;
    QTest::newRow("a letter after them starts a row") << QStringLiteral("\t\t\ta") << qreal(170) << 2;
    QTest::newRow("a letter takes a tab to the same stop") << QStringLiteral("a\ta\t") << qreal(170) << 1;
    QTest::newRow("each row starts at x 0") << QStringLiteral("\t\t\ta\t\t\ta") << qreal(170) << 3;
    // A word is placed when its text fits, not its tab: the row of columns fills the width.
    QTest::newRow("a word at the end of a row of columns") << QStringLiteral("ab\tcd\tef\tgh\t") << qreal(260) << 1;
}

void TestRowIndex::tabsReachTheNextStop()
{
    QFETCH(QString, text);
    QFETCH(qreal, width);
    QFETCH(int, rows);
    TextStore store(text);
    RowIndex index(store, fieldFont(), width);
    QCOMPARE(index.rowCount(), qsizetype(rows));
    QCOMPARE(xOfPosition(index, store, text.indexOf(u'\t') + 1), 80.0);
}

// An independent wrap: Qt's own layout of the hard line at the same width, breaking at word
// boundaries and inside a word only where it must. Its widths are Qt's shaping of the whole row,
// so this checks that the widths the index adds up are the row's. (Qt's layout also breaks
// after any space, where its line breaking offers no break, as in "12. 3.", and places tabs by a
// rule of its own: texts with those are checked against the plainly written rules instead.)
void TestRowIndex::rowsEqualQtLayout_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("Slovenian words") << QStringLiteral("Število znakov in vrstic je lepo prikazano, kajne? Da! Čaša, šola, žaba. ");
    QTest::newRow("CJK without spaces") << QStringLiteral("日本語の文章は単語の間に空白を入れずに書かれます。中文也是这样书写的，没有空格。");
    QTest::newRow("Arabic") << QStringLiteral("مرحبا بالعالم هذا نص عربي للتجربة مع بعض الكلمات ");
    QTest::newRow("Hebrew") << QStringLiteral("שלום עולם זהו טקסט בעברית לבדיקה ");
    QTest::newRow("emoji") << QStringLiteral("👩‍💻 👍🏽 🇸🇮 🇩🇪 👨‍👩‍👧‍👦 ok 😀😀 ");
    QTest::newRow("combining marks") << QStringLiteral("e\u0301\u0302 a\u0308 o\u0303\u0304\u0306 z\u030c ");
    QTest::newRow("Devanagari") << QStringLiteral("नमस्ते दुनिया यह एक परीक्षण है ");
    QTest::newRow("Thai") << QStringLiteral("สวัสดีชาวโลกนี่คือการทดสอบภาษาไทย ");
    QTest::newRow("one letter repeated") << QString(1000, QLatin1Char('a'));
    QTest::newRow("a letter kerned with itself") << QString(1000, QLatin1Char('W'));
}

void TestRowIndex::rowsEqualQtLayout()
{
    QFETCH(QString, text);
    const QString line = text.repeated(20);
    TextStore store(line);
    for (const qreal width : { qreal(97), qreal(250), qreal(992) }) {
        RowIndex index(store, fieldFont(), width);
        QTextLayout layout(line, fieldFont());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QList<qsizetype> starts;
        layout.beginLayout();
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
            row.setLineWidth(width);
            starts.append(row.textStart());
        }
        layout.endLayout();
        QList<qsizetype> ours;
        for (qsizetype i = 0; i < index.rowCount(); ++i)
            ours.append(index.row(i).start);
        QCOMPARE(ours, starts);
    }
}

// A tab inside a piece (no break before the full stop after it) reaches the stop from where it
// stands, and the row's runs are cut at it with the same x.
void TestRowIndex::xAlongARowWithTabs()
{
    const QString text = QStringLiteral("ab\t.cd\t\tx");
    TextStore store(text);
    RowIndex index(store, fieldFont(), 992);
    const TextMeasure &m = index.measure();
    const double ab = m.advance(u"ab", 0);
    QCOMPARE(xOfPosition(index, store, 1), m.advance(u"a", 0));
    QCOMPARE(xOfPosition(index, store, 2), ab);
    QCOMPARE(xOfPosition(index, store, 3), 80.0);
    QCOMPARE(xOfPosition(index, store, 6), 80 + m.advance(u".cd", 0));
    QCOMPARE(xOfPosition(index, store, 8), 240.0);
    const std::vector<RowRun> runs = index.runsOfRow(0);
    const std::vector<RowRun> expected {
        { 0, 2, 0, ab, false }, { 2, 1, ab, 80 - ab, true }, { 3, 3, 80, m.advance(u".cd", 0), false },
        { 6, 1, 80 + m.advance(u".cd", 0), 80 - m.advance(u".cd", 0), true }, { 7, 1, 160, 80, true },
        { 8, 1, 240, m.advance(u"x", 0), false },
    };
    QCOMPARE(runs.size(), expected.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        QCOMPARE(runs[i].start, expected[i].start);
        QCOMPARE(runs[i].length, expected[i].length);
        QCOMPARE(runs[i].x, expected[i].x);
        QCOMPARE(runs[i].width, expected[i].width);
        QCOMPARE(runs[i].tab, expected[i].tab);
    }
    for (qsizetype p = 0; p <= text.size(); ++p)
        QCOMPARE(positionAtX(index, store, 0, xOfPosition(index, store, p)), p);
}

// Qt's finders put a boundary inside a pictograph's surrogate pair after Thai; rows never start there.
void TestRowIndex::noRowStartsInsideAPair()
{
    const QString text = QStringLiteral("สวัสดี👩‍💻 ab สวัสดี😀x ").repeated(40);
    TextStore store(text);
    for (const qreal width : { qreal(4), widthFor(3), qreal(80), qreal(150), qreal(333) }) {
        RowIndex index(store, fieldFont(), width);
        for (qsizetype i = 0; i < index.rowCount(); ++i) {
            const qsizetype start = index.row(i).start;
            QVERIFY2(start == 0 || !(text[start].isLowSurrogate() && text[start - 1].isHighSurrogate()),
                     qPrintable(QStringLiteral("row %1 starts at %2 at %3 px").arg(i).arg(start).arg(width)));
        }
    }
}

void TestRowIndex::editsThatMakeOrPartLineBreaks_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::newRow("LF after a CR that ended a row") << QStringLiteral("\r\r\r\r\u0301") << 2 << 3 << QStringLiteral("\n\n");
    QTest::newRow("LF after a lone CR") << QStringLiteral("ab\rcdefgh") << 3 << 0 << QStringLiteral("\n");
    QTest::newRow("between CR and LF") << QStringLiteral("abcd\r\nefgh") << 5 << 0 << QStringLiteral("xy");
    QTest::newRow("the CR of a pair") << QStringLiteral("abcd\r\nefgh") << 4 << 1 << QString();
    QTest::newRow("the LF of a pair") << QStringLiteral("abcd\r\nefgh") << 5 << 1 << QString();
    QTest::newRow("a pair and the line after") << QStringLiteral("ab\r\ncdefgh\r\nij") << 2 << 9 << QStringLiteral("k");
    QTest::newRow("lines pasted into a word") << QStringLiteral("abcdefgh") << 4 << 0 << QStringLiteral("1\r\n22\r\n\r\n333");
    // At 240 px the tabs after the mark fill a row from its start but fit after the mark.
    QTest::newRow("tabs broken over rows fit again") << QStringLiteral("\r\t\t\t\tשלום") << 4 << 5 << QString();
}

void TestRowIndex::editsThatMakeOrPartLineBreaks()
{
    QFETCH(QString, before);
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    for (const qreal width : { qreal(4), widthFor(2), widthFor(5), qreal(240) }) {
        TextStore store(before);
        RowIndex index(store, fieldFont(), width);
        index.onEdit(store.replace(position, removed, inserted));
        QCOMPARE(allRows(index), referenceRows(store.text(), index.measure(), width));
    }
}

// Full rows of one letter repeated are placed by their count of units: after an edit at the
// start, in the middle or at the end of such a run, and for a fresh wrap, rows are those of the
// plain rules.
void TestRowIndex::editsInRunsOfOneLetter_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    const QString run(20000, QLatin1Char('a'));
    QTest::newRow("a key at the run's start") << run << 0 << 0 << QStringLiteral("a");
    QTest::newRow("a key in its middle") << run << 10001 << 0 << QStringLiteral("a");
    QTest::newRow("a key at its end") << run << 20000 << 0 << QStringLiteral("a");
    QTest::newRow("another letter in its middle") << run << 9000 << 0 << QStringLiteral("b");
    QTest::newRow("a space in its middle") << run << 12345 << 0 << QStringLiteral(" ");
    QTest::newRow("a unit deleted in its middle") << run << 7000 << 1 << QString();
    QTest::newRow("a run of a letter kerned with itself") << QString(20000, QLatin1Char('W')) << 3 << 0 << QStringLiteral("W");
    QTest::newRow("a run ended by a space") << run + QStringLiteral(" word words") << 5 << 0 << QStringLiteral("a");
    QTest::newRow("a run ended by another run") << run + QString(15000, QLatin1Char('b')) << 100 << 0 << QStringLiteral("a");
    QTest::newRow("a run that starts mid-row") << QString(5003, QLatin1Char('b')) + run << 20 << 0 << QStringLiteral("bb");
    QTest::newRow("a run before a combining mark") << run + QStringLiteral("\u0301a") << 0 << 0 << QStringLiteral("a");
    QTest::newRow("an ideograph repeated breaks anywhere") << QString(20000, QChar(0x6f22)) << 5 << 0 << QStringLiteral("\u6f22");
    QTest::newRow("lines of runs") << run + QStringLiteral("\r\n") + run << 20002 << 0 << QStringLiteral("a\r\n");
}

void TestRowIndex::editsInRunsOfOneLetter()
{
    QFETCH(QString, before);
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    for (const qreal width : { widthFor(7), qreal(240), qreal(992) }) {
        TextStore store(before);
        RowIndex index(store, fieldFont(), width);
        QCOMPARE(allRows(index), referenceRows(store.text(), index.measure(), width));
        index.onEdit(store.replace(position, removed, inserted));
        const QList<Row> expected = referenceRows(store.text(), index.measure(), width);
        QCOMPARE(allRows(index), expected);
        RowIndex fresh(store, fieldFont(), width);
        QCOMPARE(allRows(fresh), expected);
    }
}

// The index keeps where a long run of one letter ends through the keys that follow (a key in
// such a run no longer reads it to its end): keys at the run's start, in its middle and at its
// end, wider letters that cut it and join it again, one after another, each ending in the rows of the
// plain rules.
void TestRowIndex::keysOneAfterAnotherInARun()
{
    struct Key {
        qsizetype position; // -1: the middle of the text
        qsizetype removed;
        QString inserted;
    };
    const QString a = QStringLiteral("a");
    const Key keys[] = {
        { -1, 0, a }, { -1, 0, a }, { 0, 0, a }, { 0, 0, QStringLiteral("W") }, { 1, 0, a }, { -1, 0, QStringLiteral("WW") },
        { -1, 0, a }, { -1, 1, QString() }, { 30000, 0, a }, { 30001, 0, QStringLiteral("aa") }, { 0, 1, QString() },
        { 15000, 2, QString() }, { -1, 0, QStringLiteral(" ") }, { -1, 1, a }, { 40, 0, QStringLiteral("\r\n") }, { 40, 2, QString() },
    };
    for (const auto &[width, inParts] : { std::pair { widthFor(7), false }, std::pair { qreal(992), false }, std::pair { widthFor(7), true } }) {
        const RowChunks chunks(inParts);
        TextStore store(QString(30000, QLatin1Char('a')) + QStringLiteral(" word ") + QString(9000, QLatin1Char('a')));
        RowIndex index(store, fieldFont(), width);
        QCOMPARE(allRows(index), referenceRows(store.text(), index.measure(), width));
        for (const Key &key : keys) {
            const qsizetype at = key.position < 0 ? store.units() / 2 : key.position;
            index.onEdit(store.replace(at, key.removed, key.inserted));
            QCOMPARE(allRows(index), referenceRows(store.text(), index.measure(), width));
        }
    }
}

void TestRowIndex::editsKeepRowsOfTheWholeText_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("steps");
    QTest::newRow("a few graphemes a row") << 3u << widthFor(7) << 300;
    QTest::newRow("thirty a row") << 11u << widthFor(30) << 300;
    QTest::newRow("memo width") << 5u << qreal(992) << 300;
    QTest::newRow("memo width, long words") << 8u << qreal(992) << 120;
    QTest::newRow("runs of one letter") << 13u << widthFor(7) << 80;
    QTest::newRow("memo width, runs of one letter") << 17u << qreal(992) << 80;
    // Every line of more than 8 rows keeps its row starts in chunks of 16, which edits share.
    QTest::newRow("in parts: a few graphemes a row") << 3u << widthFor(7) << 300;
    QTest::newRow("in parts: thirty a row") << 11u << widthFor(30) << 300;
    QTest::newRow("in parts: runs of one letter") << 13u << widthFor(7) << 80;
}

void TestRowIndex::editsKeepRowsOfTheWholeText()
{
    QFETCH(quint32, seed);
    QFETCH(qreal, width);
    QFETCH(int, steps);
    static const QString atoms[] = {
        QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("word "),
        QStringLiteral("\t"), QStringLiteral("😀"), QStringLiteral("e\u0301\u0302"), QStringLiteral(" \u0301"), QStringLiteral("שלום "),
        QStringLiteral("unbrokenunbrokenunbroken"), QStringLiteral("  "), QStringLiteral("(\"x\") "),
        QStringLiteral("漢字かな"), QStringLiteral("\u3000"), QStringLiteral("a\u00adb"), QStringLiteral("x-y "),
        QString(QChar(0)) + QStringLiteral("\v\f\u0085"), QStringLiteral("\u200d"), QStringLiteral("123.45 "),
        QStringLiteral("Da, ne!Kaj?a.b;c:d "), QStringLiteral("( ščž "), QStringLiteral("5 5,5 "),
        QStringLiteral("😀a😀,😀 "), QStringLiteral("👍🏻"), QStringLiteral("🇸🇮"), QStringLiteral("👩‍💻"),
    };
    const bool longWords = QByteArray(QTest::currentDataTag()).contains("long");
    const bool runs = QByteArray(QTest::currentDataTag()).contains("runs");
    const RowChunks chunks(QByteArray(QTest::currentDataTag()).contains("in parts"));
    QRandomGenerator random(seed);
    TextStore store;
    RowIndex index(store, fieldFont(), width);
    for (int step = 0; step < steps; ++step) {
        QString piece;
        for (int i = random.bounded(1, 8); i > 0; --i)
            piece += atoms[random.bounded(int(std::size(atoms)))];
        if (longWords && random.bounded(8) == 0)
            piece = QString(random.bounded(3000, 9000), random.bounded(2) ? QChar(u'm') : QChar(0x10d));
        // Runs of one letter longer than a few long pieces, which meet and part as edits come.
        if (runs && random.bounded(4) == 0)
            piece = QString(random.bounded(6000, 30000), QLatin1Char("amW"[random.bounded(3)]));
        const qsizetype pos = random.bounded(int(store.units() + 1));
        const qsizetype count = random.bounded(3) == 0 ? random.bounded(longWords ? 3000 : 12) : 0;
        index.onEdit(store.replace(pos, count, piece));
        const QList<Row> expected = referenceRows(store.text(), index.measure(), width);
        QCOMPARE(index.rowCount(), expected.size());
        if (step % 10 == 0 || step + 1 == steps) {
            QCOMPARE(allRows(index), expected);
            const qsizetype last = expected.last().length == 0 ? expected.size() - 1 : expected.size();
            QCOMPARE(index.lineCountForCaption(), last);
            for (int probe = 0; probe < 20; ++probe) {
                const qsizetype p = random.bounded(int(store.units() + 1));
                const qsizetype r = index.rowOfPosition(p);
                const Row row = expected[r];
                QVERIFY(row.start <= p && (p < row.start + row.length || row.lastOfLine));
            }
        }
    }
}

// A new text, width or font is wrapped when the rows are next asked for: edits that come before
// that question, and after it, must still end in the rows of the text wrapped from scratch.
void TestRowIndex::newTextWidthOrFontThenEdits_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("text assigned, reset") << QStringLiteral("reset");
    QTest::newRow("other width") << QStringLiteral("width");
    QTest::newRow("other font") << QStringLiteral("font");
}

void TestRowIndex::newTextWidthOrFontThenEdits()
{
    QFETCH(QString, change);
    const QString words = QStringLiteral("word ščž unbrokenunbroken\tx-y 😀a ").repeated(12);
    TextStore store(words + QStringLiteral("\r\n") + words);
    qreal width = widthFor(9);
    RowIndex index(store, fieldFont(), width);
    QCOMPARE(allRows(index), referenceRows(store.text(), index.measure(), width));
    if (change == QLatin1String("reset")) {
        store.assign(QStringLiteral("short\r\n") + words.repeated(2));
        index.reset();
    } else if (change == QLatin1String("width")) {
        width = widthFor(23);
        index.setWidth(width);
    } else {
        QFont bigger = fieldFont();
        bigger.setPixelSize(17);
        index.setFont(bigger);
    }
    index.onEdit(store.insert(3, QStringLiteral("\r\nnew line ")));
    index.onEdit(store.remove(40, 9));
    QCOMPARE(allRows(index), referenceRows(store.text(), index.measure(), width));
    index.onEdit(store.insert(store.units() / 2, QStringLiteral("more words and\r\n")));
    QCOMPARE(allRows(index), referenceRows(store.text(), index.measure(), width));
}

// A whole text is wrapped a stretch of lines at a time (about 128 Ki units each): the rows must
// not depend on where a stretch ends, be it between a CR and its LF, inside a line of many rows
// or inside a line longer than several stretches. Lines of one row and lines of more are kept in
// two forms: edits move lines from one to the other.
void TestRowIndex::largeTextsWrappedWhole_data()
{
    QTest::addColumn<QString>("text");
    const QString crlf = QStringLiteral("\r\n");
    QTest::newRow("empty lines") << crlf.repeated(100'000);
    QTest::newRow("empty lines after one unit") << QStringLiteral("x") + crlf.repeated(100'000);
    QTest::newRow("lines of many rows")
        << (QStringLiteral("word ščž unbrokenunbroken x-y ").repeated(40) + crlf).repeated(300);
    QTest::newRow("one line over several stretches")
        << crlf + QStringLiteral("word unbroken ").repeated(40'000) + crlf + QStringLiteral("end");
    QTest::newRow("short and long lines")
        << (QStringLiteral("a") + crlf + crlf + QStringLiteral("word ").repeated(200) + crlf).repeated(250);
}

void TestRowIndex::largeTextsWrappedWhole()
{
    QFETCH(QString, text);
    const qreal width = widthFor(40);
    TextStore store(text);
    RowIndex index(store, fieldFont(), width);
    QList<Row> expected = referenceRows(store.text(), index.measure(), width);
    QCOMPARE(allRows(index), expected);
    // A line of one row grows into many and a line of many shrinks to one, then the same
    // wrapped from scratch.
    const qsizetype middle = store.lineStart(store.hardLineCount() / 2);
    index.onEdit(store.insert(middle, QStringLiteral("grown ").repeated(60)));
    const qsizetype many = store.lineOf(store.units() / 3);
    index.onEdit(store.replace(store.lineStart(many), store.lineEnd(many) - store.lineStart(many), QStringLiteral("one")));
    expected = referenceRows(store.text(), index.measure(), width);
    QCOMPARE(allRows(index), expected);
    index.reset();
    QCOMPARE(allRows(index), expected);
}

// Saved rows share their lines with the index: edits that drop or remake those lines, and the
// index itself going, must leave the saved rows whole.
// A line of many rows keeps its row starts in chunks that the edits after it and the rows saved
// before them share: every key ends in the plain rules' rows, and rows saved at each step, put
// back on their text after the index that saved them is gone, are that text's rows.
void TestRowIndex::rowsInPartsSharedWithSavedRows()
{
    const RowChunks chunks(true);
    const qreal width = widthFor(9);
    const QString start = QStringLiteral("word ščž unbrokenunbroken x-y 漢字かな ").repeated(40);
    TextStore store(start);
    std::vector<std::pair<QString, std::shared_ptr<const void>>> saved;
    {
        RowIndex index(store, fieldFont(), width);
        QVERIFY(index.rowCount() > 100);
        QRandomGenerator random(7);
        for (int step = 0; step < 60; ++step) {
            saved.emplace_back(store.text(), index.saveLayout());
            const qsizetype pos = random.bounded(int(store.units() + 1));
            const qsizetype removed = random.bounded(3) == 0 ? std::min<qsizetype>(store.units() - pos, random.bounded(1, 200)) : 0;
            const QString inserted = random.bounded(5) == 0 ? QStringLiteral("x y ").repeated(random.bounded(1, 90)) : QStringLiteral("x");
            index.onEdit(store.replace(pos, removed, inserted));
            QCOMPARE(allRows(index), referenceRows(store.text(), index.measure(), width));
        }
    }
    for (const auto &[text, rows] : saved) {
        store.assign(text);
        RowIndex index(store, fieldFont(), width);
        (void)index.rowCount();
        QVERIFY(index.restoreLayout(rows));
        QCOMPARE(allRows(index), referenceRows(text, index.measure(), width));
    }
}

void TestRowIndex::savedRowsOutliveEditsOfTheirLines()
{
    const QString many = QStringLiteral("word ščž unbrokenunbroken x-y ").repeated(6);
    const QString before = many + QStringLiteral("\r\nshort\r\n\r\n") + many;
    const qreal width = widthFor(12);
    TextStore store(before);
    std::shared_ptr<const void> saved;
    {
        RowIndex index(store, fieldFont(), width);
        QVERIFY(index.rowCount() > 6);
        saved = index.saveLayout();
        QVERIFY(saved);
        index.onEdit(store.replace(0, store.units(), QStringLiteral("x\r\ny\r\nz\r\n") + many));
        QCOMPARE(allRows(index), referenceRows(store.text(), index.measure(), width));
    }
    store.assign(before);
    RowIndex index(store, fieldFont(), width);
    (void)index.rowCount();
    QVERIFY(index.restoreLayout(saved));
    saved.reset(); // the index now holds the only copy
    QCOMPARE(allRows(index), referenceRows(before, index.measure(), width));
}

namespace {

// Wraps whole texts as the tuning says while it lives, then as before.
class Tuning {
public:
    explicit Tuning(RowIndex::WrapTuning tuning) { RowIndex::setWrapTuning(tuning); }
    ~Tuning() { RowIndex::setWrapTuning({}); }
    Tuning(const Tuning &) = delete;
    Tuning &operator=(const Tuning &) = delete;
};

// Words of the scripts and shapes users meet, for texts made of them.
QString shapeText(const QStringList &words, int count, int wordsPerLine, quint32 seed)
{
    QRandomGenerator random(seed);
    QString text;
    for (int i = 0; i < count; ++i) {
        text += words[random.bounded(int(words.size()))];
        text += wordsPerLine > 0 && i % wordsPerLine == wordsPerLine - 1 ? QStringLiteral("\r\n") : QStringLiteral(" ");
    }
    return text;
}

} // namespace

void TestRowIndex::rowsOnThreadsEqualRowsOnOne_data()
{
    QTest::addColumn<QString>("text");
    const QString crlf = QStringLiteral("\r\n");
    const QStringList prose = QString::fromUtf8("Ljubljana je „glavno“ mesto – (2024) www.gov.si info@gov.si, "
                                                "šola čas žaba ŠČŽ unbrokenunbrokenunbroken x-y 3,14 ...").split(u' ');
    QTest::newRow("short lines of prose") << shapeText(prose, 3000, 7, 1);
    QTest::newRow("paragraphs of many rows") << shapeText(prose, 3000, 90, 2);
    QTest::newRow("columns") << shapeText({ QStringLiteral("a\tb"), QStringLiteral("\tKamnik"), QStringLiteral("d.o.o.\t\t") }, 2000, 8, 3);
    QTest::newRow("empty lines") << crlf.repeated(4000) + QStringLiteral("x") + crlf.repeated(10);
    QTest::newRow("cjk") << shapeText(QString::fromUtf8("漢字かな 東京都 日本語の文章 中文字符").split(u' '), 2000, 40, 4);
    QTest::newRow("arabic and hebrew")
        << shapeText(QString::fromUtf8("مرحبا بالعالم שלום עולם (القاهرة) «تل أبيب» ، 2024").split(u' '), 2000, 30, 5);
    QTest::newRow("emoji") << shapeText(QString::fromUtf8("👩‍💻 👨‍👩‍👧‍👦 🇸🇮 👍🏽 ❤️ 😀 in na 🏳️‍🌈").split(u' '), 2000, 25, 6);
    QTest::newRow("combining marks")
        << shapeText({ QString::fromUtf8("a\u0301\u0323b"), QString::fromUtf8("e\u0300\u0308\u0331z"), QStringLiteral("o\u034f\u0308") },
                     2000, 20, 7);
    QTest::newRow("devanagari") << shapeText(QString::fromUtf8("नमस्ते दुनिया प्रधानमंत्री २०२४ । क्षेत्र").split(u' '), 2000, 30, 8);
    // Lines far longer than a batch are read in windows; beside them, short ones.
    QTest::newRow("long lines among short")
        << (shapeText(prose, 1500, 0, 9) + crlf + QStringLiteral("a") + crlf + crlf).repeated(3);
    QTest::newRow("one letter repeated") << (QStringLiteral("a").repeated(40'000) + crlf + QStringLiteral("b").repeated(9000) + crlf).repeated(2);
}

// A large text is wrapped a batch of lines at a time on several threads: the rows are those of
// the same text wrapped on one thread, batches as small as a line or two.
void TestRowIndex::rowsOnThreadsEqualRowsOnOne()
{
    QFETCH(QString, text);
    const qreal width = widthFor(30);
    TextStore store(text);
    // On threads first: what they learn as they go (widths, Qt's breaks) they learn themselves.
    std::vector<QList<Row>> many;
    for (const qsizetype batch : { 64, 1000 }) {
        const Tuning tuning({ batch, 4, batch == 1000 });
        RowIndex index(store, fieldFont(), width);
        many.push_back(allRows(index));
        QCOMPARE(RowIndex::lastWrap().threads, 4);
        // And again from what the first wrap learnt.
        index.setWidth(width + 1);
        index.setWidth(width);
        QCOMPARE(allRows(index), many.back());
    }
    const Tuning tuning({ 1 << 17, 1 });
    RowIndex index(store, fieldFont(), width);
    const QList<Row> one = allRows(index);
    QCOMPARE(RowIndex::lastWrap().threads, 1);
    for (const QList<Row> &rows : many)
        QCOMPARE(rows, one);
}

namespace {
using Learnt = std::vector<std::pair<std::u16string, double>>;

// The rows of the whole store wrapped on one thread, and the widths that thread learnt.
std::pair<QList<Row>, Learnt> wrapOnOneThread(const TextStore &store, const QFont &font)
{
    const Tuning tuning({ 1 << 17, 1 });
    RowIndex index(store, font, widthFor(20));
    QList<Row> rows = allRows(index);
    return { rows, index.measure().learnt() };
}

// The same widths learnt, bit for bit, in the same order, as on one thread.
void compareLearnt(const Learnt &many, const Learnt &one, const char *how)
{
    for (size_t i = 0; i < std::min(one.size(), many.size()); ++i) {
        if (many[i] != one[i])
            QFAIL(qPrintable(QStringLiteral("learnt %1 = %2 %3, %4 on one").arg(QString::fromStdU16String(many[i].first))
                                 .arg(many[i].second, 0, 'g', 17).arg(QLatin1String(how)).arg(one[i].second, 0, 'g', 17)));
    }
    QCOMPARE(many.size(), one.size());
}
} // namespace

// What the threads learn about the font comes back to its shared caches: the same widths, kerning
// and words as one thread learns (bit for bit: the threads measure with font engines of their own).
void TestRowIndex::measureLearnsOnThreadsAsOnOne()
{
    QFont font = fieldFont();
    font.setPixelSize(17); // a font no other test measures: its caches start empty
    const QString text = shapeText(QString::fromUtf8("Ljubljana „glavno“ – šola AV To 漢字かな مرحبا שלום 👩‍💻 🇸🇮 "
                                                     "a\u0301\u0323b नमस्ते क्षेत्र \u00adx\u0001 a\tb 2024").split(u' '),
                                   4000, 12, 10);
    TextStore store(text);
    const auto [rows, one] = wrapOnOneThread(store, font);
    QVERIFY(one.size() > 100);
    const Tuning tuning({ 256, 4 });
    RowIndex index(store, font, widthFor(20));
    QCOMPARE(index.measure().learnt().size(), size_t(0)); // the first font's caches went with it
    QCOMPARE(allRows(index), rows);
    QCOMPARE(RowIndex::lastWrap().threads, 4);
    compareLearnt(index.measure().learnt(), one, "on threads");
}

namespace {
// How a long line's pieces come together: the line's rows meet each piece's within it (words of
// many widths), never (one word, its rows between letters), either, or the line is not cut at all
// (a run of one letter, placed by the count of its rows anyway).
enum Pieces { Meet, Never, Either, Whole };
} // namespace

void TestRowIndex::longLinesInPiecesOnThreads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("pieces");
    const QStringList prose = QString::fromUtf8("Ljubljana je „glavno“ mesto – (2024) www.gov.si info@gov.si, "
                                                "šola čas žaba ŠČŽ unbrokenunbrokenunbroken x-y 3,14 ...").split(u' ');
    QTest::newRow("prose in one line") << shapeText(prose, 1500, 0, 11) << 30 << int(Either);
    QTest::newRow("prose, a narrow row") << shapeText(prose, 1500, 0, 12) << 9 << int(Meet);
    QTest::newRow("one letter") << QStringLiteral("a").repeated(9000) << 31 << int(Whole);
    QTest::newRow("two letters") << QStringLiteral("ai").repeated(2000) << 31 << int(Never);
    QTest::newRow("letters unbroken") << QStringLiteral("Ljubljana").repeated(400) << 31 << int(Never);
    QTest::newRow("emoji at piece edges")
        << shapeText(QString::fromUtf8("👩‍💻 👨‍👩‍👧‍👦 🇸🇮 👍🏽 ❤️ 😀 in na 🏳️‍🌈").split(u' '), 900, 0, 13) << 20 << int(Either);
    QTest::newRow("pairs everywhere") << QString::fromUtf8("😀🇸🇮👍🏽").repeated(700) << 20 << int(Either);
    QTest::newRow("marks at piece edges")
        << shapeText({ QString::fromUtf8("a\u0301\u0323b"), QString::fromUtf8("e\u0300\u0308\u0331z\u0301\u0302"), QStringLiteral("o\u034f\u0308") },
                     1500, 0, 14) << 25 << int(Either);
    QTest::newRow("tabs") << shapeText({ QStringLiteral("a\tb"), QStringLiteral("\tKamnik"), QStringLiteral("d.o.o.\t\t") }, 1500, 0, 15)
                          << 30 << int(Meet);
    QTest::newRow("lone CR and LF inside") << shapeText({ QStringLiteral("ab\rcd"), QStringLiteral("ef\ngh"), QStringLiteral("\r\r") }, 1500, 0, 16)
                                           << 20 << int(Either);
    QTest::newRow("cjk") << shapeText(QString::fromUtf8("漢字かな 東京都 日本語の文章").split(u' '), 900, 0, 17) << 25 << int(Either);
    const QString crlf = QStringLiteral("\r\n");
    QTest::newRow("long lines, short lines, empty lines")
        << shapeText(prose, 300, 0, 18) + crlf + crlf + QStringLiteral("x") + crlf + shapeText(prose, 400, 0, 19) + crlf
               + shapeText(prose, 20, 0, 20) + crlf + shapeText(prose, 300, 0, 21)
        << 30 << int(Meet);
}

// A line longer than four batches is wrapped in pieces of about a batch, each as if a row started
// there and from where the piece before reached, and put together: the rows are those of one
// thread, whether the pieces' rows meet the line's or never do.
void TestRowIndex::longLinesInPiecesOnThreads()
{
    QFETCH(QString, text);
    QFETCH(int, columns);
    QFETCH(int, pieces);
    const qreal width = widthFor(columns);
    TextStore store(text);
    QList<Row> many;
    RowIndex::WrapReport report;
    {
        const Tuning tuning({ 512, 4, true });
        RowIndex index(store, fieldFont(), width);
        many = allRows(index);
        report = RowIndex::lastWrap();
    }
    const Tuning one({ 1 << 17, 1 });
    RowIndex index(store, fieldFont(), width);
    const QList<Row> rows = allRows(index);
    QCOMPARE(many, rows);
    QCOMPARE(rows, referenceRows(text, index.measure(), width));
    if (pieces == Whole) {
        QCOMPARE(report.pieces, 1); // the whole line
        return;
    }
    QCOMPARE(report.threads, 4);
    QVERIFY(report.pieces >= store.units() / 512 / 2);
    // Rows the calling thread wrapped again where no piece had them.
    if (pieces == Meet)
        QVERIFY2(report.rewrapped <= rows.size() / 20, qPrintable(QString::number(report.rewrapped)));
    else if (pieces == Never)
        QVERIFY2(report.rewrapped >= rows.size() / 2, qPrintable(QString::number(report.rewrapped)));
}

void TestRowIndex::longLinesMeasuredAheadAsOnOne_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");
    const QStringList prose = QString::fromUtf8("Ljubljana je „glavno“ mesto – (2024) www.gov.si info@gov.si, "
                                                "šola čas žaba ŠČŽ x-y 3,14 ... AV To").split(u' ');
    QTest::newRow("paragraph") << shapeText(prose, 1500, 0, 31) << 30;
    QTest::newRow("paragraph, a narrow row") << shapeText(prose, 1500, 0, 32) << 7;
    QTest::newRow("cjk") << shapeText(QString::fromUtf8("漢字かな 東京都。 日本語の文章、 中文字符 ちょっと コーヒー 2024年 （東京） 「本」 漢\u200d字 x漢").split(u' '), 900, 0, 33).remove(u' ') << 25;
    QTest::newRow("cjk with ideographic spaces")
        << shapeText(QString::fromUtf8("漢字かな　 東京都　　 日本語").split(u' '), 900, 0, 34) << 25;
    QTest::newRow("arabic and hebrew")
        << shapeText(QString::fromUtf8("مرحبا بالعالم هذا نص שלום עולם (القاهرة) «تل أبيب» ، 2024").split(u' '), 1200, 0, 35) << 30;
    QTest::newRow("emoji") << shapeText(QString::fromUtf8("👩‍💻 👨‍👩‍👧‍👦 🇸🇮 👍🏽 ❤️ 😀 in na 🏳️‍🌈").split(u' '), 1200, 0, 36) << 20;
    QTest::newRow("marks")
        << shapeText({ QString::fromUtf8("ạ́b"), QString::fromUtf8("è̱̈ź̂"), QStringLiteral("o͏̈"),
                       QString::fromUtf8("ñ̄k") },
                     1500, 0, 37)
        << 25;
    QTest::newRow("devanagari") << shapeText(QString::fromUtf8("नमस्ते दुनिया प्रधानमंत्री २०२४ । क्षेत्र").split(u' '), 1200, 0, 38) << 30;
    QTest::newRow("tabs inside") << shapeText({ QStringLiteral("a\tb"), QStringLiteral("\tKamnik"), QStringLiteral("d.o.o.\t\t"), QStringLiteral("mesto") }, 1500, 0, 39)
                                 << 30;
    QTest::newRow("soft hyphens")
        << shapeText({ QStringLiteral("Ljub\u00adlja\u00adna"), QStringLiteral("me\u00adsto"), QStringLiteral("x\u00ad"), QStringLiteral("je") }, 1500, 0, 40)
        << 12;
    QTest::newRow("pieces wider than a row")
        << shapeText({ QStringLiteral("Ljubljanaljubljanaljubljana"), QStringLiteral("je"), QStringLiteral("a"), QStringLiteral("mesto   ") }, 1200, 0, 41)
        << 11;
    QTest::newRow("long pieces among words")
        << (shapeText(prose, 400, 0, 42) + QStringLiteral("b").repeated(9000) + u' ' + shapeText(prose, 400, 0, 43)
            + QStringLiteral("ab").repeated(5000) + u' ' + shapeText(prose, 300, 0, 44))
        << 30;
    const QString crlf = QStringLiteral("\r\n");
    QTest::newRow("long lines among short")
        << shapeText(prose, 600, 0, 45) + crlf + QStringLiteral("x") + crlf + crlf + shapeText(prose, 30, 12, 46) + crlf
               + shapeText(prose, 700, 0, 47)
        << 30;
}

// A line longer than four batches is wrapped by the calling thread from pieces the other threads
// measured ahead, a chunk of the line at a time (chunks here of a few units up to many pieces, so
// that pieces start at a chunk's edge, inside it and past it): the rows are those of one thread.
void TestRowIndex::longLinesMeasuredAheadAsOnOne()
{
    QFETCH(QString, text);
    QFETCH(int, columns);
    const qreal width = widthFor(columns);
    TextStore store(text);
    QList<Row> one;
    {
        const Tuning tuning({ 1 << 17, 1 });
        RowIndex index(store, fieldFont(), width);
        one = allRows(index);
        QCOMPARE(one, referenceRows(text, index.measure(), width));
    }
    for (const int threads : { 2, 3, 4 }) {
        for (const qsizetype chunk : { 5, 61, 1000 }) {
            RowIndex::WrapTuning t;
            t.batch = 64;
            t.threads = threads;
            t.chunk = chunk;
            const Tuning tuning(t);
            RowIndex index(store, fieldFont(), width);
            const QList<Row> rows = allRows(index);
            const RowIndex::WrapReport report = RowIndex::lastWrap();
            QCOMPARE(report.threads, threads);
            const QString where = QStringLiteral("%1 threads, chunks of %2").arg(threads).arg(chunk);
            QVERIFY2(rows == one, qPrintable(where));
            // Most pieces came measured: the path was taken.
            QVERIFY2(report.ahead > rows.size() / 4, qPrintable(where + QStringLiteral(": ") + QString::number(report.ahead)));
        }
    }
}

// The widths the threads learn measuring a long line ahead come back to the font's caches: the
// same as one thread learns wrapping it.
void TestRowIndex::longLineMeasuredAheadLearnsAsOnOne()
{
    QFont font = fieldFont();
    font.setPixelSize(19); // a font no other test measures: its caches start empty
    const QString text = shapeText(QString::fromUtf8("Ljubljana „glavno“ – šola AV To 漢字かな مرحبا שלום 👩‍💻 🇸🇮 "
                                                     "a\u0301\u0323b नमस्ते क्षेत्र x\u00ad a\tb 2024").split(u' '),
                                   3000, 0, 48);
    TextStore store(text);
    const auto [rows, one] = wrapOnOneThread(store, font);
    QVERIFY(one.size() > 100);
    RowIndex::WrapTuning t;
    t.batch = 256;
    t.threads = 4;
    t.chunk = 300;
    const Tuning tuning(t);
    RowIndex index(store, font, widthFor(20));
    QCOMPARE(index.measure().learnt().size(), size_t(0));
    QCOMPARE(allRows(index), rows);
    QVERIFY(RowIndex::lastWrap().ahead > rows.size());
    compareLearnt(index.measure().learnt(), one, "ahead");
}

QTEST_MAIN(TestRowIndex)
#include "test_row_index.moc"
