#include "TextMeasure.h"

#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <limits>

namespace znk {

namespace {
// Longer pieces are rare (a row of a few hundred pixels holds few characters) and measured each time.
constexpr qsizetype CachedLength = 64;
constexpr qsizetype CacheEntries = 1 << 16;
} // namespace

TextMeasure::TextMeasure(const QFont &font) : m_font(font), m_metrics(font) {}

// Qt gives U+FFFC (an object's place) a width of -1: nothing here is narrower than nothing.
qreal TextMeasure::shaped(const QString &text) const { return std::max<qreal>(0, m_metrics.horizontalAdvance(text)); }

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
    auto found = m_marks.constFind(glyph);
    if (found != m_marks.constEnd())
        return *found;
    const qreal w = shaped(QString(QChar(glyph)));
    m_marks.insert(glyph, w);
    return w;
}

// Measured as Qt draws it: a layout whose text ends in a soft hyphen shows a hyphen there.
qreal TextMeasure::softHyphenWidth() const
{
    if (m_softHyphen < 0) {
        QTextLayout layout(QString(QChar(SoftHyphen)), m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1 << 24);
        layout.endLayout();
        m_softHyphen = std::max<qreal>(0, line.naturalTextWidth());
    }
    return m_softHyphen;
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
// Combining diacritical marks on such letters are added up the same way, as units of their own
// with their pairs' kerning, once a mark is known to take no room and to be shaped as that sum
// (see summable), and where nothing composes with the letter before it (see markedWidth).
constexpr char16_t MarkFirst = 0x300;
constexpr char16_t MarkLast = 0x36f;
constexpr size_t MarkCount = MarkLast - MarkFirst + 1;
constexpr size_t PairSize = PairLimit + MarkCount;

namespace {

bool isCombining(char16_t c) noexcept { return c >= MarkFirst && c <= MarkLast; }
size_t pairIndex(char16_t c) noexcept { return c < PairLimit ? c : PairLimit + (c - MarkFirst); }

// Whether a letter below U+0250 and a combining mark have a canonical composition: the shaper
// then draws the composed letter (its own advance, its own kerning) in their place, so such a
// piece is shaped. Every composition in Unicode is looked at once, at first use.
bool composes(char16_t letter, char16_t mark)
{
    static const std::vector<bool> table = [] {
        std::vector<bool> t(size_t(PairLimit) * MarkCount, false);
        for (char32_t c = 0; c <= QChar::LastValidCodePoint; ++c) {
            if (QChar::decompositionTag(c) != QChar::Canonical)
                continue;
            const QString d = QChar::decomposition(c);
            if (d.size() == 2 && d[0].unicode() < PairLimit && isCombining(d[1].unicode()))
                t[size_t(d[0].unicode()) * MarkCount + (d[1].unicode() - MarkFirst)] = true;
        }
        return t;
    }();
    return table[size_t(letter) * MarkCount + (mark - MarkFirst)];
}

} // namespace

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
    if (qreal w = 0; markedWidth(units, n, w))
        return w;
    if (n > CachedLength)
        return shaped(text.toString());
    const std::u16string_view key(units, size_t(n));
    auto found = m_cache.find(key);
    if (found != m_cache.end())
        return found->second;
    if (m_cache.size() >= CacheEntries)
        m_cache.clear();
    const qreal w = shaped(text.toString());
    m_cache.emplace(std::u16string(key), w);
    return w;
}

