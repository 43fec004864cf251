// White space and words: the rules on a table of texts, and the text store's kept counts against
// a count from scratch, with the texts across leaves and after random edits and selections.

#include "TextCounts.h"
#include "TextStore.h"

#include <QRandomGenerator>
#include <QTest>

using namespace znk;

namespace {

QString lone(char16_t unit) { return QString(QChar(unit)); }

// The units before the one at `position` that starts a character: out of a surrogate pair.
qsizetype snapped(const QString &text, qsizetype position)
{
    if (position > 0 && position < text.size() && text[position].isLowSurrogate() && text[position - 1].isHighSurrogate())
        return position + 1;
    return position;
}

} // namespace

class TestTextCounts final : public QObject {
    Q_OBJECT

private slots:
    void counts_data();
    void counts();
    void storeFollowsRandomEditsAndSelections_data();
    void storeFollowsRandomEditsAndSelections();
    void pairsAcrossEveryLeafEdge_data();
    void pairsAcrossEveryLeafEdge();
};

void TestTextCounts::counts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("characters");
    QTest::addColumn<int>("whiteSpace");
    QTest::addColumn<int>("words");
    QTest::newRow("empty") << QString() << 0 << 0 << 0;
    QTest::newRow("one word") << QStringLiteral("beseda") << 6 << 0 << 1;
    QTest::newRow("spaces between and around") << QStringLiteral("  dve  besedi ") << 14 << 5 << 2;
    QTest::newRow("spaces only") << QStringLiteral("   ") << 3 << 3 << 0;
    QTest::newRow("NBSP parts words") << QStringLiteral("10\u00a0km") << 5 << 1 << 2;
    QTest::newRow("narrow, thin, em and ideographic spaces") << QStringLiteral("a\u202fb\u2009c\u2003d\u3000e") << 9 << 4 << 5;
    QTest::newRow("tabs") << QStringLiteral("\tena\tdve\t") << 9 << 3 << 2;
    QTest::newRow("CR LF in neither") << QStringLiteral("ena\r\ndve\r\n") << 10 << 4 << 2;
    QTest::newRow("lone CR and LF") << QStringLiteral("a\rb\nc") << 5 << 2 << 3;
    QTest::newRow("VT, FF, NEL, line and paragraph separators")
        << QStringLiteral("a\vb\fc\u0085d\u2028e\u2029f") << 11 << 5 << 6;
    QTest::newRow("zero-width space joins") << QStringLiteral("a\u200bb") << 3 << 0 << 1;
    QTest::newRow("lone mark") << QStringLiteral(" \u0301 ") << 3 << 2 << 0;
    QTest::newRow("mark on a letter") << QStringLiteral("e\u0301 i\u0308") << 5 << 1 << 2;
    QTest::newRow("digits") << QStringLiteral("2026 12,5 ½") << 11 << 2 << 3;
    QTest::newRow("punctuation-only runs") << QStringLiteral("-- … !? «»") << 10 << 3 << 0;
    QTest::newRow("punctuation on words") << QStringLiteral("e-pošta, (da) ...ne!") << 20 << 2 << 3;
    QTest::newRow("ideographs") << QStringLiteral("日本語") << 3 << 0 << 3;
    QTest::newRow("kana and the length mark") << QStringLiteral("ラーメンのテキスト") << 9 << 0 << 9;
    QTest::newRow("Latin beside ideographs") << QStringLiteral("abc日本語def") << 9 << 0 << 5;
    QTest::newRow("ideographic punctuation is no word") << QStringLiteral("日本。「」") << 5 << 0 << 2;
    QTest::newRow("Hangul syllables") << QStringLiteral("안녕 세계") << 5 << 1 << 4;
    QTest::newRow("ideograph beyond the BMP") << QStringLiteral("a𠀀b") << 3 << 0 << 3;
    QTest::newRow("letters beyond the BMP") << QStringLiteral("𝐀𝐁 𝐂") << 4 << 1 << 2;
    QTest::newRow("emoji alone") << QStringLiteral("😀 👍🏽 👩\u200d👩\u200d👧") << 10 << 2 << 0;
    QTest::newRow("emoji in a word") << QStringLiteral("a😀b") << 3 << 0 << 1;
    QTest::newRow("lone surrogates") << lone(0xd83d) + QStringLiteral("a ") + lone(0xde00) << 4 << 1 << 1;
    QTest::newRow("NUL and controls") << QStringLiteral("a") + QChar(0) + QStringLiteral("b\u0007") << 4 << 0 << 1;
    QTest::newRow("Cyrillic, Greek, Arabic, Hebrew")
        << QStringLiteral("слово λέξη كلمة מילה") << 20 << 3 << 4;
}

