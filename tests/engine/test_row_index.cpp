// The memo's row index: the rows it counts for the caption, where rows break, and that rows kept
// up to date through edits are the rows of the same text wrapped from scratch.

#include "RowIndex.h"

#include <QFontMetricsF>
#include <QRandomGenerator>
#include <QTest>

using namespace znk;

namespace {

QFont fieldFont()
{
    QFont font;
    font.setFamilies({ QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans") });
    font.setPixelSize(13);
    return font;
}

// A width that holds `columns` times the advance of 'a', and half an 'a' more.
qreal widthFor(int columns)
{
    const qreal a = QFontMetricsF(fieldFont()).horizontalAdvance(QLatin1Char('a'));
    return a * columns + a / 2;
}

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
    void editsKeepRowsOfTheWholeText_data();
    void editsKeepRowsOfTheWholeText();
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

void TestRowIndex::editsKeepRowsOfTheWholeText_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<qreal>("width");
    QTest::newRow("narrow") << 3u << widthFor(7);
    QTest::newRow("memo width") << 5u << qreal(992);
}

void TestRowIndex::editsKeepRowsOfTheWholeText()
{
    QFETCH(quint32, seed);
    QFETCH(qreal, width);
    static const QString atoms[] = {
        QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("word "),
        QStringLiteral("\t"), QStringLiteral("😀"), QStringLiteral("e\u0301"), QStringLiteral("שלום "),
        QStringLiteral("unbrokenunbrokenunbroken"), QStringLiteral("  "),
    };
    QRandomGenerator random(seed);
    TextStore store;
    RowIndex index(store, fieldFont(), width);
    for (int step = 0; step < 300; ++step) {
        QString piece;
        for (int i = random.bounded(1, 8); i > 0; --i)
            piece += atoms[random.bounded(int(std::size(atoms)))];
        const qsizetype pos = random.bounded(int(store.units() + 1));
        const qsizetype count = random.bounded(3) == 0 ? random.bounded(12) : 0;
        index.onEdit(store.replace(pos, count, piece));
        if (step % 20 == 0) {
            TextStore fresh(store.text());
            RowIndex whole(fresh, fieldFont(), width);
            QCOMPARE(allRows(index), allRows(whole));
        }
    }
}

QTEST_MAIN(TestRowIndex)
#include "test_row_index.moc"
