/*
 * Shows and edits text as a widget, either one line or a wrapped memo with a scroll bar. Key,
 * mouse, menu and input method events become calls on the FieldControl, which holds the text,
 * caret and selection; its callbacks come back through textEdited(), which fits the view and emits
 * the signals. A layout object, wrapped or one-line, turns positions into places for painting and
 * hit tests. An input method's pre-edit is kept outside the text and painted by two routines of
 * its own. A memo the program has hidden puts off its scroll bar and caret work until showEvent().
 */
#include "TextField.h"

#include "TextFieldAccessible.h"

#include "Clipboard.h"
#include "FieldControl.h"
#include "FieldKeys.h"
#include "FieldLayout.h"
#include "Memory.h"
#include "PreeditRows.h"
#include "RowIndex.h"
#include "ShapedRow.h"
#include "TextFieldMime.h"
#include "TextLength.h"
#include "TextStore.h"
#include "UndoHistory.h"

#include <QAction>
#include <QApplication>
#include <QBasicTimer>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <optional>

namespace znk {

namespace {

// How much text around the caret an input method is told.
constexpr qsizetype kSurroundingReach = 1024;
// A whole text replaced that was at least this long hands the memory it freed back to the system.
constexpr qsizetype kReturnMemoryUnits = qsizetype(1) << 20;
// The one-line field has its margin at left and right, the memo has its own on all four sides.
// paintEvent() lets text paint into the side margins.
constexpr int kHorizontalMargin = 2;
constexpr int kMemoMargin = 4;
constexpr int kAutoScrollInterval = 50;
// The line width the pre-edit is laid out at: it never wraps, and stays far below Qt's fixed-point limit.
constexpr qreal kUnboundedWidth = qreal(1 << 24);

// Entering other than by a left-button press selects the whole text; coming back to an
// activated window keeps whatever the user had selected.
bool focusSelectsAll(Qt::FocusReason reason)
{
    // A left press places the caret itself in mousePressEvent(), so selecting everything first
    // would be pointless there; focus that the mouse brings without the left button selects all.
    if (reason == Qt::MouseFocusReason)
        return !(QGuiApplication::mouseButtons() & Qt::LeftButton);
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

// The clipboard's text up to its first NUL, as a file's text ends at its first NUL; asked with
// as few requests as the paste button asks, so that an owner that does not answer costs one wait.
QString clipboardText(QClipboard::Mode mode)
{
    QString text = TClipboard::Text(mode);
    cutAtNul(text);
    return text;
}

} // namespace

// The widget's private state and helpers. The constructor sets exactly one of wrapped and oneLine,
// and which one it is does not change afterwards; view() and the accessors of each kind rely on
// that.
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
    // An index into the pre-edit, from 0 to its length, set by inputMethodEvent() and put back to
    // 0 when the composition ends.
    int preeditCursor { 0 };
    bool scrollBarPending { false }; // memo: hidden, its scroll bar not yet fitted to its rows
    bool caretPending { false };     // memo: hidden, its caret not yet scrolled into view
    std::optional<double> scrollBeforePreedit; // one-line field: the view to go back to when a composition is cancelled
    int wheelAngle { 0 };      // memo: the wheel's turn not yet scrolled, times wheelScrollLines()
    double wheelPixels { 0 };  // memo: a touchpad's pixels not yet scrolled

    explicit Impl(TextField &field)
        : q(field)
    {
    }

    const FieldControl &control() const { return *q.m_control; }
    const TextStore &store() const { return q.m_control->store(); }
    qsizetype cursor() const { return q.m_control->cursor(); }

