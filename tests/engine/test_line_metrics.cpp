// x positions along the one-line field's row and back, and the memo's rows: kept through edits,
// in the field's font, and far beyond what Qt's own coordinates hold.

#include "FieldFont.h"
#include "LineMetrics.h"
#include "RowIndex.h"
#include "RowPositions.h"

#include <QFontMetricsF>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBoundaryFinder>

using namespace znk;
using znk::test::fieldFont;

namespace {

QList<qsizetype> graphemeBoundaries(const QString &text)
{
    QList<qsizetype> bounds { 0 };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype b = finder.toNextBoundary(); b > 0; b = finder.toNextBoundary())
        bounds.append(b);
    return bounds;
}

} // namespace

class TestLineMetrics final : public QObject {
    Q_OBJECT

private slots:
    void xFollowsEdits_data();
    void xFollowsEdits();
    void measuredAsFarAsAskedFollowsEdits();
    void editsAroundWhereMeasuringStopped();
    void largeInsertsMeasuredWhenAsked_data();
    void largeInsertsMeasuredWhenAsked();
    void repeatedUnitMeasuredAsWalked_data();
    void repeatedUnitMeasuredAsWalked();
    void xAndPositionAreInverse();
    void widthOfPlainText();
    void tabsAndMarks();
    void beyondQtCoordinates();
    void memoRowsXAndBack();
};

void TestLineMetrics::xFollowsEdits_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::newRow("short edits") << 2u;
    QTest::newRow("other edits") << 17u;
}

void TestLineMetrics::xFollowsEdits()
{
    QFETCH(quint32, seed);
    static const QString atoms[] = {
        QStringLiteral("word "), QStringLiteral("\t"), QStringLiteral("\r\n"), QStringLiteral("😀"),
        QStringLiteral("e\u0301"), QStringLiteral("שלום "), QStringLiteral("漢字"), QString(QChar(0)),
        QStringLiteral("x").repeated(150), QStringLiteral("Da, ne! "), QStringLiteral("\u0301"), QStringLiteral("\n"), QStringLiteral("\ufffc"),
        QStringLiteral("\r"),
    };
    QRandomGenerator random(seed);
    TextStore store;
    LineMetrics line(store, fieldFont());
    for (int step = 0; step < 200; ++step) {
        QString piece;
        for (int i = random.bounded(1, 6); i > 0; --i)
            piece += atoms[random.bounded(int(std::size(atoms)))];
        const qsizetype pos = random.bounded(int(store.units() + 1));
        const qsizetype count = random.bounded(3) == 0 ? random.bounded(40) : 0;
        line.onEdit(store.replace(pos, count, piece));
        if (step % 5 != 4)
            continue;
        // Kept through the edits, x is what the same text measured afresh gives.
        TextStore fresh(store.text());
        LineMetrics whole(fresh, fieldFont());
        QCOMPARE(line.width(), whole.width());
        // Every grapheme boundary near the last edit, a spread of them elsewhere.
        double previous = 0;
        const QList<qsizetype> bounds = graphemeBoundaries(store.text());
        for (qsizetype i = 0; i < bounds.size(); ++i) {
            const qsizetype b = bounds[i];
            if (i % 5 != 0 && std::abs(b - pos) > 80)
                continue;
            const double x = line.xOfPosition(b);
            QCOMPARE(x, whole.xOfPosition(b));
            QVERIFY(x >= previous);
            previous = x;
        }
    }
}

