/*
 * Turns the field's key, focus, mouse, wheel, input method, drag and timer events into calls on
 * the control, which changes the text and moves the caret, and on the layout, which maps points to
 * positions and scrolls. The EditResult of a user's edit goes through reportUserEdit, which tells
 * of a capacity refusal or brings the caret into view. A mouse selection spans several events: a
 * left press sets `selecting`, moves extend the selection from the anchor, the auto-scroll timer
 * goes on extending it from `lastMouse` while the pointer rests outside, and the release or a loss
 * of focus ends it.
 */
#include "TextFieldImpl.h"

#include "FieldKeys.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMimeData>
#include <QWheelEvent>

namespace znk {

namespace {

// Entering other than by a left-button press selects the whole text; coming back to an
// activated window keeps whatever the user had selected.
bool focusSelectsAll(Qt::FocusReason reason)
{
    // A left press places the caret itself in mousePressEvent, so selecting everything first would
    // be pointless.
    if (reason == Qt::MouseFocusReason)
        return !(QGuiApplication::mouseButtons() & Qt::LeftButton);
    // A popup includes the field's own context menu: its Cut and Copy need the selection still
    // there when the focus comes back.
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

} // namespace

// A key is tried as a command first, then as text to type. One that is neither is ignored, which
// lets Qt offer it to the parent widget.
void TextField::keyPressEvent(QKeyEvent *event)
{
    // Shows the caret at once and starts its interval anew, so that it does not blink out while
    // keys keep coming.
    m_d->restartBlink();
    if (const FieldKeyBinding *binding = findFieldKey(event->key(), event->modifiers(), m_multiLine)) {
        if (runKey(*binding)) {
            m_d->repaintCaretAndSelection(); // a move to a row's other end keeps its position
            updateInputMethod();
            event->accept();
            return;
        }
    }
    const QString typed = event->text();
    if (keyTypes(typed, event->modifiers(), m_multiLine)) {
        m_d->reportUserEdit(m_control->typeText(typed, UndoHistory::Kind::Typing));
        m_d->repaintCaretAndSelection();
        updateInputMethod();
        event->accept();
        return;
    }
    event->ignore();
}

// True means the key is used up, even when the command changed nothing, such as a delete at the
// text's edge; keyPressEvent then neither types it nor passes it on.
bool TextField::runKey(const FieldKeyBinding &binding)
{
    FieldControl &control = *m_control;
    const bool extend = binding.extend;
    auto report = [this](EditResult result) { m_d->reportUserEdit(result); };
    // After a move, with Shift the selection is offered as the primary selection.
    auto moved = [&] {
        ensureCursorVisible();
        if (extend)
            m_d->setPrimarySelection();
    };
    // Translates a direction on screen into one in the text, by the direction of the caret's line.
    // Left in a right-to-left line gives false != true, so the caret moves forward; Left in a
    // left-to-right line gives false != false, so it moves back.
    auto forwardOnScreen = [&](bool right) {
        const qsizetype cursor = control.cursor();
        const bool rtl = m_multiLine ? m_d->isRightToLeftLine(store().lineOf(cursor)) : m_d->oneLineRightToLeft();
        return right != rtl;
    };

    switch (binding.command) {
    case FieldKey::Nothing:
        // Counts as handled: a key bound to this does nothing here and does not reach the parent
        // either.
        return true;
    case FieldKey::Left:
    case FieldKey::Right:
        control.moveByGrapheme(forwardOnScreen(binding.command == FieldKey::Right), extend);
        moved();
        return true;
    case FieldKey::WordLeft:
    case FieldKey::WordRight:
        control.moveByWord(forwardOnScreen(binding.command == FieldKey::WordRight), extend);
        moved();
        return true;
    case FieldKey::RowUp:
    case FieldKey::RowDown:
    case FieldKey::PageUp:
    case FieldKey::PageDown: {
        const bool page = binding.command == FieldKey::PageUp || binding.command == FieldKey::PageDown;
        const bool down = binding.command == FieldKey::RowDown || binding.command == FieldKey::PageDown;
        const qsizetype step = page ? m_d->visibleRowCount() : 1;
        const qsizetype row = m_d->rowOfCaret();
        const qsizetype lastRow = rowCount() - 1;
        // With 10 visible rows, Page Up from row 2 aims at row -8 and is clamped to row 0, so the
        // caret still moves there at its x. From row 0 the target equals the row, and the caret
        // goes to the text's start instead.
        const qsizetype target = std::clamp<qsizetype>(down ? row + step : row - step, 0, lastRow);
        // A run of vertical moves keeps aiming at the x it began with, so passing through a short
        // row does not lose the column.
        const double x = control.goalX() ? *control.goalX() : cursorRect().left();
        if (page) {
            // The view moves by as many rows as the caret, which keeps the caret at the same
            // height on screen except where either is clamped at an end.
            const qsizetype top = m_d->topRow() + (down ? step : -step);
            m_scrollBar->setValue(int(std::clamp<qsizetype>(top, 0, m_scrollBar->maximum())));
        }
        qsizetype position = down ? store().units() : 0; // from the last or first row: to the end
        bool upstream = false;
        if (target != row) {
            const Shaped shaped = m_d->keptRow(target);
            const Row rowData = m_d->syncedRows().row(target);
            position = control.snap(shaped.positionAt(x));
            // At a soft break one position is both this row's end and the next row's start. For a
            // row starting at 10 with length 20, position 30 is marked upstream so that the caret
            // shows on this row and not on the one below.
            upstream = !rowData.lastOfLine && position >= rowData.start + rowData.length;
        }
        control.moveCaret(position, extend, upstream);
        moved();
        // Comes after the move, so that the next vertical key starts from this x and not from
        // where the caret landed on a shorter row.
        control.setGoalX(x);
        return true;
    }
    case FieldKey::RowStart:
    case FieldKey::RowEnd:
        if (m_multiLine) {
            const bool end = binding.command == FieldKey::RowEnd;
            const Row row = m_d->syncedRows().row(m_d->rowOfCaret());
            // When this end lies before start + length, the position belongs to this row alone and
            // needs no upstream mark.
            const qsizetype rowEnd = m_d->wrapped->rowEnd(row);
            // A row broken inside a word ends where the next starts: the caret stays on this one.
            control.moveCaret(end ? rowEnd : row.start, extend, end && !row.lastOfLine && rowEnd == row.start + row.length);
            moved();
            return true;
        }
        [[fallthrough]]; // the one-line field's row is its whole text
    case FieldKey::TextStart:
    case FieldKey::TextEnd: {
        // RowEnd is tested too because the one-line field falls through to here from the case
        // above.
        const bool end = binding.command == FieldKey::TextEnd || binding.command == FieldKey::RowEnd;
        control.moveCaret(end ? store().units() : 0, extend);
        moved();
        return true;
    }
    case FieldKey::DeleteBackward:
    case FieldKey::DeleteWordBackward:
        report(control.deleteBackward(binding.command == FieldKey::DeleteWordBackward));
        return true;
    case FieldKey::DeleteForward:
    case FieldKey::DeleteWordForward:
        report(control.deleteForward(binding.command == FieldKey::DeleteWordForward));
        return true;
    case FieldKey::NewLine:
        report(control.typeText(QStringLiteral("\r\n"), UndoHistory::Kind::Typing));
        return true;
    case FieldKey::Copy:
        copy();
        return true;
    case FieldKey::Cut:
        report(cut());
        return true;
    case FieldKey::Paste:
        report(paste());
        return true;
    case FieldKey::Undo:
        report(undo());
        return true;
    case FieldKey::Redo:
        report(redo());
        return true;
    case FieldKey::ContextMenu:
        // A key gives no pointer position, so the menu opens just below the caret.
        m_d->openMenu(mapToGlobal(cursorRect().bottomLeft().toPoint()));
        return true;
    }
    return false;
}

void TextField::keyReleaseEvent(QKeyEvent *event)
{
    // A held key sends a release with each repeat; the callback hears only of the real one.
    if (!event->isAutoRepeat() && keyReleased)
        keyReleased(event);
    QWidget::keyReleaseEvent(event);
}

void TextField::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_autoSelect && focusSelectsAll(event->reason()))
        selectAll();
    m_d->restartBlink();
    // The selection is shown only while the field has the focus, so more than the caret can change
    // here.
    update();
}

