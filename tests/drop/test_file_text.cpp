// How a dropped file's bytes become text: the Windows-1250 table and the CR LF normalisation,
// in one pass and in ranges decoded apart (on several threads) into one store.

#include "FileImport.h"
#include "FileText.h"
#include "TextEngineRules.h"

#include <QRandomGenerator>
#include <QTest>

class TestFileText final : public QObject {
    Q_OBJECT

private slots:
    void bytesAreCp1250Characters_data();
    void bytesAreCp1250Characters();
    void everyByteIsOneCharacter();
    void fileBytesKeepNulAndByteOrderMark();
    void decodedInOnePassAsNormalisedThenDecoded_data();
    void decodedInOnePassAsNormalisedThenDecoded();
    void decodingStopsPastCapacity();
};

void TestFileText::bytesAreCp1250Characters_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("unicode");
    QTest::newRow("NUL") << 0x00 << 0x0000;
    QTest::newRow("LF") << 0x0A << 0x000A;
    QTest::newRow("A") << 0x41 << 0x0041;
    QTest::newRow("DEL") << 0x7F << 0x007F;
    QTest::newRow("euro") << 0x80 << 0x20AC;
    QTest::newRow("undefined 0x81") << 0x81 << 0x0081;
    QTest::newRow("low quote") << 0x82 << 0x201A;
    QTest::newRow("undefined 0x83") << 0x83 << 0x0083;
    QTest::newRow("undefined 0x88") << 0x88 << 0x0088;
    QTest::newRow("S caron") << 0x8A << 0x0160;
    QTest::newRow("Z caron") << 0x8E << 0x017D;
    QTest::newRow("undefined 0x90") << 0x90 << 0x0090;
    QTest::newRow("en dash") << 0x96 << 0x2013;
    QTest::newRow("undefined 0x98") << 0x98 << 0x0098;
    QTest::newRow("s caron") << 0x9A << 0x0161;
    QTest::newRow("z caron") << 0x9E << 0x017E;
    QTest::newRow("NBSP") << 0xA0 << 0x00A0;
    QTest::newRow("caron") << 0xA1 << 0x02C7;
    QTest::newRow("L stroke") << 0xA3 << 0x0141;
    QTest::newRow("C caron") << 0xC8 << 0x010C;
    QTest::newRow("c caron") << 0xE8 << 0x010D;
    QTest::newRow("d stroke") << 0xF0 << 0x0111;
    QTest::newRow("dot above") << 0xFF << 0x02D9;
}

void TestFileText::bytesAreCp1250Characters()
{
    QFETCH(int, byte);
    QFETCH(int, unicode);
    QCOMPARE(int(cp1250ToUnicode(static_cast<unsigned char>(byte))), unicode);
    if (byte != '\n') {
        const char one = char(byte);
        QCOMPARE(fileBytesToText(QByteArrayView(&one, 1)), QString(QChar(char16_t(unicode))));
    }
}

// No byte is lost, merged or widened: 256 bytes give 256 distinct characters, none of them a
// surrogate, so every byte counts one.
void TestFileText::everyByteIsOneCharacter()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n')
            all.append(char(b));
    const QString text = decodeCp1250(all);
    QCOMPARE(text.size(), all.size());
    QSet<char16_t> seen;
    for (const QChar c : text) {
        QVERIFY(!c.isSurrogate());
        seen.insert(c.unicode());
    }
    QCOMPARE(seen.size(), all.size());
}

void TestFileText::fileBytesKeepNulAndByteOrderMark()
{
    // The NUL stays for the memo to cut at; the UTF-8 byte-order mark is three characters.
    QCOMPARE(fileBytesToText(QByteArray("\xEF\xBB\xBF" "a\0b", 6)),
             QString::fromUtf16(u"\u010F\u00BB\u017C" "a") + QChar(u'\0') + u'b');
    QCOMPARE(fileBytesToText("\xE8\x9A\x9E"), QString::fromUtf16(u"\u010D\u0161\u017E"));
    // Line breaks are made CR LF before decoding (the rule's table is test_text_engine_rules).
    QCOMPARE(fileBytesToText("\xE8\n\x9A\r"), QString::fromUtf16(u"\u010D\r\n\u0161\r\n"));
}

