// Counting characters the way the captions do, the caption texts, and the error box's wording.

#include "MessageRule.h"
#include "TextLength.h"
#include "TextRules.h"

#include <QTest>

class TestTextRules final : public QObject {
    Q_OBJECT

private slots:
    void characterCount_data();
    void characterCount();
    void captions_data();
    void captions();
    void exceptionText_data();
    void exceptionText();
};

void TestTextRules::characterCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("expected");
    QTest::newRow("empty") << QString() << qsizetype(0);
    QTest::newRow("three letters") << QStringLiteral("abc") << qsizetype(3);
    QTest::newRow("CR LF counts 2") << QStringLiteral("abc\r\ndef") << qsizetype(8);
    QTest::newRow("blank, tab, punctuation") << QStringLiteral(" \t.,!") << qsizetype(5);
    QTest::newRow("Slovenian") << QStringLiteral("Čez šest žab") << qsizetype(12);
    QTest::newRow("emoji is one") << QStringLiteral("a😀b") << qsizetype(3);
    QTest::newRow("two emoji") << QStringLiteral("😀😀") << qsizetype(2);
    QTest::newRow("NUL counts") << QString(QStringLiteral("a%1b")).arg(QChar(u'\0')) << qsizetype(3);
    QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) + u'x' << qsizetype(2);
    QTest::newRow("lone low surrogate") << QString(QChar(0xDC00)) << qsizetype(1);
    QTest::newRow("low then high") << QString(QChar(0xDC00)) + QChar(0xD800) << qsizetype(2);
    QTest::newRow("high at the end") << QStringLiteral("😀") + QChar(0xD83D) << qsizetype(2);
    QTest::newRow("Cyrillic and CJK") << QStringLiteral("Жук 漢字") << qsizetype(6);
}

void TestTextRules::characterCount()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, expected);
    QCOMPARE(codePointCount(text), expected);
    QCOMPARE(codePointCount(text), qsizetype(text.toUcs4().size()));
}

void TestTextRules::captions_data()
{
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<QString>("characters");
    QTest::addColumn<QString>("lines");
    QTest::newRow("zero") << qsizetype(0) << QStringLiteral("Število znakov: 0") << QStringLiteral("Število vrstic: 0");
    QTest::newRow("eleven") << qsizetype(11) << QStringLiteral("Število znakov: 11") << QStringLiteral("Število vrstic: 11");
    QTest::newRow("a million, no separators") << qsizetype(1000000) << QStringLiteral("Število znakov: 1000000") << QStringLiteral("Število vrstic: 1000000");
}

void TestTextRules::captions()
{
    QFETCH(qsizetype, count);
    QFETCH(QString, characters);
    QFETCH(QString, lines);
    QCOMPARE(charactersCaption(count), characters);
    QCOMPARE(linesCaption(count), lines);
    QCOMPARE(charactersCaption(0).size() - 1, 16); // the prefix is 16 characters, blank included
}

void TestTextRules::exceptionText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("dot appended") << QStringLiteral("x") << QStringLiteral("x.");
    QTest::newRow("dot kept single") << QStringLiteral("x.") << QStringLiteral("x.");
    QTest::newRow("empty stays empty") << QString() << QString();
    QTest::newRow("'!' comes before '.'") << QStringLiteral("x!") << QStringLiteral("x!");
    QTest::newRow("')' comes before '.'") << QStringLiteral("(x)") << QStringLiteral("(x)");
    QTest::newRow("'/' comes after '.'") << QStringLiteral("/tmp/") << QStringLiteral("/tmp/.");
    QTest::newRow("path") << QStringLiteral("Cannot open file /tmp/a.txt") << QStringLiteral("Cannot open file /tmp/a.txt.");
    QTest::newRow("non-ASCII last") << QStringLiteral("žaba") << QStringLiteral("žaba.");
    QTest::newRow("NUL inside a name") << QStringLiteral("Cannot open file /t/small.txt") + QChar(u'\0') + QStringLiteral(".evil")
                                       << QStringLiteral("Cannot open file /t/small.txt\u2400.evil.");
    QTest::newRow("line break, tab, CR, ESC") << QStringLiteral("a\nb\tc\rd\x1b!")
                                              << QStringLiteral("a\u240Ab\u2409c\u240Dd\u241B!");
    QTest::newRow("break last: no dot, by the last character's code") << QStringLiteral("x\n") << QStringLiteral("x\u240A");
    QTest::newRow("DEL") << QStringLiteral("a\x7f") << QStringLiteral("a\u2421.");
    QTest::newRow("markup is left as it stands") << QStringLiteral("<b>x</b>&amp;") << QStringLiteral("<b>x</b>&amp;.");
}

void TestTextRules::exceptionText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(exceptionDisplayText(message), shown);
}

QTEST_APPLESS_MAIN(TestTextRules)
#include "test_text_rules.moc"
