// The memo's rows: the greedy wrap of a hard line (with full rows of one letter repeated placed
// by their count), the tree of row entries, the edit that re-wraps only the lines it touched and
// reports the rows it changed, and the runs of a row for painting. They share the wrap's rules and
// the entries' layout, hence one file longer than most.
#include "RowIndex.h"

#include "LetterRuns.h"
#include "LineBreaks.h"
#include "SumTree.h"
#include "Workers.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <new>
#include <utility>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace znk {

using namespace detail;

namespace {

constexpr auto noPiece = [](qsizetype, qsizetype, double, double) {};

// A piece of a long line measured ahead of the wrap, on another thread: from a break
// opportunity to the next, its content (less the spaces that hang) and the widths the wrap adds
// for it, none of which depends on where the piece stands in its row. The wrap places such a
// piece from these alone, adding the same widths in the same order as when it measures them.
struct MeasuredPiece {
    enum Kind : quint8 {
        Trailing, // the content, then `after` for each unit after it (spaces, all one unit)
        Hang,     // the content, then its spaces shaped with it: one stretch `after` wide
        Units,    // `length` pieces of one unit each (ideographs), their widths in the chunk's units
    };
    qint32 start { 0 };    // from the start of its chunk
    quint16 length { 0 };  // to the next break opportunity (at most LongSegment)
    quint16 content { 0 }; // the units before the spaces that hang
    Kind kind { Trailing };
    bool hyphen { false }; // the content ends in a soft hyphen that ends the piece
    qint32 units { 0 };    // Units: where their widths start among the chunk's
    double width { 0 };    // the content's
    double after { 0 };
};

// A chunk's pieces, and the widths of its runs of one-unit pieces.
struct MeasuredChunk {
    std::vector<MeasuredPiece> pieces;
    std::vector<double> units;
};

// The pieces of a long line measured ahead, a chunk of the line at a time, as the wrap asks for
// them in order. A piece is found only where one was measured starting at exactly that
// position: anywhere else (a tab, a piece too wide for a row or too long, a chunk's edge) the
// wrap measures for itself.
class AheadPieces {
public:
    virtual ~AheadPieces() = default;
    const MeasuredPiece *at(qsizetype p)
    {
        if (p >= m_end && !next(p))
            return nullptr;
        while (m_at != m_last && m_base + m_at->start < p)
            ++m_at;
        if (m_at == m_last || m_base + m_at->start != p)
            return nullptr;
        m_placed += m_at->kind == MeasuredPiece::Units ? m_at->length : 1;
        return m_at;
    }
    [[nodiscard]] const double *units(const MeasuredPiece &a) const { return m_units + a.units; }
    [[nodiscard]] qsizetype placed() const { return m_placed; }

protected:
    // Makes the chunk that holds p the current one (m_base, m_end, m_at, m_last); false when no
    // pieces will come for it.
    virtual bool next(qsizetype p) = 0;
    qsizetype m_base { 0 };
    qsizetype m_end { -1 };
    const MeasuredPiece *m_at { nullptr };
    const MeasuredPiece *m_last { nullptr };
    const double *m_units { nullptr };
    qsizetype m_placed { 0 };
};

// The greedy breaking of one hard line into rows, from a row start to the line's end. Calls
// row(start) for every row it starts after the first and stops early when that returns true;
// calls piece(from, to, x, width) for every piece it places, when given.
class Wrapper {
public:
    // With `store` (the one the reader reads), a run of one letter is found in it directly, and
    // with `runs` among the runs found before.
    Wrapper(LineReader &reader, const TextMeasure &measure, double width, AheadPieces *ahead = nullptr,
            const TextStore *store = nullptr, LetterRuns *runs = nullptr)
        : m_reader(reader), m_measure(measure), m_width(width), m_ahead(ahead), m_store(store), m_runs(store ? runs : nullptr)
    {
    }

    template <class OnRow, class OnPiece>
    void run(qsizetype from, OnRow &&row, OnPiece &&piece)
    {
        const qsizetype end = m_reader.lineEnd();
        qsizetype rowStart = from;
        double x = 0;
        qsizetype p = from;
        // A row that starts between two break opportunities was made by breaking a piece
        // between graphemes: the rest of that piece goes on the same way.
        bool graphemes = !m_reader.isBreak(from);
        bool inLong = false; // inside a piece longer than LongSegment
        auto newRow = [&](qsizetype at) {
            rowStart = at;
            x = 0;
            return row(at);
        };
        // Places the graphemes up to `to` one by one; a space never starts a row.
        auto placeGraphemes = [&](qsizetype to) {
            while (p < to) {
                const qsizetype e = m_reader.plainRun(p, to);
                for (const char16_t *u = m_reader.pointer(p); p < e; ++p, ++u) {
                    const char16_t c = *u;
                    const double w = m_measure.unitWidth(c);
                    // A soft hyphen that ends the row is drawn: it needs the hyphen's room.
                    const double room = c == TextMeasure::SoftHyphen ? m_measure.softHyphenWidth() : w;
                    if (p > rowStart && x + room > m_width && !TextMeasure::isSpace(c) && newRow(p))
                        return true;
                    piece(p, p + 1, x, w);
                    x += w;
                }
                if (p >= to)
                    break;
                const qsizetype g = std::min(to, m_reader.nextGrapheme(p));
                m_reader.cover(p, g);
                double w = graphemeWidth(m_reader, p, g, x, m_measure);
                if (p > rowStart && x + w > m_width && !TextMeasure::hangs(m_reader.unit(p))) {
                    if (newRow(p))
                        return true;
                    w = graphemeWidth(m_reader, p, g, 0, m_measure);
                }
                piece(p, g, x, w);
                x += w;
                p = g;
            }
            return false;
        };
        while (p < end) {
            if constexpr (std::is_same_v<std::decay_t<OnPiece>, std::decay_t<decltype(noPiece)>>) {
                if (inLong && placeSameLetters(p, rowStart, x, newRow))
                    return;
            }
            // A piece measured ahead is placed as below, from its widths.
            if (const MeasuredPiece *a = m_ahead && !inLong && !graphemes ? m_ahead->at(p) : nullptr) {
                const qsizetype q = p + a->length;
                if (a->kind == MeasuredPiece::Units) {
                    // As below for each, with no hyphen and nothing after it.
                    for (const double *w = m_ahead->units(*a); p < q; ++p, ++w) {
                        if (p > rowStart && x + *w > m_width && newRow(p))
                            return;
                        piece(p, p + 1, x, *w);
                        x += *w;
                    }
                    continue;
                }
                const qsizetype contentEnd = p + a->content;
                const double hyphen = a->hyphen ? m_measure.softHyphenWidth() : 0;
                if (p > rowStart && x + a->width + hyphen > m_width && newRow(p))
                    return;
                if (contentEnd > p) {
                    piece(p, contentEnd, x, a->width);
                    x += a->width;
                    p = contentEnd;
                    if (a->kind == MeasuredPiece::Hang) {
                        piece(p, q, x, a->after);
                        x += a->after;
                        p = q;
                    }
                }
                for (; p < q; ++p) {
                    piece(p, p + 1, x, a->after);
                    x += a->after;
                }
                continue;
            }
            const qsizetype q = m_reader.nextBreak(p, LongSegment);
            if (q < 0 || inLong || graphemes) {
                // A long piece starts a row of its own and is never measured whole.
                if (q < 0 && !inLong && !graphemes && p > rowStart && newRow(p))
                    return;
                inLong = q < 0;
                graphemes = false;
                if (placeGraphemes(q < 0 ? std::min(end, p + LongSegment) : q))
                    return;
                continue;
            }
            qsizetype contentEnd = q;
            while (contentEnd > p && TextMeasure::hangs(m_reader.unit(contentEnd - 1)))
                --contentEnd;
            // A piece that ends in a soft hyphen may end the row, where the hyphen is drawn.
            const double hyphen = contentEnd == q && contentEnd > p && m_reader.unit(contentEnd - 1) == TextMeasure::SoftHyphen
                ? m_measure.softHyphenWidth()
                : 0;
            double w = m_measure.advance(m_reader.view(p, contentEnd), x);
            if (p > rowStart && x + w + hyphen > m_width) {
                if (newRow(p))
                    return;
                w = m_measure.advance(m_reader.view(p, contentEnd), 0);
            }
            if (w + hyphen > m_width) {
                // Too wide for a row of its own: break it between graphemes.
                if (placeGraphemes(contentEnd))
                    return;
            } else if (contentEnd > p) {
                piece(p, contentEnd, x, w);
                x += w;
                const qsizetype from = p;
                p = contentEnd;
                // Spaces take the script, and so the font, of the text before them: after other
                // scripts than Latin they are measured with that text.
                if (q > p && m_reader.unit(p - 1) >= 0x250) {
                    bool spaces = true;
                    for (qsizetype s = p; s < q && spaces; ++s)
                        spaces = m_reader.unit(s) == u' ';
                    if (spaces) {
                        const double hang = std::max(0.0, m_measure.advance(m_reader.view(from, q), 0)
                                                             - m_measure.advance(m_reader.view(from, p), 0));
                        piece(p, q, x, hang);
                        x += hang;
                        p = q;
                    }
                }
            }
            if (placeGraphemes(q)) // the spaces and tabs after it, which hang
                return;
        }
    }

private:
    // Inside a long piece, a run of one Latin letter repeated has no break opportunity, and every
    // unit of it is as wide as the others: its full rows all hold the same count of units, so
    // they are placed by that count instead of unit by unit. Moves p on by whole long pieces, so
    // that the run's end is reached at the same step as unit by unit; true when row() stopped.
    template <class NewRow>
    bool placeSameLetters(qsizetype &p, qsizetype &rowStart, double &x, NewRow &newRow)
    {
        m_reader.cover(p, p + 1);
        const char16_t c = m_reader.unit(p);
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
        const qsizetype runEnd = m_runs ? m_runs->end(*m_store, p, m_reader.lineEnd(), c)
            : m_store                   ? sameUnitsEnd(*m_store, p, m_reader.lineEnd(), c)
                                        : m_reader.sameUnitsEnd(p);
        const qsizetype pieces = (runEnd - 1 - p) / LongSegment;
        const double w = m_measure.unitWidth(c);
        if (pieces < 2 || !(w > 0))
            return false;
        const qsizetype to = p + pieces * LongSegment;
        qsizetype i = p;
        while (i < to && !(i > rowStart && x + w > m_width)) {
            x += w;
            ++i;
        }
        if (i == to) {
            p = to;
            return false;
        }
        // The units a row holds from its start, and its width, added as unit by unit.
        qsizetype full = 0;
        double fullX = 0;
        do {
            fullX += w;
            ++full;
        } while (!(fullX + w > m_width));
        while (i < to) {
            if (newRow(i))
                return true;
            if (to - i >= full) {
                x = fullX;
                i += full;
            } else {
                for (; i < to; ++i)
                    x += w;
            }
        }
        p = to;
        return false;
    }