void TestTextCounts::counts()
{
    QFETCH(QString, text);
    QFETCH(int, characters);
    QFETCH(int, whiteSpace);
    QFETCH(int, words);
    const TextCounts expected { characters, whiteSpace, words };
    QCOMPARE(countText(text), expected);
    QCOMPARE(TextStore(text).counts(), expected);
    // With a leaf edge at every place in the text: the store cuts 6,144 units into two leaves of
    // 3,072, so spaces before and after put the edge where wanted.
    for (qsizetype edge = 0; edge <= text.size(); ++edge) {
        const QString padded = QString(3072 - edge, u' ') + text + QString(3072 - (text.size() - edge), u' ');
        const qsizetype pad = padded.size() - text.size();
        QCOMPARE(TextStore(padded).counts(), (TextCounts { characters + pad, whiteSpace + pad, words }));
    }
}

void TestTextCounts::storeFollowsRandomEditsAndSelections_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("startLength");
    QTest::addColumn<bool>("surrogates");
    QTest::newRow("empty start") << 3u << 0 << true;
    QTest::newRow("one leaf") << 11u << 2000 << true;
    QTest::newRow("many leaves") << 2026u << 80000 << true;
    // Leaves with no surrogate at all are counted by a loop of their own.
    QTest::newRow("many leaves, no surrogates") << 17u << 80000 << false;
}

void TestTextCounts::storeFollowsRandomEditsAndSelections()
{
    QFETCH(quint32, seed);
    QFETCH(int, startLength);
    QFETCH(bool, surrogates);
    QRandomGenerator random(seed);
    // Pieces dense in what joins and parts across an edit or a leaf edge: halves of surrogate
    // pairs that are letters, ideographs or emoji, every kind of space, marks and punctuation.
    const QString atoms[] = {
        QStringLiteral("a"), QStringLiteral("7"), QStringLiteral("č"), QStringLiteral(" "), QStringLiteral("\u00a0"),
        QStringLiteral("\t"), QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\u3000"),
        QStringLiteral("-"), QStringLiteral("\u0301"), QStringLiteral("日"), QStringLiteral("カ"), QStringLiteral("한"),
        QStringLiteral("😀"), QStringLiteral("𝐀"), QStringLiteral("𠀀"), lone(0xd835), lone(0xdc00), lone(0xd840),
        lone(0xd83d), lone(0xde00),
    };
    const int firstWithSurrogates = 15; // from "😀" on
    const int choices = surrogates ? int(std::size(atoms)) : firstWithSurrogates;
    const auto piece = [&] {
        QString out;
        for (int i = random.bounded(1, 8); i > 0; --i)
            out += atoms[random.bounded(choices)];
        return out;
    };
    QString reference;
    while (reference.size() < startLength)
        reference += piece();
    TextStore store(reference);
    QCOMPARE(store.counts(), countText(reference));
    for (int step = 0; step < 600; ++step) {
        const qsizetype size = reference.size();
        const qsizetype at = random.bounded(int(size + 1));
        const int kind = random.bounded(4); // type, delete a little, cut across leaves, paste much
        const qsizetype count = kind == 0 ? 0 : std::min<qsizetype>(size - at, random.bounded(kind == 1 ? 3 : 7000));
        const QString text = kind == 2 ? QString() : kind == 3 ? piece().repeated(random.bounded(200, 1500)) : piece();
        store.replace(at, count, text);
        reference.replace(at, count, text);
        QCOMPARE(store.counts(), countText(reference));
        // A selection, its ends out of surrogate pairs as the field puts them.
        qsizetype from = snapped(reference, random.bounded(int(reference.size() + 1)));
        qsizetype to = snapped(reference, random.bounded(int(reference.size() + 1)));
        if (from > to)
            std::swap(from, to);
        QCOMPARE(store.characterIndexOf(to) - store.characterIndexOf(from),
                 countText(QStringView(reference).sliced(from, to - from)).characters);
    }
    const TextStore copy = store;
    QCOMPARE(copy.counts(), countText(reference));
}

void TestTextCounts::pairsAcrossEveryLeafEdge_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QString>("pairs");
    QTest::newRow("letters") << 1u << QStringLiteral("𝐀");
    QTest::newRow("ideographs") << 2u << QStringLiteral("𠀀");
    QTest::newRow("letters, ideographs, emoji, none") << 3u << QStringLiteral("𝐀𠀀😀--");
}

// One run of no white space over many leaves, split at every leaf edge inside a surrogate pair:
// the pairs' halves meet only where the tree joins its leaves and nodes.
void TestTextCounts::pairsAcrossEveryLeafEdge()
{
    QFETCH(quint32, seed);
    QFETCH(QString, pairs);
    QRandomGenerator random(seed);
    const qsizetype leaf = 3072; // a text of whole leaves is cut into leaves of exactly this size
    QString text(200 * leaf, u'-');
    for (qsizetype edge = leaf; edge < text.size(); edge += leaf) {
        const qsizetype pick = random.bounded(int(pairs.size() / 2)) * 2;
        text[edge - 1] = pairs[pick];
        text[edge] = pairs[pick + 1];
    }
    QCOMPARE(TextStore(text).counts(), countText(text));
    text[0] = u'x';
    QCOMPARE(TextStore(text).counts(), countText(text));
}

QTEST_APPLESS_MAIN(TestTextCounts)
#include "test_text_counts.moc"
