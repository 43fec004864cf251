#include "TextMeasure.h"

#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace znk {

namespace {
// Longer pieces are rare (a row of a few hundred pixels holds few characters) and measured each time.
constexpr qsizetype CachedLength = 64;
constexpr qsizetype CacheEntries = 1 << 16;
} // namespace

TextMeasure::TextMeasure(const QFont &font) : m_font(font), m_metrics(font), m_caches(cachesFor(font)) {}

TextMeasure::TextMeasure(const QFont &font, std::shared_ptr<Caches> caches)
    : m_font(font), m_metrics(font), m_caches(std::move(caches))
{
}

// Qt's fonts keep the engines they were last measured with, from the font cache of the thread
// that measured (each thread has its own): a copy shares them until it changes. So the copy for
// another thread is changed and changed back, and finds its engines in that thread's cache.
TextMeasure TextMeasure::forThread() const
{
    QFont font(m_font);
    const int stretch = font.stretch();
    font.setStretch(stretch == 100 ? 101 : 100);
    font.setStretch(stretch);
    auto caches = std::make_shared<Caches>();
    // The small tables are copied (a few hundred kilobytes at most), the words read where they are.
    const Caches &base = *m_caches;
    caches->marks = base.marks;
    caches->softHyphen = base.softHyphen;
    caches->units = base.units;
    caches->markKnown = base.markKnown;
    caches->base = &base;
    // The kerning is read from the font's tables, and what they lack learnt with the other threads.
    {
        const std::lock_guard lock(base.boardMutex);
        if (!base.boardForThreads)
            base.boardForThreads = std::make_shared<PairBoard>();
        caches->board = base.boardForThreads;
    }
    return TextMeasure(font, std::move(caches));
}

TextMeasure::Lessons TextMeasure::lessons()
{
    m_caches->primary.reset(); // made on this thread, and dropped on it
    return Lessons(m_caches);
}

void TextMeasure::learn(const Lessons &lessons)
{
    const Caches *from = lessons.m_caches.get();
    if (!from || from == m_caches.get())
        return;
    Caches &to = *m_caches;
    for (auto i = from->marks.constBegin(); i != from->marks.constEnd(); ++i)
        to.marks.insert(i.key(), i.value());
    if (to.softHyphen < 0)
        to.softHyphen = from->softHyphen;
    if (!from->units.empty()) {
        if (to.units.empty())
            to.units = from->units;
        for (size_t c = 0; c < to.units.size(); ++c) {
            if (std::isnan(to.units[c]))
                to.units[c] = from->units[c];
        }
    }
    auto learnPairs = [](std::vector<std::vector<float>> &mine, const std::vector<std::vector<float>> &theirs) {
        if (theirs.empty())
            return;
        if (mine.empty())
            mine.resize(theirs.size());
        for (size_t a = 0; a < theirs.size(); ++a) {
            if (theirs[a].empty())
                continue;
            if (mine[a].empty()) {
                mine[a] = theirs[a];
                continue;
            }
            for (size_t b = 0; b < mine[a].size(); ++b) {
                if (std::isnan(mine[a][b]))
                    mine[a][b] = theirs[a][b];
            }
        }
    };
    learnPairs(to.pairs, from->pairs);
    learnPairs(to.joinerPairs, from->joinerPairs);
    for (int across = 0; across < 2; ++across) {
        const std::vector<quint64> &theirs = from->zeroPairs[across];
        std::vector<quint64> &mine = to.zeroPairs[across];
        if (theirs.empty())
            continue;
        if (mine.empty())
            mine.assign(theirs.size(), 0);
        for (size_t i = 0; i < theirs.size(); ++i)
            mine[i] |= theirs[i];
    }
    if (PairBoard *board = from->board.get(); board && !board->merged) {
        board->into(to);
        board->merged = true;
        const std::lock_guard lock(to.boardMutex);
        if (to.boardForThreads.get() == board)
            to.boardForThreads.reset(); // the next threads read it all from the tables
    }
    if (!from->markKnown.empty()) {
        if (to.markKnown.empty())
            to.markKnown = from->markKnown;
        for (size_t m = 0; m < to.markKnown.size(); ++m) {
            if (to.markKnown[m] < 0)
                to.markKnown[m] = from->markKnown[m];
        }
    }
    for (const auto &[word, width] : from->words) {
        if (to.words.size() >= CacheEntries)
            to.words.clear();
        to.words.emplace(word, width);
    }
    to.shapings += from->shapings;
}