    LineReader &m_reader;
    const TextMeasure &m_measure;
    double m_width;
    AheadPieces *m_ahead;
    const TextStore *m_store;
    LetterRuns *m_runs;
};

// The pieces the wrap of a line reaches from a break opportunity at or after `from` and that start
// before `to`, measured as Wrapper::run measures them, for it to place: all but those it must
// measure for itself (see AheadPieces). Their starts are from `from`.
MeasuredChunk measurePieces(LineReader &reader, const TextMeasure &m, double width, qsizetype lineStart, qsizetype from,
                            qsizetype to)
{
    MeasuredChunk chunk;
    std::vector<MeasuredPiece> &out = chunk.pieces;
    const qsizetype end = reader.lineEnd();
    to = std::min(to, end);
    qsizetype p = from == lineStart ? from : reader.nextBreak(from - 1, LongSegment + 1);
    if (p < 0)
        return chunk;
    out.reserve(size_t((to - from) / 8));
    // Between two ideographs (or kana) that follow no joiner the break is the pair's, whatever came
    // before: what the reader's scan finds there without being asked.
    const bool idsBreak = (fastbreaks::pairBreaks()[fastbreaks::ID][fastbreaks::ID] & 1) != 0;
    bool inLong = false;
    while (p < to) {
        reader.cover(p, std::min(end, p + 2));
        const qsizetype q = idsBreak && p + 1 < end && fastbreaks::classOf(reader.unit(p)) == fastbreaks::ID
                && fastbreaks::classOf(reader.unit(p + 1)) == fastbreaks::ID && (p == lineStart || reader.unit(p - 1) != 0x200d)
            ? p + 1
            : reader.nextBreak(p, LongSegment);
        if (q < 0 || inLong) {
            // A long piece is placed between graphemes, from LongSegment to LongSegment.
            inLong = q < 0;
            p = q < 0 ? std::min(end, p + LongSegment) : q;
            continue;
        }
        qsizetype contentEnd = q;
        while (contentEnd > p && TextMeasure::hangs(reader.unit(contentEnd - 1)))
            --contentEnd;
        MeasuredPiece a;
        a.start = qint32(p - from);
        a.length = quint16(q - p);
        a.content = quint16(contentEnd - p);
        a.hyphen = contentEnd == q && contentEnd > p && reader.unit(contentEnd - 1) == TextMeasure::SoftHyphen;
        const QStringView content = reader.view(p, contentEnd);
        const char16_t c = reader.unit(p);
        if (q == p + 1 && contentEnd == q && c != u'\t' && !TextMeasure::isMark(c)) {
            // One unit, as advance() measures it: an ideograph, most often, among others.
            const double w = m.unitWidth(c);
            if (w + (a.hyphen ? m.softHyphenWidth() : 0) <= width) {
                if (!a.hyphen) {
                    MeasuredPiece *last = out.empty() ? nullptr : &out.back();
                    if (!(last && last->kind == MeasuredPiece::Units && last->start + last->length == a.start
                          && last->length < std::numeric_limits<quint16>::max())) {
                        a.kind = MeasuredPiece::Units;
                        a.length = 0;
                        a.units = qint32(chunk.units.size());
                        out.push_back(a);
                        last = &out.back();
                    }
                    ++last->length;
                    chunk.units.push_back(w);
                } else {
                    a.width = w;
                    out.push_back(a);
                }
            }
            p = q;
            continue;
        }
        // A tab's width depends on x, and a piece too wide for a row breaks between graphemes.
        bool own = content.contains(u'\t');
        if (!own) {
            a.width = m.advance(content, 0);
            own = a.width + (a.hyphen ? m.softHyphenWidth() : 0) > width;
        }
        if (!own && q > contentEnd) {
            const char16_t first = reader.unit(contentEnd);
            bool same = first != u'\t';
            for (qsizetype s = contentEnd + 1; s < q && same; ++s)
                same = reader.unit(s) == first;
            if (same && first == u' ' && contentEnd > p && reader.unit(contentEnd - 1) >= 0x250) {
                a.kind = MeasuredPiece::Hang;
                a.after = std::max(0.0, m.advance(reader.view(p, q), 0) - a.width);
            } else {
                own = !same;
                if (same)
                    a.after = m.unitWidth(first);
            }
        }
        if (!own)
            out.push_back(a);
        p = q;
    }
    return chunk;
}

// One hard line in the index, in 8 bytes: its length and where its rows start after the first.
// A line of one row (most lines) keeps its length in place, marked by the low bit; a line of more
// rows points to a block it shares with its copies (saved layouts share the tree's leaves), which
// holds the length, the row count and the row starts. A line of very many rows (one hard line of
// megabytes) holds its starts in parts, each a stretch of a shared chunk moved by a shift, so that
// an edit in it makes a chunk of the rows it wrapped and shares the rest instead of copying them.
class LineEntry {
    struct Part;

public:
    LineEntry() noexcept = default; // an empty line
    LineEntry(qsizetype length, std::span<const qint32> starts)
    {
        if (starts.empty()) {
            m_bits = (std::uint64_t(length) << 1) | 1;
            return;
        }
        if (qsizetype(starts.size()) <= FlatMost) {
            Block *block = newFlat(length, qsizetype(starts.size()));
            std::copy(starts.begin(), starts.end(), block->flat());
            return;
        }
        std::vector<Part> parts;
        for (size_t i = 0; i < starts.size(); i += ChunkSize)
            parts.push_back(newChunk(starts.subspan(i, std::min<size_t>(ChunkSize, starts.size() - i)), 0));
        makeParted(length, parts);
    }
    // The first `headCount` row starts of `head`, then `middle`, then those of `tail` from
    // `tailFrom` on, each moved by `shift`: an edit in a line of many rows keeps most of them.
    LineEntry(qsizetype length, const LineEntry &head, qsizetype headCount, std::span<const qint32> middle, const LineEntry &tail,
              qsizetype tailFrom, qint32 shift)
    {
        const qsizetype tailCount = tail.rows() - 1 - tailFrom;
        const qsizetype n = headCount + qsizetype(middle.size()) + tailCount;
        if (n == 0) {
            m_bits = (std::uint64_t(length) << 1) | 1;
            return;
        }
        if (n <= FlatMost) {
            Block *block = newFlat(length, n);
            qint32 *out = head.copyStarts(0, headCount, 0, block->flat());
            out = std::copy(middle.begin(), middle.end(), out);
            tail.copyStarts(tailFrom, tailFrom + tailCount, shift, out);
            return;
        }
        std::vector<Part> parts;
        head.appendParts(0, headCount, 0, parts);
        if (!middle.empty())
            parts.push_back(newChunk(middle, 0));
        tail.appendParts(tailFrom, tailFrom + tailCount, shift, parts);
        makeParted(length, parts);
    }
    LineEntry(const LineEntry &other) noexcept : m_bits(other.m_bits)
    {
        if (Block *b = block())
            b->refs.fetch_add(1, std::memory_order_relaxed);
    }
    LineEntry(LineEntry &&other) noexcept : m_bits(std::exchange(other.m_bits, 1)) {}
    LineEntry &operator=(LineEntry other) noexcept
    {
        std::swap(m_bits, other.m_bits);
        return *this;
    }
    ~LineEntry()
    {
        Block *b = block();
        if (b && b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            for (qint32 i = 0; i < b->parts; ++i)
                release(b->partArray()[i].chunk);
            b->~Block();
            ::operator delete(b);
        }
    }

