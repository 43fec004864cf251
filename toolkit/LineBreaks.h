// Reads one line of a text store in windows and finds its break opportunities and graphemes:
// shared by the memo's row index and the one-line field's x positions.
#pragma once

#include "TextMeasure.h"
#include "TextStore.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <optional>
#include <vector>

namespace znk::detail {

// Break opportunities and graphemes depend on the units around them, so a line is read whole
// when it fits in a window, and a longer one in windows with this much context on both sides,
// a boundary trusted only away from an edge that is not the line's. (Qt's rules for numbers can
// look further back than that; in a line longer than a window such a break may differ.)
constexpr qsizetype Context = 32;
constexpr qsizetype WindowSize = 16384;
// A piece between two break opportunities that is longer than this starts a row of its own and
// breaks between graphemes without its whole width being measured.
constexpr qsizetype LongSegment = 4096;

inline bool isAsciiAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Latin letters: all of line-breaking class AL. (Digits are not: numbers have rules of their own.)
inline bool isLetter(char16_t c)
{
    return (char16_t(c | 0x20) >= u'a' && char16_t(c | 0x20) <= u'z') || (c >= 0xc0 && c <= 0x24f && c != 0xd7 && c != 0xf7);
}

// Characters among which breaks follow the plain rule nextBreak scans for.
inline bool isPlain(char16_t c)
{
    return isLetter(c) || c == u' ' || c == u',' || c == u'.' || c == u';' || c == u':' || c == u'!' || c == u'?'
        || c == u'\r' || c == u'\n';
}

// Pictographs outside the BMP that break as ideographs do among the characters above: a break
// before one whatever comes before it, and after one before a letter or another, but not before
// a space, , . ; : ! or ?. Asked of Qt's own line breaking once for each, and remembered.
inline bool breaksAsIdeograph(char32_t c)
{
    constexpr char32_t First = 0x1f300;
    constexpr char32_t Last = 0x1faff;
    if (c < First || c > Last)
        return false;
    static std::vector<signed char> known(Last - First + 1, -1);
    signed char &k = known[c - First];
    if (k < 0) {
        const QString self = QString::fromUcs4(&c, 1);
        auto breaksAt = [](const QString &text, qsizetype p) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
            finder.setPosition(p);
            return finder.isAtBoundary();
        };
        bool fits = true;
        for (const QString &before : { QStringLiteral("a"), QStringLiteral(" "), QStringLiteral(","), QStringLiteral("!"), self })
            fits = fits && breaksAt(QStringLiteral("a") + before + self + QStringLiteral("a"), 1 + before.size());
        for (const QString &after : { QStringLiteral("a"), self })
            fits = fits && breaksAt(QStringLiteral("a") + self + after, 1 + self.size());
        for (const QString &after : { QStringLiteral(" "), QStringLiteral(","), QStringLiteral("!") })
            fits = fits && !breaksAt(QStringLiteral("a") + self + after + QStringLiteral("a"), 1 + self.size());
        k = fits ? 1 : 0;
    }
    return k == 1;
}

// One hard line of the store, read in windows, with its break opportunities and graphemes.
class LineReader {
public:
    // `window`: how much to read at a time; small for a look at a few positions.
    LineReader(const TextStore &store, qsizetype lineStart, qsizetype lineEnd, qsizetype window = WindowSize)
        : m_store(store), m_lineStart(lineStart), m_lineEnd(lineEnd), m_window(window)
    {
    }

    [[nodiscard]] qsizetype lineEnd() const { return m_lineEnd; }