std::vector<std::pair<std::u16string, double>> TextMeasure::learnt() const
{
    const Caches &c = *m_caches;
    std::vector<std::pair<std::u16string, double>> all;
    for (size_t u = 0; u < c.units.size(); ++u) {
        if (!std::isnan(c.units[u]))
            all.emplace_back(std::u16string { u'u', char16_t(u) }, c.units[u]);
    }
    for (const auto &[pairs, tag] : { std::pair { &c.pairs, u'k' }, std::pair { &c.joinerPairs, u'j' } }) {
        for (size_t a = 0; a < pairs->size(); ++a) {
            for (size_t b = 0; b < (*pairs)[a].size(); ++b) {
                if (!std::isnan((*pairs)[a][b]))
                    all.emplace_back(std::u16string { tag, char16_t(a), char16_t(b) }, (*pairs)[a][b]);
            }
        }
    }
    for (auto i = c.marks.constBegin(); i != c.marks.constEnd(); ++i)
        all.emplace_back(std::u16string { u'm', i.key() }, i.value());
    for (size_t m = 0; m < c.markKnown.size(); ++m) {
        if (c.markKnown[m] >= 0)
            all.emplace_back(std::u16string { u's', char16_t(m) }, c.markKnown[m]);
    }
    if (c.softHyphen >= 0)
        all.emplace_back(u"h", c.softHyphen);
    for (const auto &[word, width] : c.words)
        all.emplace_back(u'w' + word, width);
    std::sort(all.begin(), all.end());
    return all;
}

// The fields live on the GUI thread, and so do their measures: the registry takes no lock. It
// holds no caches itself, so they go with the last measure of their font (an emptied field, a
// font changed) and the entries of fonts gone are dropped as new ones come.
std::shared_ptr<TextMeasure::Caches> TextMeasure::cachesFor(const QFont &font)
{
    static std::vector<std::pair<QFont, std::weak_ptr<Caches>>> registry;
    std::erase_if(registry, [](const auto &entry) { return entry.second.expired(); });
    for (const auto &[known, caches] : registry) {
        if (known == font && known.key() == font.key())
            return caches.lock();
    }
    auto caches = std::make_shared<Caches>();
    registry.emplace_back(font, caches);
    return caches;
}

// Qt gives U+FFFC (an object's place) a width of -1: nothing here is narrower than nothing.
qreal TextMeasure::shaped(const QString &text) const
{
    ++m_caches->shapings;
    return std::max<qreal>(0, m_metrics.horizontalAdvance(text));
}

qreal TextMeasure::lineHeight() const { return m_metrics.lineSpacing(); }

QChar TextMeasure::markGlyph(char16_t c) noexcept
{
    if (c < 0x20)
        return QChar(char16_t(0x2400 + c));
    if (c == 0x7f)
        return QChar(char16_t(0x2421));
    if (c == 0x85 || c == 0x2028 || c == 0x2029)
        return QChar(char16_t(0x2424));
    return QChar(char16_t(0x2426));
}

qreal TextMeasure::markWidth(char16_t c) const
{
    const char16_t glyph = markGlyph(c).unicode();
    auto found = m_caches->marks.constFind(glyph);
    if (found != m_caches->marks.constEnd())
        return *found;
    const qreal w = shaped(QString(QChar(glyph)));
    m_caches->marks.insert(glyph, w);
    return w;
}

// Measured as Qt draws it: a layout whose text ends in a soft hyphen shows a hyphen there.
qreal TextMeasure::softHyphenWidth() const
{
    if (m_caches->softHyphen < 0) {
        ++m_caches->shapings;
        QTextLayout layout(QString(QChar(SoftHyphen)), m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1 << 24);
        layout.endLayout();
        m_caches->softHyphen = std::max<qreal>(0, line.naturalTextWidth());
    }
    return m_caches->softHyphen;
}

