/*
 * Joins the entry-field widget to the control that holds its text, caret, selection and undo
 * steps, and keeps scrolling, painting and the input method in step with it. Public edits and
 * caret moves go to the control, which reports back through the callbacks set in the constructor.
 * textEdited then settles the scroll offset and the repaint before textChanged goes out, so
 * control returns to the calling method with the view already updated. A memo scrolls through its
 * scroll bar's value, a one-line field through a horizontal offset. Scrolling asked of a hidden
 * memo may be left pending until showEvent.
 */
#include "TextFieldImpl.h"

#include "TextFieldAccessible.h"

#include "Clipboard.h"
#include "FieldKeys.h"
#include "Memory.h"
#include "TextEngineRules.h"
#include "TextStore.h"

#include <QEvent>
#include <QInputMethod>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace znk {

namespace {

// The clipboard's text up to its first NUL, as a file's text ends at its first NUL; asked with
// as few requests as the paste button asks, so that an owner that does not answer costs one wait.
QString clipboardText(QClipboard::Mode mode)
{
    QString text = TClipboard::Text(mode);
    cutAtNul(text);
    return text;
}

} // namespace

// Members are initialised in the order the header declares them, so Impl receives a field whose
// m_control exists but whose m_scrollBar and m_preedit are not yet initialised; its constructor
// must not read those two.
TextField::TextField(bool multiLine, QWidget *parent)
    : QWidget(parent)
    , m_multiLine(multiLine)
    , m_control(std::make_unique<FieldControl>(multiLine))
    , m_d(std::make_unique<Impl>(*this))
{
    m_control->OnTextAboutToChange = [this](const TextEdit &edit) {
        emit textAboutToChange(edit.position, edit.removed, edit.inserted);
    };
    m_control->OnTextChanged = [this](const TextEdit &edit, FieldControl::Change change) { textEdited(edit, change); };
    m_control->OnCursorMoved = [this](qsizetype from, qsizetype to) {
        m_d->repaintCaretAndSelection();
        emit cursorPositionChanged(from, to);
    };
    m_control->OnSelectionChanged = [this] {
        m_d->repaintCaretAndSelection();
        emit selectionChanged();
    };
    // Before any child exists: Qt keeps the first interface it makes for a widget.
    installTextFieldAccessibility();
    // Just one of the two layouts is made, and m_scrollBar stays null in the one-line field. Later
    // code tests either m_multiLine or m_scrollBar to tell the kinds apart, so the two must agree.
    if (m_multiLine) {
        m_d->wrapped = std::make_unique<WrappedLayout>(*m_control, font());
        m_scrollBar = new QScrollBar(Qt::Vertical, this);
        m_scrollBar->setObjectName(QStringLiteral("verticalScrollBar"));
        // A click on the bar leaves the keyboard focus, and with it the caret, in the text.
        m_scrollBar->setFocusPolicy(Qt::NoFocus);
        // Without a cursor of its own the bar would inherit the I-beam set on the field below.
        m_scrollBar->setCursor(Qt::ArrowCursor);
        // The bar's value is what moves the rows: code here scrolls by setValue, and the top row
        // follows through this slot. Qt emits valueChanged only for a value that differs, so
        // setting the current one costs no repaint.
        connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
            m_d->wrapped->setTopRow(value);
            update();
        });
    } else {
        m_d->oneLine = std::make_unique<LineLayout>(*m_control, font());
    }
    // Has to follow the branch above, since before it neither layout exists.
    m_control->setLayout(&m_d->view());
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // With compression on, Qt may merge waiting key presses into one event; off, each press
    // arrives by itself.
    setAttribute(Qt::WA_KeyCompression, false);
    setCursor(Qt::IBeamCursor);
    // Text drags are taken here and refused, so they never reach the window's file drop.
    setAcceptDrops(true);
    // The one-line field keeps the height sizeHint gives and grows only sideways; the memo takes
    // spare room both ways.
    setSizePolicy(QSizePolicy::Expanding, m_multiLine ? QSizePolicy::Expanding : QSizePolicy::Fixed);
}

// Defaulted here because unique_ptr needs the complete Impl to delete it. Members go in reverse
// order, so the layouts, which were built on *m_control, are destroyed before the control.
TextField::~TextField() = default;