// A long line is measured only as far as an x is asked for: edited before, at and beyond that
// point, and asked at the start, in the middle and at the end, it gives what the same text
// measured afresh gives.
void TestLineMetrics::measuredAsFarAsAskedFollowsEdits()
{
    static const QString atoms[] = {
        QStringLiteral("beseda "), QStringLiteral("\t"), QStringLiteral("\r\n"), QStringLiteral("😀 "), QStringLiteral("e\u0301"),
        QStringLiteral("שלום "), QStringLiteral("漢字"), QStringLiteral("x").repeated(150), QStringLiteral("„Da,“ 12 – ne! "),
    };
    QRandomGenerator random(29);
    QString text;
    while (text.size() < 120000)
        text += atoms[random.bounded(int(std::size(atoms)))];
    TextStore store(text);
    LineMetrics line(store, fieldFont());
    QVERIFY(line.positionAtX(900) > 0);
    for (int step = 0; step < 120; ++step) {
        // Edits mostly near the start, where the measuring stopped, and some anywhere.
        const qsizetype units = store.units();
        const qsizetype pos = random.bounded(4) == 0 ? random.bounded(int(units + 1)) : random.bounded(int(std::min<qsizetype>(units, 12000) + 1));
        const qsizetype count = random.bounded(3) == 0 ? std::min<qsizetype>(units - pos, random.bounded(300)) : 0;
        QString piece;
        for (int i = random.bounded(0, 4); i > 0; --i)
            piece += atoms[random.bounded(int(std::size(atoms)))];
        line.onEdit(store.replace(pos, count, piece));
        // Asked as the paint asks: a window near the start, sometimes further on.
        const qsizetype asked = random.bounded(6) == 0 ? random.bounded(int(store.units() + 1)) : random.bounded(3000);
        if (step % 10 != 9) {
            static_cast<void>(line.xOfPosition(asked)); // measures the line that far
            continue;
        }
        TextStore fresh(store.text());
        LineMetrics whole(fresh, fieldFont());
        for (const qsizetype p : { qsizetype(0), asked, pos, pos + piece.size(), std::min(store.units(), pos + 5000) }) {
            const qsizetype b = std::min(p, store.units());
            QCOMPARE(line.xOfPosition(b), whole.xOfPosition(b));
            QCOMPARE(line.positionAtX(whole.xOfPosition(b)), whole.positionAtX(whole.xOfPosition(b)));
        }
    }
    TextStore fresh(store.text());
    LineMetrics whole(fresh, fieldFont());
    QCOMPARE(line.width(), whole.width());
    for (qsizetype b = 0; b < store.units(); b += 997)
        QCOMPARE(line.xOfPosition(b), whole.xOfPosition(b));
}

// Wherever the measuring stopped, an edit just before, across or after that point leaves x as
// the edited text measured afresh has it: edits swept over the first 9,000 units of a line
// asked only near its start (the first step measures some thousands of units).
void TestLineMetrics::editsAroundWhereMeasuringStopped()
{
    const QString text = QStringLiteral("beseda „12“ \tkonec šest 😀 ").repeated(1000);
    TextStore store(text);
    LineMetrics line(store, fieldFont());
    TextStore fresh(text);
    LineMetrics whole(fresh, fieldFont()); // measured from scratch after each reset
    for (qsizetype pos = 0; pos < 9000; pos += 3) {
        line.reset();
        static_cast<void>(line.xOfPosition(pos % 700)); // measures the line that far
        const QString piece = pos % 3 == 0 ? QString() : QStringLiteral("ab\tc ").left(int(pos % 6));
        const qsizetype removed = pos % 5;
        const QString gone = store.mid(pos, removed);
        line.onEdit(store.replace(pos, removed, piece));
        fresh.replace(pos, removed, piece);
        whole.reset();
        for (const qsizetype p : { pos, pos + 40, pos + 600 })
            QCOMPARE(line.xOfPosition(p), whole.xOfPosition(p));
        store.replace(pos, piece.size(), gone);
        fresh.replace(pos, piece.size(), gone);
    }
}

void TestLineMetrics::largeInsertsMeasuredWhenAsked_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<int>("at");
    const QString words = QStringLiteral("beseda „12“ \tkonec šest 😀 e\u0301 שלום ").repeated(400);
    QTest::newRow("words into the middle") << words << QStringLiteral("Čez šest žab\t漢字 ").repeated(6000) << 5000;
    QTest::newRow("lines over the end") << words << QStringLiteral("\r\n\r\nab\r\n\r").repeated(12000) << int(words.size());
    QTest::newRow("into an empty line") << QString() << QStringLiteral("\r\n").repeated(40000) << 0;
    QTest::newRow("between CR and LF") << QStringLiteral("a\r\nb").repeated(100) << QStringLiteral("x\n\r").repeated(30000) << 2;
}