// A default QTextOption reads -1 here, which Qt's layout takes as 80 pixels: say 80 outright, so
// that the rows counted and the rows painted place tabs alike.
qreal TextMeasure::tabStopDistance() noexcept { return 80; }

double TextMeasure::tabAdvance(double x) noexcept
{
    const double stop = tabStopDistance();
    return (std::floor(x / stop) + 1) * stop - x;
}

// Below U+0250 (Latin) a piece's shaped width is its characters' advances and the kerning of
// each neighbouring pair, so those are measured once each and added up: a text of words that
// are all different costs no shaping at all. Other scripts join and reorder, and are shaped whole.
constexpr char16_t PairLimit = 0x250;
// Combining diacritical marks on such letters, and the letters of Latin Extended Additional
// (what such a letter and its marks compose to), are added up the same way, as units of their
// own with their pairs' kerning, once a mark is known to take no room and to be shaped as that
// sum (see summable), each letter with its marks in the form the shaper draws (see markedWidth).
constexpr char16_t MarkFirst = 0x300;
constexpr char16_t MarkLast = 0x36f;
constexpr size_t MarkCount = MarkLast - MarkFirst + 1;
constexpr char16_t ExtendedFirst = 0x1e00;
constexpr char16_t ExtendedLast = 0x1eff;
// The combining grapheme joiner: no glyph of its own, but it ends a letter's marks.
constexpr char16_t GraphemeJoiner = 0x34f;
constexpr size_t PairSize = PairLimit + MarkCount + (ExtendedLast - ExtendedFirst + 1);

namespace {

bool isCombining(char16_t c) noexcept { return c >= MarkFirst && c <= MarkLast; }
bool isPairLetter(char16_t c) noexcept { return c < PairLimit || (c >= ExtendedFirst && c <= ExtendedLast); }
size_t pairIndex(char16_t c) noexcept
{
    if (c < PairLimit)
        return c;
    if (c <= MarkLast)
        return PairLimit + (c - MarkFirst);
    return PairLimit + MarkCount + (c - ExtendedFirst);
}

// What a letter of the table and a combining mark compose to in NFC (0 for nothing): the shaper
// draws the composed letter in their place, as it draws that letter typed precomposed. Every
// composition in Unicode is looked at once, at first use, into a table by letter and mark.
char16_t composed(char16_t letter, char16_t mark)
{
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> t(PairSize * MarkCount, 0);
        for (char32_t c = 0; c <= 0xffff; ++c) {
            if (QChar::decompositionTag(c) != QChar::Canonical)
                continue;
            const QString d = QChar::decomposition(c);
            if (d.size() != 2 || !isPairLetter(d[0].unicode()) || !isCombining(d[1].unicode()))
                continue;
            // Not the compositions NFC leaves out.
            if (d.normalized(QString::NormalizationForm_C) == QString(QChar(char16_t(c))))
                t[pairIndex(d[0].unicode()) * MarkCount + (d[1].unicode() - MarkFirst)] = char16_t(c);
        }
        return t;
    }();
    return table[pairIndex(letter) * MarkCount + (mark - MarkFirst)];
}

// The combining class of a unit of the tables (every letter there has class 0).
int combiningClass(char16_t c)
{
    static const std::array<unsigned char, MarkCount> classes = [] {
        std::array<unsigned char, MarkCount> t {};
        for (char16_t m = MarkFirst; m <= MarkLast; ++m)
            t[m - MarkFirst] = (unsigned char)QChar::combiningClass(m);
        return t;
    }();
    return isCombining(c) ? classes[c - MarkFirst] : 0;
}

