// How wide a piece of an entry field's text is, in the field's font: the one place that decides
// segment widths, tab stops and the marks shown for control characters, shared by the row index
// that counts rows and the painter that draws them. Knows nothing of widgets.
//
// API in brief:
//   TextMeasure measure(font)
//   segmentWidth(s)        width of text without tabs or marks: Latin from characters' advances
//                          and pairs' kerning (combining marks on it too, where that is exact),
//                          other scripts shaped whole by Qt and cached
//   markGlyph(c) isMark(c) the glyph drawn for a control character, and which characters get one
//   markWidth(c)           the width of that glyph
//   tabStopDistance()      tabs stop every this many pixels
//   tabAdvance(x)          the width of a tab that starts at x (from the row's start)
//   unitWidth(c)           the width of one UTF-16 unit that is a grapheme by itself
//   advance(s, x)          the width of any text starting at x (tabs and marks included)
//   softHyphenWidth()      the hyphen drawn for a soft hyphen that ends a row
//   lineHeight()           every row's height
//   forThread() lessons() learn(l)   measuring on other threads (below)
// Every measure of one font shares what is learnt about it (widths, kerning, shaped words).
//
// Threads: a measure and every measure of its font are used on one thread. To measure on other
// threads at once, each of them makes its own with forThread(): it reads what the font has
// learnt, which nothing may change while it lives, and learns into caches of its own; its
// lessons() go back to the first thread, which learn()s them once the others are done.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QRawFont>
#include <QString>
#include <QStringView>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace znk {

class TextMeasure final {
public:
    explicit TextMeasure(const QFont &font);

    [[nodiscard]] const QFont &font() const noexcept { return m_font; }
    [[nodiscard]] qreal lineHeight() const;

    // A control character shown as a visible mark instead of itself: C0 controls other than
    // the tab (CR and LF included: the memo's row index takes a CR LF pair as a line break before
    // it asks), DEL, C1 controls (NEL included), U+2028 and U+2029.
    [[nodiscard]] static bool isMark(char16_t c) noexcept
    {
        return (c < 0x20 && c != u'\t') || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
    }
    // The glyph drawn for a mark: the Control Pictures symbol where there is one (U+2400 + c for
    // C0 controls, U+2421 for DEL, U+2424 for NEL), U+2426 for the others.
    [[nodiscard]] static QChar markGlyph(char16_t c) noexcept;
    [[nodiscard]] qreal markWidth(char16_t c) const;

    // Qt's default tab stop distance (80 pixels), as the fields have always shown tabs.
    [[nodiscard]] static qreal tabStopDistance() noexcept;
    // A tab at x reaches the next stop after x.
    [[nodiscard]] static double tabAdvance(double x) noexcept;

    // The width of a piece holding no tab and no mark, as Qt shapes it: for Latin from each
    // character's advance and each pair's kerning, otherwise shaped whole and cached by its text
    // (the cache is bounded and forgets everything when it fills).
    [[nodiscard]] qreal segmentWidth(QStringView text) const;
    // The width of one unit shaped alone (a mark's for a mark, 0 for a tab), from a table.
    [[nodiscard]] qreal unitWidth(char16_t c) const
    {
        if (!m_caches->units.empty()) {
            const qreal w = m_caches->units[c];
            if (w == w) // not NaN
                return w;
        }
        return measureUnit(c);
    }
    // The width of any text that starts at `x` (tabs depend on it), split at tabs and marks.
    [[nodiscard]] double advance(QStringView text, double x) const;

    [[nodiscard]] static bool isSpace(char16_t c) noexcept { return c == u' ' || c == 0x3000; }
    // What hangs past a row's end and never starts a row: spaces and tabs.
    [[nodiscard]] static bool hangs(char16_t c) noexcept { return isSpace(c) || c == u'\t'; }

    static constexpr char16_t SoftHyphen = 0xad;
    // A soft hyphen takes no room, except as the last unit of a memo row, where it is drawn as a
    // hyphen this wide.
    [[nodiscard]] qreal softHyphenWidth() const;

    // How many times Qt has been asked to shape text for this font's widths, by every measure of
    // the font alive (for the tests and benchmarks: what the caches spared).
    [[nodiscard]] qsizetype shapings() const noexcept { return m_caches->shapings; }

    // Every width learnt so far (units, kerning pairs, marks, words, which marks are summed),
    // each under a key of its own, sorted by key: for the tests, to compare two ways of learning.
    [[nodiscard]] std::vector<std::pair<std::u16string, double>> learnt() const;

private:
    struct Caches;

public:
    // What a measure made by forThread() has learnt, handed back to the thread it came from.
    class Lessons {
    public:
        Lessons() = default;

    private:
        friend class TextMeasure;
        explicit Lessons(std::shared_ptr<Caches> caches) : m_caches(std::move(caches)) {}
        std::shared_ptr<Caches> m_caches;
    };