// A text that brings more than a view shows is measured only when an x in it or after it is
// asked for, and then as the same text measured afresh: asked first near the end, then at the
// start, in the middle and around the edit, with the line measured whole before the insert.
void TestLineMetrics::largeInsertsMeasuredWhenAsked()
{
    QFETCH(QString, text);
    QFETCH(QString, inserted);
    QFETCH(int, at);
    TextStore store(text);
    LineMetrics line(store, fieldFont());
    static_cast<void>(line.width()); // every piece measured
    line.onEdit(store.insert(at, inserted));
    TextStore fresh(store.text());
    LineMetrics whole(fresh, fieldFont());
    const qsizetype units = store.units();
    for (const qsizetype p : { units - 3, qsizetype(0), units / 2, qsizetype(at), at + inserted.size() - 1,
                               at + inserted.size(), at + inserted.size() + 7, units }) {
        const qsizetype b = std::clamp<qsizetype>(p, 0, units);
        QCOMPARE(line.xOfPosition(b), whole.xOfPosition(b));
        QCOMPARE(line.positionAtX(whole.xOfPosition(b)), whole.positionAtX(whole.xOfPosition(b)));
    }
    QCOMPARE(line.width(), whole.width());
}

void TestLineMetrics::repeatedUnitMeasuredAsWalked_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("after");
    QTest::newRow("a letter, the whole line") << QString() << QStringLiteral("a") << QString();
    QTest::newRow("after a word and a space") << QStringLiteral("beseda ") << QStringLiteral("m") << QString();
    QTest::newRow("inside a word, words after") << QStringLiteral("x-yz") << QStringLiteral("č") << QStringLiteral(" in še 12");
    QTest::newRow("after a tab, before a mark") << QStringLiteral("ab\t") << QStringLiteral("w") << QStringLiteral("\u0301 konec");
    QTest::newRow("dashes") << QStringLiteral("„") << QStringLiteral("-") << QStringLiteral("“\tab");
    QTest::newRow("spaces") << QStringLiteral("a") << QStringLiteral(" ") << QStringLiteral("b");
    QTest::newRow("Cyrillic, odd length") << QStringLiteral("12 ") << QStringLiteral("ж") << QStringLiteral("ж");
    QTest::newRow("ideographs") << QString() << QStringLiteral("漢") << QStringLiteral("かな");
}

// A run of one unit repeated is measured by count when a text comes whole: the same pieces, x
// for x, as the walk over its runs gives them when the text is typed in, piece by piece, and
// every piece is measured as it comes.
void TestLineMetrics::repeatedUnitMeasuredAsWalked()
{
    QFETCH(QString, before);
    QFETCH(QString, unit);
    QFETCH(QString, after);
    const QString text = before + unit.repeated(30011) + after;
    TextStore typed;
    LineMetrics walked(typed, fieldFont());
    for (qsizetype at = 0; at < text.size(); at += 1500) {
        walked.onEdit(typed.insert(typed.units(), text.mid(at, 1500)));
        static_cast<void>(walked.width()); // measured as far as the text goes
    }
    QCOMPARE(typed.text(), text);
    TextStore pasted(text);
    LineMetrics counted(pasted, fieldFont());
    // Asked near the start first, as a field measures a text as far as it shows it.
    QCOMPARE(counted.xOfPosition(700), walked.xOfPosition(700));
    const qsizetype units = text.size();
    for (qsizetype p = 0; p <= units; p += p < 300 || units - p < 900 ? 1 : 61) {
        QCOMPARE(counted.xOfPosition(p), walked.xOfPosition(p));
        if (p % 7 == 0)
            QCOMPARE(counted.positionAtX(walked.xOfPosition(p) + 0.3), walked.positionAtX(walked.xOfPosition(p) + 0.3));
    }
    QCOMPARE(counted.width(), walked.width());
    // An edit in the middle of the run and at its end keep it so.
    for (const qsizetype at : { units / 2, before.size() + 30011 - 1, units }) {
        walked.onEdit(typed.replace(at, 1, QStringLiteral("b")));
        counted.onEdit(pasted.replace(at, 1, QStringLiteral("b")));
        TextStore fresh(pasted.text());
        LineMetrics whole(fresh, fieldFont());
        for (const qsizetype p : { qsizetype(0), at - 200, at, at + 1, at + 300, pasted.units() }) {
            const qsizetype b = std::clamp<qsizetype>(p, 0, pasted.units());
            QCOMPARE(counted.xOfPosition(b), walked.xOfPosition(b));
            QCOMPARE(whole.xOfPosition(b), walked.xOfPosition(b));
        }
    }
}