void TextField::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (!m_preedit.isEmpty()) {
        // An unfinished composition is dropped: it was never part of the text.
        m_preedit.clear();
        // Passing true marks the composition as cancelled: the one-line field scrolls back to the
        // view it had before the pre-edit was shown.
        m_d->endPreedit(true);
        // The input method is told as well, or it could go on composing from a pre-edit the field
        // no longer holds.
        QGuiApplication::inputMethod()->reset();
    }
    m_d->blink.stop();
    m_d->autoScroll.stop();
    // The button's release may not reach the field any more; without this, a later move with the
    // button down would go on extending the old selection.
    m_d->selecting = false;
    m_control->breakUndoGroup();
    update();
}

void TextField::mousePressEvent(QMouseEvent *event)
{
    m_d->lastMouse = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // The check uses up the remembered double-click, so a fourth press places the caret as
        // usual. Returning before `selecting` is set also keeps a drag from this press from
        // changing the selection.
        if (m_d->isThirdClick(*event)) {
            // A third click keeps what the double-click selected (the whole text, by the form).
            event->accept();
            return;
        }
        const auto [position, softEnd] = m_d->hitTest(event->position());
        const bool extend = event->modifiers() & Qt::ShiftModifier;
        // With Shift the old anchor stays and the selection grows to the click; without it both
        // ends are the same and the selection is empty. `softEnd` goes along because a position at
        // a soft break lies on two rows.
        moveSelection(extend ? anchor() : position, position, softEnd);
        m_d->selecting = true;
        ensureCursorVisible();
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        if (clipboard && clipboard->supportsSelection()) {
            // The caret goes to the click before the paste, so the text goes in there and not
            // where the caret was. On a platform without a primary selection the click does
            // nothing, but is still accepted.
            setCursorPosition(m_d->hitTest(event->position()).first);
            m_d->reportUserEdit(paste(QClipboard::Selection));
        }
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TextField::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_d->selecting || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    m_d->lastMouse = event->position().toPoint();
    const QRect area = textArea();
    // Only the direction the field scrolls in counts: above or below for the memo, left or right
    // for the one-line field.
    const bool outside = m_multiLine ? (m_d->lastMouse.y() < area.top() || m_d->lastMouse.y() > area.bottom())
                                     : (m_d->lastMouse.x() < area.left() || m_d->lastMouse.x() > area.right());
    if (outside) {
        // Started only when idle: restarting it on each move would put off the tick as long as
        // moves come faster than the interval.
        if (!m_d->autoScroll.isActive())
            m_d->autoScroll.start(kAutoScrollInterval, this);
    } else {
        m_d->autoScroll.stop();
    }
    const auto [position, softEnd] = m_d->hitTest(event->position());
    moveSelection(anchor(), position, softEnd);
    event->accept();
}

