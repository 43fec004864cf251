#include "Controls.h"

#include "Accessibility.h"
#include "Clipboard.h"
#include "Exceptions.h"
#include "Dispatch.h"
#include "Form.h"
#include "MemoCounts.h"
#include "Memory.h"
#include "TextLength.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <climits>

namespace {

// The key codes the form's key handlers see: letters and digits by their ASCII code, as the
// Windows virtual-key codes have them, and the common keys by their virtual-key codes.
std::uint16_t virtualKeyCode(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return std::uint16_t(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return std::uint16_t(0x70 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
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
    default: return 0;
    }
}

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

// Entering other than by a left-button press selects the whole text; coming back to an
// activated window keeps whatever the user had selected.
bool focusSelectsAll(Qt::FocusReason reason)
{
    if (reason == Qt::MouseFocusReason)
        return !(QGuiApplication::mouseButtons() & Qt::LeftButton);
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

class ZLineEdit final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> doubleClicked;
    std::function<void(QKeyEvent *)> keyReleased;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        if (focusSelectsAll(event->reason()))
            selectAll();
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        QLineEdit::mouseDoubleClickEvent(event);
        if (event->button() == Qt::LeftButton && doubleClicked)
            doubleClicked();
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        if (!event->isAutoRepeat() && keyReleased)
            keyReleased(event);
        QLineEdit::keyReleaseEvent(event);
    }
};

class ZPlainTextEdit final : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    std::function<void()> doubleClicked;
    std::function<void(QKeyEvent *)> keyReleased;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        QPlainTextEdit::mouseDoubleClickEvent(event);
        if (event->button() == Qt::LeftButton && doubleClicked)
            doubleClicked();
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        if (!event->isAutoRepeat() && keyReleased)
            keyReleased(event);
        QPlainTextEdit::keyReleaseEvent(event);
    }
};

// Wires an entry field's widget to its control's double-click and key-up events.
template <class Field, class Widget>
void wireFieldEvents(Field *control, Widget *widget)
{
    widget->doubleClicked = [control] {
        if (control->OnDblClick)
            RunHandler([control] { control->OnDblClick(control); });
    };
    widget->keyReleased = [control](QKeyEvent *event) {
        if (!control->OnKeyUp)
            return;
        std::uint16_t key = virtualKeyCode(event->key());
        const TShiftState shift = shiftStateOf(event);
        RunHandler([control, &key, shift] { control->OnKeyUp(control, key, shift); });
    };
}

// The memo's text from its document: blocks joined by CR LF, every other character as stored.
QString joinedWithCrLf(QString raw)
{
    if (raw.contains(QChar::ParagraphSeparator))
        raw.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return raw;
}

} // namespace

TControl::TControl(TForm &form, QWidget *widget, QString name)
    : m_form(form)
    , m_widget(widget)
    , m_name(std::move(name))
{
    m_widget->setObjectName(m_name);
    m_form.AddControl(this);
    ApplyGeometry();
}

TControl::~TControl()
{
    // The widget outlives the control (its form's window owns it): stop it reaching back.
    QObject::disconnect(m_widget, nullptr, nullptr, nullptr);
    if (auto *edit = dynamic_cast<ZLineEdit *>(m_widget)) {
        edit->doubleClicked = nullptr;
        edit->keyReleased = nullptr;
    } else if (auto *memo = dynamic_cast<ZPlainTextEdit *>(m_widget)) {
        memo->doubleClicked = nullptr;
        memo->keyReleased = nullptr;
        QObject::disconnect(memo->document(), nullptr, memo, nullptr);
    }
}

void TControl::SetLeft(int left) { SetBounds({ left, m_bounds.top, m_bounds.width, m_bounds.height }); }
void TControl::SetTop(int top) { SetBounds({ m_bounds.left, top, m_bounds.width, m_bounds.height }); }
void TControl::SetWidth(int width) { SetBounds({ m_bounds.left, m_bounds.top, width, m_bounds.height }); }
void TControl::SetHeight(int height) { SetBounds({ m_bounds.left, m_bounds.top, m_bounds.width, height }); }

void TControl::SetBounds(TControlBounds bounds)
{
    if (bounds == m_bounds)
        return;
    m_bounds = bounds;
    ApplyGeometry();
    BoundsChanged();
    m_form.ControlLayoutChanged();
}

void TControl::FollowWindowResize(int dx, int dy)
{
    const TControlBounds next = anchorRelayout(m_bounds, m_anchors, dx, dy);
    if (next == m_bounds)
        return;
    m_bounds = next;
    ApplyGeometry();
    BoundsChanged();
}

void TControl::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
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
    m_widget->setGeometry(m_bounds.left, m_bounds.top, std::max(0, m_bounds.width), std::max(0, m_bounds.height));
}