// A combining mark's canonical decomposition into at most two marks of the block, or the mark
// itself (and 0) where it has none or another.
const std::array<char16_t, 2> &markDecomposition(char16_t mark)
{
    static const std::vector<std::array<char16_t, 2>> table = [] {
        std::vector<std::array<char16_t, 2>> t(MarkCount);
        for (char16_t c = MarkFirst; c <= MarkLast; ++c) {
            t[c - MarkFirst] = { c, 0 };
            if (QChar::decompositionTag(c) != QChar::Canonical)
                continue;
            const QString d = QString(QChar(c)).normalized(QString::NormalizationForm_D);
            if (!d.isEmpty() && d.size() <= 2 && std::all_of(d.begin(), d.end(), [](QChar p) { return isCombining(p.unicode()); }))
                t[c - MarkFirst] = { d[0].unicode(), d.size() == 2 ? d[1].unicode() : char16_t(0) };
        }
        return t;
    }();
    return table[mark - MarkFirst];
}

} // namespace

namespace {
constexpr size_t ZeroWords = (PairSize * PairSize + 63) / 64;

bool isZeroBits(float k) noexcept { return std::bit_cast<quint32>(k) == 0; }
} // namespace

// Most pairs of letters and marks kern by nothing: a bit says so, in the font's tables (which a
// thread of the font's reads), before the pair's own entry is looked for.
inline qreal TextMeasure::kerning(char16_t a, char16_t b, bool acrossJoiner) const
{
    const Caches &c = *m_caches;
    const std::vector<quint64> &zero = (c.base ? c.base : &c)->zeroPairs[acrossJoiner];
    const size_t bit = pairIndex(a) * PairSize + pairIndex(b);
    if (!zero.empty() && ((zero[bit >> 6] >> (bit & 63)) & 1))
        return 0;
    return kerningSlow(a, b, acrossJoiner);
}

qreal TextMeasure::segmentWidth(QStringView text) const
{
    if (text.isEmpty())
        return 0;
    const char16_t *units = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype n = text.size();
    if (std::all_of(units, units + n, [](char16_t c) { return c < PairLimit; })) {
        qreal w = unitWidth(units[0]);
        for (qsizetype i = 1; i < n; ++i)
            w += unitWidth(units[i]) + kerning(units[i - 1], units[i]);
        return w;
    }
    if (n == 1)
        return unitWidth(units[0]);
    if (isPairLetter(units[0]) || isCombining(units[0])) {
        // A piece that goes on from the last one summed (a word, then the word with the spaces
        // after it) is summed from where that one ended, when what follows starts no marks of
        // its last letter's.
        LastSum &last = m_caches->lastSum;
        MarkedSum sum;
        qsizetype from = 0;
        if (last.length > 0 && n > last.length && !(isCombining(units[last.length]) && units[last.length] != GraphemeJoiner)
            && std::equal(units, units + last.length, last.units.begin())) {
            sum = last.sum;
            sum.joinerEnd = 0;
            from = last.length;
        }
        if (markedSum(units, from, n, sum)) {
            if (n <= qsizetype(last.units.size())) {
                std::copy(units + from, units + n, last.units.begin() + from);
                last.length = n;
                last.sum = sum;
            }
            return sum.width();
        }
    }
    if (n > CachedLength)
        return shaped(text.toString());
    RecentWord *slot = nullptr;
    quint64 hash = 0;
    if (n <= RecentWord::Units) {
        // The words a text repeats, found in one look at the table of recent ones.
        hash = RecentWord::hashOf(units, n);
        if (m_caches->recent.empty())
            m_caches->recent.resize(RecentWord::Slots);
        slot = &m_caches->recent[size_t(hash >> (64 - RecentWord::SlotBits))];
        if (slot->hash == hash && slot->length == n && std::equal(units, units + n, slot->units))
            return slot->width;
    }
    const qreal w = cachedWidth(text);
    if (slot) {
        slot->hash = hash;
        slot->length = quint8(n);
        std::copy(units, units + n, slot->units);
        slot->width = w;
    }
    return w;
}

