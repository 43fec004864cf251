// The break opportunities the fields' line reader finds are Qt's own: QTextBoundaryFinder(Line)
// over the whole text, less those that would split a surrogate pair or a grapheme, and the
// text's end; and so are its graphemes. Checked position by position on prose as users write it and on random mixtures
// of letters, digits, spaces, punctuation, quotes, dashes, brackets, marks, joiners, Indic
// letters, pictographs, skin tones and flags.

#include "LineBreaks.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTextBoundaryFinder>

using namespace znk;
using namespace znk::detail;

namespace {

// Qt's breaks over the whole text, as the reader must give them.
QList<qsizetype> qtBreaks(const QString &text)
{
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    QList<qsizetype> breaks;
    for (qsizetype q = lines.toNextBoundary(); q > 0; q = lines.toNextBoundary()) {
        if (q == text.size()) {
            breaks.append(q);
            break;
        }
        graphemes.setPosition(q);
        if (!(text[q].isLowSurrogate() && text[q - 1].isHighSurrogate()) && graphemes.isAtBoundary())
            breaks.append(q);
    }
    return breaks;
}

// The reader's breaks, asked from every break found, as the row index and the one-line field ask.
QList<qsizetype> readerBreaks(const QString &text)
{
    const TextStore store(text);
    LineReader reader(store, 0, store.units());
    QList<qsizetype> breaks;
    for (qsizetype p = 0; p < text.size();) {
        const qsizetype q = reader.nextBreak(p, text.size());
        if (q <= p)
            return breaks << -1; // no progress: a fault
        breaks.append(q);
        p = q;
    }
    return breaks;
}

// Every position, not only those reached from a break: the reader asked from inside a piece.
void compareFromEveryPosition(const QString &text)
{
    const QList<qsizetype> expected = qtBreaks(text);
    const TextStore store(text);
    LineReader reader(store, 0, store.units());
    qsizetype k = 0;
    for (qsizetype p = 0; p < text.size(); ++p) {
        while (expected[k] <= p)
            ++k;
        const qsizetype q = reader.nextBreak(p, text.size());
        if (q != expected[k])
            QFAIL(qPrintable(QStringLiteral("after %1 in \"%2\": %3, Qt's %4").arg(p).arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(text.constData()), 2 * text.size()).toHex())).arg(q).arg(expected[k])));
    }
}

// Qt's graphemes over the whole text against the reader's, stepped from each one's start.
void compareGraphemes(const QString &text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    const TextStore store(text);
    LineReader reader(store, 0, store.units());
    for (qsizetype p = 0; p < text.size();) {
        graphemes.setPosition(p);
        qsizetype expected = graphemes.toNextBoundary();
        while (expected < text.size() && text[expected].isLowSurrogate() && text[expected - 1].isHighSurrogate())
            expected = graphemes.toNextBoundary();
        const qsizetype q = reader.nextGrapheme(p);
        if (q != expected)
            QFAIL(qPrintable(QStringLiteral("grapheme after %1 in \"%2\": %3, Qt's %4").arg(p).arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(text.constData()), 2 * text.size()).toHex())).arg(q).arg(expected)));
        p = expected;
    }
}

