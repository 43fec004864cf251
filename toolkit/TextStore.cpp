/*
 * Keeps a text in UTF-16 units as one shared node that is not changed once a store holds it, so
 * copying a store copies only a pointer. An edit builds a new node and then swaps it in, leaving
 * other stores on the old text. Each node carries its counts of surrogate pairs and CR LF pairs,
 * which makes the size, character and line break totals immediate, while lookups by line or
 * character scan the text. Only CR LF counts as a line break here; the two memo functions at the
 * end bring other breaks to that form or count as if they had.
 */
#include "TextStore.h"

#include <algorithm>

namespace znk {

namespace detail {
struct TextNode {
    QString text;
    qsizetype surrogatePairs { 0 };
    qsizetype lineBreaks { 0 };
};
} // namespace detail

using detail::TextNode;

namespace {

bool isHigh(QChar c) { return c.isHighSurrogate(); }
bool isLow(QChar c) { return c.isLowSurrogate(); }

// Pairs of both kinds that start in [from, to) of `text`.
void countPairs(QStringView text, qsizetype from, qsizetype to, qsizetype &surrogates, qsizetype &breaks)
{
    // Each step reads the unit after i, so the range stops one short of the end; for empty text
    // `to` becomes -1 and the loop does not run. Callers may therefore pass bounds that overshoot
    // on either side. Results are added to the counters, which callers must zero first.
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, text.size() - 1);
    for (qsizetype i = from; i < to; ++i) {
        if (isHigh(text[i]) && isLow(text[i + 1]))
            ++surrogates;
        else if (text[i] == u'\r' && text[i + 1] == u'\n')
            ++breaks;
    }
}

std::shared_ptr<const TextNode> makeNode(QString text)
{
    auto node = std::make_shared<TextNode>();
    node->text = std::move(text);
    countPairs(node->text, 0, node->text.size(), node->surrogatePairs, node->lineBreaks);
    return node;
}

} // namespace

TextStore::TextStore() : m_root(makeNode(QString())) {}
TextStore::TextStore(QStringView text) : m_root(makeNode(text.toString())) {}
TextStore::~TextStore() = default;
TextStore::TextStore(const TextStore &other) = default;
TextStore &TextStore::operator=(const TextStore &other) = default;
// Moving shares the node instead of taking it: m_root is dereferenced without a null check
// everywhere, so the moved-from store must keep a node too.
TextStore::TextStore(TextStore &&other) noexcept : m_root(other.m_root) {}
TextStore &TextStore::operator=(TextStore &&other) noexcept
{
    m_root = other.m_root;
    return *this;
}

qsizetype TextStore::units() const noexcept { return m_root->text.size(); }
// A surrogate pair is one character, but CR LF remains two.
qsizetype TextStore::characters() const noexcept { return m_root->text.size() - m_root->surrogatePairs; }
qsizetype TextStore::lineBreakCount() const noexcept { return m_root->lineBreaks; }

TextEdit TextStore::insert(qsizetype position, QStringView text) { return replace(position, 0, text); }
TextEdit TextStore::remove(qsizetype position, qsizetype count) { return replace(position, count, {}); }

TextEdit TextStore::replace(qsizetype position, qsizetype count, QStringView text)
{
    const qsizetype size = units();
    position = std::clamp<qsizetype>(position, 0, size);
    count = std::clamp<qsizetype>(count, 0, size - position);
    // Returning here keeps the node shared with other stores when nothing changes.
    if (count == 0 && text.isEmpty())
        return { position, 0, 0 };
    // The edit works on a private copy, and m_root is replaced only once text and counts agree.
    // The old node lives until then, so `text` may be a view into this very store.
    auto node = std::make_shared<TextNode>(*m_root);
    // The pairs that could change are those starting from one unit before the edit to its end.
    qsizetype s = 0, b = 0;
    // Starting one unit early catches pairs that the edit splits or creates at its edges. Removing
    // X from CR X LF counts 0 breaks before and 1 after, so lineBreaks rises by one. A pair
    // starting just behind the edit is counted both times and cancels out.
    countPairs(node->text, position - 1, position + count + 1, s, b);
    node->surrogatePairs -= s;
    node->lineBreaks -= b;
    node->text.replace(position, count, text.toString());
    s = b = 0;
    countPairs(node->text, position - 1, position + text.size() + 1, s, b);
    node->surrogatePairs += s;
    node->lineBreaks += b;
    m_root = std::move(node);
    // The edit reports the clamped position and count, not the ones asked for.
    return { position, count, text.size() };
}

