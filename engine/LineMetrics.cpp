#include "LineBreaks.h"
#include "LineMetrics.h"
#include "RowIndex.h"
#include "SumTree.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>
#include <vector>

namespace znk {

using namespace detail;

// The points every walk over the line cuts its runs at (RowIndex.h says why).
bool LineMetrics::isRunStart(char16_t previous, char16_t c, char16_t next)
{
    if (previous == u'\t' || previous == u'\n' || (previous == u'\r' && c != u'\n'))
        return true;
    const auto ideograph = [](char16_t u) { return u >= 0x4e00 && u <= 0x9fff; };
    if (ideograph(previous) && ideograph(c))
        return true;
    if (previous != u' ')
        return false;
    if ((c > 0x20 && c < 0x7f) || (c >= 0xa1 && c < 0x300 && c != 0xad) || (c >= 0x391 && c <= 0x3c9)
        || (c >= 0x400 && c <= 0x481) || (c >= 0x5d0 && c <= 0x5ea) || (c >= 0x621 && c <= 0x64a)
        || (c >= 0x905 && c <= 0x939) || ideograph(c) || (c >= 0x3041 && c <= 0x3096) || (c >= 0x30a1 && c <= 0x30fa))
        return true;
    if (!QChar::isHighSurrogate(c) || !QChar::isLowSurrogate(next))
        return false;
    const char32_t code = QChar::surrogateToUcs4(c, next);
    return (code >= 0x1f1e6 && code <= 0x1f1ff) || (code >= 0x1f300 && code <= 0x1f3fa) || (code >= 0x1f400 && code <= 0x1f64f)
        || (code >= 0x1f680 && code <= 0x1f6ff) || (code >= 0x1f900 && code <= 0x1f9ff);
}

namespace {

// The one-line field's text is cut into runs: up to and with the spaces after a word, a tab
// alone, and a piece longer than RunUnits in stretches of graphemes. Where the runs fall depends
// only on the text from a run's start on, so a walk from any run's start finds them again. (The
// one line never wraps: its runs need no line-break opportunities, only places where shaping
// does not join across, and no script joins across a space.)
constexpr qsizetype RunUnits = 64;
// An edit that inserts more than this is not measured until an x in it or after it is asked for.
constexpr qsizetype LazyInsert = 1 << 16;

// Thai, Lao, Myanmar, Khmer, and CJK with Hangul, kana and their punctuation.
bool writtenWithoutSpaces(char16_t c)
{
    return (c >= 0x0e00 && c < 0x0f00) || (c >= 0x1000 && c < 0x10a0) || (c >= 0x1780 && c < 0x1800)
        || (c >= 0x2e80 && c < 0xd800) || (c >= 0xf900 && c < 0xfb00) || (c >= 0xff00 && c < 0xfff0);
}

// Whether the unit at u (position i, after a space) starts a grapheme. A character outside the
// BMP joins a space before it only as a mark, a skin tone or a tag; asked of Qt's finder, every
// pictograph after a space would have it analyse a whole window.
bool startsGrapheme(LineReader &reader, const char16_t *u, qsizetype i)
{
    const char16_t c = *u;
    if (c < 0x300)
        return true;
    if (QChar::isHighSurrogate(c) && i + 1 < reader.lineEnd() && QChar::isLowSurrogate(u[1])) {
        const char32_t code = QChar::surrogateToUcs4(c, u[1]);
        const QChar::Category category = QChar::category(code);
        const bool joins = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing || (code >= 0x1f3fb && code <= 0x1f3ff) || (code >= 0xe0000 && code <= 0xe0fff);
        return !joins;
    }
    return reader.isGraphemeBoundary(i);
}

// The end of the run from p: before a tab; after the spaces that follow a word, within RunUnits;
// the line's end; else the next break opportunity within RunUnits, or -1.
qsizetype nextSpaceEnd(LineReader &reader, qsizetype p)
{
    const qsizetype end = reader.lineEnd();
    const qsizetype limit = std::min(end, p + RunUnits);
    reader.cover(p, std::min(end, limit + 1));
    const char16_t *u = reader.pointer(p);
    for (qsizetype i = p + 1; i < limit; ++i) {
        const char16_t c = u[i - p];
        // A tab is a run of its own: the run ends before it, whatever follows.
        if (c == u'\t')
            return i;
        if (u[i - p - 1] == u' ' && c != u' ' && startsGrapheme(reader, u + (i - p), i))
            return i;
        // Scripts written without spaces break between their words or characters: Qt's line
        // breaking finds those at once, where a scan for a space would read ahead for nothing.
        if (writtenWithoutSpaces(c))
            return reader.nextBreak(p, RunUnits);
    }
    return limit == end ? end : reader.nextBreak(p, RunUnits);
}

// How many units from u on, up to stop, equal c: a run of one letter can be megabytes long.
qsizetype sameUnits(const char16_t *u, const char16_t *stop, char16_t c)
{
    const char16_t *i = u;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i pattern = _mm_set1_epi16(short(c));
    for (; stop - i >= 8; i += 8) {
        const int equal = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(i)), pattern));
        if (equal != 0xffff) {
            int first = 0;
            while ((equal >> (2 * first)) & 1)
                ++first;
            return (i - u) + first;
        }
    }
