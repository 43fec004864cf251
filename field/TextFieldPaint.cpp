/*
 * Draws a text field and works out which parts to repaint when its rows, caret or selection
 * change. A paint takes one of three ways: stored rows with a caret, a multi-line composition
 * wrapped around the pre-edit, or a one-line composition with a gap opened at the caret. An
 * ordinary multi-line paint records the caret and selection it showed, and
 * repaintCaretAndSelection() compares that record with the present state. An edit makes the
 * recorded offsets useless, so repaintRows() raises editedSincePaint and the recorded rectangle is
 * used instead.
 */
#include "TextFieldImpl.h"

#include "PreeditRows.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace znk {

void TextField::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    // The panel is drawn before the clip is set, because its frame lies outside the text area.
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);

    const QRect area = textArea();
    const QRect clip = area.adjusted(m_multiLine ? -kMemoMargin : -kHorizontalMargin, 0,
                                     m_multiLine ? kMemoMargin : kHorizontalMargin, 0);
    painter.setClipRect(clip & event->rect());
    const QPalette &pal = palette();
    painter.setPen(pal.color(QPalette::Text));
    const bool showSelection = m_d->selectionShown() && hasSelection();
    QTextLayout::FormatRange selection;
    selection.format.setBackground(pal.brush(QPalette::Highlight));
    selection.format.setForeground(pal.brush(QPalette::HighlightedText));
    auto drawShaped = [&](const Shaped &shaped) {
        shaped.draw(painter, showSelection ? selectionStart() : 0, showSelection ? selectionEnd() : 0, selection,
                    pal.brush(QPalette::Highlight));
    };

    if (!m_preedit.isEmpty()) {
        if (m_multiLine) {
            paintComposingRows(painter, event->rect());
            // The composition moves rows about: whatever changes next repaints the whole view.
            m_d->paintedCaret = m_d->paintedSelectionRect = rect();
            // Sends repaintCaretAndSelection() to its edited branch, which uses the rectangle
            // saved here; the return below skips notePainted(), which would overwrite these marks.
            m_d->editedSincePaint = true;
        } else {
            paintComposingLine(painter);
        }
        return;
    }
    // The rows visibleRows() reports, each drawn where it reports it.
    const FieldLayout &layout = m_d->layout();
    const qsizetype caretRow = layout.caretRow(cursorPosition(), m_control->isUpstream());
    const QRect exposed = event->rect();
    std::optional<Shaped> caretPiece;
    for (const FieldLayout::VisibleRow &row : layout.visibleRows()) {
        // QRect::bottom() is the last pixel, not the edge: 20 exposed pixels from 0 have bottom
        // 19, hence the + 1. A row that only touches the edge at 20 is still drawn.
        if (row.rect.bottom() < exposed.top() || row.rect.top() > exposed.bottom() + 1)
            continue;
        Shaped shaped = layout.shapeVisible(row);
        drawShaped(shaped);
        // Reuses the shape for the caret, which is painted after all rows. If the caret's row was
        // skipped above, no caret is painted.
        if (row.number == caretRow)
            caretPiece = std::move(shaped);
    }

    if (caretPiece && hasFocus() && m_d->caretShown) {
        const QRectF caret(caretPiece->caretX(cursorPosition()), caretPiece->rowRect.top(), 1, caretPiece->rowRect.height());
        painter.fillRect(caret, pal.brush(QPalette::Text));
    }
    if (m_multiLine)
        m_d->notePainted();
}

// Gives the rectangle of the rows from first up to, but not including, end, or an empty one when
// none is on view; wrapped must be set. With top row 10 and 5 full rows, end is held to 16 to take
// in the partly shown row. At 18 pixels a row, rows 12 and 13 give a band 36 high, 36 below the
// area's top.
QRect TextField::Impl::rowsRect(qsizetype first, qsizetype end) const
{
    const QRect area = q.textArea();
    const QRect painted = area.adjusted(-kMemoMargin, 0, kMemoMargin, 0);
    const qsizetype top = topRow();
    first = std::max(first, top);
    end = std::min(end, top + wrapped->visibleRowCount() + 1);
    if (first >= end)
        return {};
    const qreal height = wrapped->rowHeight();
    const qreal y = area.top() + qreal(first - top) * height;
    return QRectF(painted.left(), y, painted.width(), qreal(end - first) * height).toAlignedRect() & painted;
}

// An offset at a soft break may belong to the row before or after it. Taking the earlier row for
// from and the later one for to covers a highlight on either side.
QRect TextField::Impl::rangeRect(qsizetype from, qsizetype to) const
{
    if (from >= to)
        return {};
    const qsizetype first = std::min(wrapped->rowOf(from, false), wrapped->rowOf(from, true));
    const qsizetype last = std::max(wrapped->rowOf(to, false), wrapped->rowOf(to, true));
    return rowsRect(first, last + 1);
}

// The flag is raised before the early returns because offsets from the last paint no longer fit
// the text. A change at row 4 with 2 rows inserted repaints rows 4 and 5, or down to the view's
// bottom if later rows moved.
void TextField::Impl::repaintRows(const RowChange &change)
{
    editedSincePaint = true;
    if (!wrapped || change.all()) {
        q.update();
        return;
    }
    if (q.isVisible())
        q.update(rowsRect(change.first, change.movesRowsAfter() ? RowChange::All : change.first + change.inserted));
}

