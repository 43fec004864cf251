#include "TextStore.h"

#include "SumTree.h"
#include "TextCounts.h"
#include "Workers.h"

#include <QtAlgorithms>
#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace znk {

namespace {

TextStore::BuildTuning storeTuning;

} // namespace

namespace detail {

struct TextSummary {
    qsizetype units { 0 };
    qsizetype surrogatePairs { 0 };
    qsizetype lineBreaks { 0 };
    // Tabs, and the units that break a line alone: CR, LF, U+2028, U+2029 (a CR LF is two), so
    // that what a text costs the fields (TextMemory.h) needs no rescan. A walk to a position
    // (summarizeUnits, extend) leaves them 0.
    qsizetype tabs { 0 };
    qsizetype breakUnits { 0 };
    qsizetype whiteSpace { 0 };
    // Words (TextCounts.h) as if the text stood alone. The flags tell how it joins a neighbour:
    // whether a run of no white space or ideograph reaches its start (its end) and holds a
    // letter, and whether one run is all of it.
    qsizetype words { 0 };
    bool startsInWord { false };
    bool endsInWord { false };
    bool oneRun { true };
    char16_t first { 0 };
    char16_t last { 0 };
    [[nodiscard]] qsizetype characters() const noexcept { return units - surrogatePairs; }
    bool operator==(const TextSummary &) const = default;
};

// The summary of `before` followed by one more unit, as far as units, pairs and line breaks go
// (the walks that use it look for a position, not for words).
inline void extend(TextSummary &s, char16_t c)
{
    if (s.units == 0) {
        s.first = c;
    } else {
        s.surrogatePairs += isSurrogatePair(s.last, c);
        s.lineBreaks += s.last == u'\r' && c == u'\n';
    }
    s.last = c;
    ++s.units;
}

// A leaf's units: a string of its own, or a range of a large text handed in whole, which the
// leaves made from it share instead of copying (a paste or a new text costs no copy, and no
// fresh memory to fill, of what the caller already holds). A leaf an edit makes again copies
// what it keeps, so a shared text lives only as long as a leaf the edits have not touched.
struct TextLeaf {
    QString owner;
    qsizetype from { 0 };
    qsizetype size { 0 };
    [[nodiscard]] QStringView view() const noexcept { return QStringView(owner).sliced(from, size); }
};

// A range of units to put into leaves; `owner`, when set, holds them and may be shared.
struct TextPiece {
    QStringView text;
    const QString *owner { nullptr };
};

// Whether leaves may share `text` rather than copy it: a large string that owns its units (not
// one made over raw data, which Qt does not keep alive) with little room reserved beyond them.
bool sharable(const QString &text) noexcept
{
    const qsizetype size = text.size();
    return size >= 2 * 4096 && text.capacity() >= size && text.capacity() - size <= size / 8;
}

TextPiece pieceOf(const QString &text) noexcept { return { text, sharable(text) ? &text : nullptr }; }

struct TextTraits {
    using Leaf = TextLeaf;
    using View = TextPiece;
    using Summary = TextSummary;
    static constexpr qsizetype MaxLeaf = 4096;
    static constexpr qsizetype TargetLeaf = 3072;
    static constexpr qsizetype MinLeaf = 1024;