void TestFileText::decodedInOnePassAsNormalisedThenDecoded_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("CR LF only") << QByteArray("a\r\nb\tc\r\n");
    QTest::newRow("LF only") << QByteArray("a\nb\n\t\n");
    QTest::newRow("CR only") << QByteArray("a\rb\r");
    QTest::newRow("ends in CR") << QByteArray("a\r\nb\r");
    QTest::newRow("starts with LF") << QByteArray("\na\r\n");
    QTest::newRow("LF CR") << QByteArray("a\n\rb");
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb");
    QTest::newRow("CR LF LF") << QByteArray("a\r\n\nb");
    QTest::newRow("lone break after CR LF pairs") << QByteArray("\xE8\r\n\x9A\r\n\t\x80\nz\r\n\r");
    QTest::newRow("upper half and tabs") << QByteArray("\t\x80\x8A\x9E\xFF\t");
    QTest::newRow("NUL kept") << QByteArray("a\0\nb", 4);
    // Decoded a piece at a time into the store's leaves: a CR LF split between two pieces, or
    // between two leaves, and a text of many leaves.
    QTest::newRow("break across a piece's end") << QByteArray(2047, 'a') + "\n" + QByteArray(3000, 'b') + "\r\n";
    QTest::newRow("pair across a leaf's end") << QByteArray(3071, 'a') + "\r\n" + QByteArray(3070, 'b') + "\rc";
    QByteArray many;
    for (int i = 0; i < 4000; ++i)
        many += i % 7 == 0 ? QByteArray("\xE8\n") : i % 5 == 0 ? QByteArray("\t\r\n") : QByteArray("beseda ");
    QTest::newRow("many leaves") << many;
    // Bytes taken sixteen at a time: breaks, tabs and upper-half bytes at every place of a step,
    // runs of plain ASCII between them, and pieces that end inside a step.
    QRandomGenerator random(1250);
    for (const int density : { 2, 9, 40 }) {
        QByteArray mixed;
        while (mixed.size() < 9000) {
            const int pick = int(random.bounded(density));
            mixed += pick == 0 ? '\r' : pick == 1 ? '\n' : pick == 2 ? '\t' : pick == 3 ? char(0x80 + random.bounded(128)) : char('a' + pick % 26);
        }
        QTest::newRow(qPrintable(QStringLiteral("mixed, one in %1 special").arg(density))) << mixed;
    }
    // CR LF pairs, which stand as they are, at every place of a step and across its end, now and
    // then a CR or an LF alone among them, and a pair split by the end of a piece.
    for (const int lone : { 0, 7 }) {
        QByteArray pairs;
        while (pairs.size() < 9000) {
            pairs += QByteArray(int(random.bounded(0, 20)), char(random.bounded(2) ? 'q' : 0xE8));
            pairs += lone && random.bounded(lone) == 0 ? (random.bounded(2) ? "\r" : "\n") : "\r\n";
        }
        QTest::newRow(lone ? "CR LF pairs, a CR or an LF alone among them" : "CR LF pairs only") << pairs;
    }
    QTest::newRow("pair across a piece's end") << QByteArray(2047, 'a') + "\r\n" + QByteArray(2030, 'b') + "\r\n";
    QTest::newRow("ASCII to the last byte") << QByteArray(4099, 'x');
    QTest::newRow("upper half to the last byte") << QByteArray(4101, char(0xE8));
}

// One pass gives what normalising and then decoding give, and counts its CR LF pairs and tabs.
void TestFileText::decodedInOnePassAsNormalisedThenDecoded()
{
    QFETCH(QByteArray, bytes);
    const QString expected = decodeCp1250(znk::normalizeLineBreaks(bytes));
    QString text;
    const TDecodedText decoded = decodeFileText(bytes, expected.size(), [&text](QStringView piece) {
        QVERIFY(!piece.isEmpty());
        text.append(piece);
    });
    QCOMPARE(text, expected);
    QCOMPARE(decoded.units, expected.size());
    QCOMPARE(decoded.lineBreaks, qsizetype(expected.count(QStringLiteral("\r\n"))));
    QCOMPARE(decoded.tabs, qsizetype(expected.count(u'\t')));
    QCOMPARE(fileBytesToText(bytes), expected);
    QCOMPARE(fileTextUnits(bytes), expected.size());
    // In ranges decoded apart on several threads, cut anywhere but inside a CR LF, into one
    // store: the same text, the same counts.
    for (const qsizetype range : { 1, 2, 3, 16, 17, 2049, 4096 }) {
        znk::TextStore::Builder builder;
        const TDecodedText inRanges = DecodeFileIntoStore(bytes, expected.size(), builder, { 4, range });
        QCOMPARE(inRanges.units, expected.size());
        QCOMPARE(inRanges.lineBreaks, decoded.lineBreaks);
        QCOMPARE(inRanges.tabs, decoded.tabs);
        const znk::TextStore store = builder.finish();
        QVERIFY(store.checkInvariants());
        QCOMPARE(store.text(), expected);
        QCOMPARE(store.lineBreakCount(), decoded.lineBreaks);
        QCOMPARE(store.tabCount(), decoded.tabs);
        QCOMPARE(store.loneBreakCount(), 0);
        QCOMPARE(store.counts(), znk::TextStore(expected).counts());
    }
}

// One character more than the capacity is refused, wherever the lone break that lengthens it
// stands, and no more than the capacity is ever handed on.
void TestFileText::decodingStopsPastCapacity()
{
    const QByteArray long1 = QByteArray(5000, 'a') + "\n" + QByteArray(100, 'b');
    const QByteArray long2 = QByteArray(4095, 'a') + "\r";
    for (const QByteArray &bytes : { QByteArray("abcdef"), QByteArray("ab\ncd"), QByteArray("abcde\r"), QByteArray("\nabcd"), long1, long2 }) {
        const qsizetype length = znk::normalizedLength(bytes);
        qsizetype handed = 0;
        const auto count = [&handed](QStringView piece) { handed += piece.size(); };
        QCOMPARE(decodeFileText(bytes, length, count).units, length);
        QCOMPARE(handed, length);
        handed = 0;
        const TDecodedText over = decodeFileText(bytes, length - 1, count);
        QVERIFY2(over.units > length - 1, bytes.left(20).constData());
        QVERIFY(handed <= length - 1);
        // Counted before it is decoded in ranges: refused with nothing built, or taken whole.
        for (const qsizetype range : { 1, 7, 4096 }) {
            znk::TextStore::Builder builder;
            QVERIFY(DecodeFileIntoStore(bytes, length - 1, builder, { 3, range }).units > length - 1);
            QCOMPARE(builder.units(), 0);
            QCOMPARE(DecodeFileIntoStore(bytes, length, builder, { 3, range }).units, length);
            QCOMPARE(builder.units(), length);
        }
    }
}

QTEST_APPLESS_MAIN(TestFileText)
#include "test_file_text.moc"
