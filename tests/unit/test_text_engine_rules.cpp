// The text rules every route into a field shares: line breaks made CR LF (on UTF-16 text and on
// a file's bytes, which must agree), the cut at the first NUL, and surrogate pairing.

#include "TextEngineRules.h"
#include "TextLength.h"

#include <QTest>
#include <algorithm>

using namespace znk;

class TestTextEngineRules final : public QObject {
    Q_OBJECT
private slots:
    void lineBreaks_data();
    void lineBreaks();
    void nulCut_data();
    void nulCut();
    void surrogates();
};

void TestTextEngineRules::lineBreaks_data()
{
    // Rows without U+2028 or U+2029 and with Latin-1 only are also a file's bytes.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("no breaks") << QStringLiteral("abc") << QStringLiteral("abc");
    QTest::newRow("pairs stay") << QStringLiteral("a\r\nb\r\n") << QStringLiteral("a\r\nb\r\n");
    QTest::newRow("lone CR and LF") << QStringLiteral("a\rb\nc") << QStringLiteral("a\r\nb\r\nc");
    QTest::newRow("LF CR is two breaks") << QStringLiteral("\n\r") << QStringLiteral("\r\n\r\n");
    QTest::newRow("CR at the end") << QStringLiteral("a\r") << QStringLiteral("a\r\n");
    QTest::newRow("CR CR LF") << QStringLiteral("\r\r\n") << QStringLiteral("\r\n\r\n");
    QTest::newRow("LF LF") << QStringLiteral("\n\n") << QStringLiteral("\r\n\r\n");
    QTest::newRow("mixed") << QStringLiteral("a\r\nb\nc\rd\n\re") << QStringLiteral("a\r\nb\r\nc\r\nd\r\n\r\ne");
    QTest::newRow("break around NUL") << QStringView(u"\r\0\n", 3).toString() << QStringView(u"\r\n\0\r\n", 5).toString();
    QTest::newRow("high Latin-1 untouched") << QStringLiteral("\u00e8\n\u009a") << QStringLiteral("\u00e8\r\n\u009a");
    QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029") << QStringLiteral("a\r\nb\r\n");
    QTest::newRow("other controls stay") << QStringLiteral("\v\f\u0085") + QChar(0) << QStringLiteral("\v\f\u0085") + QChar(0);
    QTest::newRow("surrogate pair before a break") << QStringLiteral("\U0001F44D\n") << QStringLiteral("\U0001F44D\r\n");
}

void TestTextEngineRules::lineBreaks()
{
    QFETCH(QString, text);
    QFETCH(QString, normalized);
    QCOMPARE(normalizeMemoLineBreaks(text), normalized);
    QCOMPARE(needsMemoLineBreaks(text), text != normalized);
    QCOMPARE(memoCharacterCount(text), codePointCount(normalized));
    QCOMPARE(normalizeMemoLineBreaks(normalized), normalized);

    const bool bytesToo = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
    if (bytesToo) {
        const QByteArray bytes = text.toLatin1();
        QCOMPARE(normalizeLineBreaks(bytes), normalized.toLatin1());
        QCOMPARE(normalizedLength(bytes), normalized.size());
    }
}

void TestTextEngineRules::nulCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    QTest::newRow("no NUL") << QStringLiteral("abc") << QStringLiteral("abc");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("NUL first") << QStringView(u"\0abc", 4).toString() << QString();
    QTest::newRow("NUL in the middle") << QStringView(u"ab\0c\0d", 6).toString() << QStringLiteral("ab");
    QTest::newRow("NUL last") << QStringView(u"abc\0", 4).toString() << QStringLiteral("abc");
}

void TestTextEngineRules::nulCut()
{
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QCOMPARE(textBeforeNul(QStringView(text)).toString(), kept);
    const QByteArray bytes = text.toLatin1();
    QCOMPARE(textBeforeNul(QByteArrayView(bytes)).toByteArray(), kept.toLatin1());
    QString cut = text;
    QCOMPARE(cutAtNul(cut), kept.size() < text.size());
    QCOMPARE(cut, kept);
}

void TestTextEngineRules::surrogates()
{
    // Every unit against QChar's own classification, and a pair only as high then low.
    for (char32_t u = 0; u <= 0xffff; ++u) {
        const char16_t c = char16_t(u);
        QCOMPARE(isHighSurrogate(c), QChar::isHighSurrogate(c));
        QCOMPARE(isLowSurrogate(c), QChar::isLowSurrogate(c));
    }
    QVERIFY(isSurrogatePair(0xd83d, 0xdc4d));
    QVERIFY(!isSurrogatePair(0xdc4d, 0xd83d));
    QVERIFY(!isSurrogatePair(0xd83d, 0xd83d));
    QVERIFY(!isSurrogatePair(u'a', 0xdc4d));
}

QTEST_APPLESS_MAIN(TestTextEngineRules)
#include "test_text_engine_rules.moc"
