// The controls a form is built of: edit, memo, label, button and check box. Each owns a Qt widget
// (parented to its form, which owns the memory) and offers the properties and events the form's
// handlers use. Properties take effect at once; change events run synchronously, once per change.
#pragma once

#include "Anchors.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class QLineEdit;
class QPlainTextEdit;
class QLabel;
class QAbstractButton;
class TForm;
class TControl;
class TMemoCounts;

// Modifier keys at the time of a key message.
using TShiftState = std::uint8_t;
enum TShiftFlag : TShiftState {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
};

// The largest text an entry field holds, in characters.
inline constexpr qsizetype kDefaultFieldCapacity = 32 * 1024 * 1024;

using TNotifyEvent = std::function<void(TControl *sender)>;
using TKeyEvent = std::function<void(TControl *sender, std::uint16_t &key, TShiftState shift)>;

class TControl {
public:
    virtual ~TControl();
    TControl(const TControl &) = delete;
    TControl &operator=(const TControl &) = delete;

    [[nodiscard]] const QString &Name() const noexcept { return m_name; }
    [[nodiscard]] TForm &Parent() const noexcept { return m_form; }

    [[nodiscard]] int Left() const noexcept { return m_bounds.left; }
    [[nodiscard]] int Top() const noexcept { return m_bounds.top; }
    [[nodiscard]] int Width() const noexcept { return m_bounds.width; }
    [[nodiscard]] int Height() const noexcept { return m_bounds.height; }
    [[nodiscard]] TControlBounds Bounds() const noexcept { return m_bounds; }
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);
    void SetBounds(TControlBounds bounds);

    [[nodiscard]] TAnchors Anchors() const noexcept { return m_anchors; }
    // Changes only the set: nothing moves now; later size changes of the window follow it.
    void SetAnchors(TAnchors anchors) noexcept { m_anchors = anchors; }

    [[nodiscard]] bool Visible() const noexcept { return m_visible; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    // The name a screen reader announces for the control.
    void SetAccessibleName(const QString &name);

    // Follows a change of the window's size by its anchors.
    void FollowWindowResize(int dx, int dy);

    // The widget behind the control, for the toolkit and for tests.
    [[nodiscard]] QWidget *Widget() const noexcept { return m_widget; }

protected:
    TControl(TForm &form, QWidget *widget, QString name);
    virtual void BoundsChanged() { }

private:
    void ApplyGeometry();

    TForm &m_form;
    QWidget *m_widget { nullptr };
    QString m_name;
    TControlBounds m_bounds;
    TAnchors m_anchors { akLeft | akTop };
    bool m_visible { true };
};

// A control that takes the keyboard focus.
class TWinControl : public TControl {
public:
    // Makes the control the window's active control and gives it the keyboard focus.
    virtual void SetFocus();
    [[nodiscard]] bool Focused() const;

protected:
    using TControl::TControl;
};

// What the one-line and the multi-line entry field share, so that the form and the tests talk to
// either the same way: the text and its length, the selection, the clipboard, a capacity and the
// events. Positions and lengths in the text are UTF-16 units of Text(): a surrogate pair takes
// two, and so does a CR LF.
class TCustomEdit : public TWinControl {
public:
    // The whole text; the memo's line breaks as CR LF.
    [[nodiscard]] virtual QString Text() const = 0;
    // The length of Text() in characters as the captions count them (code points, a CR LF 2).
    [[nodiscard]] virtual qsizetype TextLength() const = 0;
    // Same text: nothing happens. Otherwise the text is replaced whole (refused with
    // EInvalidOperation beyond the capacity) and OnChange runs once.
    void SetText(const QString &text);
    // Takes a loaded text: the part before its first NUL replaces the text (refused with
    // EInvalidOperation beyond the capacity), and OnChange runs once, even when the part kept
    // equals what the field held.
    void LoadText(const QString &text);

    virtual void SelectAll() = 0;
    [[nodiscard]] bool HasSelection() const { return SelLength() > 0; }
    [[nodiscard]] virtual QString SelectedText() const = 0;
    // Where the selection starts (the caret, when nothing is selected), and how long it is.
    [[nodiscard]] virtual qsizetype SelStart() const = 0;
    [[nodiscard]] virtual qsizetype SelLength() const = 0;
    // Puts the caret at `position` with nothing selected; the focus does not move.
    virtual void SetSelStart(qsizetype position) = 0;
    // Selects `length` units from SelStart() on.
    virtual void SetSelLength(qsizetype length) = 0;

    // Puts the selection on the system clipboard; with nothing selected the clipboard stays.
    void CopyToClipboard();
    // Replaces the selection with the clipboard's text (refused with EInvalidOperation beyond the
    // capacity); an empty clipboard, or one without text, changes nothing.
    void PasteFromClipboard();

    // The widget that takes the mouse: the text area inside the field's frame.
    [[nodiscard]] virtual QWidget *TextArea() const { return Widget(); }

    // Characters the field holds at most; a longer text is refused with EInvalidOperation.
    [[nodiscard]] qsizetype Capacity() const noexcept { return m_capacity; }
    // The memory the field needs to take a text of `characters` characters, shown and counted
    // (measured, with room to spare): a field asks for it before it changes its text, and an
    // operation that fills more than one field asks for all of them first (see Memory.h).
    [[nodiscard]] qsizetype MemoryFor(qsizetype characters) const noexcept;
    void SetCapacity(qsizetype capacity) noexcept { m_capacity = capacity; }

