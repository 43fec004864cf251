// The controls a form is built of: edit, memo, label, button and check box. Each owns a Qt widget
// (parented to its form, which owns the memory) and offers the properties and events the form's
// handlers use. Properties take effect at once; change events run synchronously, once per change.
#pragma once

#include "Anchors.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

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

// What the one-line and the multi-line entry field share: a capacity and their events.
class TCustomEdit : public TWinControl {
public:
    // Characters the field holds at most; a longer text is refused with EInvalidOperation.
    [[nodiscard]] qsizetype Capacity() const noexcept { return m_capacity; }
    void SetCapacity(qsizetype capacity) noexcept { m_capacity = capacity; }

    TNotifyEvent OnChange;
    TNotifyEvent OnDblClick;
    TKeyEvent OnKeyUp;

protected:
    using TWinControl::TWinControl;

    qsizetype m_capacity { kDefaultFieldCapacity };
};

class TEdit final : public TCustomEdit {
public:
    TEdit(TForm &form, const QString &name);

    [[nodiscard]] QString Text() const;
    // The length of Text() in characters (code points).
    [[nodiscard]] qsizetype TextLength() const;
    // Same text: nothing happens. Otherwise the text is replaced whole and OnChange runs once.
    void SetText(const QString &text);

    // Entering the field other than by a mouse press selects its whole text, also when the
    // window is not active yet and the focus arrives only with its activation.
    void SetFocus() override;

    void SelectAll();
    [[nodiscard]] bool HasSelection() const;
    [[nodiscard]] QString SelectedText() const;
    void CopyToClipboard();
    // Replaces the selection with the clipboard's text; an empty clipboard changes nothing.
    void PasteFromClipboard();

    [[nodiscard]] QLineEdit *LineEdit() const noexcept { return m_edit; }

private:
    QLineEdit *m_edit { nullptr };
};

class TMemo final : public TCustomEdit {
public:
    TMemo(TForm &form, const QString &name);
    ~TMemo() override;

    // The whole text, its line breaks as CR LF.
    [[nodiscard]] QString Text() const;
    // The length of Text() in characters (code points, a CR LF counting 2), without building it.
    [[nodiscard]] qsizetype TextLength() const;
    // Same text: nothing happens. Otherwise the text is replaced whole and OnChange runs once.
    void SetText(const QString &text);
    // Takes a loaded text: the part before its first NUL replaces the memo's text (refused with
    // EInvalidOperation beyond the capacity), and OnChange runs once, even when the part kept
    // equals what the memo held.
    void LoadText(const QString &text);

    // The number of display rows of the text at the memo's current width, shown or hidden,
    // counted afresh over the whole text.
    [[nodiscard]] qsizetype DisplayRows() const;
    // Display rows less an empty last row. Kept up to date block by block as the text changes,
    // so that it costs what a change touched; always equal to what DisplayRows() gives.
    [[nodiscard]] qsizetype LineCount() const;

    void SelectAll();
    [[nodiscard]] bool HasSelection() const;
    [[nodiscard]] QString SelectedText() const;
    [[nodiscard]] qsizetype SelStart() const;
    // Puts the caret at `position` with nothing selected; the focus does not move.
    void SetSelStart(qsizetype position);
    void CopyToClipboard();
    void PasteFromClipboard();

    // Suspends drawing until EndUpdate; the memo is repainted once then.
    void BeginUpdate();
    void EndUpdate();

    [[nodiscard]] QPlainTextEdit *PlainTextEdit() const noexcept { return m_edit; }

private:
    void ReplaceText(const QString &text);
    void RaiseChange();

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

