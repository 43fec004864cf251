// The text store: its counts, hard lines and position mappings after edits, checked against a
// plain QString edited the same way and counted from scratch.

#include "TextCounts.h"
#include "TextMemory.h"
#include "TextStore.h"

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>

using namespace znk;

namespace {

// Counted from scratch, the simple way.
struct Reference {
    QString text;

    qsizetype characters() const
    {
        qsizetype n = 0;
        for (qsizetype i = 0; i < text.size(); ++i, ++n)
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
        return n;
    }
    qsizetype count(char16_t c) const { return text.count(QChar(c)); }
    // CR, LF, U+2028 and U+2029 outside a CR LF pair.
    qsizetype loneBreaks() const
    {
        qsizetype n = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            else
                n += text[i] == u'\r' || text[i] == u'\n' || text[i] == QChar(0x2028) || text[i] == QChar(0x2029);
        }
        return n;
    }
    QList<qsizetype> lineStarts() const
    {
        QList<qsizetype> starts { 0 };
        for (qsizetype i = 0; i + 1 < text.size(); ++i)
            if (text[i] == u'\r' && text[i + 1] == u'\n')
                starts.append(i + 2);
        return starts;
    }
};

// Pieces that make pairs join and split: halves of CR LF and of surrogate pairs among letters.
QString randomPiece(QRandomGenerator &random)
{
    static const QString atoms[] = {
        QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\r\n"), QString(QChar(0xd83d)),
        QString(QChar(0xde00)), QStringLiteral("😀"), QStringLiteral("a"), QStringLiteral("bc "),
        QStringLiteral("č"), QStringLiteral("\u0301"), QStringLiteral("\t"), QStringLiteral("שלום"),
        QString(QChar(0)), QString(QChar(0x2028)), QString(QChar(0x2029)),
    };
    QString piece;
    const int n = random.bounded(1, 6);
    for (int i = 0; i < n; ++i)
        piece += atoms[random.bounded(int(std::size(atoms)))];
    return piece;
}

void compareWithReference(const TextStore &store, const Reference &ref)
{
    QCOMPARE(store.units(), ref.text.size());
    QCOMPARE(store.text(), ref.text);
    QVERIFY(store.equals(ref.text));
    QCOMPARE(store.characters(), ref.characters());
    const QList<qsizetype> starts = ref.lineStarts();
    QCOMPARE(store.lineBreakCount(), starts.size() - 1);
    QCOMPARE(store.tabCount(), ref.count(u'\t'));
    QCOMPARE(store.loneBreakCount(), ref.loneBreaks());
    // The memory checks' shape of a store, from its counts, is the one a scan of its text gives.
    const TextShape kept = shapeOf(store);
    const TextShape scanned = shapeOf(QStringView(ref.text));
    QCOMPARE(kept.units, scanned.units);
    QCOMPARE(kept.lineBreaks, scanned.lineBreaks);
    QCOMPARE(kept.tabs, scanned.tabs);
    QCOMPARE(kept.loneBreaks, scanned.loneBreaks);
    QCOMPARE(kept.surrogatePairs, scanned.surrogatePairs);
    QCOMPARE(scanned.units, ref.text.size());
    QCOMPARE(scanned.lineBreaks, starts.size() - 1);
    QCOMPARE(scanned.tabs, ref.count(u'\t'));
    QCOMPARE(scanned.loneBreaks, ref.loneBreaks());
    QCOMPARE(scanned.surrogatePairs, ref.text.size() - ref.characters());
    // Every line of a small text, a spread of them in a large one.
    const qsizetype step = starts.size() > 2000 ? 37 : 1;
    for (qsizetype line = 0; line < starts.size(); line += step) {
        QCOMPARE(store.lineStart(line), starts[line]);
        const qsizetype end = line + 1 < starts.size() ? starts[line + 1] - 2 : ref.text.size();
        QCOMPARE(store.lineEnd(line), end);
    }
}

} // namespace

class TestTextStore final : public QObject {
    Q_OBJECT

private slots:
    void unitCountsAtEveryAlignment();
    void countsFollowRandomEdits_data();
    void countsFollowRandomEdits();
    void pairsJoinAndSplit_data();
    void pairsJoinAndSplit();
    void positionMappings();
    void copiesShareAndStayApart();
    void readsOfRanges();
    void builtPieceByPiece_data();
    void builtPieceByPiece();
    void builtOnThreadsAsOnOne_data();
    void builtOnThreadsAsOnOne();
    void joinedBuildersAsOneText();
    void wordsOfEveryRoleAsCountedOneByOne_data();
    void wordsOfEveryRoleAsCountedOneByOne();
    void sharedTextStaysWhatItWas();
};