    // The bare layout, without bringing its area and font up to date. Anything that depends on the
    // width or the font goes through layout() or an accessor built on it.
    FieldLayout &view() const
    {
        if (wrapped)
            return *wrapped;
        return *oneLine;
    }
    // The text area and the font go into the layout when they change (a resize, a font or style
    // change). A hidden widget gets no resize events, so while hidden they are pushed whenever
    // the layout is asked.
    void pushView() const
    {
        q.ensurePolished(); // a style sheet's font and the style's frame arrive with the polish
        view().setArea(q.textArea());
        view().setFont(q.font());
    }
    FieldLayout &layout() const
    {
        if (!q.isVisible())
            pushView();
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
    const LineMetrics &syncedLine() const { return lineLayout().metrics(); }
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
    // At a soft break one position lies on two rows; the control's upstream flag tells which of
    // them the caret stands on.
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
        // Kept at the first pre-edit of a composition alone. Later events find the view already
        // scrolled for the pre-edit, and storing that would lose the place to go back to.
        if (!scrollBeforePreedit)
            scrollBeforePreedit = scrollX();
        const std::unique_ptr<QTextLayout> layout = preeditLayout();
        const QTextLine textLine = layout->lineAt(0);
        const double x = syncedLine().xOfPosition(cursor());
        const double end = x + textLine.naturalTextWidth() + 1; // the pre-edit's cursor may stand after its end
        const double cursor = x + textLine.cursorToX(preeditCursor);
        const double width = q.textArea().width();
        // With a width of 100, no scrolling, the caret at 80 and a pre-edit 40 wide, the end is
        // 121, past 99, so the view is asked to scroll to 22. The cursor is tested after the end
        // and so wins when the pre-edit is wider than the field.
        if (end > scrollX() + width - 1)
            setScrollX(end - width + 1);
        if (cursor < scrollX())
            setScrollX(cursor);
    }
    // Comes with every input method event that leaves no pre-edit, so it must be harmless when no
    // composition was open: then just the cursor is reset. The memo stores no view to return to
    // and always leaves at the first test.
    void endPreedit(bool cancelled)
    {
        preeditCursor = 0;
        if (!scrollBeforePreedit)
            return;
        if (cancelled)
            setScrollX(*scrollBeforePreedit);
        scrollBeforePreedit.reset();
        // The text may have become shorter since the view was stored, so the scroll is fitted to
        // it before the caret is brought into view.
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
        // In a text of 10000 units, a caret at 5000 without a selection gives 3976 to 6024 before
        // snapping, and a selection from 5000 to 5100 gives 3976 to 6124.
        const bool whole = q.selectionEnd() - q.selectionStart() <= kSurroundingReach;
        const qsizetype first = whole ? q.selectionStart() : cursor();
        const qsizetype last = whole ? q.selectionEnd() : cursor();
        return { snap(std::max<qsizetype>(0, first - kSurroundingReach)),
                 snapForward(std::min(store().units(), last + kSurroundingReach)) };
    }

    // A memo the program has hidden wraps no rows for its scroll bar or caret: that waits for
    // it to be shown (a one-line drop gives the hidden memo its text too).
    bool deferredWhileHidden() const { return q.isHidden() && q.testAttribute(Qt::WA_WState_ExplicitShowHide); }

    // Counts the rows and fits the scroll bar to them. With 100 rows and 20 in view the bar runs
    // from 0 to 80. If its value lies beyond a new, smaller maximum, Qt lowers it and emits
    // valueChanged, which moves the top row too.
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
        // The scroll bar counts in int while the rows are counted in qsizetype.
        q.m_scrollBar->setRange(0, int(std::min<qsizetype>(maximum, INT_MAX)));
    }

    void restartBlink()
    {
        // The caret is made visible at once, so it does not vanish while the user types or moves
        // it. Qt's flash time covers a whole cycle, on and off: 1000 ms gives a timer of 500. A
        // time of 0 means no blinking, and the caret then stays shown.
        caretShown = true;
        const int flash = QGuiApplication::styleHints()->cursorFlashTime();
        if (q.hasFocus() && flash > 0)
            blink.start(flash / 2, &q);
        else
            blink.stop();
        q.update();
    }

    // Without focus, or in an inactive window, the selection still exists but is not painted.
    bool selectionShown() const
    {
        return q.hasFocus() && q.window()->isActiveWindow();
    }

    // Does nothing on platforms without a primary selection and when nothing is selected, so an
    // earlier offer is not replaced by an empty one. The clipboard takes ownership of the mime
    // data.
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
        // Taking the stored double-click also clears it, so one double-click can make a single
        // third click; the press after that places the caret as usual. A press with Shift is not a
        // third click and extends the selection.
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
        // An unchanged result does nothing, which is why menu items that do not edit return it.
        if (result == EditResult::OverCapacity && q.capacityExceeded)
            q.capacityExceeded();
        else if (result == EditResult::Changed)
            q.ensureCursorVisible();
    }

};

