/*
 * Lays text out as wrapped rows of equal height and converts between text positions, row numbers
 * and places in the view. An edit goes through followEdit(), which records the changed rows in
 * m_changed; keepUnchanged() depends on that record, so it must come second. Shapes in m_kept go
 * by row number and carry their own rectangles, so both are renewed when rows move. Painting and
 * hit testing use the same top row, area and row height.
 */
#include "WrappedLayout.h"

#include "TextMeasure.h"

#include <QTextLayout>
#include <algorithm>
#include <utility>

namespace znk {
WrappedLayout::WrappedLayout(const FieldControl &control, const QFont &font)
    : FieldLayout(control)
    , m_rows(control.store(), font, qreal(INT_MAX))
    , m_hardLines(control.store().hardLineCount())
{
    m_font = font;
}

void WrappedLayout::followEdit(const TextEdit &edit, const QHash<qsizetype, bool> &shownDirections)
{
    const qsizetype linesBefore = std::exchange(m_hardLines, m_control.store().hardLineCount());
    m_changed = m_rows.onEdit(edit);
    if (m_changed.all())
        return;
    // A row is drawn in its hard line's direction, taken from the line's first strong character:
    // an edit near a line's start may turn it, and an edit that adds or takes line breaks hands
    // rows to another line. Those lines are redrawn whole.
    const TextStore &store = m_control.store();
    const qsizetype head = store.lineOf(edit.position);
    const qsizetype last = store.lineOf(edit.position + edit.inserted);
    // Either test alone would miss a case: replacing text that holds one break with other text
    // holding one leaves the count equal, but the insertion then spans two lines.
    bool turned = linesBefore != m_hardLines || head != last;
    // Only an edit near the line's start is checked for a changed direction. A line with no
    // recorded direction counts as turned.
    if (!turned && edit.position - store.lineStart(head) < kDirectionReach) {
        const auto shown = shownDirections.constFind(head);
        turned = shown == shownDirections.constEnd() || *shown != isRightToLeftLine(head);
    }
    if (!turned)
        return;
    const qsizetype from = std::min(m_changed.first, m_rows.rowOfPosition(store.lineStart(head)));
    const qsizetype to = std::max(m_changed.first + m_changed.inserted, m_rows.rowOfPosition(store.lineEnd(last)) + 1);
    const qsizetype moved = m_changed.inserted - m_changed.removed;
    // from and to are new row numbers, so the old count is found by taking off the rows gained. If
    // 1 row became 2 at row 5 and the line now fills rows 4–8, from is 4, to is 9, and the change
    // becomes 4 rows replaced by 5.
    m_changed = RowChange { from, to - from - moved, to - from };
}

// Takes shapes under their old row numbers and drops those inside the change. If 1 row became 2 at
// row 5 and 3 units were added, old row 6 becomes 7 and a start of 80 becomes 83. The runs hold
// text positions too, so they move as well.
void WrappedLayout::keepUnchanged(const TextEdit &edit, std::vector<std::pair<qsizetype, Shaped>> &&shown)
{
    if (m_changed.all() || !m_keepShapes)
        return;
    // The rows before the change are where they were with the text they had; those after it
    // hold the text they had, moved by the units and the rows the edit added.
    const qsizetype firstAfter = m_changed.first + m_changed.removed;
    const qsizetype rowsMoved = m_changed.inserted - m_changed.removed;
    const qsizetype unitsMoved = edit.inserted - edit.removed;
    for (auto &[number, shaped] : shown) {
        if (number < m_changed.first) {
            m_kept.emplace_back(number, std::move(shaped));
        } else if (number >= firstAfter) {
            const qsizetype now = number + rowsMoved;
            shaped.start += unitsMoved;
            for (ShapedRun &run : shaped.runs)
                run.start += unitsMoved;
            shaped.rowRect = rowRect(now);
            m_kept.emplace_back(now, std::move(shaped));
        }
    }
}

QRectF WrappedLayout::rowRect(qsizetype number) const
{
    const qreal top = m_area.top() + qreal(number - m_topRow) * rowHeight();
    return QRectF(m_area.left(), top, m_area.width(), rowHeight());
}

void WrappedLayout::followReset()
{
    m_rows.reset();
    m_hardLines = m_control.store().hardLineCount();
    m_changed = RowChange::whole();
}

bool WrappedLayout::followRestore(const std::shared_ptr<const void> &saved)
{
    m_hardLines = m_control.store().hardLineCount();
    m_changed = RowChange::whole();
    return m_rows.restoreLayout(saved);
}

void WrappedLayout::areaChanged()
{
    // No width yet (a field never laid out): one row a hard line.
    m_rows.setWidth(m_area.width() > 0 ? qreal(m_area.width()) : qreal(INT_MAX));
}

void WrappedLayout::setTopRow(qsizetype row)
{
    if (row == m_topRow)
        return;
    m_topRow = row;
    // A scroll moves the rows, their text stays: what was shaped is kept, moved with them.
    for (auto &[number, shaped] : m_kept)
        shaped.rowRect = rowRect(number);
}

// Counts full rows only, but at least 1: an area 100 high with rows of 18 gives 5, while
// visibleRows() also reports the sixth, cut off at the bottom.
int WrappedLayout::visibleRowCount() const { return std::max(1, int(m_area.height() / rowHeight())); }

qsizetype WrappedLayout::rowOf(qsizetype position, bool upstream) const
{
    return m_rows.rowOfPosition(position, upstream ? Affinity::Upstream : Affinity::Downstream);
}

// Leaves out the spaces at a soft break, so a row of 7 units ending in 2 spaces ends after 5. The
// last row of a hard line keeps its spaces.
qsizetype WrappedLayout::rowEnd(const Row &row) const
{
    qsizetype end = row.start + row.length;
    if (!row.lastOfLine) {
        while (end > row.start && TextMeasure::isSpace(m_control.store().at(end - 1).unicode()))
            --end;
    }
    return end;
}

Shaped WrappedLayout::shapeRow(qsizetype number) const
{
    const Row row = m_rows.row(number);
    const QRect area = m_area;
    qsizetype length = std::min(row.length, kMaxShaped);
    // A cut at kMaxShaped can fall anywhere in the text, so it goes through snap(); a row shaped
    // whole keeps its own end.
    if (length < row.length)
        length = m_control.snap(row.start + length) - row.start;
    const bool rtl = isRightToLeftLine(row.line);
    // A right-to-left row ends at the text area's right edge.
    const ShapeSetup setup { m_font, rowHeight(), rtl, rtl ? double(area.left() + area.width()) : double(area.left()),
                             length == row.length };
    Shaped shaped = shapeRuns(displayText(row.start, length), row.start, m_rows.runsOfRow(number), setup, rowRect(number));
    shaped.keepsCaretInRow = true;
    return shaped;
}

Shaped WrappedLayout::keptRow(qsizetype number) const
{
    return kept(number, [&] { return shapeRow(number); });
}

std::vector<FieldLayout::VisibleRow> WrappedLayout::visibleRows() const
{
    std::vector<VisibleRow> shown;
    const qreal height = rowHeight();
    const qsizetype total = m_rows.rowCount();
    for (qsizetype i = m_topRow; i < total; ++i) {
        const qreal y = m_area.top() + qreal(i - m_topRow) * height;
        if (y >= m_area.bottom() + 1)
            break;
        const Row row = m_rows.row(i);
        shown.push_back({ i, row.start, row.start + row.length, QRectF(m_area.left(), y, m_area.width(), height) });
    }
    return shown;
}

Shaped WrappedLayout::shapedAt(qsizetype position, bool upstream) const { return keptRow(rowOf(position, upstream)); }

std::pair<qsizetype, bool> WrappedLayout::hitTest(QPointF point) const
{
    // Rounds down rather than towards zero, so a point 5 pixels above the area gives row offset
    // -1, not 0. The clamp then needs at least one row to exist.
    const double rowOffset = std::floor((point.y() - m_area.top()) / rowHeight());
    const qsizetype number = std::clamp<qsizetype>(m_topRow + qsizetype(rowOffset), 0, m_rows.rowCount() - 1);
    const Shaped shaped = keptRow(number);
    const Row row = m_rows.row(number);
    const qsizetype position = shaped.positionAt(point.x());
    // The end of a wrapped row is also the start of the next, so the flag says which was hit: in a
    // row of 12 units from 40, position 52 sets it.
    const bool softEnd = !row.lastOfLine && position >= row.start + row.length;
    return { m_control.snap(position), softEnd };
}

std::pair<qsizetype, qsizetype> WrappedLayout::visibleRange() const
{
    const std::vector<VisibleRow> rows = visibleRows();
    if (rows.empty())
        return { 0, 0 };
    return { rows.front().start, rows.back().end };
}

} // namespace znk