namespace {

// Sets how stores are built for the life of one test, and puts the default back.
class BuildTuningScope final {
public:
    explicit BuildTuningScope(const TextStore::BuildTuning &tuning) : m_saved(TextStore::buildTuning())
    {
        TextStore::setBuildTuning(tuning);
    }
    ~BuildTuningScope() { TextStore::setBuildTuning(m_saved); }
    BuildTuningScope(const BuildTuningScope &) = delete;
    BuildTuningScope &operator=(const BuildTuningScope &) = delete;

private:
    TextStore::BuildTuning m_saved;
};

// A random text of `length` units whose leaves, as a store of it cuts them, end inside a CR LF,
// between the halves of a surrogate pair (a letter and an ideograph, which count as words
// differently), in a word or in white space, one kind after the other.
QString textCutAtEveryKindOfPair(QRandomGenerator &random, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += randomPiece(random);
    text.truncate(length);
    // The cuts of a text this long, as the tree makes them: pieces of about 3 Ki units, equal.
    const qsizetype pieces = (length + 3071) / 3072;
    static const QString acrossCut[] = {
        QStringLiteral("\r\n"), QStringLiteral("😀"), QStringLiteral("𠀀"), QStringLiteral("ab"), QStringLiteral("  "),
        QStringLiteral("a\t"),
    };
    for (qsizetype p = 1; p < pieces; ++p) {
        const qsizetype cut = length * p / pieces;
        text.replace(cut - 1, 2, acrossCut[p % qsizetype(std::size(acrossCut))]);
    }
    return text;
}

} // namespace

void TestTextStore::builtOnThreadsAsOnOne_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("batch");
    QTest::newRow("two batches of a leaf") << 7u << 6500 << 1;
    QTest::newRow("batches of three leaves") << 13u << 100000 << 3;
    QTest::newRow("the default batches") << 17u << 400000 << 32;
}

// A store whose leaves are made on several threads holds what one made on one thread holds: the
// text, every count (pairs split by a leaf's end included) and the same behaviour under edits;
// for a new text, a paste over the whole and a large insert into a text.
void TestTextStore::builtOnThreadsAsOnOne()
{
    QFETCH(quint32, seed);
    QFETCH(int, length);
    QFETCH(int, batch);
    QRandomGenerator random(seed);
    Reference ref { textCutAtEveryKindOfPair(random, length) };
    const auto built = [&](int threads) {
        const BuildTuningScope scope({ batch, threads });
        return TextStore(ref.text);
    };
    const TextStore one = built(1);
    const TextStore many = built(4);
    QVERIFY(many.checkInvariants());
    compareWithReference(many, ref);
    QCOMPARE(many.counts(), countText(ref.text));
    QCOMPARE(many.counts(), one.counts());
    QCOMPARE(many.whiteSpaceCount(), one.whiteSpaceCount());
    QVERIFY(many == one);
    for (qsizetype at = 0; at < ref.text.size(); at += 977) {
        QCOMPARE(many.characterIndexOf(at), one.characterIndexOf(at));
        QCOMPARE(many.lineOf(at), one.lineOf(at));
    }

    const BuildTuningScope scope({ batch, 4 });
    // Over the whole of a text, as a paste over all of it.
    TextStore pasted(QStringLiteral("prej\r\n😀"));
    pasted.replace(0, pasted.units(), ref.text);
    QVERIFY(pasted.checkInvariants());
    compareWithReference(pasted, ref);
    QCOMPARE(pasted.counts(), countText(ref.text));
    // Into the middle of a text, between the halves of a pair and a CR LF: the leaf around the
    // place is cut into many with the new text between its halves.
    TextStore into(QStringLiteral("a\r\nb😀c"));
    Reference joined { into.text() };
    into.insert(2, ref.text);
    joined.text.insert(2, ref.text);
    into.insert(7 + ref.text.size() - 2, ref.text);
    joined.text.insert(7 + ref.text.size() - 2, ref.text);
    QVERIFY(into.checkInvariants());
    compareWithReference(into, joined);
    QCOMPARE(into.counts(), countText(joined.text));
    into.replace(length / 2, length, QStringLiteral("x\r\ny"));
    joined.text.replace(length / 2, length, QStringLiteral("x\r\ny"));
    QVERIFY(into.checkInvariants());
    compareWithReference(into, joined);
}

