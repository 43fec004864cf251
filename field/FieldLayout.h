// What an entry field shows of its text, without the widget: its rows, each shaped as it is
// painted, where a position is painted and which position a point is over. Two kinds share the
// one interface: WrappedLayout, rows wrapped at the text area's width (the memo), and
// LineLayout, one line scrolled sideways (the one-line field). Both follow the control's edits
// (FieldControl::Layout) and keep the pieces they shaped until the text, the view or the font
// changes; what they show through is pushed into them: setArea() and setFont() when the
// widget's geometry or font changes, setTopRow() and setScrollX() when it scrolls. The memo's
// says which rows each edit changed (rowsChanged()), so that the widget repaints those alone.
//
// Knows the control (its text and its snapping rules), never the widget.
#pragma once

#include "FieldControl.h"
#include "RowIndex.h"
#include "ShapedRow.h"

#include <QFont>
#include <QHash>
#include <QRect>
#include <QRectF>
#include <QTextOption>
#include <memory>
#include <utility>
#include <vector>

class QTextLayout;

namespace znk {

class FieldLayout : public FieldControl::Layout {
public:
    // A row as it is painted: its number, the text range it shows (the line break that ends a
    // hard line is not part of its row) and its rectangle.
    struct VisibleRow {
        qsizetype number { 0 };
        qsizetype start { 0 };
        qsizetype end { 0 };
        QRectF rect;
    };

    explicit FieldLayout(const FieldControl &control);

    // The text area in widget coordinates and the font, as the widget has them now.
    void setArea(const QRect &area);
    void setFont(const QFont &font);
    [[nodiscard]] const QRect &area() const noexcept { return m_area; }
    [[nodiscard]] const QFont &font() const noexcept { return m_font; }
    // Off, every call shapes its piece afresh (the one-line field's painted window is kept either way).
    void setShapeCacheEnabled(bool on);

    [[nodiscard]] virtual const TextMeasure &measure() const = 0;
    [[nodiscard]] qreal rowHeight() const { return measure().lineHeight(); }
    [[nodiscard]] virtual qsizetype rowCount() const = 0;
    // The rows shown now, top to bottom: the paint draws these and no others.
    [[nodiscard]] virtual std::vector<VisibleRow> visibleRows() const = 0;
    // The visible row the caret is painted in, or -1 when it is not painted.
    [[nodiscard]] virtual qsizetype caretRow(qsizetype cursor, bool upstream) const = 0;
    // A visible row shaped as it is painted.
    [[nodiscard]] virtual Shaped shapeVisible(const VisibleRow &row) const = 0;
    // The shaped piece that holds `position` (at the end of a soft-broken row when `upstream`).
    [[nodiscard]] virtual Shaped shapedAt(qsizetype position, bool upstream) const = 0;
    // The position under a point, and whether it stands at the end of a soft-broken row.
    [[nodiscard]] virtual std::pair<qsizetype, bool> hitTest(QPointF point) const = 0;
    // The range of text at least partly visible, [first, last).
    [[nodiscard]] virtual std::pair<qsizetype, qsizetype> visibleRange() const = 0;
    [[nodiscard]] QRectF caretRect(qsizetype position, bool upstream) const;
    [[nodiscard]] QRectF characterRect(qsizetype position) const;

    // A hard line's direction, from its first strong character; -1 is the whole text as one line.
    [[nodiscard]] bool isRightToLeftLine(qsizetype hardLine) const;
    // How every piece is laid out, the pre-edit's own too: no wrapping, the line's direction,
    // the tab stops, the row's baseline where the font puts it.
    [[nodiscard]] static QTextOption optionFor(bool rtl);
    void finishLayout(QTextLayout &layout, qreal lineWidth) const;
    // Marks (line breaks, controls) as the glyphs that show them.
    [[nodiscard]] static QString displayForm(QString text);

    // FieldControl::Layout: the control's edits drop whatever was shaped.
    void textEdited(const TextEdit &edit) override;
    void textReset() override;
    bool restoreLayout(const std::shared_ptr<const void> &saved) override;

protected:
    virtual void fontChanged(const QFont &font) = 0;
    virtual void areaChanged() { }
    // `shownDirections`: the hard lines' directions as they were found before the edit.
    virtual void followEdit(const TextEdit &edit, const QHash<qsizetype, bool> &shownDirections) = 0;
    virtual void followReset() = 0;
    virtual bool followRestore(const std::shared_ptr<const void> &saved) = 0;
    // After followEdit: takes back what was shaped before the edit and still stands (rows the
    // edit left as they were); the rest is dropped.
    virtual void keepUnchanged(const TextEdit &, std::vector<std::pair<qsizetype, Shaped>> &&) { }