// Latin letters with combining marks, summed as the shaper would place them: each letter's
// marks in canonical order (the shaper sorts them by combining class, keeping the order of
// equal ones), then every unit's advance and every neighbouring pair's kerning. False, and
// nothing summed, for a piece that holds anything else, a mark not known to be summable, or a
// mark that composes with its letter.
bool TextMeasure::markedWidth(const char16_t *units, qsizetype n, qreal &width) const
{
    constexpr int MaxMarks = 8;
    qreal w = 0;
    char16_t previous = 0;
    bool first = true;
    auto add = [&](char16_t c) {
        w += first ? unitWidth(c) : unitWidth(c) + kerning(previous, c);
        previous = c;
        first = false;
    };
    for (qsizetype i = 0; i < n;) {
        const char16_t letter = units[i];
        const bool hasLetter = letter < PairLimit;
        if (!hasLetter && !isCombining(letter))
            return false;
        if (hasLetter)
            ++i;
        char16_t marks[MaxMarks];
        int classes[MaxMarks];
        int count = 0;
        for (; i < n && isCombining(units[i]); ++i) {
            const char16_t mark = units[i];
            if (count == MaxMarks || !summable(mark) || (hasLetter && composes(letter, mark)))
                return false;
            // Insertion after every mark of the same or a lower class: a stable sort.
            const int cls = QChar::combiningClass(mark);
            int at = count;
            while (at > 0 && classes[at - 1] > cls) {
                marks[at] = marks[at - 1];
                classes[at] = classes[at - 1];
                --at;
            }
            marks[at] = mark;
            classes[at] = cls;
            ++count;
        }
        if (!hasLetter && count == 0)
            return false;
        if (hasLetter)
            add(letter);
        for (int k = 0; k < count; ++k)
            add(marks[k]);
    }
    width = w;
    return true;
}

// A mark is summed when it is a nonspacing mark of a nonzero combining class that decomposes to
// nothing else, the field's own font has a glyph for it (no other font's run splits the piece),
// it is shaped with no advance, and the pieces below, pairs the font kerns among them, are
// shaped exactly as the sum of their units and pairs with the mark between letters, after a
// letter and before one. Checked once for each mark, at first use; any mark that fails is shaped.
bool TextMeasure::summable(char16_t mark) const
{
    if (m_markKnown.empty())
        m_markKnown.assign(MarkCount, -1);
    signed char &known = m_markKnown[mark - MarkFirst];
    if (known >= 0)
        return known == 1;
    known = 0;
    if (QChar::category(mark) != QChar::Mark_NonSpacing || QChar::combiningClass(mark) == 0
        || QChar::decompositionTag(mark) != QChar::NoDecomposition)
        return false;
    if (!m_primary)
        m_primary = QRawFont::fromFont(m_font);
    if (!m_primary->isValid() || !m_primary->supportsCharacter(QChar(mark)) || unitWidth(mark) != 0)
        return false;
    // Taken as summable while its probes are summed, and not if one of them is shaped otherwise.
    known = 1;
    const QChar m(mark);
    static const char16_t *const probes[] = { u"AV", u"To", u"Ty", u"LT", u"Yo", u"Wa", u"ff", u"nn", u"Av", u"r," };
    for (const char16_t *probe : probes) {
        const QChar a(probe[0]);
        const QChar b(probe[1]);
        const QChar pieces[][4] = { { a, m, b }, { a, m, m, b }, { m, b }, { a, m } };
        const qsizetype sizes[] = { 3, 4, 2, 2 };
        for (int k = 0; k < 4; ++k) {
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

qreal TextMeasure::kerning(char16_t a, char16_t b) const
{
    if (m_pairs.empty())
        m_pairs.assign(PairSize * PairSize, std::numeric_limits<float>::quiet_NaN());
    float &k = m_pairs[pairIndex(a) * PairSize + pairIndex(b)];
    if (std::isnan(k)) {
        const QChar pair[] = { QChar(a), QChar(b) };
        k = float(m_metrics.horizontalAdvance(QString(pair, 2)) - unitWidth(a) - unitWidth(b));
    }
    return k;
}

qreal TextMeasure::measureUnit(char16_t c) const
{
    if (m_units.empty())
        m_units.assign(0x10000, std::numeric_limits<qreal>::quiet_NaN());
    qreal &w = m_units[c];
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
