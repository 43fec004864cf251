// Dropped addresses and the bytes of local paths: every byte of a name survives, UTF-8 or not.

#include "Files.h"

#include <QTest>
#include <QUrl>

// Two tables drive most of the checks. One feeds raw bytes through DecodeLocalPath and back
// through EncodeLocalPath; the other turns an encoded address into a QUrl, passes it to
// DroppedPath and compares the encoded result with the bytes wanted. Paths are compared as bytes,
// since a comparison of text could hide a lost one.
class TestLocalPath final : public QObject {
    Q_OBJECT

private slots:
    void bytesSurviveTheText_data();
    void bytesSurviveTheText();
    void surrogatesThatAreNoByteHaveNoPath();
    void droppedAddresses_data();
    void droppedAddresses();
};

void TestLocalPath::bytesSurviveTheText_data()
{
    QTest::addColumn<QByteArray>("native");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("ASCII") << QByteArray("/tmp/a b.txt") << true;
    QTest::newRow("Slovenian letters") << QByteArray("/tmp/\xC4\x8Dr\xC4\x8Dka \xC5\xBE.txt") << true;
    QTest::newRow("four-byte character") << QByteArray("/tmp/\xF0\x9F\x93\x84") << true;
    QTest::newRow("CP1250 c caron") << QByteArray("/tmp/\xE8rka.txt") << false;
    // C0 AF carries the bits of 2F, a slash, in two bytes where one is enough, which UTF-8
    // forbids.
    QTest::newRow("overlong slash") << QByteArray("/tmp/\xC0\xAF") << false;
    QTest::newRow("encoded surrogate") << QByteArray("/tmp/\xED\xA0\x80") << false;
    QTest::newRow("beyond U+10FFFF") << QByteArray("/tmp/\xF4\x90\x80\x80") << false;
    QTest::newRow("cut short at the end") << QByteArray("/tmp/\xE2\x82") << false;
    QTest::newRow("lead byte before ASCII") << QByteArray("/tmp/\xC4z") << false;
}

void TestLocalPath::bytesSurviveTheText()
{
    QFETCH(QByteArray, native);
    QFETCH(bool, utf8);
    const QString path = DecodeLocalPath(native);
    QCOMPARE(EncodeLocalPath(path), native);
    // fromUtf8 puts U+FFFD where bytes are malformed, so in the false rows the decoded text has to
    // differ from it, or the round trip above could not have kept the bytes.
    QCOMPARE(path == QString::fromUtf8(native), utf8);
    QVERIFY(path.startsWith(QStringLiteral("/tmp/")));
}

void TestLocalPath::surrogatesThatAreNoByteHaveNoPath()
{
    // A high surrogate with no low one after it, then a low one alone: both give an empty array
    // instead of a partly encoded path.
    QCOMPARE(EncodeLocalPath(u"/tmp/\xD800x"), QByteArray());
    QCOMPARE(EncodeLocalPath(u"/tmp/\xDC7F"), QByteArray());
}

void TestLocalPath::droppedAddresses_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("native"); // the bytes of the path handed on
    QTest::newRow("plain") << QByteArray("file:///tmp/a.txt") << QByteArray("/tmp/a.txt");
    QTest::newRow("escaped space, hash, question mark, percent")
        << QByteArray("file:///tmp/a%20b%23c%3F%25.txt") << QByteArray("/tmp/a b#c?%.txt");
    QTest::newRow("newline") << QByteArray("file:///tmp/a%0Ab") << QByteArray("/tmp/a\nb");
    QTest::newRow("UTF-8") << QByteArray("file:///tmp/%C4%8D.txt") << QByteArray("/tmp/\xC4\x8D.txt");
    // E8 before an r is no UTF-8 character, yet the path must end up with that very byte.
    QTest::newRow("not UTF-8") << QByteArray("file:///tmp/%E8rka.txt") << QByteArray("/tmp/\xE8rka.txt");
    // Even localhost stays in the path, as a leading //host.
    QTest::newRow("localhost") << QByteArray("file://localhost/tmp/a.txt") << QByteArray("//localhost/tmp/a.txt");
    QTest::newRow("another host") << QByteArray("file://drugje/tmp/a.txt") << QByteArray("//drugje/tmp/a.txt");
    QTest::newRow("web address") << QByteArray("https://example.com/a%20b.txt")
                                 << QByteArray("https://example.com/a b.txt");
}

void TestLocalPath::droppedAddresses()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, native);
    const QUrl url = QUrl::fromEncoded(address);
    QVERIFY(url.isValid());
    QCOMPARE(EncodeLocalPath(DroppedPath(url)), native);
}

QTEST_APPLESS_MAIN(TestLocalPath)
#include "test_local_path.moc"