void TextField::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_d->selecting) {
        m_d->selecting = false;
        m_d->autoScroll.stop();
        // Offered once when the drag ends, not on each move. After a plain click nothing is
        // selected and the primary selection stays as it was.
        m_d->setPrimarySelection();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TextField::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const auto [from, to] = m_control->wordAt(m_d->hitTest(event->position()).first);
    setSelection(from, to);
    m_d->setPrimarySelection();
    m_d->selecting = false;
    // Kept for isThirdClick, which compares the next left press with this time and place.
    m_d->lastDoubleClick = std::make_pair(event->timestamp(), event->position());
    event->accept();
    // Called last, so that a selection made by the callback is not overwritten by the word's.
    if (doubleClicked)
        doubleClicked();
}

void TextField::wheelEvent(QWheelEvent *event)
{
    if (!m_scrollBar) {
        event->ignore();
        return;
    }
    // A fine wheel or a touchpad sends steps smaller than a row: what is left over is kept for
    // the next event, as Qt's scroll bars keep it. A notch (120) is wheelScrollLines() rows; a
    // touchpad's pixels are pixels.
    int rows = 0;
    const QPoint pixels = event->pixelDelta();
    if (!pixels.isNull()) {
        // Switching between pixel and angle steps drops the other kind's remainder, so that a
        // stale part of a row is not added later.
        m_d->wheelAngle = 0;
        const double height = m_d->rowHeight();
        // Qt's deltas are positive for scrolling up while the scroll bar's value grows downwards,
        // hence the subtraction. With rows 18 pixels high, a delta of -25 gives 1 row and keeps 7
        // pixels.
        m_d->wheelPixels -= pixels.y();
        rows = int(m_d->wheelPixels / height);
        m_d->wheelPixels -= rows * height;
    } else {
        m_d->wheelPixels = 0;
        m_d->wheelAngle -= event->angleDelta().y() * QApplication::wheelScrollLines();
        // With 3 lines per notch, a delta of -120 becomes 360 and scrolls 3 rows. A delta of -15
        // becomes 45: no row yet, and 45 is kept; another -30 makes 135, which is 1 row with 15
        // kept. Division and remainder both round toward zero, so the remainder keeps its
        // direction.
        rows = m_d->wheelAngle / 120;
        m_d->wheelAngle %= 120;
    }
    // Only its sign matters: a step too small for a row still has a direction, so the event is
    // accepted while there is room that way instead of scrolling a parent.
    const double pending = rows != 0 ? rows : (m_d->wheelAngle != 0 ? m_d->wheelAngle : m_d->wheelPixels);
    const int value = m_scrollBar->value();
    if ((pending < 0 && value > m_scrollBar->minimum()) || (pending > 0 && value < m_scrollBar->maximum())) {
        m_scrollBar->setValue(value + rows);
        event->accept();
        return;
    }
    // At the end it scrolls to, nothing is kept: turning back moves at once.
    m_d->wheelAngle = 0;
    m_d->wheelPixels = 0;
    event->ignore();
}