quint64 TextMeasure::RecentWord::hashOf(const char16_t *units, qsizetype n) noexcept
{
    // Four units at a time, each four mixed in, then the last one to three.
    quint64 h = quint64(n) * 0x9e3779b97f4a7c15ull;
    auto mix = [&h](quint64 v) {
        h = (h ^ v) * 0xbf58476d1ce4e5b9ull;
        h ^= h >> 29;
    };
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 v;
        std::memcpy(&v, units + i, sizeof v);
        mix(v);
    }
    if (i < n) {
        quint64 v = units[i];
        if (i + 1 < n)
            v |= quint64(units[i + 1]) << 16;
        if (i + 2 < n)
            v |= quint64(units[i + 2]) << 32;
        mix(v);
    }
    return h * 0x94d049bb133111ebull;
}

qreal TextMeasure::cachedWidth(QStringView text) const
{
    const std::u16string_view key(reinterpret_cast<const char16_t *>(text.data()), size_t(text.size()));
    if (const Caches *base = m_caches->base; base && !base->words.empty()) {
        if (auto known = base->words.find(key); known != base->words.end())
            return known->second;
    }
    auto found = m_caches->words.find(key);
    if (found != m_caches->words.end())
        return found->second;
    if (m_caches->words.size() >= CacheEntries)
        m_caches->words.clear();
    const qreal w = shaped(text.toString());
    m_caches->words.emplace(std::u16string(key), w);
    return w;
}

// Latin letters with combining marks, summed as the shaper draws them: each letter's marks in
// canonical order (sorted by combining class, equal ones kept in their order), composed with
// the letter as NFC composes them, then every unit's advance and every neighbouring pair's
// kerning. A grapheme joiner (U+034F) ends a letter's marks: the marks after it neither compose
// with the letter nor move before the joiner. The shaper skips a joiner between two units,
// kerning them across it, unless it keeps marks apart that would be reordered without it (the
// one before it of a higher class than the mark after it); a joiner that starts or ends the
// piece, or that keeps marks apart, is kerned as a unit of its own. False, and nothing summed,
// for a piece that holds anything else, a mark not known to be summable, a letter that composes
// to one outside the table, or two joiners in a row.
bool TextMeasure::markedWidth(const char16_t *units, qsizetype n, qreal &width) const
{
    MarkedSum sum;
    if (!markedSum(units, 0, n, sum))
        return false;
    width = sum.width();
    return true;
}