QString TextField::text() const { return store().text(); }

QString TextField::textRange(qsizetype from, qsizetype to) const
{
    from = std::clamp<qsizetype>(from, 0, store().units());
    // The lower bound is the clamped `from`, so a reversed range comes out empty. In a text of 10
    // units, (7, 3) becomes (7, 7), and (-2, 50) becomes (0, 10).
    to = std::clamp<qsizetype>(to, from, store().units());
    return store().mid(from, to - from);
}

qsizetype TextField::length() const noexcept { return store().units(); }
qsizetype TextField::characterCount() const noexcept { return store().characters(); }
qsizetype TextField::rowCount() const { return m_multiLine ? m_d->syncedRows().rowCount() : 1; }

qsizetype TextField::lineCount() const
{
    if (m_multiLine)
        return m_d->syncedRows().lineCountForCaption();
    return store().isEmpty() ? 0 : 1;
}

QRect TextField::textArea() const
{
    QStyleOptionFrame option;
    option.initFrom(this);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    QRect area = rect().adjusted(frame, frame, -frame, -frame);
    if (m_multiLine) {
        // The bar's room is taken from its size hint, not its geometry, so the width is right
        // before the first resize and does not depend on the bar being shown. With a width of 200,
        // a frame of 2 and a bar of 16, right goes from 197 to 181, leaving 180 pixels before the
        // margins.
        area.setRight(area.right() - m_scrollBar->sizeHint().width());
        return area.adjusted(kMemoMargin, kMemoMargin, -kMemoMargin, -kMemoMargin);
    }
    return area.adjusted(kHorizontalMargin, 0, -kHorizontalMargin, 0);
}

QSize TextField::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    if (m_multiLine)
        return QSize(256 + frame, 6 * metrics.lineSpacing() + frame + 2 * kMemoMargin);
    return QSize(17 * metrics.averageCharWidth() + frame, metrics.lineSpacing() + frame + 4);
}

QSize TextField::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.averageCharWidth() * 2, metrics.lineSpacing());
}

TextField::EditResult TextField::setText(const QString &text, History history, const TextShape *shape)
{
    // Read before the call, as afterwards the store counts the new text. What matters is the size
    // of the text that went: replacing a huge text by a short one returns memory, the reverse does
    // not.
    const qsizetype removed = m_control->store().units();
    const EditResult result = m_control->setText(text, history, shape);
    if (result == EditResult::Changed) {
        updateInputMethod();
        if (removed >= kReturnMemoryUnits)
            ReturnFreedMemory(); // the text replaced, its rows and its undo steps, when no one holds them
    }
    return result;
}

TextField::EditResult TextField::setText(const TextStore &other, History history, const TextShape *shape)
{
    const qsizetype removed = m_control->store().units();
    const EditResult result = m_control->setText(other, history, shape);
    if (result == EditResult::Changed) {
        updateInputMethod();
        if (removed >= kReturnMemoryUnits)
            ReturnFreedMemory();
    }
    return result;
}

void TextField::textEdited(const TextEdit &edit, FieldControl::Change change)
{
    switch (change) {
    case FieldControl::Change::Edit:
        if (m_scrollBar)
            m_d->updateScrollBar();
        else if (edit.inserted < edit.removed)
            m_d->clampScrollX(); // only a shorter line can leave room at its end
        break;
    case FieldControl::Change::NewText:
        if (m_scrollBar) {
            // The bar is fitted to the new text's rows before it is sent to the top.
            m_d->updateScrollBar();
            m_scrollBar->setValue(0);
        } else {
            m_d->setScrollX(0);
        }
        break;
    case FieldControl::Change::Restored:
        if (m_scrollBar)
            m_d->updateScrollBar();
        else
            m_d->clampScrollX();
        break;
    }
    // Only an edit in the memo can name the rows it touched; a new or restored text, and any
    // change in the one-line field, repaints them all. The signal comes last, so a slot finds the
    // scroll offset already settled.
    m_d->repaintRows(m_multiLine && change == FieldControl::Change::Edit ? m_d->wrapped->rowsChanged() : RowChange::whole());
    m_d->repaintCaretAndSelection();
    emit textChanged(edit.position, edit.removed, edit.inserted);
}