    static Summary summarize(QStringView text)
    {
        Summary s;
        if (text.isEmpty())
            return s;
        const UnitCounts counts = countUnits(text);
        s.tabs = counts.tabs;
        s.breakUnits = counts.breakUnits;
        s.lineBreaks = counts.lineBreaks;
        s.surrogatePairs = counts.surrogatePairs;
        // Without a surrogate every unit is a code point of its own, looked up as it stands.
        if (counts.surrogates)
            countWords<true>(text, s);
        else
            countWords<false>(text, s);
        s.units = text.size();
        s.first = text.front().unicode();
        s.last = text.back().unicode();
        return s;
    }
    // The words and the white space of `text` into `s`, and how its ends join a neighbour.
    template <bool Surrogates>
    static void countWords(QStringView text, Summary &s)
    {
        const char16_t *p = reinterpret_cast<const char16_t *>(text.data());
        const qsizetype n = text.size();
        const auto &roles = bmpWordRoles();
        // The role of the code point at i, and i moved past it.
        const auto next = [&](qsizetype &i) -> unsigned {
            const char16_t c = p[i++];
            if constexpr (Surrogates) {
                if (i < n && isSurrogatePair(c, p[i])) {
                    const char32_t ucs4 = QChar::surrogateToUcs4(c, p[i++]);
                    return unsigned(wordRole(ucs4));
                }
            }
            return unsigned(roles[c]);
        };
        constexpr unsigned space = unsigned(WordRole::Space);
        constexpr unsigned letter = unsigned(WordRole::Letter);
        constexpr unsigned ideograph = unsigned(WordRole::Ideograph);
        qsizetype i = 0;
        unsigned runHasLetter = 0;
        // Up to the first white space or ideograph: the run that may join the text before.
        while (i < n) {
            const unsigned role = next(i);
            if (role & (space | ideograph)) {
                s.oneRun = false;
                s.startsInWord = runHasLetter;
                s.words += runHasLetter + (role == ideograph);
                s.whiteSpace += role == space;
                runHasLetter = 0;
                break;
            }
            runHasLetter |= role == letter;
        }
        if (s.oneRun) {
            s.startsInWord = s.endsInWord = runHasLetter;
            s.words += runHasLetter;
            return;
        }
        // The rest, 64 units at a time as bit masks of their roles, without a branch on a role:
        // a word starts at a letter whose nearest unit before it that is not Other (punctuation,
        // symbols, marks: they belong to the run they stand in) is white space or an ideograph.
        // That unit's bit is carried up through the Other units after it by an addition. The
        // low half of a surrogate pair has the role Other, and the high half the pair's role.
        unsigned lastWasLetter = 0;
        [[maybe_unused]] const WordRole *twoPlanes = nullptr;
        if constexpr (Surrogates)
            twoPlanes = firstTwoPlanesWordRoles().data();
        while (i < n) {
            const qsizetype length = std::min<qsizetype>(64, n - i);
            // The roles as bytes first, a load and a store a unit, then as masks 16 at a time.
            alignas(16) unsigned char role[64];
            for (qsizetype k = 0; k < length; ++k) {
                const char16_t c = p[i + k];
                if constexpr (Surrogates) {
                    // Without a branch on whether a pair starts here (emoji come in pairs, and
                    // in no order a predictor could learn), but for the planes past the second.
                    const char16_t after = i + k + 1 < n ? p[i + k + 1] : char16_t(0);
                    const char32_t pair = char32_t((c & 0xfc00) == 0xd800) & char32_t((after & 0xfc00) == 0xdc00);
                    const char32_t joined = (char32_t(c - 0xd800) << 10) + char32_t(after - 0xdc00) + 0x10000;
                    const char32_t u = (joined & (0u - pair)) | (char32_t(c) & (pair - 1u));
                    if (u >= 0x20000) [[unlikely]]
                        role[k] = static_cast<unsigned char>(wordRole(u));
                    else
                        role[k] = static_cast<unsigned char>(twoPlanes[u]);
                } else {
                    role[k] = static_cast<unsigned char>(roles[c]);
                }
            }
            std::fill(role + length, role + 64, static_cast<unsigned char>(WordRole::Other));
            quint64 letters = 0;
            quint64 spaces = 0;
            quint64 ideographs = 0;
#if defined(__SSE2__)
            for (int q = 0; q < 4; ++q) {
                const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i *>(role + 16 * q));
                const auto maskOf = [&v](unsigned char value) {
                    return quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(value))))));
                };
                letters |= maskOf(letter) << (16 * q);
                spaces |= maskOf(space) << (16 * q);
                ideographs |= maskOf(ideograph) << (16 * q);
            }
