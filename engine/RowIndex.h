// The display rows of the memo's text: where each row starts and ends at a width in pixels and a
// font. The memo both counts and paints these rows, so what is counted is what is shown. The x
// positions along the one-line field's single row are in LineMetrics.h. Knows nothing of widgets.
//
// API in brief:
//   RowIndex rows(store, font, width)   the store must outlive the index
//   rows.onEdit(edit) -> RowChange      after every edit of the store, with what it returned;
//                                       says which rows the edit changed (old range -> new range)
//   rows.setWidth(w) rows.setFont(f)    re-wrap everything (from cached widths), as reset()
//                                       does, when the rows are next asked for
//   rowCount() lineCountForCaption()    O(1)
//   row(i) -> Row { start, length, line, lastOfLine }
//   rowOfPosition(pos, affinity)        O(log n)
//   runsOfRow(row)                      the row cut at its tabs, each stretch with its x
//   measure()                           widths, tab stops and marks, as the painter must use them
//   saveLayout(&bytes) restoreLayout(s) the rows kept aside for a text that may come back (undo)
//   A new text is wrapped on several threads when it is large (Workers.h), and the rows are
//   the same as on one.
//
//
// How rows break: at Unicode line-break opportunities (a mandatory one counts as an ordinary
// one: only CR LF ends a hard line); a piece wider than a row breaks between graphemes; spaces
// and tabs at a row's end hang past it and never wrap; a tab reaches the next tab stop from its x
// in the row; a soft hyphen takes no room unless it is the last unit of a row, where it is drawn
// as a hyphen (a piece ending in one fits only with the hyphen's room); other control characters are drawn as marks (TextMeasure) and break nothing. A row holds
// at least one grapheme, so every row is as wide as the width allows or holds one grapheme, and
// no row starts inside a grapheme. A piece longer than 4096 units starts a row of its own without
// being measured whole; inside a piece broken between graphemes a space or tab never starts a row.
#pragma once

#include "TextMeasure.h"
#include "TextStore.h"

#include <QFont>
#include <limits>
#include <memory>
#include <vector>

namespace znk {

struct Row {
    qsizetype start { 0 };  // units from the start of the text
    qsizetype length { 0 }; // units, the hard line's CR LF not included
    qsizetype line { 0 };   // the hard line it belongs to
    bool lastOfLine { true };
    bool operator==(const Row &) const = default;
};

// A stretch of a row as the painter draws it: text between tabs, shaped on its own and placed at
// x, or a tab, which reaches from x to x + width.
struct RowRun {
    qsizetype start { 0 };
    qsizetype length { 0 };
    double x { 0 };
    double width { 0 };
    bool tab { false };
    bool operator==(const RowRun &) const = default;
};

// Which display rows an edit changed: rows [first, first + removed) of the index before it became
// rows [first, first + inserted) after it. The rows before `first` are as they were; every row
// after the change holds what it held, moved by inserted - removed rows (painted elsewhere when
// that is not 0). all() when every row may have changed: the index started again, or its rows
// are to be wrapped anew when next asked for.
struct RowChange {
    static constexpr qsizetype All = std::numeric_limits<qsizetype>::max() / 4;
    qsizetype first { 0 };
    qsizetype removed { 0 };
    qsizetype inserted { 0 };
    [[nodiscard]] static constexpr RowChange whole() noexcept { return { 0, All, All }; }
    [[nodiscard]] constexpr bool all() const noexcept { return removed == All; }
    [[nodiscard]] constexpr bool movesRowsAfter() const noexcept { return removed != inserted; }
    bool operator==(const RowChange &) const = default;
};

// Which row a position at a soft break belongs to: the next row (where typing goes) or the end
// of the row before it (the caret after End).
enum class Affinity { Downstream, Upstream };

class RowIndex final {
public:
    RowIndex(const TextStore &store, const QFont &font, qreal width);
    ~RowIndex();
    RowIndex(const RowIndex &) = delete;
    RowIndex &operator=(const RowIndex &) = delete;

    RowChange onEdit(const TextEdit &edit);
    // The store's text was replaced by other means (for example assigned from another store).
    void reset();
    void setWidth(qreal width);
    void setFont(const QFont &font);
    [[nodiscard]] qreal width() const noexcept;
    [[nodiscard]] const QFont &font() const noexcept;
    [[nodiscard]] const TextMeasure &measure() const noexcept;

    // The rows as they stand, for the store's present text, or null while they are to be wrapped
    // anew; `bytes`, when given, gets what they hold. O(1): they share their nodes.
    [[nodiscard]] std::shared_ptr<const void> saveLayout(qsizetype *bytes = nullptr) const;
    // Puts back rows saved for the text the store holds now; false, changing nothing, when they
    // are null or were wrapped at another width or font.
    bool restoreLayout(const std::shared_ptr<const void> &saved);

    // At least 1: an empty text has one empty row, and so does a text ending in CR LF after it.
    [[nodiscard]] qsizetype rowCount() const;
    // What the line caption shows: the rows less an empty last row.
    [[nodiscard]] qsizetype lineCountForCaption() const;

    [[nodiscard]] Row row(qsizetype index) const;
    [[nodiscard]] qsizetype rowOfPosition(qsizetype position, Affinity affinity = Affinity::Downstream) const;

    // The row cut at its tabs, with the x of each stretch from the row's start: where the painter
    // places them, so that a tab is drawn reaching the very stop it was counted to.
    [[nodiscard]] std::vector<RowRun> runsOfRow(qsizetype row) const;

    // How a whole text is wrapped from scratch: a batch of lines of at least `batch` units at a
    // time, on `threads` threads (0: as many as workThreads() gives); on more than one, with
    // `pieces`, a line longer than four batches in pieces of about a batch. For the tests, which
    // make the batches small so that small texts take the ways of large ones; every index uses
    // it. Pieces are off unless asked for: measured in the program, one long line of scripts
    // shaped whole (Arabic, CJK, emoji, marks) took longer in pieces on three cores than on one.
    // With `ahead` (unless `pieces`), such a line is wrapped by the calling thread while the
    // others measure its pieces ahead, `chunk` units of the line at a time.
    struct WrapTuning {
        qsizetype batch { 1 << 17 };
        int threads { 0 };
        bool pieces { false };
        bool ahead { true };
        qsizetype chunk { 1 << 15 };
    };
    static void setWrapTuning(const WrapTuning &tuning);
    // A line of more than `flatMost` rows keeps its row starts in shared chunks of at most
    // `chunk`, which an edit re-uses (8192 and 4096 unless set). For the tests, which make them
    // small so that short lines are kept as long ones are; set before any index is made.
    static void setRowChunks(qsizetype flatMost, qsizetype chunk);
    // How the last whole text was wrapped (for the tests): on how many threads, in how many
    // pieces of long lines, and how many rows the calling thread wrapped again where a piece's
    // rows had not yet met the line's.
    // And how many pieces of long lines the calling thread placed from widths measured ahead.
    struct WrapReport {
        int threads { 0 };
        qsizetype pieces { 0 };
        qsizetype rewrapped { 0 };
        qsizetype ahead { 0 };
    };
    [[nodiscard]] static WrapReport lastWrap();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace znk