// Builders filled apart (as the ranges of a file are, on several threads) and joined in order
// make the store of the whole text, wherever the ranges were cut: inside a CR LF, inside a
// surrogate pair, an empty range, a range shorter than a leaf.
void TestTextStore::joinedBuildersAsOneText()
{
    QRandomGenerator random(23);
    Reference ref { textCutAtEveryKindOfPair(random, 40000) };
    QList<qsizetype> cuts { 0, 0, 1, 2, 3071, 3072, 3073, 9000, 9000 };
    for (qsizetype at = 9001; at < ref.text.size(); at += random.bounded(1, 6000))
        cuts.append(at);
    // Cuts inside the pairs the text has.
    for (qsizetype i = 1; i < ref.text.size(); ++i)
        if ((ref.text[i - 1] == u'\r' && ref.text[i] == u'\n') || (ref.text[i - 1].isHighSurrogate() && ref.text[i].isLowSurrogate()))
            if (random.bounded(8) == 0)
                cuts.append(i);
    cuts.append(ref.text.size());
    std::sort(cuts.begin(), cuts.end());
    TextStore::Builder whole;
    for (qsizetype c = 0; c + 1 < cuts.size(); ++c) {
        TextStore::Builder range;
        const QStringView part = QStringView(ref.text).sliced(cuts[c], cuts[c + 1] - cuts[c]);
        // In pieces of any size, as a decoder hands them on.
        for (qsizetype at = 0; at < part.size();) {
            const qsizetype take = std::min<qsizetype>(part.size() - at, random.bounded(1, 2500));
            range.append(part.sliced(at, take));
            at += take;
        }
        whole.append(std::move(range));
        QCOMPARE(range.units(), 0);
        QCOMPARE(whole.units(), cuts[c + 1]);
    }
    whole.append(QStringLiteral("z"));
    ref.text += u'z';
    TextStore store = whole.finish();
    QVERIFY(store.checkInvariants());
    compareWithReference(store, ref);
    QCOMPARE(store.counts(), countText(ref.text));
    store.replace(100, 20000, QStringLiteral("\n\r"));
    ref.text.replace(100, 20000, QStringLiteral("\n\r"));
    QVERIFY(store.checkInvariants());
    compareWithReference(store, ref);
}

void TestTextStore::builtPieceByPiece_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("length");
    QTest::newRow("nothing") << 3u << 0;
    QTest::newRow("within a leaf") << 5u << 1000;
    QTest::newRow("many leaves") << 11u << 60000;
}

// Pieces of any length, cut anywhere (inside a CR LF, inside a surrogate pair, across a leaf's
// end), build the store the whole text builds: the same text, counts and words, and edits after.
void TestTextStore::builtPieceByPiece()
{
    QFETCH(quint32, seed);
    QFETCH(int, length);
    QRandomGenerator random(seed);
    Reference ref;
    while (ref.text.size() < length)
        ref.text += randomPiece(random);
    TextStore::Builder builder;
    for (qsizetype at = 0; at < ref.text.size();) {
        const qsizetype take = std::min<qsizetype>(ref.text.size() - at, random.bounded(1, random.bounded(2) ? 8 : 9000));
        builder.append(QStringView(ref.text).sliced(at, take));
        at += take;
    }
    QCOMPARE(builder.units(), ref.text.size());
    TextStore store = builder.finish();
    QCOMPARE(builder.units(), 0);
    QVERIFY(store.checkInvariants());
    compareWithReference(store, ref);
    const TextStore whole(ref.text);
    QCOMPARE(store.counts(), whole.counts());
    QVERIFY(store == whole);
    const qsizetype middle = ref.text.size() / 2;
    store.replace(middle, std::min<qsizetype>(5000, ref.text.size() - middle), QStringLiteral("x\r\ny"));
    ref.text.replace(middle, std::min<qsizetype>(5000, ref.text.size() - middle), QStringLiteral("x\r\ny"));
    QVERIFY(store.checkInvariants());
    compareWithReference(store, ref);
}