// The sum of units[from, n) after the sum of the units before it: from is where a letter or a
// joiner starts (none of the marks after it belongs to what came before).
bool TextMeasure::markedSum(const char16_t *units, qsizetype from, qsizetype n, MarkedSum &sum) const
{
    constexpr int MaxMarks = 8;
    qreal &w = sum.w;
    char16_t &previous = sum.previous;
    bool &first = sum.first;
    // The unit before a joiner just added, and whether that joiner started the piece.
    bool &afterJoiner = sum.afterJoiner;
    char16_t &beforeJoiner = sum.beforeJoiner;
    bool &joinerFirst = sum.joinerFirst;
    // A mark summed takes no room of its own (see summable): only its kerning is added.
    auto add = [&](char16_t c, bool mark) {
        if (afterJoiner) {
            afterJoiner = false;
            const int after = combiningClass(c);
            if (!joinerFirst && (after == 0 || combiningClass(beforeJoiner) <= after))
                w += unitWidth(c) + kerning(beforeJoiner, c, true);
            else
                w += unitWidth(c) + kerning(GraphemeJoiner, c) + (joinerFirst ? 0 : kerning(beforeJoiner, GraphemeJoiner));
        } else {
            w += first ? unitWidth(c) : mark ? kerning(previous, c) : unitWidth(c) + kerning(previous, c);
        }
        previous = c;
        first = false;
    };
    for (qsizetype i = from; i < n;) {
        char16_t letter = units[i];
        if (letter == GraphemeJoiner) {
            if (afterJoiner || !summable(GraphemeJoiner))
                return false;
            w += unitWidth(GraphemeJoiner);
            afterJoiner = true;
            beforeJoiner = previous;
            joinerFirst = first;
            previous = GraphemeJoiner;
            first = false;
            ++i;
            continue;
        }
        const bool hasLetter = isPairLetter(letter);
        if (!hasLetter && !isCombining(letter))
            return false;
        if (hasLetter)
            ++i;
        char16_t marks[MaxMarks];
        int classes[MaxMarks];
        int count = 0;
        auto insert = [&](char16_t mark) {
            if (count == MaxMarks || ((m_caches->markKnown.empty() || m_caches->markKnown[mark - MarkFirst] != 1) && !summable(mark)))
                return false;
            // Insertion after every mark of the same or a lower class: a stable sort.
            const int cls = combiningClass(mark);
            int at = count;
            while (at > 0 && classes[at - 1] > cls) {
                marks[at] = marks[at - 1];
                classes[at] = classes[at - 1];
                --at;
            }
            marks[at] = mark;
            classes[at] = cls;
            ++count;
            return true;
        };
        for (; i < n && isCombining(units[i]) && units[i] != GraphemeJoiner; ++i) {
            // A mark that decomposes (U+0340 to U+0344 but U+0342) is shaped as what it decomposes to.
            const std::array<char16_t, 2> &parts = markDecomposition(units[i]);
            if (!insert(parts[0]) || (parts[1] != 0 && !insert(parts[1])))
                return false;
        }
        if (!hasLetter && count == 0)
            return false;
        // A mark composes with the letter unless a mark left between them has its class or a
        // higher one (the marks left are in order: the last has the highest).
        int kept = 0;
        for (int k = 0; k < count; ++k) {
            const char16_t c = hasLetter && (kept == 0 || classes[kept - 1] < classes[k]) ? composed(letter, marks[k]) : 0;
            if (c != 0) {
                if (!isPairLetter(c))
                    return false;
                letter = c;
                continue;
            }
            marks[kept] = marks[k];
            classes[kept] = classes[k];
            ++kept;
        }
        if (hasLetter)
            add(letter, false);
        for (int k = 0; k < kept; ++k)
            add(marks[k], true);
    }
    if (afterJoiner && !joinerFirst)
        sum.joinerEnd = kerning(beforeJoiner, GraphemeJoiner);
    return true;
}

// A mark is summed when it is a nonspacing mark of a nonzero combining class that decomposes to
// nothing else, the field's own font has a glyph for it (no other font's run splits the piece),
// it is shaped with no advance, and the pieces below, pairs the font kerns among them, are
// shaped exactly as the sum of their units and pairs with the mark between letters, after a
// letter and before one. The grapheme joiner (of class 0) likewise, with pieces where it is
// skipped and where it keeps marks apart. Checked once for each mark, at first use; any mark that
// fails is shaped.
bool TextMeasure::summable(char16_t mark) const
{
    if (m_caches->markKnown.empty())
        m_caches->markKnown.assign(MarkCount, -1);
    signed char &known = m_caches->markKnown[mark - MarkFirst];
    if (known >= 0)
        return known == 1;
    // On a thread of the font's, another may have checked it already.
    PairBoard *board = m_caches->board.get();
    if (board && board->summed(mark - MarkFirst) >= 0) {
        known = board->summed(mark - MarkFirst);
        return known == 1;
    }
    const bool summed = checkSummable(mark);
    if (board)
        board->putSummed(mark - MarkFirst, summed ? 1 : 0);
    return summed;
}