TextField::TextField(bool multiLine, QWidget *parent)
    : QWidget(parent)
    , m_multiLine(multiLine)
    , m_control(std::make_unique<FieldControl>(multiLine))
    , m_d(std::make_unique<Impl>(*this))
{
    // The control reports back through these callbacks, so an edit sends the same signals whether
    // a key, the menu or the program made it.
    m_control->OnTextAboutToChange = [this](const TextEdit &edit) {
        emit textAboutToChange(edit.position, edit.removed, edit.inserted);
    };
    m_control->OnTextChanged = [this](const TextEdit &edit, FieldControl::Change change) { textEdited(edit, change); };
    m_control->OnCursorMoved = [this](qsizetype from, qsizetype to) { emit cursorPositionChanged(from, to); };
    m_control->OnSelectionChanged = [this] { emit selectionChanged(); };
    // Before any child exists: Qt keeps the first interface it makes for a widget.
    installTextFieldAccessibility();
    if (m_multiLine) {
        m_d->wrapped = std::make_unique<WrappedLayout>(*m_control, font());
        m_scrollBar = new QScrollBar(Qt::Vertical, this);
        m_scrollBar->setObjectName(QStringLiteral("verticalScrollBar"));
        m_scrollBar->setFocusPolicy(Qt::NoFocus);
        m_scrollBar->setCursor(Qt::ArrowCursor);
        connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
            // Vertical scrolling goes through the bar's value: keys, the wheel, auto-scroll and
            // ensureCursorVisible() set it, and this connection moves the layout's top row.
            // Setting the top row directly would leave the bar behind.
            m_d->wrapped->setTopRow(value);
            update();
        });
    } else {
        m_d->oneLine = std::make_unique<LineLayout>(*m_control, font());
    }
    // view() needs one of the two layouts, so the control can be given it just here, after the
    // branch has made one.
    m_control->setLayout(&m_d->view());
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Qt would otherwise be free to merge waiting key presses into one event with a longer text.
    setAttribute(Qt::WA_KeyCompression, false);
    setCursor(Qt::IBeamCursor);
    // Text drags are taken here and refused, so they never reach the window's file drop.
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, m_multiLine ? QSizePolicy::Expanding : QSizePolicy::Fixed);
}

TextField::~TextField() = default;

QString TextField::text() const { return store().text(); }

QString TextField::textRange(qsizetype from, qsizetype to) const
{
    from = std::clamp<qsizetype>(from, 0, store().units());
    // The upper end is clamped against the lower one, so a reversed range such as 5 to 3 gives an
    // empty text.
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
    // Agrees with the memo's count, where an empty text also has 0 lines, although rowCount() says
    // 1 for it.
    return store().isEmpty() ? 0 : 1;
}

// The memo gives up the scroll bar's width whether or not there is anything to scroll, so its
// wrapping does not depend on the number of rows. With a widget 300 wide, a frame of 1, a bar of
// 16 and margins of 4, the text area starts at x 5 and is 274 wide. resizeEvent() places the bar
// by the same frame and width, and the two have to agree.
QRect TextField::textArea() const
{
    QStyleOptionFrame option;
    option.initFrom(this);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    QRect area = rect().adjusted(frame, frame, -frame, -frame);
    if (m_multiLine) {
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

TextField::EditResult TextField::setText(const QString &text, History history)
{
    // Taken before the edit, as afterwards the store holds the new text. Only the size of the old
    // text decides whether memory is handed back; a long text put into a short field does not
    // count.
    const qsizetype removed = m_control->store().units();
    const EditResult result = m_control->setText(text, history);
    if (result == EditResult::Changed) {
        updateInputMethod();
        if (removed >= kReturnMemoryUnits)
            ReturnFreedMemory(); // the text replaced, its rows and its undo steps, when no one holds them
    }
    return result;
}

TextField::EditResult TextField::setText(const TextStore &other, History history)
{
    const qsizetype removed = m_control->store().units();
    const EditResult result = m_control->setText(other, history);
    if (result == EditResult::Changed) {
        updateInputMethod();
        if (removed >= kReturnMemoryUnits)
            ReturnFreedMemory();
    }
    return result;
}

// Fits the view to the changed text before textChanged is emitted, so a listener that asks for
// geometry finds it adjusted. An edit and a restored text keep the view where it is as far as the
// new size allows; a new text is shown from its start. The presence of m_scrollBar stands for the
// memo.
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
            m_d->updateScrollBar();
            // Set even when the range above was put off because the memo is hidden, so it starts
            // at the top when it is shown.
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
    update();
    emit textChanged(edit.position, edit.removed, edit.inserted);
}

void TextField::updateInputMethod()
{
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

QString TextField::selectedText() const { return m_control->selectedText(); }

// The common way for the mouse and the public setters to move the caret. It does not scroll; a
// caller that wants the caret in view calls ensureCursorVisible() afterwards. With a row ending
// and the next starting at 10, upstream puts the caret at 10 on the earlier row.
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
    // The anchor goes to the start and the caret to the end; the view stays where it is.
    setSelection(0, store().units());
    m_d->setPrimarySelection();
}

void TextField::deselect() { setSelection(cursorPosition(), cursorPosition()); }

TextField::EditResult TextField::replace(qsizetype from, qsizetype to, const QString &text)
{
    const EditResult result = m_control->replace(from, to, text);
    updateInputMethod();
    return result;
}

TextField::EditResult TextField::insertAtCursor(const QString &text)
{
    const EditResult result = m_control->typeText(text);
    updateInputMethod();
    return result;
}

void TextField::copy()
{
    if (!hasSelection())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(new TextFieldMime(store(), selectionStart(), selectionEnd()), QClipboard::Clipboard);
}

TextField::EditResult TextField::cut()
{
    if (!hasSelection())
        return EditResult::Unchanged;
    // The copy comes first, because it takes its range from the selection that the next line
    // removes.
    copy();
    return deleteSelection();
}

TextField::EditResult TextField::paste(QClipboard::Mode mode)
{
    const QString text = clipboardText(mode);
    // A clipboard text that begins with a NUL is cut to nothing and ends here too, so beforePaste
    // hears just of text that is about to be inserted.
    if (text.isEmpty())
        return EditResult::Unchanged;
    if (beforePaste)
        beforePaste(text);
    const EditResult result = insertAtCursor(text);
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
    // The upstream flag belongs to the caret alone; another position at a soft break is placed
    // without it.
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
    // For the memo the range ends before the CR LF of its line, but holds the spaces at which a
    // row was broken.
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
            m_d->scrollBarPending = m_d->caretPending = true;
            return;
        }
        // The range has to be fitted first: the bar clamps its value, so after text was added at
        // the end the old maximum would stop it short of the caret's row.
        m_d->updateScrollBar();
        const qsizetype row = m_d->rowOfCaret();
        const qsizetype top = m_d->topRow();
        const int page = m_d->visibleRowCount();
        // Scrolls by the least that shows the row. With the top row 10 and 20 rows in view, rows
        // 10 to 29 are seen: caret row 35 makes the top 16, caret row 5 makes it 5.
        if (row < top)
            m_scrollBar->setValue(int(row));
        else if (row >= top + page)
            m_scrollBar->setValue(int(row - page + 1));
        return;
    }
    const LineMetrics &metrics = m_d->syncedLine();
    const double x = metrics.xOfPosition(cursorPosition());
    const double width = textArea().width();
    // The caret is 1 wide, hence the 1 less on the right. With a width of 100 and no scrolling, a
    // caret at 150 asks for a scroll of 51, where it takes up the last pixel.
    if (x < m_d->scrollX())
        m_d->setScrollX(x);
    else if (x > m_d->scrollX() + width - 1)
        m_d->setScrollX(x - width + 1);
    update();
}