const QStringList Pieces = {
    // letters, of Latin and other scripts
    QStringLiteral("a"), QStringLiteral("beseda"), QStringLiteral("Žiga"), QStringLiteral("čšž"), QStringLiteral("é"),
    QStringLiteral("x"), QStringLiteral("\u05d0\u05d1"), QStringLiteral("\u0628\u064a"), QStringLiteral("\u4e2d\u6587"),
    QStringLiteral("\u0915\u094d\u0937"), QStringLiteral("\u0e01\u0e32"),
    // digits and numbers
    QStringLiteral("0"), QStringLiteral("12"), QStringLiteral("1991"), QStringLiteral("3,14"), QStringLiteral("2.5"),
    QStringLiteral("1/2"), QStringLiteral("\u0663"),
    // spaces and breaks
    QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("\t"), QStringLiteral("\u00a0"), QStringLiteral("\u3000"),
    QStringLiteral("\u200b"), QStringLiteral("\u2060"),
    // punctuation
    QStringLiteral(","), QStringLiteral("."), QStringLiteral(";"), QStringLiteral(":"), QStringLiteral("!"),
    QStringLiteral("?"), QStringLiteral("..."), QStringLiteral("\u2026"), QStringLiteral("-"), QStringLiteral("\u2013"),
    QStringLiteral("\u2014"), QStringLiteral("\u2010"), QStringLiteral("\u00ad"), QStringLiteral("/"), QStringLiteral("\\"),
    QStringLiteral("%"), QStringLiteral("\u2030"), QStringLiteral("$"), QStringLiteral("\u20ac"), QStringLiteral("+"),
    QStringLiteral("="), QStringLiteral("&"), QStringLiteral("@"), QStringLiteral("#"), QStringLiteral("*"),
    QStringLiteral("_"), QStringLiteral("\u00b0"), QStringLiteral("\u2032"), QStringLiteral("\u203c"),
    QStringLiteral("\u00a7"),
    // brackets and quotes
    QStringLiteral("("), QStringLiteral(")"), QStringLiteral("["), QStringLiteral("]"), QStringLiteral("{"),
    QStringLiteral("}"), QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("\u201e"), QStringLiteral("\u201c"),
    QStringLiteral("\u201d"), QStringLiteral("\u201a"), QStringLiteral("\u2018"), QStringLiteral("\u2019"),
    QStringLiteral("\u00ab"), QStringLiteral("\u00bb"), QStringLiteral("\u2039"), QStringLiteral("\u203a"),
    // marks, joiners and pictographs
    QStringLiteral("\u0301"), QStringLiteral("\u030c"), QStringLiteral("\u200d"), QStringLiteral("\u200c"),
    QStringLiteral("\U0001F600"), QStringLiteral("\U0001F44D\U0001F3FD"), QStringLiteral("\U0001F1F8\U0001F1EE"),
    QStringLiteral("\U0001F468\u200d\U0001F469"), QStringLiteral("\u2764\ufe0f"),
    // what prose holds
    QStringLiteral("https://www.example.com/pot?x=1&y=2"), QStringLiteral("ime.priimek@example.si"),
    QStringLiteral("www.gov.si"), QStringLiteral("(glej str. 12)"), QStringLiteral("\u201eNe\u201c"),
    QStringLiteral("1. 2. 3."), QStringLiteral("12. 3."), QStringLiteral("20 %"), QStringLiteral("5\u20ac"),
    QStringLiteral("$5"), QStringLiteral("-5"), QStringLiteral("e-pošta"), QStringLiteral("(1)"), QStringLiteral("[a]"),
    // every class the one-pass scan knows: symbols that break as letters, math, quotes, spaces
    // that do not break, currency, CJK and kana, Arabic
    QStringLiteral("="), QStringLiteral("<"), QStringLiteral("~"), QStringLiteral("|"), QStringLiteral("^"),
    QStringLiteral("`"), QStringLiteral("\u00a9"), QStringLiteral("\u00b5"), QStringLiteral("\u00aa"),
    QStringLiteral("\u00ac"), QStringLiteral("\u00a1"), QStringLiteral("\u00bf"), QStringLiteral("\u201b"),
    QStringLiteral("\u201f"), QStringLiteral("\u2011"), QStringLiteral("\u202f"), QStringLiteral("\u2012"),
    QStringLiteral("\u00a3"), QStringLiteral("\u00a5"), QStringLiteral("\u00b1"), QStringLiteral("\u00a2"),
    QStringLiteral("\u2033"), QStringLiteral("\u2024"), QStringLiteral("\u060c"), QStringLiteral("\u0645\u0631"),
    QStringLiteral("\u3042\u30a2"), QStringLiteral("\u3041\u30c3"), QStringLiteral("\u30fc"), QStringLiteral("\u3001"),
    QStringLiteral("\u3002"), QStringLiteral("\u300d"), QStringLiteral("\u4e00\u9fa5"), QStringLiteral("\u3400"),
    QStringLiteral("\u00d7"), QStringLiteral("1.234,56"), QStringLiteral("12:30"), QStringLiteral("a=1"),
    QStringLiteral("\u00bb1\u00ab"), QStringLiteral("$(1)"), QStringLiteral("1)$"), QStringLiteral("-(1"),
    QStringLiteral("\u05e9\u05dc\u05d5\u05dd"), QStringLiteral("\u05d0-"), QStringLiteral("\u05d1\u2013"),
    // marks of every kind, joiners and variation selectors
    QStringLiteral("\u0300\u0301\u0302"), QStringLiteral("\u0363"), QStringLiteral("\u034f"), QStringLiteral("\u035c"),
    QStringLiteral("\ufe0f"), QStringLiteral("\ufe0e"), QStringLiteral("\u20dd"), QStringLiteral("\u1dc0"),
    QStringLiteral("\u0483"), QStringLiteral("\u05b4"), QStringLiteral("\u064b"), QStringLiteral("\u200d1"),
    QStringLiteral("\u05d0\u05b4-"),
    // Indic letters with their vowel signs and viramas, digits, dandas
    QStringLiteral("\u0928\u092e\u0938\u094d\u0924\u0947"), QStringLiteral("\u0939\u093f\u0928\u094d\u0926\u0940"),
    QStringLiteral("\u0968\u0966\u0968\u096a"), QStringLiteral("\u0964"), QStringLiteral("\u0965"),
    QStringLiteral("\u0915\u093c"), QStringLiteral("\u0915\u094d\u200d"), QStringLiteral("\u0905\u0902"),
    QStringLiteral("\u0935\u093f\u0926\u094d\u092f\u093e"), QStringLiteral("\u09ac\u09be\u0982"),
    QStringLiteral("\u0ba4\u0bae\u0bbf\u0bb4\u0bcd"), QStringLiteral("\u0d2e\u0d32"), QStringLiteral("\u094d"),
    // pictographs with skin tones and joiners, flags, lone regional indicators and skin tones
    QStringLiteral("\U0001F3FB"), QStringLiteral("\U0001F1F8"), QStringLiteral("\U0001F1F8\U0001F1EE\U0001F1F8"),
    QStringLiteral("\U0001F3F3\ufe0f\u200d\U0001F308"), QStringLiteral("\U0001F9D1\U0001F3FF\u200d\U0001F680"),
    QStringLiteral("\u261d\U0001F3FD"), QStringLiteral("\u270c"), QStringLiteral("\u2600"), QStringLiteral("\u2764"),
    QStringLiteral("\U0001FAF8\U0001F3FB"), QStringLiteral("\U0001F469\u200d\U0001F4BB"), QStringLiteral("\U0001F44B"),
};

} // namespace