    // The next break opportunity after p if one comes within `limit` units, else -1. The line's
    // end counts as one.
    qsizetype nextBreak(qsizetype p, qsizetype limit)
    {
        const qsizetype to = std::min(m_lineEnd, p + limit);
        cover(p, to);
        // Among Latin letters, spaces, , . ; : ! ?, CR, LF and pictographs the only break
        // opportunities are before a letter after a space, ! or ?, after line breaks and around
        // pictographs, when no other character comes before the spaces: found by a scan, without
        // working out the breaks of a whole window.
        qsizetype i = p;
        while (i > m_bufStart && unit(i - 1) == u' ')
            --i;
        qsizetype j = p + 1;
        const bool plainBefore = i == m_lineStart || (i > m_bufStart && isPlain(unit(i - 1)))
            || (i - 2 >= m_bufStart && QChar::isLowSurrogate(unit(i - 1)) && QChar::isHighSurrogate(unit(i - 2))
                && breaksAsIdeograph(QChar::surrogateToUcs4(unit(i - 2), unit(i - 1))));
        if (plainBefore) {
            // Letters follow letters most of the time: those pass with one test each.
            const char16_t *u = pointer(j);
            const qsizetype last = std::min(to, m_lineEnd - 1);
            for (; j <= last; ++j, ++u) {
                const char16_t before = u[-1];
                const char16_t after = *u;
                if (isLetter(after) && isLetter(before))
                    continue;
                if (QChar::isHighSurrogate(before) && QChar::isLowSurrogate(after)) {
                    if (!breaksAsIdeograph(QChar::surrogateToUcs4(before, after)))
                        break;
                    continue; // inside a pictograph
                }
                const bool afterIdeograph = QChar::isHighSurrogate(after) && j + 1 < m_bufEnd && QChar::isLowSurrogate(u[1])
                    && breaksAsIdeograph(QChar::surrogateToUcs4(after, u[1]));
                const bool beforeIdeograph = QChar::isLowSurrogate(before) && j - 2 >= m_bufStart && QChar::isHighSurrogate(u[-2])
                    && breaksAsIdeograph(QChar::surrogateToUcs4(u[-2], before));
                if (!(beforeIdeograph || isPlain(before)) || !(afterIdeograph || isPlain(after)))
                    break;
                // Always a break after LF, and after a CR but in CR LF; otherwise never before them.
                if (before == u'\n' || (before == u'\r' && after != u'\n'))
                    return j;
                if (after == u'\r' || after == u'\n')
                    continue;
                // A skin tone after a pictograph joins it: no break inside a grapheme.
                if (afterIdeograph) {
                    const char32_t c = QChar::surrogateToUcs4(after, u[1]);
                    if (c < 0x1f3fb || c > 0x1f3ff)
                        return j;
                    continue;
                }
                if (beforeIdeograph && isLetter(after))
                    return j;
                if ((before == u' ' || before == u'!' || before == u'?') && isLetter(after))
                    return j;
            }
            if (j == m_lineEnd && j <= to)
                return j;
            if (j > to)
                return -1;
        }
        QTextBoundaryFinder &finder = lines();
        finder.setPosition(j - 1 - m_bufStart);
        for (;;) {
            qsizetype q = finder.toNextBoundary();
            q = q < 0 ? m_bufEnd : q + m_bufStart;
            q = std::min(q, m_lineEnd);
            if (q > to)
                return -1;
            // A break before a combining mark that follows a space would split a grapheme.
            if (q == m_lineEnd || (!splitsPair(q) && isGraphemeBoundary(q)))
                return q;
        }
    }

    // p must be in the window, away from its edges.
    bool isGraphemeBoundary(qsizetype p)
    {
        const char16_t c = unit(p);
        if (c < 0x300 && !(c == u'\n' && unit(p - 1) == u'\r'))
            return true;
        if (splitsPair(p))
            return false;
        QTextBoundaryFinder &finder = graphemes();
        finder.setPosition(p - m_bufStart);
        return finder.isAtBoundary();
    }

    qsizetype nextGrapheme(qsizetype p)
    {
        if (p + 1 >= m_lineEnd)
            return m_lineEnd;
        cover(p, std::min(m_lineEnd, p + 2));
        const char16_t c = unit(p);
        const char16_t n = unit(p + 1);
        // Below U+0300 nothing joins a grapheme except CR LF, and a pictograph joins nothing
        // before it but a skin tone.
        if (c == u'\r')
            return n == u'\n' ? p + 2 : p + 1;
        if (c < 0x300 && n < 0x300)
            return p + 1;
        if (c < 0x300 && c != u'\r' && QChar::isHighSurrogate(n) && p + 2 < m_lineEnd) {
            cover(p, p + 3);
            const char16_t low = unit(p + 2);
            if (QChar::isLowSurrogate(low)) {
                const char32_t next = QChar::surrogateToUcs4(n, low);
                if (breaksAsIdeograph(next) && (next < 0x1f3fb || next > 0x1f3ff))
                    return p + 1;
            }
        }
        cover(p, std::min(m_lineEnd, p + 256));
        QTextBoundaryFinder &finder = graphemes();
        finder.setPosition(p - m_bufStart);
        qsizetype q = finder.toNextBoundary();
        q = std::min(m_lineEnd, q < 0 ? m_bufEnd : q + m_bufStart);
        return q < m_lineEnd && splitsPair(q) ? q + 1 : q;
    }

    // Whether p stands between the halves of a surrogate pair. Qt's finders can say there is a
    // boundary there (Thai before a pictograph), which no row or grapheme may ever start at.
    [[nodiscard]] bool splitsPair(qsizetype p) const
    {
        return p > m_bufStart && p < m_bufEnd && QChar::isLowSurrogate(unit(p)) && QChar::isHighSurrogate(unit(p - 1));
    }

    // Whether a row may start at p without breaking a piece.
    bool isBreak(qsizetype p)
    {
        if (p <= m_lineStart || p >= m_lineEnd)
            return true;
        cover(p, p + 1);
        if ((isAsciiAlnum(unit(p - 1)) && isAsciiAlnum(unit(p))) || splitsPair(p))
            return false;
        QTextBoundaryFinder &finder = lines();
        finder.setPosition(p - m_bufStart);
        return finder.isAtBoundary();
    }