// countUnits looks at several units at a time: every start and length around its steps, and a
// text longer than the stretch its lanes count at once, give what one unit after the other gives.
void TestTextStore::unitCountsAtEveryAlignment()
{
    QRandomGenerator random(5);
    QString text;
    while (text.size() < 80000)
        text += randomPiece(random);
    const auto oneByOne = [](QStringView view) {
        UnitCounts counts;
        for (qsizetype i = 0; i < view.size(); ++i) {
            const char16_t c = view[i].unicode();
            const char16_t after = i + 1 < view.size() ? view[i + 1].unicode() : 0;
            counts.tabs += c == u'\t';
            counts.breakUnits += c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029;
            counts.lineBreaks += c == u'\r' && after == u'\n';
            counts.surrogatePairs += QChar::isHighSurrogate(c) && QChar::isLowSurrogate(after);
            counts.surrogates = counts.surrogates || QChar::isSurrogate(c);
        }
        return counts;
    };
    for (qsizetype from = 0; from < 17; ++from) {
        for (qsizetype length = 0; length < 40; ++length) {
            const QStringView view = QStringView(text).sliced(from, length);
            QCOMPARE(countUnits(view), oneByOne(view));
        }
    }
    for (const qsizetype length : { 8 * 4096 - 1, 8 * 4096 + 9, 70001 }) {
        const QStringView view = QStringView(text).sliced(3, length);
        QCOMPARE(countUnits(view), oneByOne(view));
    }
    // Many of each, far beyond what a 16-bit lane holds, and no surrogate at all.
    const QString lines = QStringLiteral("\r\n\t").repeated(50000);
    QCOMPARE(countUnits(lines), oneByOne(lines));
    QVERIFY(!countUnits(lines).surrogates);
    QCOMPARE(countUnits(lines).lineBreaks, 50000);
}

void TestTextStore::countsFollowRandomEdits_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("startLength");
    QTest::newRow("empty start") << 1u << 0;
    QTest::newRow("small text") << 7u << 300;
    QTest::newRow("many leaves") << 42u << 60000;
    QTest::newRow("a deeper tree") << 9u << 400000;
}

void TestTextStore::countsFollowRandomEdits()
{
    QFETCH(quint32, seed);
    QFETCH(int, startLength);
    QRandomGenerator random(seed);
    Reference ref;
    while (ref.text.size() < startLength)
        ref.text += randomPiece(random);
    TextStore store(ref.text);
    compareWithReference(store, ref);
    for (int step = 0; step < 400; ++step) {
        const qsizetype size = ref.text.size();
        const qsizetype pos = random.bounded(int(size + 1));
        // Typing, small deletions, cuts across leaves, and pastes of many leaves.
        const int kind = random.bounded(4);
        const qsizetype count = kind == 0 ? 0 : qMin<qsizetype>(size - pos, random.bounded(kind == 1 ? 4 : 9000));
        const QString piece = kind == 2 && random.bounded(2) ? QString()
                                                               : randomPiece(random).repeated(kind == 3 ? random.bounded(1000, 5000) : random.bounded(1, 3));
        const TextEdit edit = store.replace(pos, count, piece);
        ref.text.replace(pos, count, piece);
        QCOMPARE(edit, (TextEdit { pos, count, piece.size() }));
        QCOMPARE(store.units(), ref.text.size());
        if (size > 100000 && step % 10 != 0)
            continue;
        QCOMPARE(store.characters(), ref.characters());
        QCOMPARE(store.lineBreakCount(), ref.lineStarts().size() - 1);
        QCOMPARE(store.tabCount(), ref.count(u'\t'));
        QCOMPARE(store.loneBreakCount(), ref.loneBreaks());
        QVERIFY(store.checkInvariants());
        if (step % 50 == 0)
            compareWithReference(store, ref);
    }
    compareWithReference(store, ref);
}

