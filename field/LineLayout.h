// The one-line field's layout: one line scrolled sideways (see FieldLayout.h). Its frames from
// the end and from the middle, the copies of the text they measure, are in LineLayoutFrames.cpp.
#pragma once

#include "FieldLayout.h"
#include "LineMetrics.h"

#include <memory>

namespace znk {

// The one-line field's line: one row, its x positions from the line's metrics, scrolled by
// scrollX (the logical x at the text area's leading edge).
//
// A long line is measured only around what the field shows. Its x positions come in one of three
// frames, as the view stands: from the line's start (x 0 at the start, the metrics' own); when
// the view is near the end of a line whose start was never measured (after a paste or End),
// from its end: there x is kLineEndX less the width of the text from the position to the end,
// measured from the last run start before the view (the tail); and when the caret is put far
// from both (SelStart, a screen reader's caret, a click after scrolling far), from a run start
// before it (the middle): there x is the middle's origin, near kMiddleX, plus the width from
// that run start, the middle's copy of the text growing either way as the view moves. Distances
// within a frame are exact, every x from the start is below every x from the end, and every x
// from the end below every x of the middle; the view moves to another frame only when the caret
// goes where its own would measure far (Home, End, a caret put far away).
class LineLayout final : public FieldLayout {
public:
    // The x of the line's end in the frame from the end, far beyond any real line's width.
    static constexpr double kLineEndX = double(qint64(1) << 34);
    // The x the middle frame gives the position it was made for, far beyond every x from the end.
    static constexpr double kMiddleX = double(qint64(1) << 36);

    LineLayout(const FieldControl &control, const QFont &font);
    ~LineLayout() override;

    void setScrollX(double x);
    [[nodiscard]] double scrollX() const noexcept { return m_scrollX; }
    // Keeps the scroll within the line: no room left after its end beyond the caret's.
    void clampScrollX();
    // Scrolls the least that shows `position`'s caret in the text area, in the frame that
    // measures least to find it.
    void scrollToShow(qsizetype position);
    // The x of a position, and the position nearest to an x, in the view's frame.
    [[nodiscard]] double xOf(qsizetype position) const;
    [[nodiscard]] qsizetype positionAt(double x) const;
    [[nodiscard]] bool measuredFromEnd() const noexcept { return m_scrollX >= kLineEndX / 2 && m_scrollX < kMiddleX / 2; }
    [[nodiscard]] bool measuredFromMiddle() const noexcept { return m_scrollX >= kMiddleX / 2; }
    [[nodiscard]] const LineMetrics &metrics() const noexcept { return m_line; }
    [[nodiscard]] bool isRightToLeft() const { return isRightToLeftLine(-1); }
    // The visible window, exactly as the paint shapes it.
    [[nodiscard]] Shaped paintedWindow() const;
    // Frees the x positions until they are next asked for (the field is hidden).
    void release();

    const TextMeasure &measure() const override { return m_line.measure(); }
    qsizetype rowCount() const override { return 1; }
    std::vector<VisibleRow> visibleRows() const override;
    qsizetype caretRow(qsizetype cursor, bool) const override { return paintedWindow().holds(cursor) ? 0 : -1; }
    Shaped shapeVisible(const VisibleRow &) const override { return paintedWindow(); }
    Shaped shapedAt(qsizetype position, bool upstream) const override;
    std::pair<qsizetype, bool> hitTest(QPointF point) const override;
    std::pair<qsizetype, qsizetype> visibleRange() const override;
    std::shared_ptr<const void> saveLayout(qsizetype *bytes) const override { return m_line.saveLayout(bytes); }

private:
    // A text shorter than this is always measured from its start.
    static constexpr qsizetype kTailMinUnits = qsizetype(1) << 16;
    // An insert longer than this drops the tail: it is measured again from the new end.
    static constexpr qsizetype kTailLargeInsert = qsizetype(1) << 16;

    void fontChanged(const QFont &font) override;
    void followEdit(const TextEdit &edit, const QHash<qsizetype, bool> &) override;
    void followReset() override;
    bool followRestore(const std::shared_ptr<const void> &saved) override;
    // The window around [from, to), shaped with some context on either side.
    [[nodiscard]] Shaped shapeWindow(qsizetype from, qsizetype to) const;

    // The tail: the text from a run start to the line's end, copied, and its metrics.
    void dropTail() const;
    // Measures the tail back to `position` at least; false where no run start is near enough
    // (the frame from the end is then not to be had).
    bool tailCovers(qsizetype position) const;
    [[nodiscard]] double tailX(qsizetype position) const;
    // A view in the frame from the end that cannot stay there (a short text, no run start near):
    // the same view from the start.
    void viewFromStart() const;

    // The middle: the text from a run start before the view to some way after it, copied, and
    // its metrics; x there is m_midOrigin plus the copy's own x.
    void dropMiddle() const;
    // Makes the middle around `position`, its x there `x`; false where no run start is near.
    bool makeMiddle(qsizetype position, double x) const;
    // Grows the middle to hold `position` (remade from its kept start after a release); false
    // where it cannot (no run start near, or it would grow too large).
    bool middleCovers(qsizetype position) const;
    // The last position whose x the middle's copy gives as the whole line would.
    [[nodiscard]] qsizetype middleTrusted() const;
    [[nodiscard]] double middleX(qsizetype position) const;
    // A view in the middle frame that cannot stay there: the same view from the start.
    void middleToStart() const;
    void followEditInMiddle(const TextEdit &edit);
    // A view in the middle an edit leaves without one: the same view from the start, `anchor`
    // (after the edit) kept at `anchorX`; at the line's start where there is no anchor.
    void middleToStartAfterEdit(const TextEdit &edit, qsizetype anchor, double anchorX);

    LineMetrics m_line;
    mutable double m_scrollX { 0 };
    mutable std::unique_ptr<TextStore> m_tailText;
    mutable std::unique_ptr<LineMetrics> m_tail;
    mutable qsizetype m_tailStart { -1 };
    mutable bool m_tailHasTab { false };
    mutable qsizetype m_headReach { 0 }; // the metrics from the start were asked this far
    mutable std::unique_ptr<TextStore> m_midText;
    mutable std::unique_ptr<LineMetrics> m_mid;
    mutable qsizetype m_midStart { -1 };
    mutable qsizetype m_midEnd { -1 };
    mutable bool m_midHasTab { false };
    mutable double m_midOrigin { 0 };
    mutable qsizetype m_midBack { 0 }; // how far back the middle was measured, in all
};

} // namespace znk