    // The end of the run from p (before `to`) of units that are graphemes by themselves and
    // are neither tabs nor marks; covers it.
    qsizetype plainRun(qsizetype p, qsizetype to)
    {
        to = std::min(to, p + std::max<qsizetype>(m_window / 2, 64));
        cover(p, std::min(m_lineEnd, to + 1));
        const char16_t *u = pointer(p);
        const char16_t *end = u + (to - p);
        // The unit after the run's last one must be known: it could join it.
        const bool lastKnown = to < m_lineEnd;
        for (; u < end; ++u) {
            const char16_t c = *u;
            if (c >= 0x300 || c == u'\r' || c == u'\t' || TextMeasure::isMark(c))
                break;
            if ((u + 1 < end || lastKnown) && u[1] >= 0x300)
                break;
        }
        return p + (u - pointer(p));
    }

    // The window's units from p on; p must lie in what the last call covered.
    [[nodiscard]] const char16_t *pointer(qsizetype p) const
    {
        return reinterpret_cast<const char16_t *>(m_buf.constData()) + (p - m_bufStart);
    }

    // [from, to) must lie in what the last call covered.
    [[nodiscard]] QStringView view(qsizetype from, qsizetype to) const
    {
        return QStringView(m_buf).sliced(from - m_bufStart, to - from);
    }
    [[nodiscard]] char16_t unit(qsizetype p) const { return m_buf[p - m_bufStart].unicode(); }

    // Makes sure [from, to) and the context around it are in the window.
    void cover(qsizetype from, qsizetype to)
    {
        const bool startOk = from - Context >= m_bufStart || m_bufStart == m_lineStart;
        const bool endOk = to + Context <= m_bufEnd || m_bufEnd == m_lineEnd;
        if (startOk && endOk && m_bufEnd > m_bufStart)
            return;
        // A line that fits in one window is read whole, so that its breaks see all of it.
        const bool whole = m_lineEnd - m_lineStart <= std::max(m_window, WindowSize);
        m_bufStart = whole ? m_lineStart : std::max(m_lineStart, from - Context);
        m_bufEnd = whole ? m_lineEnd : std::min(m_lineEnd, std::max(to, from + m_window) + Context);
        m_buf = m_store.mid(m_bufStart, m_bufEnd - m_bufStart);
        m_lines.reset();
        m_graphemes.reset();
    }

private:
    QTextBoundaryFinder &lines()
    {
        if (!m_lines)
            m_lines.emplace(QTextBoundaryFinder::Line, m_buf.constData(), m_buf.size());
        return *m_lines;
    }
    QTextBoundaryFinder &graphemes()
    {
        if (!m_graphemes)
            m_graphemes.emplace(QTextBoundaryFinder::Grapheme, m_buf.constData(), m_buf.size());
        return *m_graphemes;
    }

    const TextStore &m_store;
    qsizetype m_lineStart;
    qsizetype m_lineEnd;
    qsizetype m_window;
    QString m_buf;
    qsizetype m_bufStart { 0 };
    qsizetype m_bufEnd { 0 };
    std::optional<QTextBoundaryFinder> m_lines;
    std::optional<QTextBoundaryFinder> m_graphemes;
};

// The width of one grapheme at x.
inline double graphemeWidth(LineReader &reader, qsizetype from, qsizetype to, double x, const TextMeasure &m)
{
    if (to == from + 1) {
        const char16_t c = reader.unit(from);
        return c == u'\t' ? TextMeasure::tabAdvance(x) : m.unitWidth(c);
    }
    return m.advance(reader.view(from, to), x);
}

// x of `position` within a piece [from, to) that starts at x0 and is `width` wide. A tab takes x
// to the next stop from where it stands; the stretches between tabs are as wide as they were
// measured, shared out among their graphemes in proportion to the graphemes' own widths, so
// that x grows with the position and meets the piece's ends exactly (a prefix shaped alone need
// not be narrower).
inline double xInPiece(LineReader &reader, const TextMeasure &m, qsizetype from, qsizetype to, double x0, double width,
                       qsizetype position)
{
    if (position <= from)
        return x0;
    if (position >= to)
        return x0 + width;
    double x = x0;
    for (qsizetype s = from; s < to;) {
        reader.cover(s, to);
        qsizetype t = s;
        while (t < to && reader.unit(t) != u'\t')
            ++t;
        if (t > s) {
            const double stretch = m.advance(reader.view(s, t), 0);
            if (position < t) {
                double before = 0;
                double total = 0;
                for (qsizetype g = s; g < t;) {
                    const qsizetype next = std::min(t, reader.nextGrapheme(g));
                    reader.cover(g, next);
                    const double w = m.advance(reader.view(g, next), 0);
                    if (next <= position)
                        before += w;
                    total += w;
                    g = next;
                }
                return x + (total > 0 ? stretch * before / total : stretch * double(position - s) / double(t - s));
            }
            x += stretch;
            s = t;
            if (position == s)
                return x;
        }
        if (s < to) { // a tab
            x += TextMeasure::tabAdvance(x);
            ++s;
            if (position <= s)
                return x;
        }
    }
    return x0 + width;
}

} // namespace znk::detail