#else
            for (int k = 0; k < 64; ++k) {
                letters |= quint64(role[k] == letter) << k;
                spaces |= quint64(role[k] == space) << k;
                ideographs |= quint64(role[k] == ideograph) << k;
            }
#endif
            const quint64 breaks = spaces | ideographs;
            const quint64 others = ~(letters | breaks); // the lanes past the text's end too
            const quint64 afterBreak = (breaks << 1) | quint64(lastWasLetter ^ 1);
            const quint64 reached = (afterBreak + others) & ~others;
            s.words += qPopulationCount(letters & reached) + qPopulationCount(ideographs);
            s.whiteSpace += qPopulationCount(spaces);
            if (const quint64 known = letters | breaks)
                lastWasLetter = unsigned(letters >> (63 - qCountLeadingZeroBits(known))) & 1;
            i += length;
        }
        s.endsInWord = lastWasLetter;
    }
    static Summary summarize(const TextLeaf &leaf) { return summarize(leaf.view()); }
    // Only units, pairs and line breaks, for a walk to a position, which asks for no words.
    static Summary summarizeUnits(QStringView text)
    {
        Summary s;
        if (text.isEmpty())
            return s;
        const char16_t *p = reinterpret_cast<const char16_t *>(text.data());
        const qsizetype n = text.size();
        for (qsizetype i = 0; i + 1 < n; ++i) {
            s.surrogatePairs += isSurrogatePair(p[i], p[i + 1]);
            s.lineBreaks += p[i] == u'\r' && p[i + 1] == u'\n';
        }
        s.units = n;
        s.first = p[0];
        s.last = p[n - 1];
        return s;
    }
    static Summary combine(const Summary &a, const Summary &b)
    {
        if (a.units == 0)
            return b;
        if (b.units == 0)
            return a;
        const bool pair = isSurrogatePair(a.last, b.first);
        // Alone, each half of a pair split between the two is a lone surrogate, a character of
        // no word; joined, it is the code point's: a letter, or an ideograph that ends a's run.
        Summary left = a;
        if (pair) {
            switch (wordRole(QChar::surrogateToUcs4(a.last, b.first))) {
            case WordRole::Letter:
                left.words += !left.endsInWord;
                left.endsInWord = true;
                left.startsInWord = left.startsInWord || left.oneRun;
                break;
            case WordRole::Ideograph:
                ++left.words;
                left.endsInWord = false;
                left.oneRun = false;
                break;
            case WordRole::Space:
            case WordRole::Other:
                break;
            }
        }
        Summary s;
        s.units = a.units + b.units;
        s.surrogatePairs = a.surrogatePairs + b.surrogatePairs + pair;
        s.lineBreaks = a.lineBreaks + b.lineBreaks + (a.last == u'\r' && b.first == u'\n');
        s.tabs = a.tabs + b.tabs;
        s.breakUnits = a.breakUnits + b.breakUnits;
        s.whiteSpace = a.whiteSpace + b.whiteSpace;
        s.words = left.words + b.words - (left.endsInWord && b.startsInWord);
        s.startsInWord = left.oneRun ? left.startsInWord || b.startsInWord : left.startsInWord;
        s.endsInWord = b.oneRun ? b.endsInWord || left.endsInWord : b.endsInWord;
        s.oneRun = left.oneRun && b.oneRun;
        s.first = a.first;
        s.last = b.last;
        return s;
    }
    // A new text of many leaves is cut into them on several threads: its copy into fresh memory
    // and the leaves' summaries are most of what building a store costs.
    static int leafThreads(qsizetype leaves)
    {
        const qsizetype batch = leafBatch();
        if (leaves < 2 * batch)
            return 1;
        const int threads = storeTuning.threads > 0 ? storeTuning.threads : workThreads();
        return int(std::min<qsizetype>(threads, (leaves + batch - 1) / batch));
    }
    static qsizetype leafBatch() { return std::max<qsizetype>(1, storeTuning.batch); }
    static qsizetype size(const Summary &s) { return s.units; }
    static qsizetype leafSize(const TextLeaf &leaf) { return leaf.size; }
    static qsizetype viewSize(const TextPiece &v) { return v.text.size(); }
    // What an edit keeps of a leaf is copied into the leaves it makes: see TextLeaf.
    static TextPiece viewOf(const TextLeaf &leaf) { return { leaf.view(), nullptr }; }
    static TextPiece slice(const TextPiece &v, qsizetype from, qsizetype count) { return { v.text.sliced(from, count), v.owner }; }
    static void reserve(TextLeaf &leaf, qsizetype n) { leaf.owner.reserve(n); }
    static void appendTo(TextLeaf &leaf, const TextPiece &v)
    {
        leaf.owner.append(v.text);
        leaf.size = leaf.owner.size();
    }
    // A leaf of units that all lie in one shared text refers to them there.
    static bool share(TextLeaf &leaf, const TextPiece &v)
    {
        if (!v.owner)
            return false;
        leaf.owner = *v.owner;
        leaf.from = v.text.data() - v.owner->constData();
        leaf.size = v.text.size();
        return true;
    }
};