void TextField::updateInputMethod()
{
    // Qt's input method queries the focus object, so without the focus an update would concern
    // some other widget.
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

QString TextField::selectedText() const { return m_control->selectedText(); }

void TextField::moveSelection(qsizetype anchor, qsizetype cursor, bool upstream)
{
    m_control->setSelection(anchor, cursor, upstream);
    m_d->restartBlink();
    updateInputMethod();
}

void TextField::setCursorPosition(qsizetype position) { moveSelection(position, position); }

void TextField::setSelection(qsizetype anchor, qsizetype cursor) { moveSelection(anchor, cursor); }

void TextField::selectAll()
{
    setSelection(0, store().units());
    // setSelection alone makes no such call, so a selection set by code does not go to the primary
    // selection by this route.
    m_d->setPrimarySelection();
}

void TextField::deselect() { setSelection(cursorPosition(), cursorPosition()); }

TextField::EditResult TextField::replace(qsizetype from, qsizetype to, const QString &text)
{
    const EditResult result = m_control->replace(from, to, text);
    updateInputMethod();
    return result;
}

TextField::EditResult TextField::insertAtCursor(const QString &text, const TextShape *shape)
{
    const EditResult result = m_control->typeText(text, UndoHistory::Kind::Other, shape);
    updateInputMethod();
    return result;
}

void TextField::copy()
{
    if (!hasSelection())
        return;
    // QClipboard takes ownership of the mime object. It is given the store and the range, so no
    // string of the selection is built here.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(new TextFieldMime(store(), selectionStart(), selectionEnd()), QClipboard::Clipboard);
}

TextField::EditResult TextField::cut()
{
    if (!hasSelection())
        return EditResult::Unchanged;
    // Has to come before the deletion, as it needs the selection and its text still in place.
    copy();
    return deleteSelection();
}

TextField::EditResult TextField::paste(QClipboard::Mode mode)
{
    const QString text = clipboardText(mode);
    // Going on with an empty text would replace the selection by nothing, so a paste without text
    // would delete it.
    if (text.isEmpty())
        return EditResult::Unchanged;
    // Counted once: the memory check, the capacity check and the memo's line breaks share it.
    const TextShape shape = shapeOf(text);
    if (beforePaste)
        beforePaste(text, shape);
    const EditResult result = insertAtCursor(text, &shape);
    if (result == EditResult::Changed)
        ensureCursorVisible();
    return result;
}

TextField::EditResult TextField::deleteSelection()
{
    const EditResult result = m_control->deleteSelection();
    updateInputMethod();
    return result;
}

TextField::EditResult TextField::undo()
{
    // Asked before the step, because afterwards canUndo speaks of the next one: with a single step
    // left it is true here and false once that step is undone.
    const bool stepped = m_control->canUndo(); // the step's caret comes into view, whatever it did
    const EditResult result = m_control->undo();
    updateInputMethod();
    if (stepped)
        ensureCursorVisible();
    return result;
}

TextField::EditResult TextField::redo()
{
    const bool stepped = m_control->canRedo(); // the step's caret comes into view, whatever it did
    const EditResult result = m_control->redo();
    updateInputMethod();
    if (stepped)
        ensureCursorVisible();
    return result;
}

bool TextField::isUndoAvailable() const { return m_control->canUndo(); }
bool TextField::isRedoAvailable() const { return m_control->canRedo(); }

QRectF TextField::characterRect(qsizetype position) const
{
    return m_d->layout().characterRect(std::clamp<qsizetype>(position, 0, store().units()));
}

QRectF TextField::caretRect(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, store().units());
    // The upstream flag describes the caret's present place only, so any other position is asked
    // for without it.
    return m_d->layout().caretRect(position, position == cursorPosition() && m_control->isUpstream());
}

qsizetype TextField::positionAt(QPointF point) const { return m_d->hitTest(point).first; }

void TextField::setShapeCacheEnabled(bool on) { m_d->view().setShapeCacheEnabled(on); }

std::pair<qsizetype, qsizetype> TextField::visibleRange() const { return m_d->layout().visibleRange(); }