// Empty when no caret is drawn, so updating it does nothing. The extra pixel on each side allows
// for a caret at a fractional x.
QRect TextField::Impl::caretBox() const
{
    if (!q.hasFocus() || !caretShown)
        return {};
    const QRect area = q.textArea();
    return q.cursorRect().toAlignedRect().adjusted(-1, 0, 1, 0) & area.adjusted(-kMemoMargin, 0, kMemoMargin, 0);
}

std::pair<qsizetype, qsizetype> TextField::Impl::shownSelection() const
{
    if (!selectionShown() || !q.hasSelection())
        return { 0, 0 };
    return { q.selectionStart(), q.selectionEnd() };
}

void TextField::Impl::repaintCaretAndSelection()
{
    if (!wrapped) {
        q.update();
        return;
    }
    if (!q.isVisible() || !q.updatesEnabled())
        return; // it is painted whole when it shows
    q.update(paintedCaret);
    q.update(caretBox());
    const auto [start, end] = shownSelection();
    const auto [paintedStart, paintedEnd] = paintedSelection;
    if (editedSincePaint) {
        // The recorded offsets belong to the text before the edit, but the rectangle still tells
        // where the highlight was painted.
        q.update(paintedSelectionRect);
        q.update(rangeRect(start, end));
    } else if (paintedStart == paintedEnd || start == end) {
        q.update(rangeRect(paintedStart, paintedEnd));
        q.update(rangeRect(start, end));
    } else {
        // Both ends may have moved: what lies between the old and the new of each changed.
        q.update(rangeRect(std::min(start, paintedStart), std::max(start, paintedStart)));
        // Growing a selection from 5–20 to 5–32 gives an empty range for the start and 20–32 for
        // the end, so rows wholly before 20 are left alone.
        q.update(rangeRect(std::min(end, paintedEnd), std::max(end, paintedEnd)));
    }
}

void TextField::Impl::notePainted()
{
    // Every change since the last paint was repainted, so the whole view now shows the field as
    // it stands, whatever part this paint drew.
    paintedCaret = caretBox();
    paintedSelection = shownSelection();
    paintedSelectionRect = rangeRect(paintedSelection.first, paintedSelection.second);
    editedSincePaint = false;
}

void TextField::paintComposingRows(QPainter &painter, const QRect &exposed)
{
    const RowIndex &index = m_d->syncedRows();
    const QRect area = textArea();
    const qreal height = m_d->rowHeight();
    const qsizetype top = m_d->topRow();
    const qsizetype caretRow = m_d->rowOfCaret();
    const bool rtl = m_d->isRightToLeftLine(index.row(caretRow).line);
    // A right-to-left row starts at left + width, since right() is one less: 100 with width 300
    // gives 400, not 399.
    const ShapeSetup setup { font(), height, rtl, rtl ? double(area.left() + area.width()) : double(area.left()), true };
    const QRectF caretRowRect(area.left(), area.top() + qreal(caretRow - top) * height, area.width(), height);
    // Counts the rows from the caret's down to the partly shown one: top 10, 5 full rows and the
    // caret on 12 give 10 + 5 + 1 - 12 = 4. A caret far below the view would give a negative
    // count, hence the minimum of 1.
    const qsizetype wanted = std::max<qsizetype>(1, top + m_d->visibleRowCount() + 1 - caretRow);
    const PreeditRows composed = composePreeditRows(store(), index, caretRow, cursorPosition(), m_preedit, wanted, setup,
                                                    caretRowRect, &FieldLayout::displayForm);

    const QPalette &pal = palette();
    const bool showSelection = m_d->selectionShown() && hasSelection();
    QTextLayout::FormatRange selection;
    selection.format.setBackground(pal.brush(QPalette::Highlight));
    selection.format.setForeground(pal.brush(QPalette::HighlightedText));
    auto visible = [&](const QRectF &rect) {
        return rect.top() < area.bottom() + 1 && rect.bottom() >= exposed.top() && rect.top() <= exposed.bottom() + 1;
    };
    auto draw = [&](const Shaped &shaped, qsizetype from, qsizetype to) {
        if (visible(shaped.rowRect))
            shaped.draw(painter, showSelection ? from : 0, showSelection ? to : 0, selection, pal.brush(QPalette::Highlight));
    };

    // Rows above the caret's stand as counted; the caret's hard line is shown re-wrapped, and
    // the lines below it move down by the rows it gained.
    qsizetype shift = 0;
    // Starts above the view if the caret's row is there, since its composed rows may reach into
    // view and set the shift for later rows.
    for (qsizetype i = std::min(top, caretRow); i < index.rowCount(); ++i) {
        if (i == caretRow) {
            for (const Shaped &shaped : composed.rows)
                draw(shaped, composed.shown(selectionStart()), composed.shown(selectionEnd()));
            if (!composed.reachesLineEnd)
                break; // what it did not reach lies below the view
            // The loop's ++i makes the last step past the replaced rows. If 3 rows replace 2 at
            // row 12, i goes to 13 and then 14, shift is 1, and row 14 is drawn where 15 stood.
            i += composed.rowsReplaced - 1;
            shift = qsizetype(composed.rows.size()) - composed.rowsReplaced;
            continue;
        }
        const qreal y = area.top() + qreal(i - top + shift) * height;
        if (y >= area.bottom() + 1)
            break;
        if (y + height < exposed.top() || y > exposed.bottom() + 1)
            continue;
        Shaped shaped = m_d->shapeRow(i);
        shaped.rowRect.translate(0, qreal(shift) * height);
        draw(shaped, selectionStart(), selectionEnd());
    }

    // The pre-edit underlined, as input methods expect, and its own cursor.
    const QFontMetricsF metrics(font());
    // The text is centred in the row: height 20, font height 16, ascent 12 and underline position
    // 1 give 2 + 12 + 1 = 15.
    const qreal underline = (height - metrics.height()) / 2 + metrics.ascent() + metrics.underlinePos();
    const qsizetype preeditEnd = composed.caret + composed.length;
    const qsizetype cursor = composed.caret + m_d->preeditCursor;
    const Shaped *cursorRow = nullptr;
    for (const Shaped &shaped : composed.rows) {
        // A wrapped pre-edit is underlined row by row: 10–18 with a break at 14 gives 10–14 and
        // 14–18. In right-to-left text x2 may lie left of x1.
        const qsizetype a = std::max(composed.caret, shaped.start);
        const qsizetype b = std::min(preeditEnd, shaped.start + shaped.length);
        if (b > a) {
            const double x1 = shaped.xOf(a);
            const double x2 = shaped.xOf(b);
            painter.fillRect(QRectF(std::min(x1, x2), shaped.rowRect.top() + underline, std::abs(x2 - x1),
                                    std::max<qreal>(1, metrics.lineWidth())),
                             pal.brush(QPalette::Text));
        }
        // If two rows hold the cursor at their shared boundary, the earlier keeps it; a later row
        // takes over only when the cursor is past its start.
        if (shaped.holds(cursor) && (!cursorRow || cursor > shaped.start))
            cursorRow = &shaped;
    }
    if (cursorRow)
        painter.fillRect(QRectF(cursorRow->caretX(cursor), cursorRow->rowRect.top(), 1, height), pal.brush(QPalette::Text));
}

