// The entry field's own state beside its control and its layout (scrolling, the caret's blink,
// the mouse, the input method's composition, the context menu), shared by the field's source
// files: TextField.cpp (its interface and geometry), TextFieldPaint.cpp (painting) and
// TextFieldInput.cpp (keys, mouse, input method, menu). Private to them.
#pragma once

#include "TextField.h"

#include "FieldControl.h"
#include "LineLayout.h"
#include "WrappedLayout.h"
#include "TextFieldMime.h"

#include <QBasicTimer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>
#include <algorithm>
#include <memory>
#include <optional>

namespace znk {

// How much text around the caret an input method is told.
inline constexpr qsizetype kSurroundingReach = 1024;
// A whole text replaced that was at least this long hands the memory it freed back to the system.
inline constexpr qsizetype kReturnMemoryUnits = qsizetype(1) << 20;
inline constexpr int kHorizontalMargin = 2;
inline constexpr int kMemoMargin = 4;
inline constexpr int kAutoScrollInterval = 50;
// The line width the pre-edit is laid out at: it never wraps, and stays far below Qt's fixed-point limit.
inline constexpr qreal kUnboundedWidth = qreal(1 << 24);

struct TextField::Impl {
    TextField &q;
    std::unique_ptr<WrappedLayout> wrapped; // the memo's
    std::unique_ptr<LineLayout> oneLine;    // the one-line field's
    QBasicTimer blink;
    bool caretShown { true };
    QBasicTimer autoScroll;
    QPoint lastMouse;
    bool selecting { false };
    std::optional<std::pair<quint64, QPointF>> lastDoubleClick; // its time stamp and place
    QPointer<QMenu> menu;
    int preeditCursor { 0 };
    bool scrollBarPending { false }; // memo: hidden, its scroll bar not yet fitted to its rows
    bool caretPending { false };     // memo: hidden, its caret not yet scrolled into view
    std::optional<double> scrollBeforePreedit; // one-line field: the view to go back to when a composition is cancelled
    int wheelAngle { 0 };      // memo: the wheel's turn not yet scrolled, times wheelScrollLines()
    double wheelPixels { 0 };  // memo: a touchpad's pixels not yet scrolled
    // What the memo's last paint showed of its caret and its selection, so that a change
    // repaints the rows it touches and no others (the one-line field repaints its one row).
    QRect paintedCaret;
    std::pair<qsizetype, qsizetype> paintedSelection { 0, 0 };
    QRect paintedSelectionRect;
    bool editedSincePaint { false }; // the painted selection's positions are the text's before an edit

    explicit Impl(TextField &field)
        : q(field)
    {
    }

    const FieldControl &control() const { return *q.m_control; }
    const TextStore &store() const { return q.m_control->store(); }
    qsizetype cursor() const { return q.m_control->cursor(); }

    FieldLayout &view() const
    {
        if (wrapped)
            return *wrapped;
        return *oneLine;
    }
    // The text area and the font go into the layout when they change, and only then: on a
    // resize, and on a font or style change (a style sheet's font arrives with the polish).
    void pushView()
    {
        view().setArea(q.textArea());
        view().setFont(q.font());
    }
    // Qt sends a hidden widget no resize event when its geometry is set: it keeps the event
    // pending until the widget is shown. A hidden field (a memo the mode switch put away, a
    // field in a window not shown yet) still counts its rows at its size, so before it answers
    // from its layout it takes that pending event, and its polish, as showing it would.
    void takePendingGeometry() const
    {
        q.ensurePolished();
        if (q.testAttribute(Qt::WA_PendingResizeEvent)) {
            q.setAttribute(Qt::WA_PendingResizeEvent, false);
            QResizeEvent resize(q.size(), QSize());
            QCoreApplication::sendEvent(&q, &resize);
        }
    }
    FieldLayout &layout() const
    {
        if (!q.isVisible())
            takePendingGeometry();
        return view();
    }
    // The memo's layout, and the one-line field's: each asked only of its own field.
    WrappedLayout &rowsLayout() const
    {
        Q_ASSERT(wrapped);
        layout();
        return *wrapped;
    }
    LineLayout &lineLayout() const
    {
        Q_ASSERT(oneLine);
        layout();
        return *oneLine;
    }
    const RowIndex &syncedRows() const { return rowsLayout().rows(); }
    qreal rowHeight() const { return layout().rowHeight(); }
    int visibleRowCount() const { return rowsLayout().visibleRowCount(); }
    qsizetype topRow() const { return wrapped ? wrapped->topRow() : 0; }
    double scrollX() const { return oneLine ? oneLine->scrollX() : 0; }
    void setScrollX(double x) { lineLayout().setScrollX(x); }
    void clampScrollX() { lineLayout().clampScrollX(); }
    Shaped shapeRow(qsizetype row) const { return rowsLayout().shapeRow(row); }
    Shaped keptRow(qsizetype row) const { return rowsLayout().keptRow(row); }
    Shaped paintedWindow() const { return lineLayout().paintedWindow(); }
    std::pair<qsizetype, bool> hitTest(QPointF point) const { return layout().hitTest(point); }
    bool isRightToLeftLine(qsizetype hardLine) const { return layout().isRightToLeftLine(hardLine); }
    bool oneLineRightToLeft() const { return lineLayout().isRightToLeft(); }
    qsizetype rowOfCaret() const { return rowsLayout().rowOf(cursor(), control().isUpstream()); }