    [[nodiscard]] qsizetype length() const { return inPlace() ? qsizetype(m_bits >> 1) : block()->length; }
    [[nodiscard]] qsizetype rows() const { return inPlace() ? 1 : block()->rows; }
    [[nodiscard]] bool oneRow() const { return inPlace(); }
    // The i-th row start after the first (row i + 1's), relative to the line.
    [[nodiscard]] qint32 startAt(qsizetype i) const
    {
        const Block *b = block();
        if (b->parts == 0)
            return b->flat()[i];
        const Part &p = partOf(b, i);
        return p.chunk->starts()[p.from + (i - p.before)] + p.shift;
    }
    [[nodiscard]] qsizetype rowStart(qsizetype k) const { return k == 0 ? 0 : startAt(k - 1); }
    [[nodiscard]] qsizetype rowEnd(qsizetype k) const { return k + 1 < rows() ? startAt(k) : length(); }
    // The row holding `offset` (downstream: a row start belongs to the row it starts): the count
    // of row starts after the first at or before it.
    [[nodiscard]] qsizetype rowOf(qsizetype offset) const
    {
        if (inPlace())
            return 0;
        const Block *b = block();
        if (b->parts == 0)
            return std::upper_bound(b->flat(), b->flat() + b->rows - 1, offset) - b->flat();
        const Part *const parts = b->partArray();
        // The last part whose first start is at or before the offset.
        const Part *p = std::upper_bound(parts, parts + b->parts, offset, [](qsizetype o, const Part &x) {
            return o < x.chunk->starts()[x.from] + x.shift;
        });
        if (p == parts)
            return 0;
        --p;
        const qint32 *const first = p->chunk->starts() + p->from;
        return p->before + (std::upper_bound(first, first + p->count, offset - p->shift) - first);
    }
    // Walks the row starts after the first in order, a step at a time, from one of them.
    class Walk {
    public:
        qsizetype index { 0 }; // of the start it stands at
        [[nodiscard]] bool done() const { return m_at == m_end; }
        [[nodiscard]] qint32 value() const { return *m_at + m_shift; }
        void next()
        {
            ++index;
            if (++m_at == m_end && m_part != m_lastPart) {
                ++m_part;
                enter(m_part, 0);
            }
        }

    private:
        friend class LineEntry;
        void enter(const Part *p, qsizetype offset)
        {
            m_at = p->chunk->starts() + p->from + offset;
            m_end = p->chunk->starts() + p->from + p->count;
            m_shift = p->shift;
        }
        const qint32 *m_at { nullptr };
        const qint32 *m_end { nullptr };
        qint32 m_shift { 0 };
        const Part *m_part { nullptr };
        const Part *m_lastPart { nullptr };
    };
    // A walk from start `from` (of a line of more rows).
    [[nodiscard]] Walk walkFrom(qsizetype from) const
    {
        const Block *b = block();
        const qsizetype n = b->rows - 1;
        Walk w;
        w.index = std::min(from, n);
        if (b->parts == 0) {
            w.m_at = b->flat() + w.index;
            w.m_end = b->flat() + n;
        } else if (from < n) {
            w.m_part = &partOf(b, from);
            w.m_lastPart = b->partArray() + b->parts - 1;
            w.enter(w.m_part, from - w.m_part->before);
        }
        return w;
    }

    // What a line of more rows holds beside its entry.
    static constexpr qsizetype BlockBytes = 16;
    // Lines of more row starts than FlatMost hold them in parts, of chunks of at most ChunkSize
    // (RowIndex::setRowChunks).
    static inline qsizetype FlatMost = 8192;
    static inline qsizetype ChunkSize = 4096;

private:
    struct Chunk {
        std::atomic<qint32> refs;
        qint32 count;
        qint32 *starts() { return reinterpret_cast<qint32 *>(this + 1); }
        const qint32 *starts() const { return reinterpret_cast<const qint32 *>(this + 1); }
    };
    // Starts [before, before + count) of the line: the chunk's [from, from + count), plus shift.
    struct Part {
        Chunk *chunk;
        qint32 from;
        qint32 count;
        qint32 shift;
        qint32 before;
    };
    struct Block {
        std::atomic<qint32> refs;
        qint32 length;
        qint32 rows;
        qint32 parts; // 0: the starts follow in one array
        qint32 *flat() { return reinterpret_cast<qint32 *>(this + 1); }
        const qint32 *flat() const { return reinterpret_cast<const qint32 *>(this + 1); }
        Part *partArray() { return reinterpret_cast<Part *>(this + 1); }
        const Part *partArray() const { return reinterpret_cast<const Part *>(this + 1); }
    };
    static_assert(alignof(Block) >= 2 && sizeof(Block) % alignof(Part) == 0, "the low bit of a block's address is free");

    Block *newFlat(qsizetype length, qsizetype n)
    {
        void *memory = ::operator new(sizeof(Block) + size_t(n) * sizeof(qint32));
        Block *block = new (memory) Block { { 1 }, qint32(length), qint32(n + 1), 0 };
        m_bits = std::uint64_t(reinterpret_cast<std::uintptr_t>(block));
        return block;
    }
    static Part newChunk(std::span<const qint32> starts, qint32 shift)
    {
        void *memory = ::operator new(sizeof(Chunk) + starts.size() * sizeof(qint32));
        Chunk *chunk = new (memory) Chunk { { 1 }, qint32(starts.size()) };
        std::copy(starts.begin(), starts.end(), chunk->starts());
        return Part { chunk, 0, qint32(starts.size()), shift, 0 };
    }
    static void release(Chunk *chunk)
    {
        if (chunk->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            chunk->~Chunk();
            ::operator delete(chunk);
        }
    }
    static const Part &partOf(const Block *b, qsizetype i)
    {
        const Part *const parts = b->partArray();
        return *(std::upper_bound(parts, parts + b->parts, i, [](qsizetype v, const Part &x) { return v < x.before; }) - 1);
    }
    // Writes starts [from, to), plus shift, at out; returns the end.
    qint32 *copyStarts(qsizetype from, qsizetype to, qint32 shift, qint32 *out) const
    {
        if (from >= to)
            return out;
        const Block *b = block();
        if (b->parts == 0) {
            const qint32 *in = b->flat();
            for (qsizetype i = from; i < to; ++i)
                *out++ = in[i] + shift;
            return out;
        }
        for (const Part *p = &partOf(b, from); from < to; ++p) {
            const qsizetype end = std::min<qsizetype>(to, p->before + p->count);
            const qint32 *in = p->chunk->starts() + p->from + (from - p->before);
            const qint32 s = p->shift + shift;
            for (qsizetype i = from; i < end; ++i)
                *out++ = *in++ + s;
            from = end;
        }
        return out;
    }
    // Adds starts [from, to), plus shift, as parts: a flat block's copied into a chunk, a parted
    // block's shared.
    void appendParts(qsizetype from, qsizetype to, qint32 shift, std::vector<Part> &parts) const
    {
        if (from >= to)
            return;
        const Block *b = block();
        if (b->parts == 0) {
            parts.push_back(newChunk(std::span<const qint32>(b->flat() + from, size_t(to - from)), shift));
            return;
        }
        for (const Part *p = &partOf(b, from); from < to; ++p) {
            const qsizetype end = std::min<qsizetype>(to, p->before + p->count);
            p->chunk->refs.fetch_add(1, std::memory_order_relaxed);
            parts.push_back(Part { p->chunk, qint32(p->from + (from - p->before)), qint32(end - from), p->shift + shift, 0 });
            from = end;
        }
    }
    // Takes `parts` (their chunks' references), joining small neighbours into one chunk so that
    // edits one after another do not cut a line into ever more parts.
    void makeParted(qsizetype length, std::vector<Part> &parts)
    {
        std::vector<Part> joined;
        joined.reserve(parts.size());
        for (const Part &p : parts) {
            if (!joined.empty() && (joined.back().count < ChunkSize / 4 || p.count < ChunkSize / 4)
                && joined.back().count + p.count <= ChunkSize) {
                const Part a = joined.back();
                std::vector<qint32> both;
                both.reserve(size_t(a.count + p.count));
                for (qint32 i = 0; i < a.count; ++i)
                    both.push_back(a.chunk->starts()[a.from + i] + a.shift);
                for (qint32 i = 0; i < p.count; ++i)
                    both.push_back(p.chunk->starts()[p.from + i] + p.shift);
                release(a.chunk);
                release(p.chunk);
                joined.back() = newChunk(both, 0);
            } else {
                joined.push_back(p);
            }
        }
        qint32 before = 0;
        for (Part &p : joined) {
            p.before = before;
            before += p.count;
        }
        void *memory = ::operator new(sizeof(Block) + joined.size() * sizeof(Part));
        Block *block = new (memory) Block { { 1 }, qint32(length), qint32(before + 1), qint32(joined.size()) };
        std::copy(joined.begin(), joined.end(), block->partArray());
        m_bits = std::uint64_t(reinterpret_cast<std::uintptr_t>(block));
    }

