// Counting characters the way the captions do, the caption texts, the counts of their tooltip,
// and the error box's wording.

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
    void figures_data();
    void figures();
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
    QTest::newRow("C1 controls") << QStringLiteral("a\u0085b\u009Bc") << QStringLiteral("a\u27E8U+0085\u27E9b\u27E8U+009B\u27E9c.");
    QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029")
                                                   << QStringLiteral("a\u27E8U+2028\u27E9b\u27E8U+2029\u27E9.");
    QTest::newRow("bidi override, embedding, isolate, marks")
        << QStringLiteral("\u202Etxt.exe\u202A\u2067\u200E\u200F\u061C")
        << QStringLiteral("\u27E8U+202E\u27E9txt.exe\u27E8U+202A\u27E9\u27E8U+2067\u27E9\u27E8U+200E\u27E9\u27E8U+200F\u27E9\u27E8U+061C\u27E9.");
    QTest::newRow("zero-width characters and BOM")
        << QStringLiteral("a\u200B\u200C\u200D\u2060\u2064\uFEFF\u00ADb")
        << QStringLiteral("a\u27E8U+200B\u27E9\u27E8U+200C\u27E9\u27E8U+200D\u27E9\u27E8U+2060\u27E9\u27E8U+2064\u27E9\u27E8U+FEFF\u27E9\u27E8U+00AD\u27E9b.");
    QTest::newRow("format character outside the BMP") << QStringLiteral("a") + QString::fromUcs4(U"\U000E0041") + QStringLiteral("b")
                                                      << QStringLiteral("a\u27E8U+E0041\u27E9b.");
    QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(char16_t(0xD800)) + QStringLiteral("b")
                                    << QStringLiteral("a\u27E8U+D800\u27E9b.");
    QTest::newRow("visible text outside ASCII is kept") << QStringLiteral("čšž \u05E9\u05DC\u05D5\u05DD \U0001F600 e\u0301")
                                                         << QStringLiteral("čšž \u05E9\u05DC\u05D5\u05DD \U0001F600 e\u0301.");
    QTest::newRow("markup is left as it stands") << QStringLiteral("<b>x</b>&amp;") << QStringLiteral("<b>x</b>&amp;.");
}

void TestTextRules::exceptionText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(exceptionDisplayText(message), shown);
}

void TestTextRules::figures_data()
{
    QTest::addColumn<qsizetype>("characters");
    QTest::addColumn<qsizetype>("selected"); // -1: no selection
    QTest::addColumn<QString>("hint");
    QTest::newRow("zero") << qsizetype(0) << qsizetype(-1)
                          << QStringLiteral("Znakov s presledki: 0\nZnakov brez presledkov: 0\nBesed: 3\n"
                                            "Normiranih strani: 0,00\nAvtorskih pol: 0,00");
    QTest::newRow("over half a hundredth of a page") << qsizetype(8) << qsizetype(0)
                                                     << QStringLiteral("Znakov s presledki: 8\nZnakov brez presledkov: 4\nBesed: 3\n"
                                                                       "Izbranih znakov: 0\nNormiranih strani: 0,01\nAvtorskih pol: 0,00");
    QTest::newRow("half a hundredth of a sheet rounds up") << qsizetype(150) << qsizetype(-1)
                                                           << QStringLiteral("Znakov s presledki: 150\nZnakov brez presledkov: 146\nBesed: 3\n"
                                                                             "Normiranih strani: 0,10\nAvtorskih pol: 0,01");
    QTest::newRow("just under half stays down") << qsizetype(149) << qsizetype(-1)
                                                << QStringLiteral("Znakov s presledki: 149\nZnakov brez presledkov: 145\nBesed: 3\n"
                                                                  "Normiranih strani: 0,10\nAvtorskih pol: 0,00");
    QTest::newRow("thousands with dots") << qsizetype(33554432) << qsizetype(1234567)
                                         << QStringLiteral("Znakov s presledki: 33.554.432\nZnakov brez presledkov: 33.554.428\n"
                                                           "Besed: 3\nIzbranih znakov: 1.234.567\nNormiranih strani: 22.369,62\n"
                                                           "Avtorskih pol: 1.118,48");
    QTest::newRow("one page, one sheet") << qsizetype(30000) << qsizetype(1000)
                                         << QStringLiteral("Znakov s presledki: 30.000\nZnakov brez presledkov: 29.996\nBesed: 3\n"
                                                           "Izbranih znakov: 1.000\nNormiranih strani: 20,00\nAvtorskih pol: 1,00");
}

void TestTextRules::figures()
{
    QFETCH(qsizetype, characters);
    QFETCH(qsizetype, selected);
    QFETCH(QString, hint);
    TextFigures figures { characters, std::max<qsizetype>(0, characters - 4), 3, std::nullopt };
    if (selected >= 0)
        figures.selected = selected;
    QCOMPARE(figuresHint(figures), hint);
    // The description: the same lines but the first (the caption says it), one after the other.
    QCOMPARE(figuresDescription(figures), hint.section(u'\n', 1).replace(u'\n', QStringLiteral(", ")));
}

QTEST_APPLESS_MAIN(TestTextRules)
#include "test_text_rules.moc"