#endif
    while (i < stop && *i == c)
        ++i;
    return i - u;
}

// A run start as isRunStart has it, the line's start included; `u` holds the units from `base`.
bool isRunStartAt(const QString &u, qsizetype base, qsizetype i, qsizetype units)
{
    if (i <= 0)
        return true;
    if (i >= units)
        return false;
    const qsizetype k = i - base;
    return LineMetrics::isRunStart(u[k - 1].unicode(), u[k].unicode(), i + 1 < units && k + 1 < u.size() ? u[k + 1].unicode() : 0);
}

// How far from an edit its re-measuring looks for run starts on either side, and how far the
// runs before such a point can look ahead into the text after it.
constexpr qsizetype SyncReach = 4096;
constexpr qsizetype LookAhead = 128;

template <class Visit>
void forEachRun(LineReader &reader, qsizetype from, qsizetype to, Visit &&visit)
{
    qsizetype p = from;
    const qsizetype end = reader.lineEnd();
    while (p < to) {
        reader.cover(p, std::min(to, p + RunUnits));
        const char16_t first = reader.unit(p);
        if (first == u'\t') {
            if (!visit(p, p + 1, true))
                return;
            ++p;
            continue;
        }
        qsizetype q;
        if (first == u'\n' || first == u'\r') {
            // A line break ends its run, CR LF together: the commonest run of a text of short
            // lines, found without asking for break opportunities.
            reader.cover(p, std::min(end, p + 2));
            q = first == u'\r' && p + 1 < end && reader.unit(p + 1) == u'\n' ? p + 2 : p + 1;
        } else {
            q = nextSpaceEnd(reader, p);
            if (q < 0) {
                // Graphemes up to RunUnits; units that are graphemes by themselves at once.
                q = std::min(to, reader.plainRun(p, std::min(to, p + RunUnits)));
                while (q < to && q - p < RunUnits)
                    q = reader.nextGrapheme(q);
            }
        }
        q = std::min(q, to);
        reader.cover(p, std::min(end, q + 1));
        for (qsizetype t = p; t < q; ++t) {
            const char16_t c = reader.unit(t);
            if (c == u'\t' || (t > p && LineMetrics::isRunStart(reader.unit(t - 1), c, t + 1 < end ? reader.unit(t + 1) : 0))) {
                q = t;
                break;
            }
        }
        if (!visit(p, q, false))
            return;
        p = q;
    }
}

// Consecutive runs, up to RunUnits units, with their width; a negative width is a tab's.
struct Piece {
    qint32 units { 0 };
    double width { 0 }; // in double, as x is: float would round a piece below its runs' sum
};

// What a stretch of pieces does to x: x + a without a tab; with one, the stop after x + a,
// plus b, since a tab takes x to a stop whatever came before it.
struct XSummary {
    qsizetype pieces { 0 };
    qsizetype units { 0 };
    bool tab { false };
    double a { 0 };
    double b { 0 };

    [[nodiscard]] double apply(double x) const
    {
        if (!tab)
            return x + a;
        const double stop = TextMeasure::tabStopDistance();
        return (std::floor((x + a) / stop) + 1) * stop + b;
    }
};

struct PieceTraits {
    using Leaf = std::vector<Piece>;
    using View = std::span<const Piece>;
    using Summary = XSummary;
    static constexpr qsizetype MaxLeaf = 128;
    static constexpr qsizetype TargetLeaf = 96;
    static constexpr qsizetype MinLeaf = 32;