bool TextField::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The editing keys are the field's own, whatever shortcuts the window has: the keys of
        // the table the key handler runs, and the keys that type.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (findFieldKey(key->key(), key->modifiers(), m_multiLine) || keyTypes(key->text(), key->modifiers(), m_multiLine)) {
            // Accepting this event tells Qt to deliver the key as an ordinary key press instead of
            // running a shortcut with it.
            event->accept();
            return true;
        }
    }
    // A spontaneous hide comes from the window system, such as minimising, and does not release
    // the layout.
    if (event->type() == QEvent::Hide && !event->spontaneous() && !m_multiLine) {
        // Hidden by the mode switch: nothing asks its x positions until it is shown again.
        m_d->oneLine->release();
        if (store().units() >= kReturnMemoryUnits)
            ReturnFreedMemory();
    }
    return QWidget::event(event);
}

void TextField::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);

    const QRect area = textArea();
    // Wider than the text area at the sides, so glyphs that reach a little over their row's edge
    // are not cut.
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
        // An equal start and end stand for no selection, so one call serves both cases.
        shaped.draw(painter, showSelection ? selectionStart() : 0, showSelection ? selectionEnd() : 0, selection,
                    pal.brush(QPalette::Highlight));
    };

    // A composition draws its own cursor, so both of these paths leave before the ordinary caret
    // is painted.
    if (!m_preedit.isEmpty()) {
        if (m_multiLine)
            paintComposingRows(painter, event->rect());
        else
            paintComposingLine(painter);
        return;
    }
    // The rows visibleRows() reports, each drawn where it reports it.
    const FieldLayout &layout = m_d->layout();
    const qsizetype caretRow = layout.caretRow(cursorPosition(), m_control->isUpstream());
    const QRect exposed = event->rect();
    std::optional<Shaped> caretPiece;
    for (const FieldLayout::VisibleRow &row : layout.visibleRows()) {
        // The extra 1 is there because QRect::bottom() is the last pixel inside, not the edge: a
        // rectangle from 0 with height 20 has bottom 19.
        if (row.rect.bottom() < exposed.top() || row.rect.top() > exposed.bottom() + 1)
            continue;
        Shaped shaped = layout.shapeVisible(row);
        drawShaped(shaped);
        if (row.number == caretRow)
            caretPiece = std::move(shaped);
    }

    // The caret is painted after all the rows, over text and selection. Its x comes from the row
    // already shaped above, which saves shaping it again; when the caret's row was not exposed
    // there is no piece and no caret is drawn.
    if (caretPiece && hasFocus() && m_d->caretShown) {
        const QRectF caret(caretPiece->caretX(cursorPosition()), caretPiece->rowRect.top(), 1, caretPiece->rowRect.height());
        painter.fillRect(caret, pal.brush(QPalette::Text));
    }
}