// Draws the same window twice to open a gap for the pre-edit. Left to right, with the caret at 100
// and a width of 30, the first pass shows what is left of 100; the second, moved by 30, shows what
// is right of 130, so a glyph at 105 lands at 135. Right to left, the gap is 70–100.
void TextField::paintComposingLine(QPainter &painter)
{
    const Shaped window = m_d->paintedWindow();
    const std::unique_ptr<QTextLayout> layout = m_d->preeditLayout();
    const QTextLine textLine = layout->lineAt(0);
    const double width = textLine.naturalTextWidth();
    const bool rtl = m_d->oneLineRightToLeft();
    const double caretX = window.xOf(cursorPosition());
    const QRectF row = window.rowRect;

    const QPalette &pal = palette();
    const bool showSelection = m_d->selectionShown() && hasSelection();
    QTextLayout::FormatRange selection;
    selection.format.setBackground(pal.brush(QPalette::Highlight));
    selection.format.setForeground(pal.brush(QPalette::HighlightedText));
    auto drawWindow = [&] {
        window.draw(painter, showSelection ? selectionStart() : 0, showSelection ? selectionEnd() : 0, selection,
                    pal.brush(QPalette::Highlight));
    };
    // The text before the caret where it stands, the text after it moved aside by the
    // pre-edit's width, each clipped to its side so nothing is painted twice.
    const double far = 1e6;
    painter.save();
    // Intersecting keeps the field's own clip in force. Without restore() after each pass, the two
    // sides' clips would combine and leave the second pass nothing to draw in.
    painter.setClipRect(rtl ? QRectF(caretX, row.top(), far, row.height()) : QRectF(caretX - far, row.top(), far, row.height()),
                        Qt::IntersectClip);
    drawWindow();
    painter.restore();
    painter.save();
    const double after = rtl ? caretX - width : caretX + width;
    // Set before translate(), so the clip stays in field coordinates and only the text moves.
    painter.setClipRect(rtl ? QRectF(after - far, row.top(), far, row.height()) : QRectF(after, row.top(), far, row.height()),
                        Qt::IntersectClip);
    painter.translate(rtl ? -width : width, 0);
    drawWindow();
    painter.restore();

    const QPointF origin(rtl ? caretX - width : caretX, row.top());
    QTextLayout::FormatRange underline;
    underline.start = 0;
    underline.length = int(m_preedit.size());
    underline.format.setFontUnderline(true);
    layout->draw(&painter, origin, { underline });
    const double x = origin.x() + textLine.cursorToX(m_d->preeditCursor);
    painter.fillRect(QRectF(x, row.top(), 1, row.height()), pal.brush(QPalette::Text));
}

} // namespace znk