void TWinControl::SetFocus()
{
    Widget()->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const
{
    return Widget()->hasFocus();
}

void TCustomEdit::SetText(const QString &text)
{
    if (text == Text())
        return;
    ReplaceText(text);
    RaiseChange();
}

void TCustomEdit::LoadText(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    const QString kept = nul < 0 ? text : text.left(nul);
    if (kept != Text())
        ReplaceText(kept);
    RaiseChange();
}

void TCustomEdit::CopyToClipboard()
{
    if (HasSelection())
        TClipboard::SetText(SelectedText());
}

void TCustomEdit::PasteFromClipboard()
{
    const QString text = TClipboard::Text();
    if (text.isEmpty())
        return;
    CheckCapacity(TextLength() - codePointCount(SelectedText()) + codePointCount(text));
    ReplaceSelection(text);
}

qsizetype TCustomEdit::MemoryFor(qsizetype characters) const noexcept
{
    // Measured at 2.4 million characters: the one-line field takes up to 108 bytes a character
    // (its text laid out in one line for painting, a paste's undo step), the memo up to 78 with
    // its document, its layout and its counts.
    const qsizetype perCharacter = FieldKind() == u"memo" ? 96 : 128;
    return characters * perCharacter;
}

void TCustomEdit::CheckCapacity(qsizetype characters) const
{
    if (characters > m_capacity)
        throw EInvalidOperation::TextExceedsCapacity(FieldKind());
    EnsureMemory(MemoryFor(characters));
}

void TCustomEdit::RaiseChange()
{
    if (OnChange)
        RunHandler([this] { OnChange(this); });
}

TEdit::TEdit(TForm &form, const QString &name)
    : TCustomEdit(form, new ZLineEdit(form.Canvas()), name)
{
    auto *edit = static_cast<ZLineEdit *>(Widget());
    m_edit = edit;
    m_edit->setMaxLength(INT_MAX);
    m_edit->setAcceptDrops(false);
    m_edit->setAccessibleName(name);
    QObject::connect(m_edit, &QLineEdit::textChanged, m_edit, [this] {
        if (!m_settingText)
            RaiseChange();
    });
    wireFieldEvents(this, edit);
}

QString TEdit::Text() const { return m_edit->text(); }

qsizetype TEdit::TextLength() const { return codePointCount(m_edit->text()); }

void TEdit::ReplaceText(const QString &text)
{
    CheckCapacity(codePointCount(text));
    m_settingText = true;
    m_edit->setText(text);
    m_settingText = false;
}

void TEdit::ReplaceSelection(const QString &text)
{
    m_edit->insert(text); // raises textChanged, and so OnChange, once
}

QStringView TEdit::FieldKind() const { return u"edit"; }

void TEdit::SetFocus()
{
    const bool hadFocus = m_edit->hasFocus();
    TWinControl::SetFocus();
    if (!hadFocus && !m_edit->hasFocus())
        m_edit->selectAll(); // the focus comes later, with the window's activation
}

void TEdit::SelectAll() { m_edit->selectAll(); }
QString TEdit::SelectedText() const { return m_edit->selectedText(); }

qsizetype TEdit::SelStart() const
{
    return m_edit->hasSelectedText() ? m_edit->selectionStart() : m_edit->cursorPosition();
}

qsizetype TEdit::SelLength() const { return m_edit->selectionLength(); }

void TEdit::SetSelStart(qsizetype position)
{
    m_edit->deselect();
    m_edit->setCursorPosition(int(std::clamp<qsizetype>(position, 0, m_edit->text().size())));
}

void TEdit::SetSelLength(qsizetype length)
{
    const qsizetype start = SelStart();
    m_edit->setSelection(int(start), int(std::clamp<qsizetype>(length, 0, m_edit->text().size() - start)));
}

TMemo::TMemo(TForm &form, const QString &name)
    : TCustomEdit(form, new ZPlainTextEdit(form.Canvas()), name)
{
    auto *edit = static_cast<ZPlainTextEdit *>(Widget());
    m_edit = edit;
    m_counts = std::make_unique<TMemoCounts>(m_edit);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_edit->setTabChangesFocus(true);
    m_edit->setAcceptDrops(false);
    m_edit->viewport()->setAcceptDrops(false);
    m_edit->setAccessibleName(name);
    QObject::connect(m_edit, &QPlainTextEdit::textChanged, m_edit, [this] {
        if (!m_settingText)
            RaiseChange();
    });
    wireFieldEvents(this, edit);
}

TMemo::~TMemo() = default;

qsizetype TMemo::TextLength() const { return m_counts->Characters(); }

QString TMemo::Text() const
{
    return joinedWithCrLf(m_edit->document()->toRawText());
}

void TMemo::ReplaceText(const QString &text)
{
    CheckCapacity(codePointCount(text));
    m_settingText = true;
    m_edit->setPlainText(text);
    m_settingText = false;
}

void TMemo::ReplaceSelection(const QString &text)
{
    QTextCursor cursor = m_edit->textCursor();
    m_settingText = true;
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    m_settingText = false;
    m_edit->setTextCursor(cursor);
    m_edit->ensureCursorVisible();
    RaiseChange();
}

QStringView TMemo::FieldKind() const { return u"memo"; }

qsizetype TMemo::LineCount() const
{
    const bool lastRowEmpty = m_edit->document()->lastBlock().length() <= 1;
    const qsizetype rows = m_counts->Rows();
    return lastRowEmpty ? std::max<qsizetype>(0, rows - 1) : rows;
}

qreal TMemo::RowWidth() const { return m_counts->RowWidth(); }

void TMemo::SelectAll() { m_edit->selectAll(); }

QString TMemo::SelectedText() const
{
    return joinedWithCrLf(m_edit->textCursor().selectedText());
}

qsizetype TMemo::TextPosition(int documentPosition) const
{
    return documentPosition + m_edit->document()->findBlock(documentPosition).blockNumber();
}

int TMemo::DocumentPosition(qsizetype textPosition) const
{
    // The last block that starts at or before `textPosition` in Text(), where block n starts n
    // units later than in the document; a position inside a CR LF goes before it.
    const QTextDocument *document = m_edit->document();
    int lo = 0;
    int hi = document->blockCount() - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (document->findBlockByNumber(mid).position() + qsizetype(mid) <= textPosition)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock block = document->findBlockByNumber(lo);
    const qsizetype inBlock = textPosition - (block.position() + qsizetype(lo));
    return block.position() + int(std::clamp<qsizetype>(inBlock, 0, block.length() - 1));
}

qsizetype TMemo::SelStart() const { return TextPosition(m_edit->textCursor().selectionStart()); }

qsizetype TMemo::SelLength() const
{
    const QTextCursor cursor = m_edit->textCursor();
    return TextPosition(cursor.selectionEnd()) - TextPosition(cursor.selectionStart());
}

void TMemo::SetSelStart(qsizetype position)
{
    QTextCursor cursor = m_edit->textCursor();
    cursor.setPosition(DocumentPosition(std::max<qsizetype>(0, position)));
    m_edit->setTextCursor(cursor);
}

void TMemo::SetSelLength(qsizetype length)
{
    const qsizetype start = SelStart();
    QTextCursor cursor = m_edit->textCursor();
    cursor.setPosition(DocumentPosition(start));
    cursor.setPosition(DocumentPosition(start + std::max<qsizetype>(0, length)), QTextCursor::KeepAnchor);
    m_edit->setTextCursor(cursor);
}

QWidget *TMemo::TextArea() const { return m_edit->viewport(); }

void TMemo::BeginUpdate()
{
    if (m_updateDepth++ == 0)
        m_edit->setUpdatesEnabled(false);
}

void TMemo::EndUpdate()
{
    if (m_updateDepth > 0 && --m_updateDepth == 0) {
        m_edit->setUpdatesEnabled(true);
        m_edit->viewport()->update();
    }
}

TLabel::TLabel(TForm &form, const QString &name)
    : TControl(form, new QLabel(form.Canvas()), name)
{
    m_label = static_cast<QLabel *>(Widget());
    m_label->setTextFormat(Qt::PlainText);
    makeCaption(m_label);
}

void TLabel::SetDescribedControls(const std::vector<TControl *> &controls)
{
    QList<QWidget *> widgets;
    for (const TControl *control : controls)
        widgets << control->Widget();
    tieCaption(m_label, widgets);
}

QString TLabel::Caption() const { return m_label->text(); }

void TLabel::SetCaption(const QString &caption)
{
    if (caption == m_label->text())
        return;
    m_label->setText(caption);
    m_label->setAccessibleName(caption);
    captionChanged(m_label);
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
    button->setAutoDefault(false);
    button->setDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [this] { RaiseClick(); });
}

TCheckBox::TCheckBox(TForm &form, const QString &name)
    : TButtonControl(form, new QCheckBox(form.Canvas()), name)
{
    auto *box = static_cast<QCheckBox *>(m_button);
    box->setTristate(false);
    QObject::connect(box, &QCheckBox::toggled, box, [this] { RaiseClick(); });
}

bool TCheckBox::Checked() const { return m_button->isChecked(); }
void TCheckBox::SetChecked(bool checked) { m_button->setChecked(checked); }