    [[nodiscard]] bool inPlace() const { return (m_bits & 1) != 0; }
    [[nodiscard]] Block *block() const
    {
        return inPlace() ? nullptr : reinterpret_cast<Block *>(std::uintptr_t(m_bits));
    }

    std::uint64_t m_bits { 1 }; // (length << 1) | 1, or a block's address
};
static_assert(sizeof(LineEntry) == 8);

struct LineSummary {
    qsizetype lines { 0 };
    qsizetype rows { 0 };
};

struct LineTraits {
    using Leaf = std::vector<LineEntry>;
    using View = std::span<const LineEntry>;
    using Summary = LineSummary;
    // Entries are 8 bytes: leaves of about 480 keep a leaf's node and its allocations (about 140
    // bytes) to a thirtieth of them.
    static constexpr qsizetype MaxLeaf = 640;
    static constexpr qsizetype TargetLeaf = 480;
    static constexpr qsizetype MinLeaf = 160;

    static Summary summarize(const Leaf &leaf)
    {
        Summary s { qsizetype(leaf.size()), 0 };
        for (const LineEntry &e : leaf)
            s.rows += e.rows();
        return s;
    }
    static Summary combine(const Summary &a, const Summary &b) { return { a.lines + b.lines, a.rows + b.rows }; }
    static qsizetype size(const Summary &s) { return s.lines; }
    static qsizetype leafSize(const Leaf &leaf) { return qsizetype(leaf.size()); }
    static qsizetype viewSize(View v) { return qsizetype(v.size()); }
    static View viewOf(const Leaf &leaf) { return View(leaf); }
    static View slice(View v, qsizetype from, qsizetype count) { return v.subspan(size_t(from), size_t(count)); }
    static void reserve(Leaf &leaf, qsizetype n) { leaf.reserve(size_t(n)); }
    static void appendTo(Leaf &leaf, View v) { leaf.insert(leaf.end(), v.begin(), v.end()); }
};

using LineTree = detail::SumTree<LineTraits>;

// Where one hard line stands in the index.
struct LineAt {
    LineEntry entry;
    qsizetype rowsBefore { 0 };
};

LineAt lineAt(const LineTree &tree, qsizetype line)
{
    LineSummary before;
    const auto &node = tree.locate([line](const LineSummary &s) { return s.lines > line; }, before);
    LineAt at;
    at.rowsBefore = before.rows;
    const qsizetype local = std::clamp<qsizetype>(line - before.lines, 0, qsizetype(node.leaf.size()) - 1);
    for (qsizetype i = 0; i < local; ++i)
        at.rowsBefore += node.leaf[size_t(i)].rows();
    at.entry = node.leaf[size_t(local)];
    return at;
}

RowIndex::WrapTuning wrapTuning;
RowIndex::WrapReport lastWrapReport;

} // namespace

void RowIndex::setWrapTuning(const WrapTuning &tuning) { wrapTuning = tuning; }
void RowIndex::setRowChunks(qsizetype flatMost, qsizetype chunk)
{
    LineEntry::FlatMost = flatMost;
    LineEntry::ChunkSize = chunk;
}
RowIndex::WrapReport RowIndex::lastWrap() { return lastWrapReport; }

struct RowIndex::State {
    const TextStore *store;
    TextMeasure measure;
    qreal width;
    LineTree lines;
    // The rows are wrapped again when next asked for, not at every reset, width or font: a new
    // text often gets its width or font just after, and a hidden memo may never be asked.
    bool stale { true };
    // The runs of one letter the edits' wraps found, kept with the text.
    LetterRuns runs {};

    // The rows no longer hold: they go at once, not when the text is next wrapped, so that a
    // hidden memo holds no rows of a text that is gone.
    void forget()
    {
        stale = true;
        lines = LineTree();
    }

    const LineTree &current()
    {
        if (stale) {
            rebuild();
            stale = false;
        }
        return lines;
    }

    // Rows of line [start, end) from `from` (a row start, relative), after `kept` row starts;
    // its units from `source` (the store's from `sourceStart`) where that holds them.
    LineEntry wrap(qsizetype start, qsizetype end, qsizetype from, std::vector<qint32> kept, QStringView source = {},
                   qsizetype sourceStart = 0) const
    {
        return wrap(measure, start, end, from, std::move(kept), source, sourceStart);
    }
    LineEntry wrap(const TextMeasure &m, qsizetype start, qsizetype end, qsizetype from, std::vector<qint32> kept,
                   QStringView source = {}, qsizetype sourceStart = 0) const
    {
        LineReader reader(*store, start, end, source, sourceStart);
        Wrapper wrapper(reader, m, width, nullptr, store);
        wrapper.run(start + from, [&](qsizetype at) {
            kept.push_back(qint32(at - start));
            return false;
        }, noPiece);
        return LineEntry(end - start, kept);
    }

    // Rows of the lines that start at `from` and end at or before `to`, where a line ends: their
    // units read from the store once, the lines found and wrapped in that copy.
    std::vector<LineEntry> wrapLines(const TextMeasure &m, qsizetype from, qsizetype to, bool copy = true) const
    {
        if (!copy) {
            const std::vector<qsizetype> ends = lineEnds(from, to);
            std::vector<LineEntry> entries;
            entries.reserve(ends.size());
            qsizetype start = from;
            for (const qsizetype end : ends) {
                entries.push_back(start == end ? LineEntry {} : wrap(m, start, end, 0, {}));
                start = end + 2;
            }
            return entries;
        }
        const QString units = store->mid(from, to - from);
        const char16_t *const u = reinterpret_cast<const char16_t *>(units.constData());
        const qsizetype n = units.size();
        std::vector<LineEntry> entries;
        qsizetype start = 0;
        for (;;) {
            qsizetype end = start;
            while (end + 1 < n && !(u[end] == u'\r' && u[end + 1] == u'\n'))
                ++end;
            if (end + 1 >= n)
                end = n;
            entries.push_back(start == end ? LineEntry {} : wrap(m, from + start, from + end, 0, {}, units, from));
            if (end >= n)
                break;
            start = end + 2;
        }
        return entries;
    }

    // Where each line ending in [from, to] ends (its CR, or `to` for the last), in one scan.
    std::vector<qsizetype> lineEnds(qsizetype from, qsizetype to) const
    {
        std::vector<qsizetype> ends;
        qsizetype at = from;
        bool afterCr = false;
        store->forEachChunk(from, to - from, [&](QStringView chunk) {
            const char16_t *u = reinterpret_cast<const char16_t *>(chunk.data());
            for (qsizetype i = 0; i < chunk.size(); ++i, ++at) {
                if (afterCr && u[i] == u'\n')
                    ends.push_back(at - 1);
                afterCr = u[i] == u'\r';
            }
            return true;
        });
        ends.push_back(to);
        return ends;
    }