void TestTextStore::pairsJoinAndSplit_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<int>("characters");
    QTest::addColumn<int>("lineBreaks");
    QTest::newRow("LF after a lone CR") << QStringLiteral("a\rb") << 2 << 0 << QStringLiteral("\n") << 4 << 1;
    QTest::newRow("between CR and LF") << QStringLiteral("a\r\nb") << 2 << 0 << QStringLiteral("x") << 5 << 0;
    QTest::newRow("LF of a pair removed") << QStringLiteral("a\r\nb") << 2 << 1 << QString() << 3 << 0;
    QTest::newRow("CR of a pair removed") << QStringLiteral("a\r\nb") << 1 << 1 << QString() << 3 << 0;
    QTest::newRow("what parted the pair removed") << QStringLiteral("a\rx\nb") << 2 << 1 << QString() << 4 << 1;
    QTest::newRow("CR before an LF") << QStringLiteral("ab\n") << 2 << 0 << QStringLiteral("\r") << 4 << 1;
    QTest::newRow("CR into CR LF") << QStringLiteral("\r\n") << 1 << 0 << QStringLiteral("\r") << 3 << 1;
    QTest::newRow("low surrogate after a high") << QStringLiteral("a") + QChar(0xd83d) << 2 << 0 << QString(QChar(0xde00)) << 2 << 0;
    QTest::newRow("inside a surrogate pair") << QStringLiteral("😀") << 1 << 0 << QStringLiteral("x") << 3 << 0;
    QTest::newRow("low half removed") << QStringLiteral("😀😀") << 1 << 1 << QString() << 2 << 0;
    QTest::newRow("pair replaced by a break") << QStringLiteral("😀") << 0 << 2 << QStringLiteral("\r\n") << 2 << 1;
}

void TestTextStore::pairsJoinAndSplit()
{
    QFETCH(QString, before);
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QFETCH(int, characters);
    QFETCH(int, lineBreaks);
    // Also with the edit at a leaf's edge: a long text before it puts the pair across leaves.
    for (const qsizetype padding : { qsizetype(0), qsizetype(4095), qsizetype(70001) }) {
        const QString pad(padding, QLatin1Char('p'));
        TextStore store(pad + before);
        store.replace(padding + position, removed, inserted);
        QCOMPARE(store.characters(), padding + characters);
        QCOMPARE(store.lineBreakCount(), qsizetype(lineBreaks));
        const Reference ref { store.text() };
        QCOMPARE(store.loneBreakCount(), ref.loneBreaks());
        QCOMPARE(store.text(), pad + QString(before).replace(position, removed, inserted));
    }
}

void TestTextStore::positionMappings()
{
    const QString text = QStringLiteral("a😀\r\nb😀😀\r\n\r\nc") + QChar(0xd83d);
    TextStore store(text);
    qsizetype characters = 0;
    for (qsizetype u = 0; u <= text.size(); ++u) {
        // Characters before u: a pair counts once both halves are before.
        QCOMPARE(store.characterIndexOf(u), characters);
        if (u < text.size() && !(text[u].isLowSurrogate() && u > 0 && text[u - 1].isHighSurrogate()))
            ++characters;
        const qsizetype breaksBefore = text.first(u).count(QStringLiteral("\r\n"));
        QCOMPARE(store.lineOf(u), breaksBefore);
    }
    QCOMPARE(store.characterIndexOf(text.size()), store.characters());
    for (qsizetype c = 0; c < store.characters(); ++c) {
        const qsizetype u = store.unitPositionOf(c);
        QCOMPARE(store.characterIndexOf(u), c);
        QVERIFY(!(text[u].isLowSurrogate() && text[u - 1].isHighSurrogate()));
    }
    QCOMPARE(store.unitPositionOf(store.characters()), text.size());
}

void TestTextStore::copiesShareAndStayApart()
{
    const QString text = QStringLiteral("first line\r\nsecond ").repeated(5000);
    TextStore a(text);
    TextStore b = a;
    QVERIFY(b.sharesTextWith(a));
    QVERIFY(b == a);
    b.insert(10, QStringLiteral("x"));
    QVERIFY(!b.sharesTextWith(a));
    QVERIFY(!(b == a));
    QCOMPARE(a.text(), text);
    b.remove(10, 1);
    QVERIFY(b == a); // equal text, held apart
    QVERIFY(!b.equals(QString(text).append(u'!')));
    QVERIFY(!b.equals(QString(text).replace(30000, 1, u'?')));
    TextStore c(text.left(text.size() - 1) + u'?');
    QVERIFY(!(c == a));
}

void TestTextStore::readsOfRanges()
{
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QString::number(i) + (i % 7 ? u' ' : u'\n');
    TextStore store(text);
    for (const auto &[pos, count] : { std::pair { 0, 5 }, { 4090, 20 }, { 100, 30000 }, { int(text.size()) - 3, 10 }, { 500, 0 } }) {
        QCOMPARE(store.mid(pos, count), text.mid(pos, count));
        QString joined;
        store.forEachChunk(pos, count, [&](QStringView chunk) {
            joined += chunk;
            return true;
        });
        QCOMPARE(joined, text.mid(pos, count));
    }
    QCOMPARE(store.at(12345), text.at(12345));
    QCOMPARE(store.at(text.size()), QChar());
}