    static Summary of(const Piece &p)
    {
        return p.width < 0 ? Summary { 1, p.units, true, 0, 0 } : Summary { 1, p.units, false, p.width, 0 };
    }
    static Summary combine(const Summary &f, const Summary &g)
    {
        Summary s { f.pieces + g.pieces, f.units + g.units, f.tab || g.tab, 0, 0 };
        if (!f.tab && !g.tab) {
            s.a = f.a + g.a;
        } else if (!f.tab) {
            s.a = g.a + f.a;
            s.b = g.b;
        } else if (!g.tab) {
            s.a = f.a;
            s.b = f.b + g.a;
        } else {
            const double stop = TextMeasure::tabStopDistance();
            s.a = f.a;
            s.b = (std::floor((f.b + g.a) / stop) + 1) * stop + g.b;
        }
        return s;
    }
    static Summary summarize(const Leaf &leaf)
    {
        Summary s;
        for (const Piece &p : leaf)
            s = combine(s, of(p));
        return s;
    }
    static qsizetype size(const Summary &s) { return s.pieces; }
    static qsizetype leafSize(const Leaf &leaf) { return qsizetype(leaf.size()); }
    static qsizetype viewSize(View v) { return qsizetype(v.size()); }
    static View viewOf(const Leaf &leaf) { return View(leaf); }
    static View slice(View v, qsizetype from, qsizetype count) { return v.subspan(size_t(from), size_t(count)); }
    static void reserve(Leaf &leaf, qsizetype n) { leaf.reserve(size_t(n)); }
    static void appendTo(Leaf &leaf, View v) { leaf.insert(leaf.end(), v.begin(), v.end()); }
};

using PieceTree = SumTree<PieceTraits>;

// The piece holding a position (by units) or an x, with what comes before it.
struct PieceAt {
    qsizetype index { 0 };
    qsizetype start { 0 };
    double x { 0 };
    Piece piece;
    bool found { false };
};

template <class Stop>
PieceAt findPiece(const PieceTree &tree, Stop stop)
{
    XSummary before;
    const auto &node = tree.locate(stop, before);
    PieceAt at;
    for (const Piece &p : node.leaf) {
        const XSummary through = PieceTraits::combine(before, PieceTraits::of(p));
        if (stop(through)) {
            at.index = before.pieces;
            at.start = before.units;
            at.x = before.apply(0);
            at.piece = p;
            at.found = true;
            return at;
        }
        before = through;
    }
    at.index = before.pieces;
    at.start = before.units;
    at.x = before.apply(0);
    return at;
}

} // namespace

struct LineMetrics::State {
    const TextStore *store;
    TextMeasure measure;
    // The pieces of the text from its start up to where it has been measured: a field shows a
    // window of its line, and the rest is measured when an x beyond is first asked for (the
    // line's width, a caret further on). A whole text pasted or dropped is measured no further
    // than the paint asks.
    PieceTree pieces;
    bool complete { false }; // the pieces reach the text's end

    // The pieces no longer hold: they go at once, so that a hidden field holds none of a text
    // that is gone.
    void forget()
    {
        complete = false;
        pieces = PieceTree();
    }

    [[nodiscard]] qsizetype measured() const { return pieces.summary().units; }

    // A run's width; a line break's from what it was the first time, as the measure gives it.
    double runWidth(LineReader &reader, qsizetype p, qsizetype q) const
    {
        if (q - p <= 2) {
            const char16_t c = reader.unit(p);
            const int kind = c == u'\n' ? 0 : (c == u'\r' ? (q - p == 2 ? 2 : 1) : -1);
            if (kind >= 0 && (q - p == 1 || kind == 2)) {
                if (breakWidth[kind] < 0)
                    breakWidth[kind] = measure.advance(reader.view(p, q), 0);
                return breakWidth[kind];
            }
        }
        return measure.advance(reader.view(p, q), 0);
    }
    mutable double breakWidth[3] { -1, -1, -1 }; // LF, CR, CR LF