    // A part of the whole text's rows, as rebuild() wraps them: a batch of lines [start, end),
    // or a piece [start, end) of one long line [lineStart, lineEnd).
    struct Part {
        qsizetype start;
        qsizetype end;
        qsizetype lineStart { -1 }; // -1: a batch
        qsizetype lineEnd { 0 };
        // A batch of one line longer than four batches, which the calling thread wraps while the
        // others measure its pieces ahead.
        bool ahead { false };
    };
    // A piece's rows: from each row start its wrap reached, the next row start, or one of these.
    static constexpr qsizetype LastRow = -1; // the line's last row
    static constexpr qsizetype Unknown = -2; // not yet wrapped (in Ends)
    struct Wrapped {
        std::vector<LineEntry> entries; // a batch's
        // A piece's rows wrapped as if a row started at its start, up to the first at or after
        // its end.
        std::unordered_map<qsizetype, qsizetype> next;
        // And the rows from where the piece before reached (the first row at or after this
        // piece's start, if the line's rows met that piece's), up to where they meet this
        // piece's, or to its end; whether they met.
        std::vector<qsizetype> joined;
        bool met { false };
    };
    // Where each piece's own rows reach past its end (LastRow: the line ends before), as the
    // threads publish them: a piece joins its rows to those of the piece before from there.
    struct Ends {
        std::mutex *mutex { nullptr };
        std::condition_variable *changed { nullptr };
        std::vector<qsizetype> at;
        const bool *failed { nullptr };
    };
    Wrapped wrapPart(const TextMeasure &m, const Part &part, size_t index = 0, Ends *ends = nullptr) const
    {
        Wrapped w;
        if (part.lineStart < 0) {
            // A batch is read from the store in one copy, which a line far longer than a batch
            // (one hard line of megabytes) is not: it is read in windows.
            w.entries = part.end - part.start > 8 * wrapTuning.batch ? wrapLines(m, part.start, part.end, false)
                                                                        : wrapLines(m, part.start, part.end);
            return w;
        }
        const bool lastPiece = part.end == part.lineEnd;
        LineReader reader(*store, part.lineStart, part.lineEnd);
        qsizetype previous = part.start;
        bool stopped = false;
        w.next.reserve(size_t((part.end - part.start) / 32));
        Wrapper(reader, m, width).run(part.start, [&](qsizetype at) {
            w.next[previous] = at;
            previous = at;
            stopped = at >= part.end && !lastPiece;
            return stopped;
        }, noPiece);
        if (!stopped)
            w.next[previous] = LastRow;
        if (!ends)
            return w;
        qsizetype from = Unknown;
        {
            std::unique_lock lock(*ends->mutex);
            ends->at[index] = stopped ? previous : LastRow;
            ends->changed->notify_all();
            if (part.start == part.lineStart)
                return w;
            ends->changed->wait(lock, [&] { return *ends->failed || ends->at[index - 1] != Unknown; });
            from = ends->at[index - 1];
        }
        if (from < 0 || w.next.contains(from))
            return w;
        w.joined.push_back(from);
        Wrapper(reader, m, width).run(from, [&](qsizetype at) {
            w.joined.push_back(at);
            w.met = w.next.contains(at);
            return w.met || (at >= part.end && !lastPiece);
        }, noPiece);
        return w;
    }

    // A long line's rows put together from its pieces, in order: from a row of the line that
    // starts where one of a piece's rows starts, the line's rows are the piece's (from a row
    // start on, the rows depend on nothing before it). A piece has its rows joined to where the
    // piece before reached: where the line's rows met that piece's, they are the line's. Where
    // they are not, the line is wrapped on from its last row known, here.
    struct Stitch {
        qsizetype lineStart { -1 };
        qsizetype lineEnd { 0 };
        std::vector<qint32> starts; // the line's rows after its first, relative to it
        qsizetype frontier { 0 };    // the last row start known
        bool ended { false };        // every row is known
    };
    void stitch(const TextMeasure &m, Stitch &st, const Part &part, const Wrapped &w) const
    {
        const bool lastPiece = part.end == part.lineEnd;
        auto push = [&](qsizetype at) {
            st.starts.push_back(qint32(at - st.lineStart));
            st.frontier = at;
        };
        // Follows the piece's rows from the frontier, found among them, to the piece's end.
        auto follow = [&]() {
            while (lastPiece || st.frontier < part.end) {
                const qsizetype n = w.next.at(st.frontier);
                if (n == LastRow) {
                    st.ended = true;
                    return;
                }
                push(n);
            }
        };
        if (st.ended || (!lastPiece && st.frontier >= part.end))
            return;
        if (!w.joined.empty() && w.joined.front() == st.frontier) {
            for (size_t i = 1; i < w.joined.size(); ++i)
                push(w.joined[i]);
            if (!w.met) {
                st.ended = lastPiece || st.frontier < part.end; // the line ended in the piece
                return;
            }
        }
        if (w.next.contains(st.frontier)) {
            follow();
            return;
        }
        LineReader reader(*store, st.lineStart, st.lineEnd);
        bool met = false;
        st.ended = true;
        Wrapper(reader, m, width).run(st.frontier, [&](qsizetype at) {
            ++lastWrapReport.rewrapped;
            push(at);
            met = w.next.contains(at);
            if (met || (at >= part.end && !lastPiece)) {
                st.ended = false;
                return true;
            }
            return false;
        }, noPiece);
        if (met)
            follow();
    }

    // Where a piece of a long line starts near `at`: after a space, where a row of the line may
    // well start; else at `at`, or just after it so as not to split a grapheme the simplest ways
    // (a surrogate pair, a mark after a letter). -1 inside a run of one Latin letter, whose
    // rows no piece could meet and which the wrap places by their count anyway.
    qsizetype pieceStart(qsizetype at, qsizetype lineEnd) const
    {
        const qsizetype to = std::min(lineEnd, at + 64);
        const QString near = store->mid(at - 1, to - at + 1);
        const char16_t first = near[0].unicode();
        if (((first | 0x20) >= u'a' && (first | 0x20) <= u'z') && std::all_of(near.begin(), near.end(), [&](QChar c) { return c == first; }))
            return -1;
        for (qsizetype i = 1; i < near.size(); ++i) {
            if (near[i - 1] == u' ' && near[i] != u' ' && near[i].unicode() < 0x300)
                return at - 1 + i;
        }
        for (qsizetype i = 1; i < near.size(); ++i) {
            const char16_t c = near[i].unicode();
            if (!QChar::isLowSurrogate(c) && !(c >= 0x300 && c <= 0x36f) && c != 0x200d && !(c >= 0xfe00 && c <= 0xfe0f))
                return at - 1 + i;
        }
        return to;
    }

    // The parts of the whole text: batches of lines of at least a batch's units, and, when
    // several threads wrap, pieces of a line longer than four batches.
    std::vector<Part> parts(bool pieces, bool ahead) const
    {
        const qsizetype units = store->units();
        const qsizetype batch = wrapTuning.batch;
        const qsizetype longLine = 4 * batch;
        std::vector<Part> list;
        for (qsizetype start = 0;;) {
            qsizetype end = units - start > batch ? store->lineEnd(store->lineOf(start + batch)) : units;
            // Only a batch longer than a long line can hold one.
            if ((ahead || pieces) && end - start > longLine) {
                const qsizetype firstEnd = store->lineEnd(store->lineOf(start));
                if (firstEnd - start > longLine) {
                    if (!pieces) {
                        list.push_back({ start, firstEnd, -1, 0, true });
                    } else {
                        for (qsizetype s = start; s < firstEnd;) {
                            qsizetype e = firstEnd;
                            for (qsizetype at = s + batch; firstEnd - at > batch; at += batch) {
                                if (const qsizetype p = pieceStart(at, firstEnd); p >= 0) {
                                    e = p;
                                    break;
                                }
                            }
                            list.push_back({ s, e, start, firstEnd });
                            s = e;
                        }
                    }
                    if (firstEnd >= units)
                        break;
                    start = firstEnd + 2;
                    continue;
                }
                // A long line after the batch's first starts a part of its own.
                const qsizetype lastStart = store->lineStart(store->lineOf(end));
                if (lastStart > start && end - lastStart > longLine)
                    end = lastStart - 2;
            }
            list.push_back({ start, end });
            if (end >= units)
                break;
            start = end + 2;
        }
        return list;
    }