class TestLineBreaks final : public QObject {
    Q_OBJECT

private slots:
    void matchesQt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("prose") << QStringLiteral(
            "Leta 1991 je Slovenija razglasila neodvisnost \u2013 to je bilo 25. 6. 1991. \u201eKdo je prišel?\u201c "
            "je vprašal. (Glej tudi str. 12\u201314, in www.gov.si ter https://sl.wikipedia.org/wiki/Slovenija.) "
            "Piši na ime.priimek@example.si! Cena: 12,50 \u20ac ali $13.99; popust 20 % \u2014 samo danes...");
        QTest::newRow("numbers") << QStringLiteral("1 12 1.2 1,2 1. 2. 12. 3. (12) [3] 1-2 1\u20132 -3 +4 5% 6\u2030 $7 7$ 1/2 a1 1a 1.a");
        QTest::newRow("quotes") << QStringLiteral("\u201ea\u201c \u201e a \u201c \"a\" 'a' \u00bba\u00ab \u00aba\u00bb \u2018a\u2019 a\u201e\u201cb (\u201ea\u201c) \u201e(a)\u201c");
        QTest::newRow("dashes") << QStringLiteral("a-b a - b a\u2013b a \u2013 b a\u2014b -a a- --a 1-a a-1 a\u00adb a/b a//b");
        QTest::newRow("brackets") << QStringLiteral("(a) ( a ) a(b) a (b) [a]b {a} a) (a )a a( ((a)) (1) a.(b) a.)b");
        QTest::newRow("marks after spaces") << QStringLiteral("a \u0301b \u0301 \u030c\u0301a a\u0301 b\u030c");
        QTest::newRow("pictographs") << QStringLiteral("a\U0001F600b \U0001F600 \U0001F44D\U0001F3FD! \U0001F1F8\U0001F1EE\U0001F1F8\U0001F1EE a\U0001F468\u200d\U0001F469 1\U0001F600");
        QTest::newRow("sequences") << QStringLiteral(
            "e\u0301\u0302\u200d\U0001F600\U0001F3FB\U0001F1F8\U0001F1EE\U0001F1F8 \u0301\u200d\U0001F44D\U0001F3FD "
            "\U0001F3FB\U0001F3FB a\U0001F3FB 1\u0301.2\u0301 (\u0301 \u0928\u092e\u0938\u094d\u0924\u0947 \u0915\u0964 "
            "\u0968\u0966\u0968\u096a\u0964\u0965 \u093e \u0915\u0301 \U0001F1F8\u0301\U0001F1EE\U0001F1F8\U0001F1EE");
        // a word, a character of each class, then a space and a word, a digit or another space
        QString words;
        for (int k = fastbreaks::AL; k < fastbreaks::Count; ++k) {
            const QString &x = fastbreaks::samples()[size_t(k)];
            words += QStringLiteral("beseda") + x + QStringLiteral(" beseda ") + x + QStringLiteral("  in") + x
                + QStringLiteral(" 12 Žiga") + x + x + QStringLiteral(" č ");
        }
        QTest::newRow("after a word") << words;
        QTest::newRow("lines") << QStringLiteral("a\r\nb\nc\rd\r\n\r\n1.\n(\n\u201e\r\n-");
        QTest::newRow("starts odd") << QStringLiteral("(1) \u2013 \u201ea");
        QTest::newRow("before a line's first letter") << QStringLiteral("12 (3) \u2013 1.2 \U0001F600 \u0301 a");
        QTest::newRow("before Thai") << QStringLiteral("12 (3) \u2013 \u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22 a 1");
        QTest::newRow("no letters") << QStringLiteral("12 34 (56) \u2013 78. 90, 1.2.3 \u201e\u201c 4 5");
    }
    void matchesQt()
    {
        QFETCH(QString, text);
        QCOMPARE(readerBreaks(text), qtBreaks(text));
        compareFromEveryPosition(text);
        compareGraphemes(text);
    }

    // Random mixtures within one hard line, as the memo's row index reads them, each within one
    // window of the reader (a longer line is read in windows, where Qt's rules for numbers may
    // look further back than the window's context).
    void matchesQtOnRandomMixtures()
    {
        QRandomGenerator random(20261219);
        for (int round = 0; round < 20000; ++round) {
            QString text;
            const int pieces = 1 + int(random.bounded(40));
            for (int k = 0; k < pieces; ++k)
                text += Pieces[random.bounded(Pieces.size())];
            const QList<qsizetype> expected = qtBreaks(text);
            const QList<qsizetype> found = readerBreaks(text);
            if (found != expected)
                {
                QString diff;
                for (qsizetype q : expected)
                    if (!found.contains(q))
                        diff += QStringLiteral(" missing %1").arg(q);
                for (qsizetype q : found)
                    if (!expected.contains(q))
                        diff += QStringLiteral(" extra %1 (%2)").arg(q).arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(text.constData() + std::max<qsizetype>(0, q - 6)), 2 * (std::min<qsizetype>(text.size(), q + 3) - std::max<qsizetype>(0, q - 6))).toHex()));
                QFAIL(qPrintable(QStringLiteral("round %1, \"%2\":%3").arg(round).arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(text.constData()), 2 * text.size()).toHex()), diff)));
            }
            if (round % 10 == 0)
                compareFromEveryPosition(text);
            compareGraphemes(text);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Every character the one-pass scan gives a class breaks in Qt as that class's sample does,
    // in every company the scan can put it in (beside a character of every class, directly and
    // after a space, and inside numbers): the BMP's from the table, flags and skin tones by
    // their ranges.
    void knownCharactersBreakAsTheirClass()
    {
        using namespace fastbreaks;
        std::array<std::vector<bool>, Count> expected;
        for (int k = AL; k < Count; ++k)
            expected[size_t(k)] = finderBreakBits(probeText(samples()[size_t(k)]));
        int checked = 0;
        auto check = [&](char32_t u, Class k) {
            if (finderBreakBits(probeText(QString::fromUcs4(&u, 1))) != expected[k])
                QFAIL(qPrintable(QStringLiteral("U+%1 breaks otherwise than its class's sample U+%2")
                                     .arg(uint(u), 4, 16, QLatin1Char('0')).arg(samples()[k].toUcs4().front(), 4, 16, QLatin1Char('0'))));
            ++checked;
        };
        for (char32_t u = 0; u < 0x10000 && !QTest::currentTestFailed(); ++u) {
            const Class k = classOf(char16_t(u));
            if (k != Odd && k != SP)
                check(u, k);
        }
        for (char32_t u = 0x1f1e6; u <= 0x1f1ff && !QTest::currentTestFailed(); ++u)
            check(u, RI);
        for (char32_t u = 0x1f3fb; u <= 0x1f3ff && !QTest::currentTestFailed(); ++u)
            check(u, EM);
        if (!QTest::currentTestFailed())
            QVERIFY(checked > 20000);
    }

    // Between two units that the reader takes as joining nothing Qt's graphemes have a boundary
    // (the reader's graphemes do not ask Qt there): every character the table knows, beside
    // letters of several scripts, digits, spaces, punctuation, itself, and inside Indic text.
    void knownCharactersJoinNothing()
    {
        using namespace fastbreaks;
        int checked = 0;
        for (char32_t u = 0x20; u < 0x10000; ++u) {
            if (classOf(char16_t(u)) == Odd || !joinsNothing(char16_t(u)))
                continue;
            const QChar c { char16_t(u) };
            const QString text = QStringLiteral("a") + c + u'a' + c + c + u'1' + c + u' ' + c + u',' + c + QChar(0x915) + c
                + QChar(0x94d) + c + QChar(0x4e00) + c + QChar(0x5d0) + c + QChar(0x301) + c + QChar(0x915) + c;
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
            for (qsizetype q = 1; q < text.size(); ++q) {
                if (!joinsNothing(text[q - 1].unicode()) || !joinsNothing(text[q].unicode()))
                    continue;
                graphemes.setPosition(q);
                if (!graphemes.isAtBoundary())
                    QFAIL(qPrintable(QStringLiteral("U+%1: no grapheme boundary at %2").arg(uint(u), 4, 16, QLatin1Char('0')).arg(q)));
            }
            ++checked;
        }
        QVERIFY(checked > 20000);
    }

    // The same texts asked again give the same breaks: what is remembered for one text is
    // right for the next that holds the same stretch in other surroundings.
    void rememberedStretchesStayRight()
    {
        const QString stretch = QStringLiteral("a (12) \u201eb");
        for (const QString &around : { QStringLiteral("%1"), QStringLiteral("1 %1"), QStringLiteral("(%1)"),
                                       QStringLiteral("12.%1.3"), QStringLiteral("\u201e%1\u201c"), QStringLiteral("\u05d0-%1") }) {
            const QString text = around.arg(stretch);
            QCOMPARE(readerBreaks(text), qtBreaks(text));
            compareFromEveryPosition(text);
        }
    }
};

QTEST_GUILESS_MAIN(TestLineBreaks)
#include "test_line_breaks.moc"