// Paints the memo during a composition. The pre-edit is not in the store or the row index, so the
// rows from the caret's on are composed with it for this painting alone, and the rows below are
// shifted to make room.
void TextField::paintComposingRows(QPainter &painter, const QRect &exposed)
{
    const RowIndex &index = m_d->syncedRows();
    const QRect area = textArea();
    const qreal height = m_d->rowHeight();
    const qsizetype top = m_d->topRow();
    const qsizetype caretRow = m_d->rowOfCaret();
    const bool rtl = m_d->isRightToLeftLine(index.row(caretRow).line);
    const ShapeSetup setup { font(), height, rtl, rtl ? double(area.left() + area.width()) : double(area.left()), true };
    const QRectF caretRowRect(area.left(), area.top() + qreal(caretRow - top) * height, area.width(), height);
    // The rows from the caret's to one past the view: with top 10, 20 visible and the caret on row
    // 25, that is 6. A caret below the view would give less than 1, so at least one is asked for.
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
    // A caret above the view still matters, since the rows its line gained push down what is
    // visible. With top 5 and the caret on row 3 the loop starts at 3 to learn the shift; rows
    // outside the view are skipped by the tests on y.
    for (qsizetype i = std::min(top, caretRow); i < index.rowCount(); ++i) {
        if (i == caretRow) {
            // Positions in the composed rows count the pre-edit in, so the selection's ends are
            // translated with shown().
            for (const Shaped &shaped : composed.rows)
                draw(shaped, composed.shown(selectionStart()), composed.shown(selectionEnd()));
            if (!composed.reachesLineEnd)
                break; // what it did not reach lies below the view
            // The loop's own step adds the last 1. If 2 rows were replaced by 3, both old ones are
            // skipped and the shift is 1, so the following rows are drawn one row lower.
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
        // The row comes shaped for its place without the composition, and is moved down by the
        // rows gained.
        shaped.rowRect.translate(0, qreal(shift) * height);
        draw(shaped, selectionStart(), selectionEnd());
    }

    // The pre-edit underlined, as input methods expect, and its own cursor.
    const QFontMetricsF metrics(font());
    // The font's height is centred in the row. With a row of 20, a font height of 16, an ascent of
    // 12 and an underline 2 below the baseline, the line is drawn 16 below the row's top.
    const qreal underline = (height - metrics.height()) / 2 + metrics.ascent() + metrics.underlinePos();
    const qsizetype preeditEnd = composed.caret + composed.length;
    const qsizetype cursor = composed.caret + m_d->preeditCursor;
    const Shaped *cursorRow = nullptr;
    for (const Shaped &shaped : composed.rows) {
        // The part of the pre-edit on this row, as a wrapped pre-edit is underlined row by row. In
        // right-to-left text the end lies left of the start, hence the min and abs below.
        const qsizetype a = std::max(composed.caret, shaped.start);
        const qsizetype b = std::min(preeditEnd, shaped.start + shaped.length);
        if (b > a) {
            const double x1 = shaped.xOf(a);
            const double x2 = shaped.xOf(b);
            painter.fillRect(QRectF(std::min(x1, x2), shaped.rowRect.top() + underline, std::abs(x2 - x1),
                                    std::max<qreal>(1, metrics.lineWidth())),
                             pal.brush(QPalette::Text));
        }
        // When two rows both hold the cursor at their shared break, the earlier keeps it, because
        // the later one starts right at it.
        if (shaped.holds(cursor) && (!cursorRow || cursor > shaped.start))
            cursorRow = &shaped;
    }
    if (cursorRow)
        painter.fillRect(QRectF(cursorRow->caretX(cursor), cursorRow->rowRect.top(), 1, height), pal.brush(QPalette::Text));
}

// Paints the one-line field during a composition. The line is drawn twice, once for each side of
// the caret, and the pre-edit goes into the gap between.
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
    painter.setClipRect(rtl ? QRectF(caretX, row.top(), far, row.height()) : QRectF(caretX - far, row.top(), far, row.height()),
                        Qt::IntersectClip);
    drawWindow();
    painter.restore();
    painter.save();
    // With the caret at 80 and a pre-edit 30 wide, left-to-right text before the caret is clipped
    // to end at 80 and the rest starts at 110. Right-to-left is the mirror image: the text before
    // the caret lies right of 80 and the rest ends at 50.
    const double after = rtl ? caretX - width : caretX + width;
    painter.setClipRect(rtl ? QRectF(after - far, row.top(), far, row.height()) : QRectF(after, row.top(), far, row.height()),
                        Qt::IntersectClip);
    // Moved after the clip is set, because a clip rectangle is taken in the painter's current
    // coordinates and would otherwise move as well.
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

void TextField::resizeEvent(QResizeEvent *event)
{
    if (m_scrollBar) {
        QStyleOptionFrame option;
        option.initFrom(this);
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
        const int width = m_scrollBar->sizeHint().width();
        m_scrollBar->setGeometry(this->width() - frame - width, frame, width, height() - 2 * frame);
    }
    // A visible field's layout learns its new area here and not when it is asked. This must come
    // before the scroll bar is fitted, since the number of rows depends on the width.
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
        // Cleared before the work, so a call that has to put it off again can set them anew.
        // Bringing the caret into view fits the scroll bar as well, so one of the two calls is
        // enough.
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
    // The selection is painted in an active window alone, so a change of activation needs a
    // repaint.
    case QEvent::ActivationChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
        update();
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // Needed for a visible field, whose layout is not given the font again when it is asked.
        // The rows are counted anew after that, as another font wraps differently.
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

void TextField::keyPressEvent(QKeyEvent *event)
{
    m_d->restartBlink();
    // The table of editing keys comes before typing, so a bound key does not insert its text. A
    // key that neither takes is ignored and goes on to the parent widget.
    if (const FieldKeyBinding *binding = findFieldKey(event->key(), event->modifiers(), m_multiLine)) {
        if (runKey(*binding)) {
            updateInputMethod();
            event->accept();
            return;
        }
    }
    const QString typed = event->text();
    if (keyTypes(typed, event->modifiers(), m_multiLine)) {
        m_d->reportUserEdit(m_control->typeText(typed, UndoHistory::Kind::Typing));
        updateInputMethod();
        event->accept();
        return;
    }
    event->ignore();
}

// Carries out one binding and tells whether the key was used up. FieldKey::Nothing also returns
// true: such a key is swallowed and neither types nor reaches the window.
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
    auto forwardOnScreen = [&](bool right) {
        const qsizetype cursor = control.cursor();
        const bool rtl = m_multiLine ? m_d->isRightToLeftLine(store().lineOf(cursor)) : m_d->oneLineRightToLeft();
        // Turns a direction on screen into one in the text: Right goes forward in a left-to-right
        // line and back in a right-to-left one, and Left the other way round.
        return right != rtl;
    };

    switch (binding.command) {
    case FieldKey::Nothing:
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
        // Clamped to the rows there are: a page of 20 up from row 5 goes to row 0. The target
        // equals the current row when the caret already stands on the first or last row, and then
        // it goes to the text's start or end.
        const qsizetype target = std::clamp<qsizetype>(down ? row + step : row - step, 0, lastRow);
        // The x aimed at is read before the move and stored again after it, so it outlasts short
        // rows. From x 120, going down through a row 40 wide puts the caret at that row's end, and
        // the next press aims at 120 again.
        const double x = control.goalX() ? *control.goalX() : cursorRect().left();
        if (page) {
            // A page key moves the view by the same step as the caret, so the caret keeps its
            // height in the view as long as neither end is reached.
            const qsizetype top = m_d->topRow() + (down ? step : -step);
            m_scrollBar->setValue(int(std::clamp<qsizetype>(top, 0, m_scrollBar->maximum())));
        }
        qsizetype position = down ? store().units() : 0; // from the last or first row: to the end
        bool upstream = false;
        if (target != row) {
            const Shaped shaped = m_d->keptRow(target);
            const Row rowData = m_d->syncedRows().row(target);
            position = control.snap(shaped.positionAt(x));
            // The end of a wrapped row is also the start of the next. On a row from 20 to 30 that
            // is not its line's last, landing at 30 sets upstream, or the caret would appear one
            // row too low.
            upstream = !rowData.lastOfLine && position >= rowData.start + rowData.length;
        }
        control.moveCaret(position, extend, upstream);
        moved();
        control.setGoalX(x);
        return true;
    }
    case FieldKey::RowStart:
    case FieldKey::RowEnd:
        if (m_multiLine) {
            const bool end = binding.command == FieldKey::RowEnd;
            const Row row = m_d->syncedRows().row(m_d->rowOfCaret());
            // Where rowEnd() falls short of the next row's start, the position belongs to this row
            // alone and needs no upstream flag.
            const qsizetype rowEnd = m_d->wrapped->rowEnd(row);
            // A row broken inside a word ends where the next starts: the caret stays on this one.
            control.moveCaret(end ? rowEnd : row.start, extend, end && !row.lastOfLine && rowEnd == row.start + row.length);
            moved();
            return true;
        }
        [[fallthrough]]; // the one-line field's row is its whole text
    case FieldKey::TextStart:
    case FieldKey::TextEnd: {
        // RowEnd is tested too, because the one-line field falls through to here with it.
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
        // Line breaks are CR LF in the store; the row index splits lines at that pair and not at a
        // lone CR or LF.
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
        m_d->openMenu(mapToGlobal(cursorRect().bottomLeft().toPoint()));
        return true;
    }
    return false;
}

void TextField::keyReleaseEvent(QKeyEvent *event)
{
    // A key held down sends a release with each repeat; the callback hears just of the real one.
    if (!event->isAutoRepeat() && keyReleased)
        keyReleased(event);
    QWidget::keyReleaseEvent(event);
}

void TextField::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // With m_autoSelect off, focus leaves the caret and the selection as they were.
    if (m_autoSelect && focusSelectsAll(event->reason()))
        selectAll();
    m_d->restartBlink();
    update();
}

