/*
 * Wraps Qt widgets as form controls that keep their own bounds, visible flag and event members
 * such as OnChange and OnClick. A control's widget is made on the form's canvas; TControl then
 * registers the control with the form and places the widget from m_bounds. Widget signals and
 * callbacks hold a pointer to the control and run its handlers through RunHandler, so the
 * destructors cut those links. In the entry fields, text coming in is measured as a shape,
 * EnsureMemory is asked for the estimated need unless the caller has done so, and only then does
 * the field change; an OverCapacity result becomes an exception.
 */
#include "Controls.h"

#include "Accessibility.h"
#include "Clipboard.h"
#include "Exceptions.h"
#include "Dispatch.h"
#include "Form.h"
#include "HintWindow.h"
#include "Memory.h"
#include "TextField.h"
#include "TextStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <climits>

namespace {

// The key codes the form's key handlers see: letters and digits by their ASCII code, as the
// Windows virtual-key codes have them, and the common keys by their virtual-key codes.
std::uint16_t virtualKeyCode(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return std::uint16_t(qtKey);
    // Both ranges are contiguous, so the offset carries over: F1 gives 0x70, F5 gives 0x70 + 4 =
    // 0x74 and F24 gives 0x87.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return std::uint16_t(0x70 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; handlers see Tab with ssShift set.
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    // 0 stands for a key without a code here; OnKeyUp still runs for it.
    default: return 0;
    }
}

// Folds Qt's modifiers into the TShiftFlag bits, so Ctrl+Shift gives 4 | 1 = 5. Other modifiers,
// such as the keypad's, are dropped.
TShiftState shiftStateOf(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    TShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= ssShift;
    if (modifiers & Qt::ControlModifier)
        shift |= ssCtrl;
    if (modifiers & Qt::AltModifier)
        shift |= ssAlt;
    return shift;
}

} // namespace

TControl::TControl(TForm &form, QWidget *widget, QString name)
    : m_form(form)
    , m_widget(widget)
    , m_name(std::move(name))
{
    m_widget->setObjectName(m_name);
    // The form gets the pointer while only the TControl part exists: members of derived classes,
    // such as m_field, are not set yet.
    m_form.AddControl(this);
    // Needed although nothing has moved yet: a later SetBounds with the initial bounds returns
    // early and would leave the widget at Qt's default geometry.
    ApplyGeometry();
}

TControl::~TControl()
{
    // The widget outlives the control (its form's window owns it): stop it reaching back.
    QObject::disconnect(m_widget, nullptr, nullptr, nullptr);
}

void TControl::SetLeft(int left) { SetBounds({ left, m_bounds.top, m_bounds.width, m_bounds.height }); }
void TControl::SetTop(int top) { SetBounds({ m_bounds.left, top, m_bounds.width, m_bounds.height }); }
void TControl::SetWidth(int width) { SetBounds({ m_bounds.left, m_bounds.top, width, m_bounds.height }); }
void TControl::SetHeight(int height) { SetBounds({ m_bounds.left, m_bounds.top, m_bounds.width, height }); }

void TControl::SetBounds(TControlBounds bounds)
{
    if (bounds == m_bounds)
        return;
    // Stored before the form is told, so that a form reading Bounds() in ControlLayoutChanged
    // finds the new place.
    m_bounds = bounds;
    ApplyGeometry();
    m_form.ControlLayoutChanged();
}

// Moves the control as SetBounds does but without ControlLayoutChanged, since the move answers the
// window's own size change. Each call starts from the current bounds, so dx and dy are the change
// since the last call, not since the form was built.
void TControl::FollowWindowResize(int dx, int dy)
{
    const TControlBounds next = anchorRelayout(m_bounds, m_anchors, dx, dy);
    if (next == m_bounds)
        return;
    m_bounds = next;
    ApplyGeometry();
}

void TControl::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    // The control's own flag, not the widget's state: Qt calls a child widget invisible while its
    // window is hidden, whereas Visible() still tells what was asked for.
    m_visible = visible;
    m_widget->setVisible(visible);
    m_form.ControlLayoutChanged();
}

void TControl::SetAccessibleName(const QString &name)
{
    m_widget->setAccessibleName(name);
}

void TControl::ApplyGeometry()
{
    // Only the widget's size is held at 0 or more. A width of -30 gives the widget 0, while
    // Width() still returns -30 and the next anchor move starts from there.
    m_widget->setGeometry(m_bounds.left, m_bounds.top, std::max(0, m_bounds.width), std::max(0, m_bounds.height));
}