void TextField::contextMenuEvent(QContextMenuEvent *event)
{
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                 : mapToGlobal(cursorRect().bottomLeft().toPoint());
    m_d->openMenu(at);
    event->accept();
}

void TextField::Impl::openMenu(QPoint globalPosition)
{
    // Closing deletes the old menu (WA_DeleteOnClose), and the QPointer then becomes null by
    // itself.
    if (menu)
        menu->close();
    auto *popup = new QMenu(&q);
    popup->setObjectName(QStringLiteral("contextMenu"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // Each item with its access key, and with the key that does the same in the field shown
    // beside it (the field takes those keys itself; the items only show them).
    auto add = [&](const QString &text, QKeySequence keys, bool enabled, auto action) {
        QAction *item = popup->addAction(text);
        item->setShortcut(keys);
        item->setShortcutContext(Qt::WidgetShortcut);
        item->setShortcutVisibleInContextMenu(true);
        item->setEnabled(enabled);
        // Each action returns an EditResult; those that leave the text alone return Unchanged, on
        // which reportUserEdit does nothing. With the field as context object, the connection ends
        // when the field does.
        QObject::connect(item, &QAction::triggered, &q, [this, action] { reportUserEdit(action()); });
    };
    const bool selected = q.hasSelection();
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    const bool pasteable = data && data->hasText();
    const bool allSelected = q.selectionStart() == 0 && q.selectionEnd() == store().units();
    const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::ControlModifier | key); };
    add(QStringLiteral("&Razveljavi"), ctrl(Qt::Key_Z), q.isUndoAvailable(), [this] { return q.undo(); });
    add(QStringLiteral("&Uveljavi"), ctrl(Qt::Key_Y), q.isRedoAvailable(), [this] { return q.redo(); });
    popup->addSeparator();
    add(QStringLiteral("I&zreži"), ctrl(Qt::Key_X), selected, [this] { return q.cut(); });
    add(QStringLiteral("&Kopiraj"), ctrl(Qt::Key_C), selected, [this] {
        q.copy();
        return EditResult::Unchanged;
    });
    add(QStringLiteral("&Prilepi"), ctrl(Qt::Key_V), pasteable, [this] { return q.paste(); });
    add(QStringLiteral("&Izbriši"), QKeySequence(), selected, [this] { return q.deleteSelection(); });
    popup->addSeparator();
    add(QStringLiteral("Izberi &vse"), ctrl(Qt::Key_A), !store().isEmpty() && !allSelected, [this] {
        q.selectAll();
        return EditResult::Unchanged;
    });
    menu = popup;
    // Returns at once without waiting for a choice, which is why the menu lives on the heap and
    // deletes itself.
    popup->popup(globalPosition);
}

void TextField::inputMethodEvent(QInputMethodEvent *event)
{
    // A selection the input method asks for counts from the start of the surrounding text it
    // was told of, as it stood before this event's commit.
    const qsizetype surroundingStart = m_d->surrounding().first;
    const QString commit = event->commitString();
    // The one-line field takes no line break from an input method either, as from a key.
    const bool refused = !m_multiLine && std::any_of(commit.begin(), commit.end(), isLineBreak);
    // An empty commit with a replacement length is a deletion, so it has to pass here too.
    if (!refused && (!commit.isEmpty() || event->replacementLength() > 0)) {
        qsizetype from = selectionStart();
        qsizetype to = selectionEnd();
        if (event->replacementStart() != 0 || event->replacementLength() != 0) {
            // The replacement counts from the caret: at caret 10, start -3 and length 3 replace
            // [7, 10). Both ends are clamped to the text. Without a replacement the commit takes
            // the place of the selection.
            from = std::clamp<qsizetype>(cursorPosition() + event->replacementStart(), 0, store().units());
            to = std::clamp<qsizetype>(from + event->replacementLength(), from, store().units());
        }
        m_d->reportUserEdit(m_control->replaceAndPlaceCaret(from, to, commit, UndoHistory::Kind::Typing));
        updateInputMethod();
    }
    // Read after the commit, since a selection asked for applies to the text as it then stands,
    // and before showPreedit, which scrolls to the cursor set here.
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            m_d->preeditCursor = std::clamp(attribute.start, 0, int(event->preeditString().size()));
        else if (attribute.type == QInputMethodEvent::Selection && event->preeditString().isEmpty())
            setSelection(surroundingStart + attribute.start, surroundingStart + attribute.start + attribute.length);
    }
    // Decides whether an ending composition counts as cancelled: with nothing committed or
    // replaced, or with the commit refused for a line break, the one-line field goes back to its
    // earlier view.
    const bool edited = !refused && (!commit.isEmpty() || event->replacementLength() > 0);
    m_preedit = event->preeditString();
    if (m_preedit.isEmpty())
        m_d->endPreedit(!edited);
    else if (!m_multiLine)
        m_d->showPreedit();
    update();
    event->accept();
}