    // A measure of the same font for the calling thread, to be made on it: it reads this one's
    // caches, which must not change until it is gone, and learns into its own.
    [[nodiscard]] TextMeasure forThread() const;
    // What this measure, made by forThread(), has learnt; called on its own thread, which then
    // drops the measure.
    [[nodiscard]] Lessons lessons();
    // Adds what a measure of the same font made by forThread() learnt, once its thread is done.
    void learn(const Lessons &lessons);

private:
    struct Hash {
        using is_transparent = void;
        // FNV-1a over the units: the pieces are words, a few units long.
        size_t operator()(std::u16string_view s) const noexcept
        {
            quint64 h = 14695981039346656037ull;
            for (const char16_t c : s)
                h = (h ^ c) * 1099511628211ull;
            return size_t(h ^ (h >> 32));
        }
    };
    // A word shaped or found in the cache of words, kept in a table of recent ones by its hash.
    struct RecentWord {
        static constexpr int SlotBits = 10;
        static constexpr size_t Slots = size_t(1) << SlotBits;
        static constexpr qsizetype Units = 23;
        [[nodiscard]] static quint64 hashOf(const char16_t *units, qsizetype n) noexcept;
        quint64 hash { 0 };
        quint8 length { 0 }; // 0: empty
        char16_t units[Units] {};
        qreal width { 0 };
    };
    // A sum of marked letters as far as it has gone (see markedSum).
    struct MarkedSum {
        qreal w { 0 };
        char16_t previous { 0 };
        bool first { true };
        // The unit before a joiner just added, and whether that joiner started the piece.
        bool afterJoiner { false };
        char16_t beforeJoiner { 0 };
        bool joinerFirst { false };
        qreal joinerEnd { 0 }; // the kerning of a joiner that ends the piece
        [[nodiscard]] qreal width() const { return w + joinerEnd; }
    };
    // The last piece summed, its units and its sum.
    struct LastSum {
        std::array<char16_t, 64> units {};
        qsizetype length { 0 };
        MarkedSum sum;
    };
    // Kerning learnt by the measures of one font's threads together while they run (each pair is
    // shaped once, by whichever thread meets it first), handed to the font's own tables when the
    // threads are done. A row for each first unit, made by the first thread that needs it.
    // The same for which marks are summed.
    class PairBoard {
    public:
        PairBoard();
        PairBoard(const PairBoard &) = delete;
        PairBoard &operator=(const PairBoard &) = delete;
        ~PairBoard();
        // The kerning of the pair (a, b) by their table indexes, or NaN where no thread has it yet.
        [[nodiscard]] float find(bool acrossJoiner, size_t a, size_t b) const noexcept;
        void put(bool acrossJoiner, size_t a, size_t b, float k);
        // Every pair known, into tables of the caches' form (where those have none).
        void into(Caches &caches) const;
        // Whether a mark is summed, by its place in the block: -1 not known yet, 0 or 1.
        [[nodiscard]] signed char summed(size_t mark) const noexcept { return m_summed[mark].load(std::memory_order_relaxed); }
        void putSummed(size_t mark, signed char summed) noexcept { m_summed[mark].store(summed, std::memory_order_relaxed); }
        bool merged { false };

    private:
        // A float's bits plus one: 0 is a pair not known yet (no kerning has the bits of all ones).
        using Row = std::atomic<quint32>;
        std::unique_ptr<std::atomic<Row *>[]> m_rows[2];
        // A bit for every pair whose kerning is known to be +0: most pairs of letters and marks.
        std::unique_ptr<std::atomic<quint64>[]> m_zero[2];
        std::unique_ptr<std::atomic<signed char>[]> m_summed;
    };
    // What is learnt about a font, shared by every measure of an equal font (both fields measure
    // the same words): made by the first, freed with the last.
    struct Caches {
        std::unordered_map<std::u16string, qreal, Hash, std::equal_to<>> words;
        QHash<char16_t, qreal> marks;
        qreal softHyphen { -1 };
        std::vector<qreal> units; // NaN: not measured yet
        std::vector<std::vector<float>> pairs; // kerning by first and second unit, NaN: not measured yet
        std::vector<std::vector<float>> joinerPairs; // the same with a grapheme joiner between them
        // A bit for every pair of each whose kerning is known to be +0, looked at first.
        std::vector<quint64> zeroPairs[2];
        std::optional<QRawFont> primary; // the font's own glyphs, without fallbacks
        std::vector<signed char> markKnown; // per combining mark: -1 not checked, 0 shaped, 1 summed
        qsizetype shapings { 0 };
        // A measure made by forThread(): the caches it reads words from and does not change.
        const Caches *base { nullptr };
        // A measure made by forThread(): the kerning its font's threads learn together. The
        // font's own: the board its threads are given (made by the first), under the mutex.
        std::shared_ptr<PairBoard> board;
        LastSum lastSum;
        std::vector<RecentWord> recent; // empty until a word is looked for

        mutable std::mutex boardMutex;
        mutable std::shared_ptr<PairBoard> boardForThreads;
    };
    TextMeasure(const QFont &font, std::shared_ptr<Caches> caches);
    [[nodiscard]] static std::shared_ptr<Caches> cachesFor(const QFont &font);

    QFont m_font;
    QFontMetricsF m_metrics;
    std::shared_ptr<Caches> m_caches;
    [[nodiscard]] qreal kerning(char16_t a, char16_t b, bool acrossJoiner = false) const;
    [[nodiscard]] qreal kerningSlow(char16_t a, char16_t b, bool acrossJoiner) const;
    [[nodiscard]] float shapedKerning(char16_t a, char16_t b, bool acrossJoiner) const;
    [[nodiscard]] bool summable(char16_t mark) const;
    [[nodiscard]] bool checkSummable(char16_t mark) const;
    [[nodiscard]] bool markedWidth(const char16_t *units, qsizetype n, qreal &width) const;
    [[nodiscard]] bool markedSum(const char16_t *units, qsizetype from, qsizetype n, MarkedSum &sum) const;
    [[nodiscard]] qreal measureUnit(char16_t c) const;
    [[nodiscard]] qreal shaped(const QString &text) const;
    [[nodiscard]] qreal cachedWidth(QStringView text) const;
};

} // namespace znk