    TNotifyEvent OnChange;
    TNotifyEvent OnDblClick;
    TKeyEvent OnKeyUp;

protected:
    using TWinControl::TWinControl;

    // Replaces the whole text, raising no OnChange.
    virtual void ReplaceText(const QString &text) = 0;
    // Replaces the selection with `text` as a paste does, raising OnChange once.
    virtual void ReplaceSelection(const QString &text) = 0;
    // The kind of field its capacity message names: "edit" or "memo".
    [[nodiscard]] virtual QStringView FieldKind() const = 0;
    // Refuses a text of `characters` with EInvalidOperation when it is beyond the capacity, and
    // with std::bad_alloc when there is not the memory to take it.
    void CheckCapacity(qsizetype characters) const;
    void RaiseChange();

    qsizetype m_capacity { kDefaultFieldCapacity };
};

class TEdit final : public TCustomEdit {
public:
    TEdit(TForm &form, const QString &name);

    [[nodiscard]] QString Text() const override;
    [[nodiscard]] qsizetype TextLength() const override;

    // Entering the field other than by a mouse press selects its whole text, also when the
    // window is not active yet and the focus arrives only with its activation.
    void SetFocus() override;

    void SelectAll() override;
    [[nodiscard]] QString SelectedText() const override;
    [[nodiscard]] qsizetype SelStart() const override;
    [[nodiscard]] qsizetype SelLength() const override;
    void SetSelStart(qsizetype position) override;
    void SetSelLength(qsizetype length) override;

protected:
    void ReplaceText(const QString &text) override;
    void ReplaceSelection(const QString &text) override;
    [[nodiscard]] QStringView FieldKind() const override;

private:
    QLineEdit *m_edit { nullptr };
    bool m_settingText { false };
};

class TMemo final : public TCustomEdit {
public:
    TMemo(TForm &form, const QString &name);
    ~TMemo() override;

    [[nodiscard]] QString Text() const override;
    // Kept up to date as the text changes: it costs what a change touched, not the whole text.
    [[nodiscard]] qsizetype TextLength() const override;

    // The display rows of the text at the memo's width, shown or hidden, less an empty last row
    // (an empty text, or one that ends in a line break). Kept up to date as the text changes.
    [[nodiscard]] qsizetype LineCount() const;
    // The width in pixels that a display row has: the text area's, shown or hidden.
    [[nodiscard]] qreal RowWidth() const;

    void SelectAll() override;
    [[nodiscard]] QString SelectedText() const override;
    [[nodiscard]] qsizetype SelStart() const override;
    [[nodiscard]] qsizetype SelLength() const override;
    void SetSelStart(qsizetype position) override;
    void SetSelLength(qsizetype length) override;

    [[nodiscard]] QWidget *TextArea() const override;

    // Suspends drawing until EndUpdate; the memo is repainted once then.
    void BeginUpdate();
    void EndUpdate();

protected:
    void ReplaceText(const QString &text) override;
    void ReplaceSelection(const QString &text) override;
    [[nodiscard]] QStringView FieldKind() const override;

private:
    // Between positions of the document (a line break one position) and of Text() (a CR LF two).
    [[nodiscard]] qsizetype TextPosition(int documentPosition) const;
    [[nodiscard]] int DocumentPosition(qsizetype textPosition) const;

    QPlainTextEdit *m_edit { nullptr };
    std::unique_ptr<TMemoCounts> m_counts;
    bool m_settingText { false };
    int m_updateDepth { 0 };
};

// Suspends a memo's drawing for as long as it lives.
class TMemoUpdateGuard final {
public:
    explicit TMemoUpdateGuard(TMemo &memo)
        : m_memo(memo)
    {
        m_memo.BeginUpdate();
    }
    ~TMemoUpdateGuard() { m_memo.EndUpdate(); }
    TMemoUpdateGuard(const TMemoUpdateGuard &) = delete;
    TMemoUpdateGuard &operator=(const TMemoUpdateGuard &) = delete;

private:
    TMemo &m_memo;
};

// A caption that sizes itself to its text, its left edge staying where it is.
class TLabel final : public TControl {
public:
    TLabel(TForm &form, const QString &name);
    [[nodiscard]] QString Caption() const;
    void SetCaption(const QString &caption);
    // The controls whose state the caption tells (a count tells about its field). For screen
    // readers the caption labels each of them, the first has it as its label (its focus
    // control), and each one's accessible description holds the captions that tell about it,
    // kept up to date as they change (see Accessibility.h).
    void SetDescribedControls(const std::vector<TControl *> &controls);

private:
    QLabel *m_label { nullptr };
};

// A control with a caption that the user clicks: a push button or a check box.
class TButtonControl : public TWinControl {
public:
    [[nodiscard]] QString Caption() const;
    void SetCaption(const QString &caption);

    TNotifyEvent OnClick;

protected:
    TButtonControl(TForm &form, QAbstractButton *button, const QString &name);
    void RaiseClick();

    QAbstractButton *m_button { nullptr };
};

class TButton final : public TButtonControl {
public:
    TButton(TForm &form, const QString &name);
};

class TCheckBox final : public TButtonControl {
public:
    TCheckBox(TForm &form, const QString &name);
    [[nodiscard]] bool Checked() const;
    // A change of state raises OnClick, whether the user or the program made it.
    void SetChecked(bool checked);
};