struct TextNode {
    SumTree<TextTraits> tree;
};

} // namespace detail

using detail::TextNode;
using detail::TextSummary;
using detail::TextTraits;
using detail::extend;

namespace {

std::shared_ptr<const TextNode> makeNode(const detail::TextPiece &text)
{
    auto node = std::make_shared<TextNode>();
    node->tree = detail::SumTree<TextTraits>(text);
    return node;
}

// Everything in [0, position), as far as units, pairs and line breaks go.
TextSummary prefix(const detail::SumTree<TextTraits> &tree, qsizetype position)
{
    TextSummary before;
    const auto &leaf = tree.locate([position](const TextSummary &s) { return s.units >= position; }, before);
    const qsizetype local = std::clamp<qsizetype>(position - before.units, 0, leaf.leaf.size);
    return TextTraits::combine(before, TextTraits::summarizeUnits(leaf.leaf.view().first(local)));
}

} // namespace

void TextStore::setBuildTuning(const BuildTuning &tuning) { storeTuning = tuning; }
TextStore::BuildTuning TextStore::buildTuning() { return storeTuning; }

TextStore::TextStore() : m_root(makeNode({})) {}
TextStore::TextStore(QStringView text) : m_root(makeNode({ text })) {}
TextStore::TextStore(const QString &text) : m_root(makeNode(detail::pieceOf(text))) {}
TextStore::~TextStore() = default;
TextStore::TextStore(const TextStore &other) = default;
TextStore &TextStore::operator=(const TextStore &other) = default;
TextStore::TextStore(TextStore &&other) noexcept : m_root(other.m_root) {}
TextStore &TextStore::operator=(TextStore &&other) noexcept
{
    m_root = other.m_root;
    return *this;
}

qsizetype TextStore::units() const noexcept { return m_root->tree.summary().units; }
qsizetype TextStore::characters() const noexcept { return m_root->tree.summary().characters(); }
qsizetype TextStore::lineBreakCount() const noexcept { return m_root->tree.summary().lineBreaks; }
qsizetype TextStore::tabCount() const noexcept { return m_root->tree.summary().tabs; }
qsizetype TextStore::loneBreakCount() const noexcept
{
    const TextSummary &s = m_root->tree.summary();
    return s.breakUnits - 2 * s.lineBreaks;
}
qsizetype TextStore::whiteSpaceCount() const noexcept { return m_root->tree.summary().whiteSpace; }
qsizetype TextStore::wordCount() const noexcept { return m_root->tree.summary().words; }

TextCounts TextStore::counts() const noexcept
{
    const TextSummary &s = m_root->tree.summary();
    return { s.characters(), s.whiteSpace, s.words };
}