    // Measures on where the pieces end, at least `budget` units more or to the end, stopping
    // where measuring the whole text at once would start a piece too: the pieces come out the
    // same however far each step went.
    void extend(qsizetype budget)
    {
        const qsizetype units = store->units();
        qsizetype from = measured();
        std::vector<Piece> made;
        qsizetype madeUnits = 0;
        bool stopped = false;
        LineReader reader(*store, 0, units);
        Piece current;
        qsizetype plainAt = -1; // a piece start found to be no repeat: walked as any other
        for (;;) {
            qsizetype repeatAt = -1;
            forEachRun(reader, from, units, [&](qsizetype p, qsizetype q, bool tab) {
                if (tab || current.units + (q - p) > RunUnits) {
                    if (current.units > 0) {
                        made.push_back(current);
                        madeUnits += current.units;
                    }
                    current = Piece {};
                    if (madeUnits >= budget) {
                        stopped = true;
                        return false;
                    }
                }
                if (tab) {
                    made.push_back(Piece { 1, -1 });
                    ++madeUnits;
                    return true;
                }
                if (current.units == 0 && p != plainAt && isRepeatRun(reader, p, q)) {
                    repeatAt = p;
                    return false;
                }
                current.units += qint32(q - p);
                current.width += runWidth(reader, p, q);
                return true;
            });
            if (repeatAt < 0)
                break;
            const qsizetype copied = repeatPieces(reader, repeatAt, budget - madeUnits, made);
            if (copied == 0)
                plainAt = repeatAt;
            madeUnits += copied;
            from = repeatAt + copied;
            if (madeUnits >= budget && from < units) {
                stopped = true;
                break;
            }
        }
        if (!stopped && current.units > 0)
            made.push_back(current);
        pieces.replace(pieces.size(), 0, PieceTraits::View(made));
        complete = !stopped;
    }

    // A run long enough to be the start of one unit repeated (one letter held down, a line of
    // dashes): checked at every piece's start, and no word of a real text is one.
    static bool isRepeatRun(LineReader &reader, qsizetype p, qsizetype q)
    {
        if (q - p < RepeatRun)
            return false;
        const char16_t *u = reader.pointer(p);
        return std::all_of(u + 1, u + (q - p), [c = u[0]](char16_t x) { return x == c; });
    }
    static constexpr qsizetype RepeatRun = 32;
    // How far past a piece the text it is cut from can reach: its runs, the one after it that
    // ends it, and what their breaks and graphemes look at.
    static constexpr qsizetype RepeatReach = 4 * RunUnits + LookAhead + 256 + Context;

    // The pieces of one unit repeated from the piece start p, by count: the first is measured
    // as any other, and every later one whose text and reach are the same units is that piece
    // again, units and width alike, so x sums piece by piece exactly as the walk would. Goes
    // at least `budget` units far where the repeat does; returns the units added to `made`,
    // 0 where the repeat is too short to count.
    qsizetype repeatPieces(LineReader &reader, qsizetype p, qsizetype budget, std::vector<Piece> &made) const
    {
        const qsizetype units = store->units();
        Piece first;
        bool cut = false;
        forEachRun(reader, p, units, [&](qsizetype r, qsizetype q, bool tab) {
            if (tab || first.units + (q - r) > RunUnits) {
                cut = first.units > 0;
                return false;
            }
            first.units += qint32(q - r);
            first.width += runWidth(reader, r, q);
            return true;
        });
        if (!cut)
            return 0;
        // Where the unit stops repeating, read no further than the budget needs.
        reader.cover(p, p + 1);
        const char16_t c = reader.unit(p);
        const qsizetype bound = std::min(units, p + std::max(budget, qsizetype(first.units)) + first.units + RepeatReach);
        qsizetype same = p;
        store->forEachChunk(p, bound - p, [&](QStringView chunk) {
            const char16_t *u = reinterpret_cast<const char16_t *>(chunk.data());
            const qsizetype n = sameUnits(u, u + chunk.size(), c);
            same += n;
            return n == chunk.size();
        });
        const qsizetype fit = (same - p - RepeatReach) / first.units;
        if (same - p < RepeatReach + first.units || fit < 1)
            return 0;
        const qsizetype copies = std::min(fit, budget / first.units + 1);
        made.insert(made.end(), size_t(copies), first);
        return copies * first.units;
    }
    // Each step measures an eighth more than is measured, a few hundred units at least: a walk
    // to the end costs O(n) in all, and a view measures little more than it shows (a word not
    // seen before is shaped, a few microseconds a unit).
    static constexpr qsizetype FirstStep = 256;
    static qsizetype stepAfter(qsizetype measured) { return std::max(FirstStep, measured / 8); }
    void measureThrough(qsizetype position)
    {
        while (!complete && measured() <= position)
            extend(std::max(stepAfter(measured()), position + 1 - measured()));
    }
    void measureToX(double x)
    {
        while (!complete && pieces.summary().apply(0) <= x)
            extend(stepAfter(measured()));
    }
    const PieceTree &whole()
    {
        measureThrough(store->units());
        return pieces;
    }