QVariant TextField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The surrounding text is a bounded stretch around the caret, never the whole text.
    const auto [from, to] = m_d->surrounding();
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return cursorRect().toAlignedRect();
    case Qt::ImAnchorRectangle:
        return caretRect(anchor()).toAlignedRect();
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        // Counts from the start of the stretch, to match ImSurroundingText. With no selection and
        // the caret at 5000, the stretch starts at 3976 and the answer is 1024, unless snapping
        // moved the start.
        return qlonglong(cursorPosition() - from);
    case Qt::ImAnchorPosition:
        return qlonglong(std::clamp(anchor(), from, to) - from); // a long selection runs to the stretch's edge
    case Qt::ImAbsolutePosition:
        return qlonglong(cursorPosition());
    case Qt::ImSurroundingText:
        return store().mid(from, to - from);
    case Qt::ImTextBeforeCursor:
        return store().mid(from, cursorPosition() - from);
    case Qt::ImTextAfterCursor:
        return store().mid(cursorPosition(), to - cursorPosition());
    case Qt::ImCurrentSelection:
        // A longer selection is cut to its first 1024 units, so that select all does not copy a
        // long text.
        return store().mid(selectionStart(), std::min(selectionEnd() - selectionStart(), kSurroundingReach));
    case Qt::ImMaximumTextLength:
        return QVariant(); // the capacity counts characters, not what the input method counts
    case Qt::ImHints:
        return int(m_multiLine ? Qt::ImhMultiLine : Qt::ImhNone);
    case Qt::ImReadOnly:
        return false;
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void TextField::dragEnterEvent(QDragEnterEvent *event)
{
    // A list of files goes on to the window; any other drag ends here, refused.
    if (event->mimeData()->hasUrls()) {
        // An ignored enter lets Qt offer the drag to the parent widgets.
        event->ignore();
        return;
    }
    // Accepting makes the field the drag's target, which keeps Qt from trying the parents; the
    // move and drop handlers then refuse it.
    event->accept();
}

void TextField::dragMoveEvent(QDragMoveEvent *event)
{
    event->ignore();
}

void TextField::dropEvent(QDropEvent *event)
{
    event->ignore();
}

void TextField::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_d->blink.timerId()) {
        m_d->caretShown = !m_d->caretShown;
        // Only the caret's box is repainted, a pixel wider on each side.
        update(cursorRect().toAlignedRect().adjusted(-1, 0, 1, 0));
        return;
    }
    if (event->timerId() == m_d->autoScroll.timerId()) {
        const QRect area = textArea();
        const QPoint at = m_d->lastMouse;
        if (m_multiLine) {
            const int step = at.y() < area.top() ? -1 : (at.y() > area.bottom() ? 1 : 0);
            m_scrollBar->setValue(m_scrollBar->value() + step);
        } else {
            // An eighth of the text area's width per tick: 50 pixels for a width of 400. The sign
            // is turned for a right-to-left line below.
            const double step = (at.x() < area.left() ? -1 : (at.x() > area.right() ? 1 : 0)) * area.width() / 8.0;
            m_d->setScrollX(m_d->scrollX() + (m_d->oneLineRightToLeft() ? -step : step));
            m_d->clampScrollX();
        }
        // The pointer is outside, so it is moved to the nearest edge of the text area: the
        // selection then reaches the text just scrolled in, even when the mouse stands still.
        const auto [position, softEnd] = m_d->hitTest(QPointF(std::clamp(at.x(), area.left(), area.right()),
                                                              std::clamp(at.y(), area.top(), area.bottom())));
        moveSelection(anchor(), position, softEnd);
        update();
        return;
    }
    QWidget::timerEvent(event);
}

} // namespace znk