    // The pre-edit shaped on its own, as the one-line field shows it at the caret.
    std::unique_ptr<QTextLayout> preeditLayout() const
    {
        auto layout = std::make_unique<QTextLayout>(q.m_preedit, q.font());
        layout->setTextOption(FieldLayout::optionFor(q.m_preedit.isRightToLeft()));
        this->layout().finishLayout(*layout, kUnboundedWidth);
        return layout;
    }
    // One-line field: the view scrolls so that the pre-edit's end, and its cursor before all,
    // are in view; the view it left is kept for a cancelled composition.
    void showPreedit()
    {
        if (!scrollBeforePreedit)
            scrollBeforePreedit = scrollX();
        const std::unique_ptr<QTextLayout> layout = preeditLayout();
        const QTextLine textLine = layout->lineAt(0);
        const double x = lineLayout().xOf(cursor());
        const double end = x + textLine.naturalTextWidth() + 1; // the pre-edit's cursor may stand after its end
        const double cursor = x + textLine.cursorToX(preeditCursor);
        const double width = q.textArea().width();
        if (end > scrollX() + width - 1)
            setScrollX(end - width + 1);
        if (cursor < scrollX())
            setScrollX(cursor);
    }
    void endPreedit(bool cancelled)
    {
        preeditCursor = 0;
        if (!scrollBeforePreedit)
            return;
        if (cancelled)
            setScrollX(*scrollBeforePreedit);
        scrollBeforePreedit.reset();
        clampScrollX();
        q.ensureCursorVisible();
    }

    qsizetype snap(qsizetype position) const { return control().snap(position); }
    qsizetype snapForward(qsizetype position) const { return control().snapForward(position); }

    // The stretch of text an input method is told of, [from, to): around a short selection,
    // around the caret alone when the selection is longer (select all of a long text must not
    // hand it the whole text). The positions it sends back count from `from`.
    std::pair<qsizetype, qsizetype> surrounding() const
    {
        const bool whole = q.selectionEnd() - q.selectionStart() <= kSurroundingReach;
        const qsizetype first = whole ? q.selectionStart() : cursor();
        const qsizetype last = whole ? q.selectionEnd() : cursor();
        return { snap(std::max<qsizetype>(0, first - kSurroundingReach)),
                 snapForward(std::min(store().units(), last + kSurroundingReach)) };
    }

    // A memo the program has hidden wraps no rows for its scroll bar or caret: that waits for
    // it to be shown (a one-line drop gives the hidden memo its text too).
    bool deferredWhileHidden() const { return q.isHidden() && q.testAttribute(Qt::WA_WState_ExplicitShowHide); }

    void updateScrollBar()
    {
        if (!q.m_scrollBar)
            return;
        if (deferredWhileHidden()) {
            scrollBarPending = true;
            return;
        }
        const int page = visibleRowCount();
        const qsizetype maximum = std::max<qsizetype>(0, syncedRows().rowCount() - page);
        q.m_scrollBar->setPageStep(page);
        q.m_scrollBar->setSingleStep(1);
        q.m_scrollBar->setRange(0, int(std::min<qsizetype>(maximum, INT_MAX)));
    }

    void restartBlink()
    {
        caretShown = true;
        const int flash = QGuiApplication::styleHints()->cursorFlashTime();
        if (q.hasFocus() && flash > 0)
            blink.start(flash / 2, &q);
        else
            blink.stop();
        repaintCaretAndSelection();
    }

    // The memo's rows [first, end) where the paint draws them, within the text area; an end past
    // the view reaches the view's bottom.
    QRect rowsRect(qsizetype first, qsizetype end) const;
    // The rows that text [from, to) lies on, a soft break's position on both of its rows.
    QRect rangeRect(qsizetype from, qsizetype to) const;
    // Repaints the rows an edit changed (all of them for a new text, or when the rows after it moved).
    void repaintRows(const RowChange &change);
    // Repaints where the caret and the selection were painted, and where they are now.
    void repaintCaretAndSelection();
    // The caret as the paint draws it and the selection it shows, as they stand now.
    QRect caretBox() const;
    std::pair<qsizetype, qsizetype> shownSelection() const;
    void notePainted();

    bool selectionShown() const
    {
        return q.hasFocus() && q.window()->isActiveWindow();
    }

    void setPrimarySelection()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (clipboard && clipboard->supportsSelection() && q.hasSelection())
            clipboard->setMimeData(new TextFieldMime(store(), q.selectionStart(), q.selectionEnd()),
                                   QClipboard::Selection);
    }

    void openMenu(QPoint globalPosition);

    // A left press within the double-click time of a double-click, near where it was.
    bool isThirdClick(const QMouseEvent &press)
    {
        const auto doubleClick = std::exchange(lastDoubleClick, std::nullopt);
        if (!doubleClick || (press.modifiers() & Qt::ShiftModifier))
            return false;
        const quint64 interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        const QPointF moved = press.position() - doubleClick->second;
        return press.timestamp() - doubleClick->first <= interval
            && moved.manhattanLength() <= QGuiApplication::styleHints()->startDragDistance();
    }

    // What an edit by the user came to: a refusal for capacity is told, a change brings the
    // caret into view.
    void reportUserEdit(EditResult result)
    {
        if (result == EditResult::OverCapacity && q.capacityExceeded)
            q.capacityExceeded();
        else if (result == EditResult::Changed)
            q.ensureCursorVisible();
    }

};

} // namespace znk