    std::vector<Piece> makePieces(qsizetype from, qsizetype to) const
    {
        std::vector<Piece> made;
        LineReader reader(*store, 0, store->units());
        Piece current;
        forEachRun(reader, from, to, [&](qsizetype p, qsizetype q, bool tab) {
            if (tab || current.units + (q - p) > RunUnits) {
                if (current.units > 0)
                    made.push_back(current);
                current = Piece {};
            }
            if (tab) {
                made.push_back(Piece { 1, -1 });
                return true;
            }
            current.units += qint32(q - p);
            current.width += runWidth(reader, p, q);
            return true;
        });
        if (current.units > 0)
            made.push_back(current);
        return made;
    }

    // x of `position` inside the piece that starts at `at`, walking its runs.
    double xWithin(LineReader &reader, const PieceAt &at, qsizetype position) const
    {
        if (position <= at.start || !at.found)
            return at.x;
        if (at.piece.width < 0)
            return at.x + TextMeasure::tabAdvance(at.x);
        double x = at.x;
        forEachRun(reader, at.start, at.start + at.piece.units, [&](qsizetype p, qsizetype q, bool) {
            const double w = measure.advance(reader.view(p, q), 0);
            if (q >= position) {
                x = xInPiece(reader, measure, p, q, x, w, position);
                return false;
            }
            x += w;
            return true;
        });
        return x;
    }
};

LineMetrics::LineMetrics(const TextStore &store, const QFont &font)
    : m_state(std::make_unique<State>(State { &store, TextMeasure(font), {} }))
{
}

LineMetrics::~LineMetrics() = default;

void LineMetrics::onEdit(const TextEdit &edit)
{
    State &s = *m_state;
    // Nothing measured: the edit is measured with the rest when next asked for.
    if (edit.changesNothing() || (!s.complete && s.pieces.size() == 0))
        return;
    const qsizetype oldUnits = s.measured();
    const qsizetype total = s.pieces.size();
    const qsizetype firstPos = std::max<qsizetype>(0, edit.position - 1);
    const PieceAt first = findPiece(s.pieces, [firstPos](const XSummary &x) { return x.units > firstPos; });
    const qsizetype lastPos = edit.position + edit.removed;
    const PieceAt last = findPiece(s.pieces, [lastPos](const XSummary &x) { return x.units > lastPos; });
    if ((!s.complete && (!last.found || last.index + 1 >= total)) || edit.inserted > LazyInsert) {
        // The edit reaches where the measuring stopped, or brings more text than a view shows
        // (a paste, a drop): the pieces from the one before it on go, and are measured again
        // when asked for.
        const qsizetype from = std::max<qsizetype>(0, (first.found ? first.index : total) - 1);
        s.pieces.replace(from, total - from, PieceTraits::View());
        s.complete = false;
        return;
    }
    if (s.complete && oldUnits != s.store->units() - edit.inserted + edit.removed) {
        Q_ASSERT_X(false, "LineMetrics::onEdit", "the edit does not match what the metrics hold");
        s.forget(); // the edit does not match what the metrics hold
        return;
    }
    // The pieces around the edit, one more on each side, are cut again: a break or a grapheme
    // next to the edit may have moved.
    if (total == 0) {
        s.forget();
        return;
    }
    qsizetype from = std::min(first.index, total - 1);
    qsizetype to = std::min(last.index, total - 1);
    qsizetype start = first.found ? first.start : oldUnits;
    qsizetype end = last.found ? last.start + last.piece.units : oldUnits;
    // The pieces are cut again from a run start that every walk has before the edit, far enough
    // before it that the runs up to there never looked into the edited text, to one that every
    // walk has after it: the runs between come out as the edited text measured afresh gives them.
    // Where no such point is near (one letter repeated), a piece more on either side.
    const qsizetype units = s.store->units();
    const qsizetype delta = edit.inserted - edit.removed;
    qsizetype left = -1;
    if (edit.position > LookAhead) {
        const qsizetype hi = edit.position - LookAhead;
        const qsizetype lo = std::max<qsizetype>(0, hi - SyncReach);
        // The unit before each point is read too: the window starts one before the lowest.
        const qsizetype base = std::max<qsizetype>(0, lo - 1);
        const QString u = s.store->mid(base, hi + 2 - base);
        for (qsizetype i = hi; i >= lo && left < 0; --i) {
            if (isRunStartAt(u, base, i, units))
                left = i;
        }
    } else {
        left = 0;
    }
    qsizetype right = -1; // in the edited text
    {
        const qsizetype lo = edit.position + edit.inserted + 1;
        const qsizetype hi = std::min(units, lo + SyncReach);
        if (lo <= hi) {
            const QString u = s.store->mid(lo - 1, hi + 2 - lo);
            for (qsizetype i = lo; i <= hi && right < 0; ++i) {
                if (isRunStartAt(u, lo - 1, i, units))
                    right = i;
            }
        }
    }
    if (left >= 0) {
        const PieceAt at = findPiece(s.pieces, [left](const XSummary &x) { return x.units > left; });
        from = std::min(from, at.found ? at.index : total - 1);
        start = findPiece(s.pieces, [from](const XSummary &x) { return x.pieces > from; }).start;
    } else if (from > 0) {
        --from;
        start = findPiece(s.pieces, [from](const XSummary &x) { return x.pieces > from; }).start;
    }
    const qsizetype rightOld = right - delta;
    if (right >= 0 && rightOld < oldUnits) {
        const PieceAt at = findPiece(s.pieces, [rightOld](const XSummary &x) { return x.units > rightOld; });
        to = std::max(to, at.found ? at.index : total - 1);
        const PieceAt after = findPiece(s.pieces, [to](const XSummary &x) { return x.pieces > to; });
        end = after.start + after.piece.units;
    } else if (right >= 0 || to + 1 >= total) {
        to = total - 1; // the edit's text reaches the end
        end = oldUnits;
    } else {
        ++to;
        const PieceAt after = findPiece(s.pieces, [to](const XSummary &x) { return x.pieces > to; });
        end = after.start + after.piece.units;
    }
    const std::vector<Piece> made = s.makePieces(start, end + edit.inserted - edit.removed);
    s.pieces.replace(from, to - from + 1, PieceTraits::View(made));
}