TextEdit TextStore::assign(QStringView text)
{
    const qsizetype removed = units();
    m_root = makeNode(text.toString());
    return { 0, removed, text.size() };
}

QString TextStore::text() const { return m_root->text; }

QString TextStore::mid(qsizetype position, qsizetype count) const
{
    position = std::clamp<qsizetype>(position, 0, units());
    count = std::clamp<qsizetype>(count, 0, units() - position);
    return m_root->text.mid(position, count);
}

QChar TextStore::at(qsizetype position) const
{
    return position >= 0 && position < units() ? m_root->text[position] : QChar();
}

void TextStore::forEachChunk(qsizetype position, qsizetype count,
                             const std::function<bool(QStringView)> &visit) const
{
    position = std::clamp<qsizetype>(position, 0, units());
    count = std::clamp<qsizetype>(count, 0, units() - position);
    // The whole range is one chunk, so the visitor's result has nothing to stop, and an empty
    // range makes no call. The view points into the current node and must not be kept past an
    // edit.
    if (count > 0)
        visit(QStringView(m_root->text).mid(position, count));
}

qsizetype TextStore::lineStart(qsizetype line) const
{
    const QString &t = m_root->text;
    qsizetype start = 0;
    for (qsizetype l = 0; l < line; ++l) {
        const qsizetype found = t.indexOf(QStringLiteral("\r\n"), start);
        if (found < 0)
            break;
        start = found + 2;
    }
    return start;
}

qsizetype TextStore::lineEnd(qsizetype line) const
{
    const qsizetype found = m_root->text.indexOf(QStringLiteral("\r\n"), lineStart(line));
    return found < 0 ? units() : found;
}

qsizetype TextStore::lineOf(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, units());
    qsizetype s = 0, b = 0;
    countPairs(QStringView(m_root->text).first(position), 0, position, s, b);
    return b;
}

qsizetype TextStore::characterIndexOf(qsizetype unitPosition) const
{
    unitPosition = std::clamp<qsizetype>(unitPosition, 0, units());
    qsizetype s = 0, b = 0;
    countPairs(QStringView(m_root->text).first(unitPosition), 0, unitPosition, s, b);
    return unitPosition - s;
}

qsizetype TextStore::unitPositionOf(qsizetype characterIndex) const
{
    const QString &t = m_root->text;
    qsizetype chars = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        // Tested before unit i is consumed, so the result is never the middle of a surrogate pair.
        // With a pair at units 1 and 2, character 1 is at unit 1 and character 2 at unit 3.
        if (chars == characterIndex)
            return i;
        if (!(isHigh(t[i]) && i + 1 < t.size() && isLow(t[i + 1])))
            ++chars;
        else
            ++chars, ++i;
    }
    return t.size();
}

bool TextStore::equals(QStringView text) const { return QStringView(m_root->text) == text; }
bool TextStore::operator==(const TextStore &other) const
{
    // Comparing the pointers first spares copies of one store the comparison of their texts.
    return m_root == other.m_root || m_root->text == other.m_root->text;
}
bool TextStore::sharesTextWith(const TextStore &other) const noexcept { return m_root == other.m_root; }

QString normalizeMemoLineBreaks(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out += QLatin1String("\r\n");
            // The LF of a CR LF is skipped so that the pair yields one break; LF CR yields two.
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029)) {
            out += QLatin1String("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

// Gives the characters() of a store holding the normalized text, without building that text:
// "a\nb" counts 4. Its branches must stay in step with normalizeMemoLineBreaks.
qsizetype memoCharacterCount(QStringView text) noexcept
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            count += 2;
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029)) {
            count += 2;
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++count;
            ++i;
        } else {
            ++count;
        }
    }
    return count;
}

} // namespace znk