    // A long line's pieces measured ahead, a chunk of the line at a time, by the threads that
    // have nothing else in hand (the calling one too while it waits), and handed in order to the
    // calling thread, which wraps the line from them. At most a window of chunks is measured
    // ahead of the wrap, so that the line's pieces are never all held at once.
    class Feed final : public AheadPieces {
    public:
        Feed(const State &state, std::mutex &mutex, std::condition_variable &changed, const bool &failed, qsizetype window)
            : m_state(state), m_mutex(mutex), m_changed(changed), m_failed(failed), m_window(window)
        {
        }

        // Under the lock: the line [start, end) is to be wrapped from its pieces, measured by
        // `measure` on the thread that calls next().
        void begin(qsizetype start, qsizetype end, const TextMeasure &measure)
        {
            m_lineStart = start;
            m_lineEnd = end;
            m_chunk = std::max<qsizetype>(16, wrapTuning.chunk);
            m_chunks = (end - start + m_chunk - 1) / m_chunk;
            m_done.assign(size_t(m_chunks), std::nullopt);
            m_taken = 0;
            m_used = 0;
            m_own = &measure;
            m_base = start;
            m_end = -1;
            m_at = m_last = nullptr;
            m_placed = 0;
            m_active = true;
            m_changed.notify_all();
        }
        // Under the lock: the line is wrapped; waits for the chunks still being measured.
        void end(std::unique_lock<std::mutex> &lock)
        {
            m_active = false;
            m_changed.wait(lock, [this] { return m_measuring == 0; });
            m_done.clear();
            m_current = {};
        }
        // Under the lock, on any thread: measures the next chunk due, if one is; false if none.
        bool measureOne(std::unique_lock<std::mutex> &lock, const TextMeasure &m)
        {
            if (!m_active || m_taken >= m_chunks || m_taken >= m_used + m_window)
                return false;
            const qsizetype k = m_taken++;
            ++m_measuring;
            lock.unlock();
            MeasuredChunk pieces;
            try {
                LineReader reader(*m_state.store, m_lineStart, m_lineEnd);
                const qsizetype from = m_lineStart + k * m_chunk;
                pieces = measurePieces(reader, m, m_state.width, m_lineStart, from, from + m_chunk);
            } catch (...) {
                lock.lock();
                --m_measuring;
                m_changed.notify_all();
                throw;
            }
            lock.lock();
            --m_measuring;
            m_done[size_t(k)] = std::move(pieces);
            m_changed.notify_all();
            return true;
        }

    private:
        bool next(qsizetype p) override
        {
            const qsizetype j = (p - m_lineStart) / m_chunk;
            std::unique_lock lock(m_mutex);
            for (; m_used < std::min(j, m_chunks); ++m_used)
                m_done[size_t(m_used)].reset();
            m_current = {};
            m_at = m_last = nullptr;
            m_changed.notify_all(); // the window moved on
            if (j >= m_chunks) {
                m_end = m_lineEnd;
                return false;
            }
            m_taken = std::max(m_taken, j); // chunks passed over are not measured
            while (!m_done[size_t(j)]) {
                if (m_failed) {
                    m_end = m_lineEnd; // the wrap measures the rest itself
                    return false;
                }
                if (!measureOne(lock, *m_own))
                    m_changed.wait(lock);
            }
            m_current = std::move(*m_done[size_t(j)]);
            m_done[size_t(j)].reset();
            m_base = m_lineStart + j * m_chunk;
            m_end = std::min(m_lineEnd, m_base + m_chunk);
            m_at = m_current.pieces.data();
            m_last = m_at + m_current.pieces.size();
            m_units = m_current.units.data();
            return true;
        }

        const State &m_state;
        std::mutex &m_mutex;
        std::condition_variable &m_changed;
        const bool &m_failed;
        const qsizetype m_window;
        const TextMeasure *m_own { nullptr };
        qsizetype m_lineStart { 0 };
        qsizetype m_lineEnd { 0 };
        qsizetype m_chunk { 1 };
        qsizetype m_chunks { 0 };
        qsizetype m_taken { 0 };     // the chunks some thread took to measure (or passed over)
        qsizetype m_used { 0 };      // the chunks the wrap is done with
        qsizetype m_measuring { 0 }; // chunks being measured now
        bool m_active { false };
        std::vector<std::optional<MeasuredChunk>> m_done;
        MeasuredChunk m_current;
    };

    // The lines wrapped a part at a time and added to the tree as they come, so that no more
    // than a few parts' entries are held beside it. On several threads where there are several
    // parts: each wraps the next part not taken, and the calling thread, which wraps too, adds
    // the finished ones to the tree in order (a long line's pieces put together); no thread
    // runs more than a few parts ahead of the tree. A line longer than four batches is wrapped
    // by the calling thread from its pieces, which the others measure ahead (Feed).
    void rebuild()
    {
        lines = LineTree();
        const int wanted = wrapTuning.threads > 0 ? wrapTuning.threads : workThreads();
        const std::vector<Part> list = parts(wanted > 1 && wrapTuning.pieces, wanted > 1 && wrapTuning.ahead);
        qsizetype aheadLeft = 0; // long lines not yet wrapped from pieces measured ahead
        for (const Part &part : list)
            aheadLeft += part.ahead ? 1 : 0;
        const int threads = aheadLeft > 0 ? wanted : int(std::min<qsizetype>(wanted, qsizetype(list.size())));
        lastWrapReport = { std::max(1, threads), 0, 0, 0 };
        for (const Part &part : list)
            lastWrapReport.pieces += part.lineStart >= 0 ? 1 : 0;
        Stitch st;
        // On the calling thread, in order.
        auto take = [&](const TextMeasure &m, const Part &part, const Wrapped &w) {
            if (part.lineStart < 0) {
                lines.replace(lines.size(), 0, LineTraits::View(w.entries));
                return;
            }
            if (part.start == part.lineStart) {
                st = Stitch { part.lineStart, part.lineEnd, {}, part.lineStart, false };
                st.starts.reserve(size_t((part.lineEnd - part.lineStart) / 16));
            }
            stitch(m, st, part, w);
            if (part.end == part.lineEnd) {
                const LineEntry entry(part.lineEnd - part.lineStart, st.starts);
                lines.replace(lines.size(), 0, LineTraits::View(&entry, 1));
                st = Stitch {};
            }
        };
        if (threads <= 1) {
            for (const Part &part : list)
                take(measure, part, wrapPart(measure, part));
            return;
        }
        const qsizetype count = qsizetype(list.size());
        const qsizetype ahead = 2 * threads;
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::optional<Wrapped>> done(list.size());
        qsizetype next = 0; // the first part no thread has taken to wrap
        qsizetype added = 0; // the parts in the tree
        bool failed = false;
        std::vector<TextMeasure::Lessons> lessons(static_cast<size_t>(threads));
        Ends ends { &mutex, &changed, std::vector<qsizetype>(list.size(), Unknown), &failed };
        Feed feed(*this, mutex, changed, failed, 2 * threads);
        // The measure's caches are only read while the threads run: each learns into its own.
        lastWrapReport.threads = runOnThreads(threads, [&](int thread) {
            TextMeasure mine = measure.forThread();
            std::unique_lock lock(mutex);
            try {
                for (;;) {
                    if (thread == 0 && added < count && list[size_t(added)].ahead) {
                        const Part &part = list[size_t(added)];
                        feed.begin(part.start, part.end, mine);
                        lock.unlock();
                        std::vector<qint32> starts;
                        try {
                            starts.reserve(size_t((part.end - part.start) / 16));
                            LineReader reader(*store, part.start, part.end);
                            Wrapper(reader, mine, width, &feed).run(part.start, [&](qsizetype at) {
                                starts.push_back(qint32(at - part.start));
                                return false;
                            }, noPiece);
                        } catch (...) {
                            lock.lock();
                            feed.end(lock);
                            throw;
                        }
                        lock.lock();
                        feed.end(lock);
                        lastWrapReport.ahead += feed.placed();
                        --aheadLeft;
                        ++added;
                        changed.notify_all();
                        lock.unlock();
                        const LineEntry entry(part.end - part.start, starts);
                        lines.replace(lines.size(), 0, LineTraits::View(&entry, 1));
                        lock.lock();
                        continue;
                    }
                    if (thread == 0 && added < count && done[size_t(added)]) {
                        const Wrapped w = std::move(*done[size_t(added)]);
                        done[size_t(added)].reset();
                        const qsizetype i = added++;
                        changed.notify_all();
                        lock.unlock();
                        take(mine, list[size_t(i)], w);
                        lock.lock();
                        continue;
                    }
                    if (failed || (thread == 0 ? added == count : next == count && aheadLeft == 0))
                        break;
                    // The long line's pieces first: the calling thread waits for them.
                    if (feed.measureOne(lock, mine))
                        continue;
                    if (next < count && list[size_t(next)].ahead) {
                        ++next; // the calling thread's
                        continue;
                    }
                    if (next < count && next < added + ahead) {
                        const qsizetype i = next++;
                        lock.unlock();
                        Wrapped w = wrapPart(mine, list[size_t(i)], size_t(i), &ends);
                        lock.lock();
                        done[size_t(i)] = std::move(w);
                        changed.notify_all();
                        continue;
                    }
                    changed.wait(lock);
                }
            } catch (...) {
                if (!lock.owns_lock())
                    lock.lock();
                failed = true;
                changed.notify_all();
                lock.unlock();
                lessons[size_t(thread)] = mine.lessons();
                throw;
            }
            lock.unlock();
            lessons[size_t(thread)] = mine.lessons();
        });
        for (const TextMeasure::Lessons &l : lessons)
            measure.learn(l);
    }

