// The controls a form is built of: edit, memo, label, button and check box. Each owns a Qt widget
// (parented to its form, which owns the memory) and offers the properties and events the form's
// handlers use. Properties take effect at once; change events run synchronously, once per change.
#pragma once

#include "Anchors.h"
#include "TextCounts.h"
#include "TextMemory.h"
#include "TextEngineRules.h"
#include "TextStore.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class QLabel;
class QAbstractButton;
class TForm;
class TControl;
class THintWindow;

namespace znk {
class TextField;
}

// Modifier keys at the time of a key message.
using TShiftState = std::uint8_t;
enum TShiftFlag : TShiftState {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
};

// The largest text an entry field holds, in characters.
using znk::kDefaultFieldCapacity;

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

// What a whole-text replacement does to a field's undo history: Clear forgets it, Step makes the
// replacement a step of it.
enum class TUndo { Clear, Step };

// What the one-line and the multi-line entry field share, so that the form and the tests talk to
// either the same way: the text and its length, the selection, the clipboard, a capacity and the
// events. Both are the toolkit's own text field (znk::TextField), which keeps its counts from
// each edit. Positions and lengths in the text are UTF-16 units of Text(): a surrogate pair
// takes two, and so does a CR LF.
class TCustomEdit : public TWinControl {
public:
    // The whole text; the memo's line breaks as CR LF. Builds a copy of it.
    [[nodiscard]] QString Text() const;
    // The length of Text() in characters as the captions count them (code points, a CR LF 2),
    // kept up to date as the text changes.
    [[nodiscard]] qsizetype TextLength() const;
    // The text's characters (as TextLength counts them), white space and words by the rules of
    // TextCounts.h, kept up to date as the text changes.
    [[nodiscard]] znk::TextCounts Counts() const;
    // Same text: nothing happens. Otherwise the text is replaced whole (refused with
    // EInvalidOperation beyond the capacity) and OnChange runs once.
    void SetText(const QString &text);
    // Takes `other`'s whole text, as SetText(other.Text()) would, without copying it: the two
    // fields hold one text until either is edited. The memo makes the text's lone line breaks
    // CR LF; a text that would then exceed the capacity is refused and nothing changes. The
    // field's undo history is cleared (a switch of modes), or with TUndo::Step takes the new
    // text as one step that Ctrl+Z takes back (a drop). `shape`, when given, is the shape of
    // `other`'s text that the caller already has (LoadText's), and the caller has asked for the
    // memory this field needs for it, with that of the other fields it fills (a drop asks for
    // both at once): the text is then neither counted nor asked for again.
    void SetTextFrom(const TCustomEdit &other, TUndo undo = TUndo::Clear, const znk::TextShape *shape = nullptr);
    // Whether the field holds exactly `text`, compared without building Text().
    [[nodiscard]] bool HasText(const znk::TextStore &text) const;
    // Takes a loaded text, already in a store of its own, and `shape`, its shape as the loader
    // counted it: it replaces the text (refused with EInvalidOperation beyond the capacity), and
    // OnChange runs once, even when it equals what the field held. The replacement is one step of
    // the undo history. The caller has asked for the memory the field builds for it (its rows).
    // Gives the shape of the text the field then holds (its line breaks as the field keeps them),
    // for SetTextFrom.
    znk::TextShape LoadText(znk::TextStore text, const znk::TextShape &shape);

    void SelectAll();
    [[nodiscard]] bool HasSelection() const;
    [[nodiscard]] QString SelectedText() const;
    // Where the selection starts (the caret, when nothing is selected), and how long it is.
    [[nodiscard]] qsizetype SelStart() const;
    [[nodiscard]] qsizetype SelLength() const;
    // Puts the caret at `position` with nothing selected; the focus does not move.
    void SetSelStart(qsizetype position);
    // Selects `length` units from SelStart() on.
    void SetSelLength(qsizetype length);
    // The selection's length in characters as TextLength counts them (a CR LF 2).
    [[nodiscard]] qsizetype SelCharacters() const;

    // Puts the selection on the system clipboard; with nothing selected the clipboard stays.
    void CopyToClipboard();
    // Replaces the selection with the clipboard's text up to its first NUL (refused with
    // EInvalidOperation beyond the capacity); an empty clipboard, or one without text, changes
    // nothing.
    void PasteFromClipboard();