void TestLineMetrics::xAndPositionAreInverse()
{
    const QString text = QStringLiteral("Čez šest žab, 😀 e\u0301 שלום\tkonec ").repeated(40);
    TextStore store(text);
    LineMetrics line(store, fieldFont());
    for (const qsizetype b : graphemeBoundaries(text)) {
        const double x = line.xOfPosition(b);
        QCOMPARE(line.positionAtX(x), b);
        QCOMPARE(line.positionAtX(x + 0.4), b); // within the nearer half of a grapheme
    }
    QCOMPARE(line.positionAtX(-5), qsizetype(0));
    QCOMPARE(line.positionAtX(line.width() + 100), text.size());
}

void TestLineMetrics::widthOfPlainText()
{
    // Summed piece by piece, the width is that of the text shaped whole, near enough to scroll by.
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog, čžš ĆĐ. ").repeated(50);
    TextStore store(text);
    LineMetrics line(store, fieldFont());
    const double shaped = QFontMetricsF(fieldFont()).horizontalAdvance(text);
    QVERIFY2(qAbs(line.width() - shaped) < shaped * 0.005, qPrintable(QString::number(line.width()) + " vs " + QString::number(shaped)));
}

void TestLineMetrics::tabsAndMarks()
{
    TextStore store(QStringLiteral("ab\tc\r\nd"));
    LineMetrics line(store, fieldFont());
    QCOMPARE(line.xOfPosition(3), 80.0); // the tab reaches the stop at 80
    // CR and LF are marks, each as wide as its picture; a CR LF is one stop
    const qreal cr = line.measure().markWidth(u'\r');
    QVERIFY(cr > 0);
    QCOMPARE(line.xOfPosition(6) - line.xOfPosition(4), cr + line.measure().markWidth(u'\n'));
    QCOMPARE(line.positionAtX(line.xOfPosition(6) - 1), qsizetype(6));
    QCOMPARE(TextMeasure::markGlyph(u'\r'), QChar(0x240d));
    QCOMPARE(TextMeasure::markGlyph(0), QChar(0x2400));
}

void TestLineMetrics::beyondQtCoordinates()
{
    // 4 Mi of 'm' is more than 40 M pixels: past what Qt's 26.6 fixed point can hold.
    const qsizetype n = 4 << 20;
    TextStore store(QString(n, QLatin1Char('m')));
    LineMetrics line(store, fieldFont());
    const QFontMetricsF metrics(fieldFont());
    const double step = metrics.horizontalAdvance(QStringLiteral("mm")) - metrics.horizontalAdvance(QStringLiteral("m"));
    QVERIFY(line.width() > 34e6);
    QCOMPARE(line.width(), metrics.horizontalAdvance(QStringLiteral("m")) + step * double(n - 1));
    QCOMPARE(line.positionAtX(line.xOfPosition(n - 7)), n - 7);
    line.onEdit(store.insert(10, QStringLiteral("m")));
    QCOMPARE(line.xOfPosition(n + 1), line.width());
    QCOMPARE(line.width(), metrics.horizontalAdvance(QStringLiteral("m")) + step * double(n));
}

void TestLineMetrics::memoRowsXAndBack()
{
    const QString text = QStringLiteral("Čez šest žab, 😀 e\u0301 שלום\tkonec ").repeated(30) + QStringLiteral("\r\n\r\nend");
    TextStore store(text);
    RowIndex rows(store, fieldFont(), 300);
    QVERIFY(rows.rowCount() > 5);
    const QList<qsizetype> bounds = graphemeBoundaries(text);
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        const Row row = rows.row(i);
        QCOMPARE(test::xOfPosition(rows, store, row.start), 0.0);
        for (const qsizetype b : bounds) {
            if (b <= row.start || b >= row.start + row.length)
                continue;
            const double x = test::xOfPosition(rows, store, b);
            QVERIFY(x > 0);
            QCOMPARE(test::positionAtX(rows, store, i, x), b);
        }
        // The end of a row that goes on in the next: upstream it is this row's, at its end.
        if (!row.lastOfLine) {
            QCOMPARE(rows.rowOfPosition(row.start + row.length, Affinity::Upstream), i);
            QVERIFY(test::xOfPosition(rows, store, row.start + row.length, Affinity::Upstream) > 0);
        }
    }
}

QTEST_MAIN(TestLineMetrics)
#include "test_line_metrics.moc"