bool TextMeasure::checkSummable(char16_t mark) const
{
    signed char &known = m_caches->markKnown[mark - MarkFirst];
    known = 0;
    const bool joiner = mark == GraphemeJoiner;
    if (!joiner
        && (QChar::category(mark) != QChar::Mark_NonSpacing || QChar::combiningClass(mark) == 0
            || QChar::decompositionTag(mark) != QChar::NoDecomposition))
        return false;
    if (!m_caches->primary)
        m_caches->primary = QRawFont::fromFont(m_font);
    if (!m_caches->primary->isValid() || !m_caches->primary->supportsCharacter(QChar(mark)) || unitWidth(mark) != 0)
        return false;
    // Taken as summable while its probes are summed, and not if one of them is shaped otherwise.
    known = 1;
    const QChar m(mark);
    const QChar above(char16_t(0x301));
    const QChar below(char16_t(0x323));
    const QChar alone(char16_t(0x310)); // above, composing with no letter: kept apart from below
    static const char16_t *const probes[] = { u"AV", u"To", u"Ty", u"LT", u"Yo", u"Wa", u"ff", u"nn", u"Av", u"r," };
    for (const char16_t *probe : probes) {
        const QChar a(probe[0]);
        const QChar b(probe[1]);
        const QChar pieces[][5] = { { a, m, b }, { a, m, m, b }, { m, b }, { a, m }, // every mark
                                    { a, above, m, b }, { a, m, above, b }, { a, alone, m, below, b }, { a, below, m, above, b } };
        const qsizetype sizes[] = { 3, 4, 2, 2, 4, 4, 5, 5 };
        for (int k = 0; k < (joiner ? 8 : 4); ++k) {
            if (joiner && k == 1)
                continue; // two joiners in a row are shaped
            const QString text(pieces[k], sizes[k]);
            qreal sum = 0;
            if (!markedWidth(reinterpret_cast<const char16_t *>(text.constData()), text.size(), sum) || sum != shaped(text)) {
                known = 0;
                return false;
            }
        }
    }
    return true;
}

TextMeasure::PairBoard::PairBoard()
{
    for (int across = 0; across < 2; ++across) {
        m_rows[across].reset(new std::atomic<Row *>[PairSize]());
        m_zero[across].reset(new std::atomic<quint64>[ZeroWords]());
    }
    m_summed.reset(new std::atomic<signed char>[MarkCount]);
    for (size_t m = 0; m < MarkCount; ++m)
        m_summed[m].store(-1, std::memory_order_relaxed);
}

TextMeasure::PairBoard::~PairBoard()
{
    for (auto &rows : m_rows) {
        for (size_t a = 0; a < PairSize; ++a)
            delete[] rows[a].load(std::memory_order_relaxed);
    }
}

float TextMeasure::PairBoard::find(bool acrossJoiner, size_t a, size_t b) const noexcept
{
    const size_t bit = a * PairSize + b;
    if ((m_zero[acrossJoiner][bit >> 6].load(std::memory_order_relaxed) >> (bit & 63)) & 1)
        return 0;
    float k = std::numeric_limits<float>::quiet_NaN();
    const Row *row = m_rows[acrossJoiner][a].load(std::memory_order_acquire);
    if (!row)
        return k;
    const quint32 bits = row[b].load(std::memory_order_relaxed);
    if (bits != 0)
        k = std::bit_cast<float>(bits - 1);
    return k;
}

void TextMeasure::PairBoard::put(bool acrossJoiner, size_t a, size_t b, float k)
{
    std::atomic<Row *> &slot = m_rows[acrossJoiner][a];
    Row *row = slot.load(std::memory_order_acquire);
    if (!row) {
        Row *made = new Row[PairSize]();
        if (slot.compare_exchange_strong(row, made, std::memory_order_acq_rel))
            row = made;
        else
            delete[] made; // another thread's row came first: row holds it
    }
    // Two threads that shape one pair at once store the same bits.
    row[b].store(std::bit_cast<quint32>(k) + 1, std::memory_order_relaxed);
    if (isZeroBits(k)) {
        const size_t bit = a * PairSize + b;
        m_zero[acrossJoiner][bit >> 6].fetch_or(quint64(1) << (bit & 63), std::memory_order_relaxed);
    }
}