void LineMetrics::reset() { m_state->forget(); }

void LineMetrics::setFont(const QFont &font)
{
    if (font == m_state->measure.font())
        return;
    m_state->measure = TextMeasure(font);
    std::fill(std::begin(m_state->breakWidth), std::end(m_state->breakWidth), -1.0);
    m_state->forget();
}

const TextMeasure &LineMetrics::measure() const noexcept { return m_state->measure; }

namespace {

struct SavedPieces {
    PieceTree pieces;
    QFont font;
    qsizetype units;
    bool complete;
};

} // namespace

std::shared_ptr<const void> LineMetrics::saveLayout(qsizetype *bytes) const
{
    if (bytes)
        *bytes = 0;
    if (m_state->pieces.size() == 0)
        return nullptr;
    if (bytes)
        *bytes = m_state->pieces.size() * qsizetype(sizeof(Piece) + 2);
    return std::make_shared<const SavedPieces>(
        SavedPieces { m_state->pieces, m_state->measure.font(), m_state->store->units(), m_state->complete });
}

bool LineMetrics::restoreLayout(const std::shared_ptr<const void> &saved)
{
    const auto *kept = static_cast<const SavedPieces *>(saved.get());
    if (!kept || kept->font != m_state->measure.font() || kept->units != m_state->store->units())
        return false;
    m_state->pieces = kept->pieces;
    m_state->complete = kept->complete;
    return true;
}

double LineMetrics::width() const { return m_state->whole().summary().apply(0); }

double LineMetrics::xOfPosition(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_state->store->units());
    m_state->measureThrough(position);
    const PieceAt at = findPiece(m_state->pieces, [position](const XSummary &x) { return x.units > position; });
    LineReader reader(*m_state->store, 0, m_state->store->units(), RunUnits * 2);
    return m_state->xWithin(reader, at, position);
}

qsizetype LineMetrics::positionAtX(double x) const
{
    State &s = *m_state;
    s.measureToX(x);
    const PieceAt at = findPiece(s.pieces, [x](const XSummary &through) { return through.apply(0) > x; });
    if (!at.found)
        return s.store->units();
    // The grapheme boundary in the piece nearest to x.
    LineReader reader(*s.store, 0, s.store->units(), RunUnits * 2);
    const qsizetype end = at.start + at.piece.units;
    qsizetype best = at.start;
    double bestDistance = std::abs(x - at.x);
    for (qsizetype g = at.start; g < end;) {
        g = std::min(end, reader.nextGrapheme(g));
        const double gx = s.xWithin(reader, at, g);
        if (std::abs(x - gx) < bestDistance) {
            best = g;
            bestDistance = std::abs(x - gx);
        }
        if (gx > x)
            break;
    }
    return best;
}

} // namespace znk