    RowChange follow(const TextEdit &edit);
    // `keptHead` rows at the start of the first line and `keptTail` at the end of the last are
    // known to be the same: they are not compared.
    static RowChange changedRows(const TextEdit &edit, const LineAt &headAt, const LineAt &lastAt,
                                 const std::vector<LineEntry> &made, qsizetype firstStart, qsizetype newLastEnd,
                                 qsizetype keptHead = 0, qsizetype keptTail = 0);
};

RowChange RowIndex::State::follow(const TextEdit &edit)
{
    const qsizetype oldLines = lines.size();
    const qsizetype newLines = store->hardLineCount();
    const qsizetype pos = edit.position;
    const qsizetype editEnd = pos + edit.inserted; // in the new text
    const qsizetype delta = edit.inserted - edit.removed;
    // Lines whose CR LF lies wholly before the edit, and wholly after it, are untouched.
    const qsizetype head = store->lineOf(pos);
    const bool straddles = editEnd > 0 && store->at(editEnd - 1) == u'\r' && store->at(editEnd) == u'\n';
    const qsizetype tail = store->lineBreakCount() - store->lineOf(editEnd) - (straddles ? 1 : 0);
    const qsizetype oldLast = oldLines - 1 - tail;
    const qsizetype newLast = newLines - 1 - tail;
    if (head > oldLast || head > newLast || oldLast >= oldLines) {
        Q_ASSERT_X(false, "RowIndex::onEdit", "the edit does not match the index");
        rebuild(); // the edit does not match the index: start again
        return RowChange::whole();
    }
    const LineAt headAt = lineAt(lines, head);
    const LineAt lastAt = lineAt(lines, oldLast);
    const LineEntry &first = headAt.entry;
    const LineEntry &last = lastAt.entry;
    const qsizetype firstStart = store->lineStart(head);
    // The old last line ends where the new one does, less the edit's growth.
    const qsizetype newLastEnd = store->lineEnd(newLast);
    const qsizetype oldLastStart = newLastEnd - delta - last.length();

    std::vector<LineEntry> made;
    made.reserve(size_t(newLast - head + 1));
    // The new line breaks all lie within the edit and the unit on either side of it.
    const qsizetype scanTo = std::min(newLastEnd, editEnd + 1);
    std::vector<qsizetype> ends = lineEnds(std::max(firstStart, pos - 1), scanTo);
    ends.back() = newLastEnd;
    if (qsizetype(ends.size()) != newLast - head + 1) {
        Q_ASSERT_X(false, "RowIndex::onEdit", "the edit's line breaks do not match the store's");
        rebuild(); // the edit does not match the index: start again
        return RowChange::whole();
    }
    // The new rows are written once, from the head line's rows kept before the edit, those wrapped
    // anew, and the last line's old rows after it, moved: in a line of many rows a key keeps
    // nearly all of them. Those kept are not compared again to find the rows that changed.
    qsizetype keptHead = 0;
    qsizetype keptTail = 0;
    qsizetype start = firstStart;
    for (qsizetype line = head; line <= newLast; ++line) {
        const qsizetype end = ends[size_t(line - head)];
        qsizetype keptStarts = 0; // of the head line's, before the edit
        std::vector<qint32> starts;
        qsizetype from = 0;
        if (line == head) {
            // The rows two before the edit's stay: a word may move up into the row before, and a
            // word broken between graphemes that starts there may now fit on the row before it.
            // (If it started earlier still, what comes before the edit fills a row: it stays broken.)
            const qsizetype k = first.rowOf(std::min<qsizetype>(pos - firstStart, first.length()));
            qsizetype keep = std::max<qsizetype>(0, k - 2);
            // A CR before the edit that an inserted LF pairs with ends the line before the edit.
            while (keep > 0 && first.rowStart(keep) >= end - start)
                --keep;
            keptStarts = keep;
            from = first.rowStart(keep);
            keptHead = keep;
        }
        if (start == end) {
            made.emplace_back();
        } else if (line < newLast || last.oneRow()) {
            LineReader reader(*store, start, end);
            Wrapper wrapper(reader, measure, width, nullptr, store, &runs);
            wrapper.run(start + from, [&](qsizetype at) {
                starts.push_back(qint32(at - start));
                return false;
            }, noPiece);
            made.push_back(LineEntry(end - start, first, keptStarts, starts, LineEntry {}, 0, 0));
        } else {
            // In the last line the rows after the edit come back to the old ones once a row
            // starts where an old row started, with enough of the same text before it for the
            // breaks to be the same; from there they are the old rows, moved.
            const qsizetype oldStarts = last.rows() - 1;
            const qsizetype shift = oldLastStart + delta - start;
            qsizetype matched = -1;
            std::optional<LineEntry::Walk> cursor; // the old starts before it are passed
            LineReader reader(*store, start, end);
            Wrapper wrapper(reader, measure, width, nullptr, store, &runs);
            wrapper.run(start + from, [&](qsizetype at) {
                if (at >= editEnd + Context) {
                    const qint32 oldRel = qint32(at - delta - oldLastStart);
                    // New rows start later and later: the old ones are passed once, from the
                    // first after the edit.
                    if (!cursor)
                        cursor = last.walkFrom(last.rowOf(oldRel - 1));
                    while (!cursor->done() && cursor->value() < oldRel)
                        cursor->next();
                    if (!cursor->done() && cursor->value() == oldRel) {
                        matched = cursor->index;
                        return true;
                    }
                }
                // Rows that never meet the old ones again (one letter repeated, shifted by a
                // key) are about as many as the old rows left: room for them at once.
                if (starts.size() == starts.capacity() && starts.size() >= 4096)
                    starts.reserve(starts.size() + size_t(oldStarts - (cursor ? cursor->index : 0)) + 4096);
                starts.push_back(qint32(at - start));
                return false;
            }, noPiece);
            const qsizetype tailFrom = matched >= 0 ? matched : oldStarts;
            keptTail = oldStarts - tailFrom;
            made.push_back(LineEntry(end - start, first, keptStarts, starts, last, tailFrom, qint32(shift)));
        }
        start = end + 2;
    }
    const RowChange change = changedRows(edit, headAt, lastAt, made, firstStart, newLastEnd, keptHead, keptTail);
    lines.replace(head, oldLast - head + 1, LineTraits::View(made));
    return change;
}