void TextMeasure::PairBoard::into(Caches &caches) const
{
    for (const bool across : { false, true }) {
        std::vector<std::vector<float>> &to = across ? caches.joinerPairs : caches.pairs;
        std::vector<quint64> &zero = caches.zeroPairs[across];
        for (size_t a = 0; a < PairSize; ++a) {
            const Row *row = m_rows[across][a].load(std::memory_order_acquire);
            if (!row)
                continue;
            if (to.empty())
                to.resize(PairSize);
            std::vector<float> &mine = to[a];
            for (size_t b = 0; b < PairSize; ++b) {
                const quint32 bits = row[b].load(std::memory_order_relaxed);
                if (bits == 0)
                    continue;
                if (mine.empty())
                    mine.assign(PairSize, std::numeric_limits<float>::quiet_NaN());
                if (!std::isnan(mine[b]))
                    continue;
                mine[b] = std::bit_cast<float>(bits - 1);
                if (isZeroBits(mine[b])) {
                    if (zero.empty())
                        zero.assign(ZeroWords, 0);
                    const size_t bit = a * PairSize + b;
                    zero[bit >> 6] |= quint64(1) << (bit & 63);
                }
            }
        }
    }
    if (caches.markKnown.empty())
        caches.markKnown.assign(MarkCount, -1);
    for (size_t m = 0; m < MarkCount; ++m) {
        if (caches.markKnown[m] < 0)
            caches.markKnown[m] = summed(m);
    }
}

// Pairs across a joiner are learnt with the joiner between them, as the shaper sees them: with
// nothing between, a letter and a mark may compose, or the letter's own marks move after it.
float TextMeasure::shapedKerning(char16_t a, char16_t b, bool acrossJoiner) const
{
    const QChar units[] = { QChar(a), QChar(GraphemeJoiner), QChar(b) };
    const QChar pair[] = { units[0], units[2] };
    const QString text = acrossJoiner ? QString(units, 3) : QString(pair, 2);
    ++m_caches->shapings;
    return float(m_metrics.horizontalAdvance(text) - unitWidth(a) - unitWidth(b) - (acrossJoiner ? unitWidth(GraphemeJoiner) : 0));
}

qreal TextMeasure::kerningSlow(char16_t a, char16_t b, bool acrossJoiner) const
{
    const size_t ia = pairIndex(a);
    const size_t ib = pairIndex(b);
    Caches &c = *m_caches;
    const size_t bit = ia * PairSize + ib;
    if (c.board) {
        // On a thread of the font's: its tables first, then what the threads have learnt.
        const std::vector<std::vector<float>> &known = acrossJoiner ? c.base->joinerPairs : c.base->pairs;
        if (!known.empty() && !known[ia].empty() && !std::isnan(known[ia][ib]))
            return known[ia][ib];
        float k = c.board->find(acrossJoiner, ia, ib);
        if (std::isnan(k)) {
            k = shapedKerning(a, b, acrossJoiner);
            c.board->put(acrossJoiner, ia, ib, k);
        }
        return k;
    }
    std::vector<quint64> &zero = c.zeroPairs[acrossJoiner];
    // A row for each first unit, made when a pair with it is first asked for.
    std::vector<std::vector<float>> &pairs = acrossJoiner ? c.joinerPairs : c.pairs;
    if (pairs.empty())
        pairs.resize(PairSize);
    std::vector<float> &row = pairs[ia];
    if (row.empty())
        row.assign(PairSize, std::numeric_limits<float>::quiet_NaN());
    float &k = row[ib];
    if (std::isnan(k)) {
        k = shapedKerning(a, b, acrossJoiner);
        if (isZeroBits(k)) {
            if (zero.empty())
                zero.assign(ZeroWords, 0);
            zero[bit >> 6] |= quint64(1) << (bit & 63);
        }
    }
    return k;
}

qreal TextMeasure::measureUnit(char16_t c) const
{
    if (m_caches->units.empty())
        m_caches->units.assign(0x10000, std::numeric_limits<qreal>::quiet_NaN());
    qreal &w = m_caches->units[c];
    if (c == u'\t')
        w = 0;
    else if (isMark(c))
        w = markWidth(c);
    else
        w = shaped(QString(QChar(c)));
    return w;
}

double TextMeasure::advance(QStringView text, double x) const
{
    double w = 0;
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\t' && !isMark(c))
            continue;
        w += segmentWidth(text.sliced(run, i - run));
        w += c == u'\t' ? tabAdvance(x + w) : markWidth(c);
        run = i + 1;
    }
    return w + segmentWidth(text.sliced(run));
}

} // namespace znk