    [[nodiscard]] QString displayText(qsizetype from, qsizetype count) const;
    // The piece `id` as `shape` makes it, kept until the text, the view or the font changes:
    // the caret, the input method, the paint and a screen reader asking for extents one
    // character at a time all ask for the same few pieces again and again. A kept piece is the
    // very one `shape` would make now, so keeping changes no answer.
    template <typename Shape>
    Shaped kept(qsizetype id, Shape shape, bool always = false) const;
    void dropShapes() const;

    const FieldControl &m_control;
    QRect m_area;
    QFont m_font;
    bool m_keepShapes { true };
    mutable QHash<qsizetype, bool> m_lineDirection; // hard line -> right to left, until the next edit
    mutable std::vector<std::pair<qsizetype, Shaped>> m_kept;
};

// The memo's rows: wrapped at the text area's width, the first shown at the top row.
class WrappedLayout final : public FieldLayout {
public:
    WrappedLayout(const FieldControl &control, const QFont &font);

    void setTopRow(qsizetype row);
    [[nodiscard]] qsizetype topRow() const noexcept { return m_topRow; }
    [[nodiscard]] const RowIndex &rows() const noexcept { return m_rows; }
    [[nodiscard]] int visibleRowCount() const;
    [[nodiscard]] qsizetype rowOf(qsizetype position, bool upstream) const;
    // Where End stops on a row: before the blanks that hang at the end of a wrapped row.
    [[nodiscard]] qsizetype rowEnd(const Row &row) const;
    // A row shaped as it is painted, wherever it is.
    [[nodiscard]] Shaped shapeRow(qsizetype number) const;
    [[nodiscard]] Shaped keptRow(qsizetype number) const;
    // The rows the last edit of the text changed, as the paint must redraw them: the rows the
    // index re-wrapped, and every row of a hard line whose direction the edit may have turned.
    [[nodiscard]] const RowChange &rowsChanged() const noexcept { return m_changed; }

    const TextMeasure &measure() const override { return m_rows.measure(); }
    qsizetype rowCount() const override { return m_rows.rowCount(); }
    std::vector<VisibleRow> visibleRows() const override;
    qsizetype caretRow(qsizetype cursor, bool upstream) const override { return rowOf(cursor, upstream); }
    // The paint's rows are kept as well: the caret's row was shaped for the caret before the
    // paint, and the rows an edit did not change keep their shapes through it.
    Shaped shapeVisible(const VisibleRow &row) const override { return keptRow(row.number); }
    Shaped shapedAt(qsizetype position, bool upstream) const override;
    std::pair<qsizetype, bool> hitTest(QPointF point) const override;
    std::pair<qsizetype, qsizetype> visibleRange() const override;
    std::shared_ptr<const void> saveLayout(qsizetype *bytes) const override { return m_rows.saveLayout(bytes); }

private:
    void fontChanged(const QFont &font) override { m_rows.setFont(font); }
    void areaChanged() override;
    void followEdit(const TextEdit &edit, const QHash<qsizetype, bool> &shownDirections) override;
    void followReset() override;
    bool followRestore(const std::shared_ptr<const void> &saved) override;
    void keepUnchanged(const TextEdit &edit, std::vector<std::pair<qsizetype, Shaped>> &&shown) override;
    [[nodiscard]] QRectF rowRect(qsizetype number) const;

    RowIndex m_rows;
    qsizetype m_topRow { 0 };
    RowChange m_changed;
    qsizetype m_hardLines { 1 }; // the text's hard lines after the last edit
};

// The one-line field's line: one row, its x positions from the line's metrics, scrolled by
// scrollX (the logical x at the text area's leading edge).
//
// A long line is measured only around what the field shows. Its x positions come in one of two
// frames, as the view stands: from the line's start (x 0 at the start, the metrics' own), or,
// when the view is near the end of a line whose start was never measured (after a paste or
// End), from its end: there x is kLineEndX less the width of the text from the position to the
// end, measured from the last run start before the view (the tail). Distances within a frame
// are exact, every x from the start is below every x from the end, and the view moves to the
// other frame only when the caret goes where that frame is cheaper to measure (Home, End).
class LineLayout final : public FieldLayout {
public:
    // The x of the line's end in the frame from the end, far beyond any real line's width.
    static constexpr double kLineEndX = double(qint64(1) << 34);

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
    [[nodiscard]] bool measuredFromEnd() const noexcept { return m_scrollX >= kLineEndX / 2; }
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
    [[nodiscard]] bool useTailFor(qsizetype position) const;

    LineMetrics m_line;
    mutable double m_scrollX { 0 };
    mutable std::unique_ptr<TextStore> m_tailText;
    mutable std::unique_ptr<LineMetrics> m_tail;
    mutable qsizetype m_tailStart { -1 };
    mutable bool m_tailHasTab { false };
    mutable qsizetype m_headReach { 0 }; // the metrics from the start were asked this far
};

} // namespace znk