void TestTextStore::wordsOfEveryRoleAsCountedOneByOne_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("length");
    QTest::newRow("shorter than a block") << 3u << 40;
    QTest::newRow("a few blocks") << 5u << 300;
    QTest::newRow("one leaf") << 11u << 3000;
    QTest::newRow("many leaves") << 19u << 60000;
}

// The store's words and white space, counted in blocks of units, are those a count one code
// point after the other gives: letters and digits of every plane, ideographs, kana and Hangul,
// white space, punctuation, marks and emoji between them, lone surrogates, in runs long and
// short, whole and after edits that cut runs and pairs apart.
void TestTextStore::wordsOfEveryRoleAsCountedOneByOne()
{
    QFETCH(quint32, seed);
    QFETCH(int, length);
    static const QString atoms[] = {
        QStringLiteral("a"), QStringLiteral("Ž"), QStringLiteral("7"), QStringLiteral("ש"), QStringLiteral(" "),
        QStringLiteral("\t"), QStringLiteral("\r\n"), QString(QChar(0xa0)), QString(QChar(0x3000)), QStringLiteral("日"),
        QStringLiteral("カ"), QStringLiteral("ー"), QStringLiteral("한"), QStringLiteral("-"), QStringLiteral("„"),
        QStringLiteral("\u0301"), QStringLiteral("😀"), QStringLiteral("👍🏽"), QStringLiteral("𝐀"), QStringLiteral("𠀀"),
        QStringLiteral("𰀀"), QString(QChar(0xd83d)), QString(QChar(0xde00)), QStringLiteral("\U000E0067"),
    };
    QRandomGenerator random(seed);
    QString text;
    while (text.size() < length) {
        const QString &atom = atoms[random.bounded(int(std::size(atoms)))];
        text += random.bounded(4) == 0 ? atom.repeated(random.bounded(1, 90)) : atom;
    }
    TextStore store(text);
    QCOMPARE(store.counts(), countText(text));
    for (int edit = 0; edit < 40; ++edit) {
        const qsizetype at = random.bounded(int(text.size() + 1));
        const qsizetype count = std::min<qsizetype>(random.bounded(1, 200), text.size() - at);
        const QString piece = atoms[random.bounded(int(std::size(atoms)))].repeated(random.bounded(1, 70));
        store.replace(at, count, piece);
        text.replace(at, count, piece);
        QCOMPARE(store.counts(), countText(text));
    }
    QCOMPARE(store.text(), text);
}

// A long string handed in whole is not copied into the leaves, yet the store keeps the text it
// was given whatever becomes of the string: changed, shortened or let go; and a string over
// memory Qt does not own (raw data) is copied, so the store outlives what that memory held.
void TestTextStore::sharedTextStaysWhatItWas()
{
    QString given;
    for (int i = 0; given.size() < 50000; ++i)
        given += QStringLiteral("beseda %1 😀 日本\r\n").arg(i);
    given.squeeze();
    const QString original = given;
    TextStore whole(given);
    TextStore assigned;
    assigned.assign(given);
    TextStore pasted(QStringLiteral("abc"));
    pasted.replace(1, 1, given);
    given[10] = u'X';
    given.truncate(100);
    given.squeeze();
    QCOMPARE(whole.text(), original);
    QCOMPARE(assigned.text(), original);
    QCOMPARE(pasted.text(), QStringLiteral("a") + original + QStringLiteral("c"));
    QVERIFY(whole.checkInvariants());
    QVERIFY(pasted.checkInvariants());
    // Edits of the stores change them alone.
    whole.insert(25000, QStringLiteral("Z"));
    QCOMPARE(assigned.text(), original);
    QCOMPARE(whole.mid(25000, 1), QStringLiteral("Z"));

    std::vector<char16_t> memory(original.size());
    std::copy(original.utf16(), original.utf16() + original.size(), memory.begin());
    TextStore overRaw(QString::fromRawData(reinterpret_cast<const QChar *>(memory.data()), qsizetype(memory.size())));
    std::fill(memory.begin(), memory.end(), u'?');
    QCOMPARE(overRaw.text(), original);
    QCOMPARE(overRaw.counts(), countText(original));
}

QTEST_APPLESS_MAIN(TestTextStore)
#include "test_text_store.moc"