    // Characters the field holds at most, whatever brings the text: typing, paste, a switch or a
    // drop. A longer text is refused with EInvalidOperation ("Text exceeds edit capacity" or
    // "... memo capacity") and nothing changes.
    [[nodiscard]] qsizetype Capacity() const noexcept;
    void SetCapacity(qsizetype capacity) noexcept;
    // The memory the field needs to take a text of this shape as its whole text and show and
    // count it: a store of its own for it (unless `ownStore` is false: it shares the store of
    // the field it takes the text from), the memo's line breaks made CR LF, and the memo's rows
    // or the one-line field's x positions (TextMemory.h). A field asks for it before it changes
    // its text, and an operation that fills more than one field asks for all of them first.
    [[nodiscard]] qsizetype MemoryToHold(const znk::TextShape &shape, bool ownStore = true) const noexcept;

    TNotifyEvent OnChange;
    // After the selection or the caret moved, whatever moved it (also an edit), once per move.
    TNotifyEvent OnSelectionChange;
    TNotifyEvent OnDblClick;
    TKeyEvent OnKeyUp;

protected:
    TCustomEdit(TForm &form, bool multiLine, const QString &name, const char16_t *kind);
    ~TCustomEdit() override;

    [[nodiscard]] znk::TextField &Field() const noexcept { return *m_field; }

private:
    void RaiseChange();
    // Throws EInvalidOperation for a text refused for the capacity.
    void RefuseOverCapacity() const;
    // The memory a paste of text of this shape over `replaced` selected units needs: the store's
    // new pieces, the memo's form of the text, the undo step's copy of what it replaces, and the
    // rows or x positions of what comes in.
    [[nodiscard]] qsizetype MemoryToInsert(const znk::TextShape &shape, qsizetype replaced) const noexcept;

    znk::TextField *m_field { nullptr };
    const char16_t *m_kind; // "edit" or "memo", as the capacity message names the field
};

class TEdit final : public TCustomEdit {
public:
    TEdit(TForm &form, const QString &name);

    // Entering the field other than by a left-button press selects its whole text, also when
    // the window is not active yet and the focus arrives only with its activation.
    void SetFocus() override;
};

class TMemo final : public TCustomEdit {
public:
    TMemo(TForm &form, const QString &name);

    // The display rows of the text at the memo's width, shown or hidden, less an empty last row
    // (an empty text, or one that ends in a line break). Kept up to date as the text changes.
    [[nodiscard]] qsizetype LineCount() const;
    // The width in pixels that a display row has: the text area's, shown or hidden.
    // Used only by tests and a fuzzer, to check the memo's rows against an independent wrap at this width.
    [[nodiscard]] qreal RowWidth() const;

    // Suspends drawing until EndUpdate; the memo is repainted once then.
    void BeginUpdate();
    void EndUpdate();

private:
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
    ~TLabel() override;
    [[nodiscard]] QString Caption() const;
    void SetCaption(const QString &caption);
    // A caption for a hidden label that is worked out only when it is next needed: Caption()
    // reads it, or SetCaption or SetCaptionWhenNeeded replaces it. Whoever shows the label sets
    // its caption first.
    void SetCaptionWhenNeeded(std::function<QString()> caption);
    // The controls whose state the caption tells (a count tells about its field). For screen
    // readers the caption labels each of them, the first has it as its label (its focus
    // control), and each one's accessible description holds the captions that tell about it,
    // kept up to date as they change (see Accessibility.h).
    void SetDescribedControls(const std::vector<TControl *> &controls);
    // The text a hint window shows while the mouse rests on the caption (none when empty); a
    // new text shows at once in a hint that is up (see HintWindow.h).
    [[nodiscard]] QString Hint() const;
    void SetHint(const QString &hint);
    // What the caption adds after the captions' texts to the accessible description of the
    // controls it tells about (see Accessibility.h).
    void SetDetails(const QString &details);

private:
    QLabel *m_label { nullptr };
    std::unique_ptr<THintWindow> m_hint;
    mutable std::function<QString()> m_pendingCaption;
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