TextEdit TextStore::insert(qsizetype position, QStringView text) { return replace(position, 0, text); }
TextEdit TextStore::insert(qsizetype position, const QString &text) { return replace(position, 0, text); }
TextEdit TextStore::remove(qsizetype position, qsizetype count) { return replace(position, count, QStringView()); }

TextEdit TextStore::replace(qsizetype position, qsizetype count, QStringView text) { return replacePiece(position, count, { text }); }
TextEdit TextStore::replace(qsizetype position, qsizetype count, const QString &text)
{
    return replacePiece(position, count, detail::pieceOf(text));
}

TextEdit TextStore::replacePiece(qsizetype position, qsizetype count, const detail::TextPiece &text)
{
    const qsizetype size = units();
    position = std::clamp<qsizetype>(position, 0, size);
    count = std::clamp<qsizetype>(count, 0, size - position);
    if (count == 0 && text.text.isEmpty())
        return { position, 0, 0 };
    auto node = std::make_shared<TextNode>(*m_root); // shares every node until the edit copies its path
    node->tree.replace(position, count, text);
    m_root = std::move(node);
    return { position, count, text.text.size() };
}

TextEdit TextStore::assign(QStringView text)
{
    const qsizetype removed = units();
    m_root = makeNode({ text });
    return { 0, removed, text.size() };
}

TextEdit TextStore::assign(const QString &text)
{
    const qsizetype removed = units();
    m_root = makeNode(detail::pieceOf(text));
    return { 0, removed, text.size() };
}

QString TextStore::text() const
{
    QString out;
    out.reserve(units());
    forEachChunk(0, units(), [&out](QStringView chunk) {
        out.append(chunk);
        return true;
    });
    return out;
}

QString TextStore::mid(qsizetype position, qsizetype count) const
{
    position = std::clamp<qsizetype>(position, 0, units());
    count = std::clamp<qsizetype>(count, 0, units() - position);
    QString out;
    out.reserve(count);
    forEachChunk(position, count, [&out](QStringView chunk) {
        out.append(chunk);
        return true;
    });
    return out;
}

QChar TextStore::at(qsizetype position) const
{
    QChar c;
    forEachChunk(position, 1, [&c](QStringView chunk) {
        c = chunk.front();
        return false;
    });
    return c;
}

void TextStore::forEachChunk(qsizetype position, qsizetype count,
                             const std::function<bool(QStringView)> &visit) const
{
    position = std::clamp<qsizetype>(position, 0, units());
    count = std::clamp<qsizetype>(count, 0, units() - position);
    if (count == 0)
        return;
    const qsizetype end = position + count;
    m_root->tree.forEachLeaf(position, end, [&](const detail::TextLeaf &leaf, qsizetype offset, const TextSummary &) {
        const qsizetype from = std::max(position, offset) - offset;
        const qsizetype to = std::min(end, offset + leaf.size) - offset;
        return visit(leaf.view().sliced(from, to - from));
    });
}

qsizetype TextStore::lineStart(qsizetype line) const
{
    line = std::min(line, lineBreakCount());
    if (line <= 0)
        return 0;
    TextSummary acc;
    const auto &node = m_root->tree.locate([line](const TextSummary &s) { return s.lineBreaks >= line; }, acc);
    const qsizetype offset = acc.units;
    const QStringView leaf = node.leaf.view();
    for (qsizetype i = 0; i < leaf.size(); ++i) {
        extend(acc, leaf[i].unicode());
        if (acc.lineBreaks == line)
            return offset + i + 1;
    }
    return units(); // not reached: the leaf holds the pair's LF
}

qsizetype TextStore::lineEnd(qsizetype line) const
{
    return line >= lineBreakCount() ? units() : lineStart(line + 1) - 2;
}

qsizetype TextStore::lineOf(qsizetype position) const
{
    return prefix(m_root->tree, std::clamp<qsizetype>(position, 0, units())).lineBreaks;
}

qsizetype TextStore::characterIndexOf(qsizetype unitPosition) const
{
    return prefix(m_root->tree, std::clamp<qsizetype>(unitPosition, 0, units())).characters();
}