void TextField::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (!m_preedit.isEmpty()) {
        // An unfinished composition is dropped: it was never part of the text.
        m_preedit.clear();
        // The pre-edit is emptied before this call, so the view goes back to where the composition
        // found it with nothing left to show. The input method is reset last, so that it drops its
        // side of the composition as well.
        m_d->endPreedit(true);
        QGuiApplication::inputMethod()->reset();
    }
    m_d->blink.stop();
    m_d->autoScroll.stop();
    // Ends a drag that was under way: later mouse moves go to the base class and no longer change
    // the selection.
    m_d->selecting = false;
    m_control->breakUndoGroup();
    update();
}

void TextField::mousePressEvent(QMouseEvent *event)
{
    m_d->lastMouse = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (m_d->isThirdClick(*event)) {
            // A third click keeps what the double-click selected (the whole text, by the form).
            event->accept();
            return;
        }
        // The second value tells that the point lies at the end of a row broken softly there; it
        // is passed on as upstream, so the caret shows on the row that was clicked.
        const auto [position, softEnd] = m_d->hitTest(event->position());
        const bool extend = event->modifiers() & Qt::ShiftModifier;
        // With Shift the old anchor stays and the caret alone moves to the click.
        moveSelection(extend ? anchor() : position, position, softEnd);
        m_d->selecting = true;
        ensureCursorVisible();
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        if (clipboard && clipboard->supportsSelection()) {
            // The caret goes to the click first, so the paste lands there and does not replace the
            // selection. Moving it this way leaves the primary selection untouched. Without a
            // primary selection the press is taken but does nothing.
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
    // Only the direction the field can scroll in counts: up and down for the memo, left and right
    // for the one-line field.
    const bool outside = m_multiLine ? (m_d->lastMouse.y() < area.top() || m_d->lastMouse.y() > area.bottom())
                                     : (m_d->lastMouse.x() < area.left() || m_d->lastMouse.x() > area.right());
    if (outside) {
        // Not started again while it runs, or steady mouse movement would keep putting off the
        // next tick. The timer goes on scrolling while the mouse rests outside.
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
        // Offered once when the drag ends, not at each move.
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
    // The button is still down after a double-click. With this false, a small movement does not
    // change the selected word; the release then skips its own offer, so the primary selection is
    // set above.
    m_d->selecting = false;
    m_d->lastDoubleClick = std::make_pair(event->timestamp(), event->position());
    event->accept();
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
        // A change between pixel and angle events drops what the other kind had left over.
        m_d->wheelAngle = 0;
        const double height = m_d->rowHeight();
        // A positive delta means turning up, towards smaller row numbers, hence the minus. With
        // rows 18 high, a delta of -25 scrolls one row down and keeps 7 pixels.
        m_d->wheelPixels -= pixels.y();
        rows = int(m_d->wheelPixels / height);
        m_d->wheelPixels -= rows * height;
    } else {
        m_d->wheelPixels = 0;
        // At 3 lines a notch, -120 gives 360 and so 3 rows. A fine wheel sending -15 adds 45 each
        // time: the first two events scroll nothing, the third reaches 135, scrolls one row and
        // keeps 15.
        m_d->wheelAngle -= event->angleDelta().y() * QApplication::wheelScrollLines();
        rows = m_d->wheelAngle / 120;
        m_d->wheelAngle %= 120;
    }
    // Gives the direction even when less than a row has gathered. While the bar can still move
    // that way, such an event is accepted without moving it, so a parent does not scroll in
    // between.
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
    // A menu asked for by the keyboard opens under the caret, as the mouse may be anywhere.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                 : mapToGlobal(cursorRect().bottomLeft().toPoint());
    m_d->openMenu(at);
    event->accept();
}

void TextField::Impl::openMenu(QPoint globalPosition)
{
    // Closing deletes the earlier menu through WA_DeleteOnClose, and the QPointer then becomes
    // null by itself.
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
        // The action is captured by copy, because it runs long after add() has returned. What it
        // returns is reported like a key's edit, so a refused paste is told from the menu too.
        QObject::connect(item, &QAction::triggered, &q, [this, action] { reportUserEdit(action()); });
    };
    const bool selected = q.hasSelection();
    const QClipboard *clipboard = QGuiApplication::clipboard();
    // The mime data may be null; Prilepi is then disabled. The text itself is not fetched until
    // the item is chosen.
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
    // This returns at once and does not wait for a choice, so the clipboard and selection states
    // above are those at the moment of opening.
    popup->popup(globalPosition);
}