void TWinControl::SetFocus()
{
    Widget()->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const
{
    // False after SetFocus as long as the window is inactive, because Qt hands over the focus only
    // on activation.
    return Widget()->hasFocus();
}

TCustomEdit::TCustomEdit(TForm &form, bool multiLine, const QString &name, const char16_t *kind)
    : TWinControl(form, new znk::TextField(multiLine, form.Canvas()), name)
    , m_field(static_cast<znk::TextField *>(Widget()))
    , m_kind(kind)
{
    // With drops off, Qt offers a drag over the field to the nearest parent widget that accepts
    // drops.
    m_field->setAcceptDrops(false);
    m_field->setAccessibleName(name);
    m_field->setCapacity(kDefaultFieldCapacity);
    QObject::connect(m_field, &znk::TextField::textChanged, m_field, [this] { RaiseChange(); });
    QObject::connect(m_field, &znk::TextField::selectionChanged, m_field, [this] {
        if (OnSelectionChange)
            RunHandler([this] { OnSelectionChange(this); });
    });
    m_field->doubleClicked = [this] {
        if (OnDblClick)
            RunHandler([this] { OnDblClick(this); });
    };
    m_field->keyReleased = [this](QKeyEvent *event) {
        if (!OnKeyUp)
            return;
        // A local copy, as OnKeyUp takes the key by reference: a handler may change it, but
        // nothing reads it afterwards.
        std::uint16_t key = virtualKeyCode(event->key());
        const TShiftState shift = shiftStateOf(event);
        RunHandler([this, &key, shift] { OnKeyUp(this, key, shift); });
    };
    // Typing, a paste by keys or menu, or an input method that would go beyond the capacity.
    m_field->capacityExceeded = [this] { RunHandler([this] { RefuseOverCapacity(); }); };
    // Ctrl+V, the menu and the middle button ask for the memory as PasteFromClipboard does.
    m_field->beforePaste = [this](const QString &, const znk::TextShape &shape) {
        EnsureMemory(MemoryToInsert(shape, SelLength()));
    };
}

TCustomEdit::~TCustomEdit()
{
    // The disconnect in ~TControl covers signals only. These callbacks are members of the field,
    // which outlives the control, and they hold its pointer, so they are emptied one by one.
    m_field->doubleClicked = nullptr;
    m_field->keyReleased = nullptr;
    m_field->capacityExceeded = nullptr;
    m_field->beforePaste = nullptr;
}

QString TCustomEdit::Text() const { return m_field->text(); }

qsizetype TCustomEdit::TextLength() const { return m_field->characterCount(); }

znk::TextCounts TCustomEdit::Counts() const { return m_field->store().counts(); }

void TCustomEdit::SetText(const QString &text)
{
    const znk::TextShape shape = znk::shapeOf(text); // once, for the memory and the field
    // Asked before the field is touched, and also for a text equal to the present one, since the
    // comparison is made inside setText.
    EnsureMemory(MemoryToHold(shape));
    // The same text changes nothing; a new one raises textChanged, and so OnChange, once.
    if (m_field->setText(text, znk::TextField::History::Clear, &shape) == znk::TextField::EditResult::OverCapacity)
        RefuseOverCapacity();
}

void TCustomEdit::SetTextFrom(const TCustomEdit &other, TUndo undo, const znk::TextShape *known)
{
    const znk::TextStore &text = other.m_field->store();
    const znk::TextShape shape = known ? *known : znk::shapeOf(text);
    // Without a shape from the caller the text is counted here, and memory is asked for with
    // ownStore false, because the field takes over the other field's store.
    if (!known)
        EnsureMemory(MemoryToHold(shape, false));
    const auto history = undo == TUndo::Step ? znk::TextField::History::Step : znk::TextField::History::Clear;
    if (m_field->setText(text, history, &shape) == znk::TextField::EditResult::OverCapacity)
        RefuseOverCapacity();
}

bool TCustomEdit::HasText(const znk::TextStore &text) const { return m_field->store() == text; }

znk::TextShape TCustomEdit::LoadText(znk::TextStore text, const znk::TextShape &shape)
{
    // The field keeps the store as it is: no string copy of the text, no second count.
    const auto result = m_field->setText(text, znk::TextField::History::Step, &shape);
    text = znk::TextStore(); // the field's own reference is the only one left
    if (result == znk::TextField::EditResult::OverCapacity)
        RefuseOverCapacity();
    // A changed text has already raised OnChange through textChanged. An equal one raises no
    // signal, so it is raised here, and either way it runs once.
    if (result == znk::TextField::EditResult::Unchanged)
        RaiseChange();
    // The memo turns lone breaks into CR LF, so its shape can differ from the loaded one: "a", LF,
    // "b" comes in as 3 units and is held as 4.
    return m_field->isMultiLine() ? znk::memoShapeOf(shape) : shape;
}

void TCustomEdit::SelectAll() { m_field->selectAll(); }
bool TCustomEdit::HasSelection() const { return m_field->hasSelection(); }
QString TCustomEdit::SelectedText() const { return m_field->selectedText(); }
qsizetype TCustomEdit::SelStart() const { return m_field->selectionStart(); }
qsizetype TCustomEdit::SelLength() const { return m_field->selectionEnd() - m_field->selectionStart(); }
void TCustomEdit::SetSelStart(qsizetype position) { m_field->setCursorPosition(position); }

qsizetype TCustomEdit::SelCharacters() const
{
    const znk::TextStore &store = m_field->store();
    // Selection ends are UTF-16 units, so both are converted to character indexes before
    // subtracting: a selected surrogate pair has SelLength 2 but counts as 1 character.
    return store.characterIndexOf(m_field->selectionEnd()) - store.characterIndexOf(m_field->selectionStart());
}

void TCustomEdit::SetSelLength(qsizetype length)
{
    const qsizetype start = SelStart();
    // A negative length counts as 0 and leaves just the caret at the selection's start.
    m_field->setSelection(start, start + std::max<qsizetype>(0, length));
}

void TCustomEdit::CopyToClipboard()
{
    if (HasSelection())
        m_field->copy(); // served when another program asks, not built now
}

void TCustomEdit::PasteFromClipboard()
{
    QString text = TClipboard::Text();
    // Cut before the test for empty, so a clipboard text that begins with NUL leaves the selection
    // in place instead of deleting it.
    znk::cutAtNul(text);
    if (text.isEmpty())
        return;
    const znk::TextShape shape = znk::shapeOf(text); // once, for the memory and the field
    EnsureMemory(MemoryToInsert(shape, SelLength()));
    if (m_field->insertAtCursor(text, &shape) == znk::TextField::EditResult::OverCapacity)
        RefuseOverCapacity();
    m_field->ensureCursorVisible();
}

qsizetype TCustomEdit::Capacity() const noexcept { return m_field->capacity(); }
void TCustomEdit::SetCapacity(qsizetype capacity) noexcept { m_field->setCapacity(capacity); }

void TCustomEdit::RaiseChange()
{
    if (OnChange)
        RunHandler([this] { OnChange(this); });
}

// Adds up the bytes for a whole-text replacement. A one-line field needs its x positions, plus a
// store if it does not share one. A memo needs rows for the text with its breaks made CR LF;
// sharing a store saves the rest only when there are no lone breaks, since conversion forces a
// store of its own.
qsizetype TCustomEdit::MemoryToHold(const znk::TextShape &shape, bool ownStore) const noexcept
{
    const bool multiLine = m_field->isMultiLine();
    if (!multiLine)
        return (ownStore ? znk::storeMemory(shape.units) : 0) + znk::lineMemory(shape);
    const znk::TextShape held = znk::memoShapeOf(shape);
    qsizetype bytes = znk::rowsMemory(held);
    // For "a", LF, "b" shape.units is 3 and held.units is 4: the need is the rows plus twice
    // storeMemory(4), and 2 * 3 = 6 bytes more when the text is read out of a shared store.
    if (shape.loneBreaks > 0) {
        // The memo makes the breaks CR LF in a copy of the text, from which it builds its store;
        // a text it shares is read out whole first.
        bytes += znk::storeMemory(held.units) * 2 + (ownStore ? 0 : 2 * shape.units);
    } else if (ownStore) {
        bytes += znk::storeMemory(held.units);
    }
    return bytes;
}

qsizetype TCustomEdit::MemoryToInsert(const znk::TextShape &shape, qsizetype replaced) const noexcept
{
    const bool multiLine = m_field->isMultiLine();
    const znk::TextShape held = multiLine ? znk::memoShapeOf(shape) : shape;
    // The replaced text is kept for undo at 2 bytes a unit: pasting over 10 selected units adds 20
    // bytes.
    qsizetype bytes = znk::storeMemory(held.units) + 2 * replaced;
    if (multiLine && shape.loneBreaks > 0)
        bytes += znk::storeMemory(held.units);
    return bytes + (multiLine ? znk::rowsMemory(held) : znk::lineMemory(held));
}

// Never returns, and callers rely on that: in LoadText the throw skips OnChange, in
// PasteFromClipboard the scroll to the caret.
void TCustomEdit::RefuseOverCapacity() const { throw EInvalidOperation::TextExceedsCapacity(m_kind); }

TEdit::TEdit(TForm &form, const QString &name)
    : TCustomEdit(form, false, name, u"edit")
{
    Field().setAutoSelect(true);
}

void TEdit::SetFocus()
{
    // Read before the base call, which may change it. A field that already had the focus keeps its
    // selection, one that gains it now is selected by its auto-select, and one still waiting for
    // it is selected below.
    const bool hadFocus = Field().hasFocus();
    TWinControl::SetFocus();
    if (!hadFocus && !Field().hasFocus())
        Field().selectAll(); // the focus comes later, with the window's activation
}

TMemo::TMemo(TForm &form, const QString &name)
    : TCustomEdit(form, true, name, u"memo")
{
}

qsizetype TMemo::LineCount() const { return Field().lineCount(); }

qreal TMemo::RowWidth() const
{
    const int width = Field().textArea().width();
    // A text area without width gives a practically endless row instead of a width of 0, at which
    // nothing would fit.
    return width > 0 ? qreal(width) : qreal(INT_MAX);
}

void TMemo::BeginUpdate()
{
    // Calls nest: only the step from 0 to 1 stops the drawing, and only the matching last
    // EndUpdate resumes it.
    if (m_updateDepth++ == 0)
        Field().setUpdatesEnabled(false);
}

void TMemo::EndUpdate()
{
    // A surplus EndUpdate at depth 0 is ignored, so the depth cannot go negative and upset the
    // next BeginUpdate.
    if (m_updateDepth > 0 && --m_updateDepth == 0) {
        Field().setUpdatesEnabled(true);
        Field().update();
    }
}

TLabel::TLabel(TForm &form, const QString &name)
    : TControl(form, new QLabel(form.Canvas()), name)
{
    m_label = static_cast<QLabel *>(Widget());
    // Otherwise QLabel guesses the format, and a caption that looks like markup would be rendered
    // as rich text.
    m_label->setTextFormat(Qt::PlainText);
    makeCaption(m_label);
}

// Defined here because the header only declares THintWindow, and deleting it through the
// unique_ptr needs the complete type.
TLabel::~TLabel() = default;

QString TLabel::Hint() const { return m_hint ? m_hint->Text() : QString(); }

void TLabel::SetHint(const QString &hint)
{
    if (!m_hint)
        m_hint = std::make_unique<THintWindow>(m_label);
    m_hint->SetText(hint);
}

void TLabel::SetDetails(const QString &details) { setCaptionDetails(m_label, details); }

void TLabel::SetDescribedControls(const std::vector<TControl *> &controls)
{
    QList<QWidget *> widgets;
    for (const TControl *control : controls)
        widgets << control->Widget();
    tieCaption(m_label, widgets);
}

QString TLabel::Caption() const
{
    // The function runs first, as the argument; SetCaption then clears it, so it is worked out
    // once and later reads take the label's text.
    if (m_pendingCaption)
        const_cast<TLabel *>(this)->SetCaption(m_pendingCaption());
    return m_label->text();
}

void TLabel::SetCaptionWhenNeeded(std::function<QString()> caption) { m_pendingCaption = std::move(caption); }

void TLabel::SetCaption(const QString &caption)
{
    // Dropped even when the caption is the same; otherwise the next Caption() would run the old
    // function and overwrite this newer text.
    m_pendingCaption = nullptr;
    if (caption == m_label->text())
        return;
    m_label->setText(caption);
    // Replaces a name given with SetAccessibleName, so a differing name has to be set after the
    // caption.
    m_label->setAccessibleName(caption);
    captionChanged(m_label);
    // Measured after setText so that it fits the new text. SetBounds then tells the form if the
    // size changed.
    const QSize fit = m_label->sizeHint();
    SetBounds({ Left(), Top(), fit.width(), fit.height() });
}

TButtonControl::TButtonControl(TForm &form, QAbstractButton *button, const QString &name)
    : TWinControl(form, button, name)
    , m_button(button)
{
}

void TButtonControl::RaiseClick()
{
    if (OnClick)
        RunHandler([this] { OnClick(this); });
}

QString TButtonControl::Caption() const { return m_button->text(); }

void TButtonControl::SetCaption(const QString &caption)
{
    m_button->setText(caption);
    m_button->setAccessibleName(caption);
}

TButton::TButton(TForm &form, const QString &name)
    : TButtonControl(form, new QPushButton(form.Canvas()), name)
{
    auto *button = static_cast<QPushButton *>(m_button);
    // In a dialog, Qt would otherwise let Enter click an auto-default button.
    button->setAutoDefault(false);
    button->setDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [this] { RaiseClick(); });
}

TCheckBox::TCheckBox(TForm &form, const QString &name)
    : TButtonControl(form, new QCheckBox(form.Canvas()), name)
{
    auto *box = static_cast<QCheckBox *>(m_button);
    box->setTristate(false);
    // Unlike clicked, toggled also fires when setChecked changes the state, so SetChecked raises
    // OnClick too; setting the present state again raises nothing.
    QObject::connect(box, &QCheckBox::toggled, box, [this] { RaiseClick(); });
}

bool TCheckBox::Checked() const { return m_button->isChecked(); }
void TCheckBox::SetChecked(bool checked) { m_button->setChecked(checked); }
