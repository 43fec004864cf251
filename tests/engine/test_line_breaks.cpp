// The break opportunities the fields' line reader finds are Qt's own: QTextBoundaryFinder(Line)
// over the whole text, less those that would split a surrogate pair or a grapheme, and the
// text's end; and so are its graphemes. Checked position by position on prose as users write it and on random mixtures
// of letters, digits, spaces, punctuation, quotes, dashes, brackets, marks and pictographs.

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
};

// Qt's breaks of `text`, as positions.
QList<qsizetype> finderBreaks(const QString &text)
{
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    QList<qsizetype> breaks;
    for (qsizetype q = lines.toNextBoundary(); q > 0; q = lines.toNextBoundary())
        breaks.append(q);
    return breaks;
}

// A character in every company the one-pass scan can put it in: after and before a character of
// each class, directly and after a space, and inside numbers; each probe after a Latin letter.
QString probes(QChar c)
{
    static const QString company = QStringLiteral("a@=1,!()}\"\u00a0\u2013\u2014-/\u2026$%\u4e00\u3041\t\u05d0");
    // first and second side by side and across a space, between Latin letters
    const auto pair = [](QChar first, QChar second) {
        return u'a' + QString(first) + second + QStringLiteral("a a") + first + u' ' + second + QStringLiteral(")$a");
    };
    QString text;
    for (const QChar x : company)
        text += pair(x, c) + u' ' + pair(c, x);
    return text + QStringLiteral("a1") + c + QStringLiteral("1a a1") + c + QStringLiteral(")$a a$") + c
        + QStringLiteral("1a a(") + c + QStringLiteral("1)$a");
}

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
        QTest::newRow("lines") << QStringLiteral("a\r\nb\nc\rd\r\n\r\n1.\n(\n\u201e\r\n-");
        QTest::newRow("starts odd") << QStringLiteral("(1) \u2013 \u201ea");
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
    // in every company the scan can put it in.
    void knownCharactersBreakAsTheirClass()
    {
        using namespace fastbreaks;
        QString sample(Count, QChar());
        for (char16_t c : { u'a', u'@', u'=', u'1', u' ', u',', u'!', u'(', u')', u'}', u'"', char16_t(0xa0), char16_t(0x2013),
                            char16_t(0x2014), u'-', u'/', char16_t(0x2026), u'$', u'%', char16_t(0x4e00), char16_t(0x3041), u'\t',
                            char16_t(0x5d0) })
            sample[classOf(c)] = QChar(c);
        QList<QList<qsizetype>> expected(Count);
        for (int k = AL; k < Count; ++k)
            expected[k] = finderBreaks(probes(sample[k]));
        int checked = 0;
        for (char32_t u = 0; u < 0x10000; ++u) {
            const Class k = classOf(char16_t(u));
            if (k == Odd || k == SP)
                continue;
            const QChar c { char16_t(u) };
            if (finderBreaks(probes(c)) != expected[k])
                QFAIL(qPrintable(QStringLiteral("U+%1 breaks otherwise than its class's sample U+%2")
                                     .arg(uint(u), 4, 16, QLatin1Char('0')).arg(sample[k].unicode(), 4, 16, QLatin1Char('0'))));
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