std::pair<qsizetype, qsizetype> TextField::rowRange(qsizetype position) const
{
    if (!m_multiLine)
        return { 0, store().units() };
    const RowIndex &index = m_d->syncedRows();
    const Row row = index.row(index.rowOfPosition(std::clamp<qsizetype>(position, 0, store().units())));
    return { row.start, row.start + row.length };
}

std::vector<TextField::PaintedRow> TextField::visibleRows() const
{
    std::vector<PaintedRow> painted;
    for (const FieldLayout::VisibleRow &row : m_d->layout().visibleRows())
        painted.push_back({ row.start, row.end, row.rect });
    return painted;
}

void TextField::ensureCursorVisible()
{
    if (m_multiLine) {
        if (m_d->deferredWhileHidden()) {
            // Both flags are picked up by showEvent, which calls back here once the field is
            // shown.
            m_d->scrollBarPending = m_d->caretPending = true;
            return;
        }
        // Must come before setValue, which Qt limits to the bar's range: a caret on a row just
        // added would otherwise be held at the old maximum.
        m_d->updateScrollBar();
        const qsizetype row = m_d->rowOfCaret();
        const qsizetype top = m_d->topRow();
        const int page = m_d->visibleRowCount();
        // Scrolls by the least that shows the caret's row. With 10 rows to a page and top row 5,
        // rows 5 to 14 are in view: a caret on row 14 moves nothing, on row 3 the top becomes 3,
        // on row 20 it becomes 11.
        if (row < top)
            m_scrollBar->setValue(int(row));
        else if (row >= top + page)
            m_scrollBar->setValue(int(row - page + 1));
        return;
    }
    m_d->lineLayout().scrollToShow(cursorPosition());
    update();
}

bool TextField::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The editing keys are the field's own, whatever shortcuts the window has: the keys of
        // the table the key handler runs, and the keys that type.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (findFieldKey(key->key(), key->modifiers(), m_multiLine) || keyTypes(key->text(), key->modifiers(), m_multiLine)) {
            // Accepting the override runs nothing yet: it makes Qt send the key on as an ordinary
            // key press instead of triggering a shortcut.
            event->accept();
            return true;
        }
    }
    // A spontaneous hide comes from the window system, as when the window is minimised, and keeps
    // the positions. They are released before the memory is handed back, so that their share can
    // go too.
    if (event->type() == QEvent::Hide && !event->spontaneous() && !m_multiLine) {
        // Hidden by the mode switch: nothing asks its x positions until it is shown again.
        m_d->oneLine->release();
        if (store().units() >= kReturnMemoryUnits)
            ReturnFreedMemory();
    }
    return QWidget::event(event);
}

void TextField::resizeEvent(QResizeEvent *event)
{
    if (m_scrollBar) {
        QStyleOptionFrame option;
        option.initFrom(this);
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
        const int width = m_scrollBar->sizeHint().width();
        // Uses the same size hint as textArea, so bar and text do not overlap: with a width of
        // 200, a frame of 2 and a bar of 16 it starts at 182, just right of the area's last pixel,
        // 181.
        m_scrollBar->setGeometry(this->width() - frame - width, frame, width, height() - 2 * frame);
    }
    // Goes before the scroll limits, which depend on the size the layout works with.
    m_d->pushView();
    if (m_scrollBar)
        m_d->updateScrollBar();
    else
        m_d->clampScrollX();
    QWidget::resizeEvent(event);
}

void TextField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_scrollBar && (m_d->scrollBarPending || m_d->caretPending)) {
        const bool caret = m_d->caretPending;
        // Cleared before acting, because ensureCursorVisible may defer again and set them;
        // clearing afterwards would lose that request. It also updates the bar, so one of the two
        // calls is enough.
        m_d->scrollBarPending = m_d->caretPending = false;
        if (caret)
            ensureCursorVisible();
        else
            m_d->updateScrollBar();
    }
}

void TextField::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ActivationChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
        // These changes alter how the text is coloured, not where it stands, so a repaint will do.
        update();
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // A new font or frame changes row heights and the room for text, so the layout is told
        // before the bar is fitted to its rows.
        m_d->pushView();
        if (m_scrollBar)
            m_d->updateScrollBar();
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

} // namespace znk