qsizetype TextStore::unitPositionOf(qsizetype characterIndex) const
{
    if (characterIndex >= characters())
        return units();
    if (characterIndex <= 0)
        return 0;
    TextSummary acc;
    const auto &node = m_root->tree.locate(
        [characterIndex](const TextSummary &s) { return s.characters() > characterIndex; }, acc);
    const qsizetype offset = acc.units;
    const QStringView leaf = node.leaf.view();
    for (qsizetype i = 0; i < leaf.size(); ++i) {
        extend(acc, leaf[i].unicode());
        if (acc.characters() > characterIndex)
            return offset + i;
    }
    return units();
}

bool TextStore::equals(QStringView text) const
{
    if (text.size() != units())
        return false;
    bool same = true;
    qsizetype at = 0;
    forEachChunk(0, units(), [&](QStringView chunk) {
        same = chunk == text.sliced(at, chunk.size());
        at += chunk.size();
        return same;
    });
    return same;
}

bool TextStore::operator==(const TextStore &other) const
{
    if (sharesTextWith(other))
        return true;
    const TextSummary &a = m_root->tree.summary();
    const TextSummary &b = other.m_root->tree.summary();
    if (a.units != b.units || a.lineBreaks != b.lineBreaks || a.surrogatePairs != b.surrogatePairs)
        return false;
    bool same = true;
    qsizetype at = 0;
    forEachChunk(0, units(), [&](QStringView chunk) {
        qsizetype inChunk = 0;
        other.forEachChunk(at, chunk.size(), [&](QStringView piece) {
            same = piece == chunk.sliced(inChunk, piece.size());
            inChunk += piece.size();
            return same;
        });
        at += chunk.size();
        return same;
    });
    return same;
}

namespace {

detail::TextLeaf ownLeaf(QString units)
{
    const qsizetype size = units.size();
    return { std::move(units), 0, size };
}

} // namespace

struct TextStore::Builder::Leaves {
    detail::SumTree<TextTraits>::Builder tree;
};

TextStore::Builder::Builder() : m_leaves(std::make_unique<Leaves>()) {}
TextStore::Builder::~Builder() = default;

void TextStore::Builder::append(QStringView piece)
{
    m_units += piece.size();
    while (!piece.isEmpty()) {
        if (m_leaf.capacity() == 0)
            m_leaf.reserve(TextTraits::TargetLeaf); // exactly: a leaf has no slack to carry
        const qsizetype take = std::min(piece.size(), TextTraits::TargetLeaf - m_leaf.size());
        m_leaf.append(piece.first(take));
        piece = piece.sliced(take);
        if (m_leaf.size() == TextTraits::TargetLeaf)
            m_leaves->tree.push(ownLeaf(std::exchange(m_leaf, QString())));
    }
}

void TextStore::Builder::append(Builder &&other)
{
    if (other.m_units == 0)
        return;
    // This one's last leaf ends where it is; the other's unfilled last leaf goes on filling.
    if (!m_leaf.isEmpty())
        m_leaves->tree.push(ownLeaf(std::exchange(m_leaf, QString())));
    m_leaves->tree.append(std::move(other.m_leaves->tree));
    m_leaf = std::exchange(other.m_leaf, QString());
    m_units += std::exchange(other.m_units, 0);
}

TextStore TextStore::Builder::finish()
{
    if (!m_leaf.isEmpty())
        m_leaves->tree.push(ownLeaf(std::exchange(m_leaf, QString())));
    m_units = 0;
    auto node = std::make_shared<TextNode>();
    node->tree = m_leaves->tree.finish();
    return TextStore(std::move(node));
}

bool TextStore::checkInvariants() const
{
    return m_root->tree.checkInvariants();
}

bool TextStore::sharesTextWith(const TextStore &other) const noexcept
{
    return m_root->tree.root() == other.m_root->tree.root();
}

} // namespace znk