// Handles one event in a fixed order: first the commit changes the text, then the attributes set
// cursor or selection, and last the new pre-edit takes the old one's place.
void TextField::inputMethodEvent(QInputMethodEvent *event)
{
    // A selection the input method asks for counts from the start of the surrounding text it
    // was told of, as it stood before this event's commit.
    const qsizetype surroundingStart = m_d->surrounding().first;
    const QString commit = event->commitString();
    // The one-line field takes no line break from an input method either, as from a key.
    const bool refused = !m_multiLine && std::any_of(commit.begin(), commit.end(), isLineBreak);
    // An empty commit with a replacement length is a deletion, so either of the two is enough to
    // edit.
    if (!refused && (!commit.isEmpty() || event->replacementLength() > 0)) {
        qsizetype from = selectionStart();
        qsizetype to = selectionEnd();
        if (event->replacementStart() != 0 || event->replacementLength() != 0) {
            // The replacement counts from the caret: with the caret at 10, a start of -3 and a
            // length of 3 replace 7 to 10. Without a replacement the commit takes the place of the
            // selection. Both ends are held inside the text.
            from = std::clamp<qsizetype>(cursorPosition() + event->replacementStart(), 0, store().units());
            to = std::clamp<qsizetype>(from + event->replacementLength(), from, store().units());
        }
        m_d->reportUserEdit(m_control->replaceAndPlaceCaret(from, to, commit, UndoHistory::Kind::Typing));
        updateInputMethod();
    }
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        // The attribute's place is held within the new pre-edit, which becomes m_preedit further
        // down. A selection is followed only when no pre-edit remains.
        if (attribute.type == QInputMethodEvent::Cursor)
            m_d->preeditCursor = std::clamp(attribute.start, 0, int(event->preeditString().size()));
        else if (attribute.type == QInputMethodEvent::Selection && event->preeditString().isEmpty())
            setSelection(surroundingStart + attribute.start, surroundingStart + attribute.start + attribute.length);
    }
    // Tells a finished composition from a cancelled one: when the pre-edit ends without a commit
    // or a replacement, the one-line field goes back to its earlier view.
    const bool edited = !refused && (!commit.isEmpty() || event->replacementLength() > 0);
    // Stored before showPreedit(), which lays out this member and not the event's string.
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
        // Counted from the start of the surrounding text, so it must use the same stretch as
        // ImSurroundingText. A caret at 5000 in a stretch from 3976 is told as 1024.
        return qlonglong(cursorPosition() - from);
    case Qt::ImAnchorPosition:
        // With 100000 units all selected and the caret at the end, the stretch starts near 98976
        // and the anchor at 0 is told as 0 within it.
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
        event->ignore();
        return;
    }
    // Accepting the entry makes the later moves and the drop come to this widget, where both are
    // ignored.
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
        // Repaints just the caret's strip, one pixel wider on each side, and not the whole field
        // at each blink.
        update(cursorRect().toAlignedRect().adjusted(-1, 0, 1, 0));
        return;
    }
    if (event->timerId() == m_d->autoScroll.timerId()) {
        const QRect area = textArea();
        const QPoint at = m_d->lastMouse;
        if (m_multiLine) {
            // Scrolls one row a tick, and none once the mouse is level with the text again.
            const int step = at.y() < area.top() ? -1 : (at.y() > area.bottom() ? 1 : 0);
            m_scrollBar->setValue(m_scrollBar->value() + step);
        } else {
            // An eighth of the field's width a tick: 25 pixels for a width of 200. In a
            // right-to-left line the scroll counts the other way, so the sign is turned.
            const double step = (at.x() < area.left() ? -1 : (at.x() > area.right() ? 1 : 0)) * area.width() / 8.0;
            m_d->setScrollX(m_d->scrollX() + (m_d->oneLineRightToLeft() ? -step : step));
            m_d->clampScrollX();
        }
        // The mouse is outside, so its point is moved to the nearest edge of the text area. The
        // hit test then finds the text just scrolled in there, and the selection grows with each
        // tick though the mouse stands still.
        const auto [position, softEnd] = m_d->hitTest(QPointF(std::clamp(at.x(), area.left(), area.right()),
                                                              std::clamp(at.y(), area.top(), area.bottom())));
        moveSelection(anchor(), position, softEnd);
        update();
        return;
    }
    QWidget::timerEvent(event);
}

} // namespace znk