// The rows of the replaced lines less those at their start that lie before the edit and kept
// their bounds, and those at their end that lie after it and kept theirs, counted from the line's end.
RowChange RowIndex::State::changedRows(const TextEdit &edit, const LineAt &headAt, const LineAt &lastAt,
                                       const std::vector<LineEntry> &made, qsizetype firstStart, qsizetype newLastEnd,
                                       qsizetype keptHead, qsizetype keptTail)
{
    const LineEntry &oldFirst = headAt.entry;
    const LineEntry &oldLast = lastAt.entry;
    const LineEntry &newFirst = made.front();
    const LineEntry &newLast = made.back();
    const qsizetype oldRows = lastAt.rowsBefore + oldLast.rows() - headAt.rowsBefore;
    qsizetype newRows = 0;
    for (const LineEntry &e : made)
        newRows += e.rows();
    const qsizetype most = std::min(oldRows, newRows);
    auto sameRow = [](const LineEntry &a, qsizetype ka, const LineEntry &b, qsizetype kb) {
        return (ka + 1 == a.rows()) == (kb + 1 == b.rows());
    };
    const qsizetype before = edit.position - firstStart;
    auto sameBefore = [&](qsizetype k) {
        return k < most && k < oldFirst.rows() && k < newFirst.rows() && oldFirst.rowEnd(k) <= before
            && oldFirst.rowStart(k) == newFirst.rowStart(k) && oldFirst.rowEnd(k) == newFirst.rowEnd(k)
            && sameRow(oldFirst, k, newFirst, k);
    };
    qsizetype head = std::min({ keptHead, most, oldFirst.rows(), newFirst.rows() });
    while (sameBefore(head))
        ++head;
    // After the edit: in the new last line from the edit's end, in the old one from where it ended there.
    const qsizetype after = newLastEnd - (edit.position + edit.inserted);
    auto sameAfter = [&](qsizetype t) {
        if (!(head + t < most && t < oldLast.rows() && t < newLast.rows()))
            return false;
        const qsizetype ko = oldLast.rows() - 1 - t;
        const qsizetype kn = newLast.rows() - 1 - t;
        const qsizetype fromEnd = newLast.length() - newLast.rowStart(kn);
        return fromEnd <= after && oldLast.length() - oldLast.rowStart(ko) == fromEnd
            && oldLast.length() - oldLast.rowEnd(ko) == newLast.length() - newLast.rowEnd(kn);
    };
    qsizetype tail = std::min({ keptTail, most - head, oldLast.rows(), newLast.rows() });
    while (sameAfter(tail))
        ++tail;
#ifndef QT_NO_DEBUG
    // The rows taken as kept compare equal, as every row would be compared without them.
    for (qsizetype k = 0; k < head; ++k)
        Q_ASSERT_X(sameBefore(k), "RowIndex::changedRows", "a row kept before the edit changed");
    for (qsizetype t = 0; t < tail; ++t)
        Q_ASSERT_X(sameAfter(t), "RowIndex::changedRows", "a row kept after the edit changed");
#endif
    return RowChange { headAt.rowsBefore + head, oldRows - head - tail, newRows - head - tail };
}

RowIndex::RowIndex(const TextStore &store, const QFont &font, qreal width)
    : m_state(std::make_unique<State>(State { &store, TextMeasure(font), width, {} }))
{
}

RowIndex::~RowIndex() = default;

RowChange RowIndex::onEdit(const TextEdit &edit)
{
    if (edit.changesNothing())
        return {};
    m_state->runs.follow(*m_state->store, edit);
    // Stale rows are wrapped from the whole text when next asked for, this edit included.
    if (m_state->stale)
        return RowChange::whole();
    return m_state->follow(edit);
}

void RowIndex::reset()
{
    m_state->runs.clear();
    m_state->forget();
}

void RowIndex::setWidth(qreal width)
{
    if (width == m_state->width)
        return;
    m_state->width = width;
    m_state->forget();
}

void RowIndex::setFont(const QFont &font)
{
    if (font == m_state->measure.font())
        return;
    m_state->measure = TextMeasure(font);
    m_state->forget();
}

qreal RowIndex::width() const noexcept { return m_state->width; }
const QFont &RowIndex::font() const noexcept { return m_state->measure.font(); }
const TextMeasure &RowIndex::measure() const noexcept { return m_state->measure; }

namespace {

struct SavedRows {
    LineTree lines;
    qreal width { 0 };
    QFont font;
};

} // namespace

std::shared_ptr<const void> RowIndex::saveLayout(qsizetype *bytes) const
{
    if (bytes)
        *bytes = 0;
    if (m_state->stale)
        return nullptr;
    if (bytes) {
        // An entry a line, a start a row after each line's first, and a shared block for each
        // line that has more than one row (at most half as many as there are rows).
        const LineSummary &s = m_state->lines.summary();
        const qsizetype extra = s.rows - s.lines;
        *bytes = s.lines * qsizetype(sizeof(LineEntry) + 4) + extra * 4 + std::min(s.lines, extra) * (LineEntry::BlockBytes + 16);
    }
    return std::make_shared<const SavedRows>(SavedRows { m_state->lines, m_state->width, m_state->measure.font() });
}

bool RowIndex::restoreLayout(const std::shared_ptr<const void> &saved)
{
    const auto *rows = static_cast<const SavedRows *>(saved.get());
    if (!rows || rows->width != m_state->width || rows->font != m_state->measure.font()
        || rows->lines.size() != m_state->store->hardLineCount())
        return false;
    m_state->lines = rows->lines;
    m_state->stale = false;
    m_state->runs.clear();
    return true;
}

qsizetype RowIndex::rowCount() const { return m_state->current().summary().rows; }

qsizetype RowIndex::lineCountForCaption() const
{
    // The last row is empty exactly when the last hard line is.
    const LineTree &lines = m_state->current();
    const LineAt last = lineAt(lines, lines.size() - 1);
    return last.entry.length() == 0 ? rowCount() - 1 : rowCount();
}

Row RowIndex::row(qsizetype index) const
{
    index = std::clamp<qsizetype>(index, 0, rowCount() - 1);
    LineSummary before;
    const auto &node = m_state->current().locate([index](const LineSummary &s) { return s.rows > index; }, before);
    qsizetype rows = before.rows;
    qsizetype line = before.lines;
    size_t i = 0;
    while (i + 1 < node.leaf.size() && rows + node.leaf[i].rows() <= index) {
        rows += node.leaf[i].rows();
        ++i;
        ++line;
    }
    const LineEntry &e = node.leaf[i];
    const qsizetype k = index - rows;
    const qsizetype lineStart = m_state->store->lineStart(line);
    return Row { lineStart + e.rowStart(k), e.rowEnd(k) - e.rowStart(k), line, k + 1 == e.rows() };
}

qsizetype RowIndex::rowOfPosition(qsizetype position, Affinity affinity) const
{
    position = std::clamp<qsizetype>(position, 0, m_state->store->units());
    const qsizetype line = m_state->store->lineOf(position);
    const LineAt at = lineAt(m_state->current(), line);
    const qsizetype offset = std::min<qsizetype>(position - m_state->store->lineStart(line), at.entry.length());
    qsizetype k = at.entry.rowOf(offset);
    if (affinity == Affinity::Upstream && k > 0 && at.entry.rowStart(k) == offset)
        --k;
    return at.rowsBefore + k;
}

namespace {

// Walks a row's pieces as the index placed them; visit(from, to, x, width) returns false to stop.
template <class Visit>
void walkRow(const TextStore &store, const TextMeasure &measure, double width, const Row &row, Visit &&visit)
{
    const qsizetype lineStart = store.lineStart(row.line);
    LineReader reader(store, lineStart, store.lineEnd(row.line), std::max<qsizetype>(row.length, 256));
    Wrapper wrapper(reader, measure, width);
    const qsizetype end = row.start + row.length;
    bool going = true;
    wrapper.run(row.start, [](qsizetype) { return true; }, [&](qsizetype from, qsizetype to, double x, double w) {
        if (going && from < end)
            going = visit(from, std::min(to, end), x, w);
    });
}

} // namespace

std::vector<RowRun> RowIndex::runsOfRow(qsizetype rowIndex) const
{
    const Row r = row(rowIndex);
    std::vector<RowRun> runs;
    LineReader reader(*m_state->store, r.start, r.start + r.length, 256);
    auto add = [&runs](qsizetype from, qsizetype to, double x, double w, bool tab) {
        if (!tab && !runs.empty() && !runs.back().tab && runs.back().start + runs.back().length == from) {
            runs.back().length += to - from;
            runs.back().width = x + w - runs.back().x;
        } else {
            runs.push_back(RowRun { from, to - from, x, w, tab });
        }
    };
    walkRow(*m_state->store, m_state->measure, m_state->width, r, [&](qsizetype from, qsizetype to, double x, double w) {
        reader.cover(from, to);
        qsizetype s = from;
        for (qsizetype t = from; t < to; ++t) {
            if (reader.unit(t) != u'\t')
                continue;
            const double at = xInPiece(reader, m_state->measure, from, to, x, w, t);
            if (t > s)
                add(s, t, xInPiece(reader, m_state->measure, from, to, x, w, s), at - xInPiece(reader, m_state->measure, from, to, x, w, s), false);
            add(t, t + 1, at, TextMeasure::tabAdvance(at), true);
            s = t + 1;
        }
        if (s < to) {
            const double at = xInPiece(reader, m_state->measure, from, to, x, w, s);
            add(s, to, at, x + w - at, false);
        }
        return true;
    });
    if (runs.empty() || runs.back().start + runs.back().length < r.start + r.length)
        add(runs.empty() ? r.start : runs.back().start + runs.back().length, r.start + r.length,
            runs.empty() ? 0 : runs.back().x + runs.back().width, 0, false);
    return runs;
}

} // namespace znk
