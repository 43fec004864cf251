// The memo's layout: its rows wrapped at the text area's width (see FieldLayout.h).
#pragma once

#include "FieldLayout.h"

namespace znk {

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

} // namespace znk
