/*
 * Builds the main window from the layout table and runs its two entry fields, a one-line and a
 * multi-line one, of which one is in use at a time. SingleLineMode says which, and the button
 * handlers work on that field; Button5Click switches it and carries the text across. A change of
 * text rewrites the captions and their hint, a moved selection just the hint. Dropped files go
 * into the memo first and from there into the one-line field, whichever is shown.
 */
#include "Unit1.h"

#include "Exceptions.h"
#include "FileImport.h"
#include "FormLayout.h"
#include "Shell.h"
#include "TextRules.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>
#include <type_traits>
#include <variant>

#ifndef ZNAKOVNIK_WEB_PAGE_URL
#error "ZNAKOVNIK_WEB_PAGE_URL must be defined by the build"
#endif

TForm1 *Form1 = nullptr;
std::uint8_t SingleLineMode = 0;
QString WebPageUrl;

namespace {

constexpr std::uint16_t kKeyA = 65;

} // namespace

TForm1::TForm1()
    : TForm(QString::fromLatin1(mainFormSpec().name))
{
    // The controls must exist before the events are bound, since BindEvents writes through their
    // pointers.
    BuildControls();
    BindEvents();
}

TForm1::~TForm1() = default;

namespace {

// The member that holds a row's control, typed by the control's class.
using TControlMember = std::variant<std::unique_ptr<TLabel> *, std::unique_ptr<TEdit> *, std::unique_ptr<TMemo> *,
                                    std::unique_ptr<TButton> *, std::unique_ptr<TCheckBox> *>;

// The last branch takes whatever class is left, today the check box. A class added to
// TControlMember needs its own branch here, or its rows would be compared with the check box's
// kind.
template <class TControlClass>
constexpr TControlKind kindOf() noexcept
{
    if constexpr (std::is_same_v<TControlClass, TLabel>)
        return TControlKind::Label;
    else if constexpr (std::is_same_v<TControlClass, TEdit>)
        return TControlKind::Edit;
    else if constexpr (std::is_same_v<TControlClass, TMemo>)
        return TControlKind::Memo;
    else if constexpr (std::is_same_v<TControlClass, TButton>)
        return TControlKind::Button;
    else
        return TControlKind::CheckBox;
}

// Creates the control a row describes into its member, whose class must be the row's kind.
template <class TControlClass>
TControlClass &create(TForm &form, std::unique_ptr<TControlClass> &member, const TControlSpec &row)
{
    // Rejects a row whose kind differs from its member's class, and a name that occurs twice in
    // the layout, since the second row finds the member already filled.
    if (row.kind != kindOf<TControlClass>() || member)
        throw Exception(QStringLiteral("The layout's row %1 does not fit its member").arg(QLatin1StringView(row.name)));
    member = std::make_unique<TControlClass>(form, QString::fromLatin1(row.name));
    // Classes not derived from TButtonControl get no caption here; BuildControls gives a label its
    // own once the bounds are set.
    if constexpr (std::is_base_of_v<TButtonControl, TControlClass>)
        member->SetCaption(QString::fromUtf16(row.caption));
    return *member;
}

} // namespace

void TForm1::BuildControls()
{
    const TFormSpec &form = mainFormSpec();
    SetCaption(QString::fromUtf16(form.caption));
    SetFont(mainFormFont());
    SetBounds(form.left, form.top, form.width, form.height);

    // Rows are matched by name, so their order here is free. A member without a row would keep a
    // null pointer for the handlers that use it.
    const std::pair<std::string_view, TControlMember> members[] = {
        { "Edit1", &Edit1 },     { "Label1", &Label1 },   { "Button1", &Button1 }, { "Button2", &Button2 },
        { "Button3", &Button3 }, { "Button4", &Button4 }, { "Button5", &Button5 }, { "CheckBox1", &CheckBox1 },
        { "Memo1", &Memo1 },     { "Label2", &Label2 },   { "Label3", &Label3 },
    };
    // Sorted by tab index, because the rows come in creation order: Edit1 has 0 and leads, Memo1
    // has 7 and ends the list. Indexes must differ, as a repeated one replaces the earlier
    // control.
    std::map<int, TWinControl *> tabOrder;
    for (const TControlSpec &row : mainFormControls()) {
        const auto member = std::find_if(std::begin(members), std::end(members),
                                         [&row](const auto &entry) { return entry.first == row.name; });
        if (member == std::end(members))
            throw Exception(QStringLiteral("The layout's row %1 has no member").arg(QLatin1StringView(row.name)));
        // The variant's alternative carries the member's class, so visit calls the create that
        // builds exactly that class.
        TControl &control = std::visit([&](auto *slot) -> TControl & { return create(*this, *slot, row); }, member->second);
        control.SetBounds({ row.left, row.top, row.width, row.height });
        // Comes after SetBounds, which would otherwise lay the table's size over the fitted one.
        if (row.kind == TControlKind::Label)
            static_cast<TLabel &>(control).SetCaption(QString::fromUtf16(row.caption)); // fits itself to the caption
        control.SetAnchors(row.anchors);
        if (row.accessibleName)
            control.SetAccessibleName(QString::fromUtf16(row.accessibleName));
        control.SetVisible(row.visible);
        // The cast is unchecked, so a row with a tab index must describe a TWinControl; the labels
        // carry -1 and stay out.
        if (row.tabOrder >= 0)
            tabOrder[row.tabOrder] = &static_cast<TWinControl &>(control);
    }
    std::vector<TWinControl *> order;
    for (const auto &[index, control] : tabOrder)
        order.push_back(control);
    SetTabOrder(order);

    // What the captions tell about, once every control they name exists.
    const auto named = [this](const char *name) -> TControl & {
        const auto found = std::find_if(Controls().begin(), Controls().end(),
                                        [name](const TControl *control) { return control->Name() == QLatin1StringView(name); });
        if (found == Controls().end())
            throw Exception(QStringLiteral("The layout names no control %1").arg(QLatin1StringView(name)));
        return **found;
    };
    for (const TControlSpec &row : mainFormControls()) {
        std::vector<TControl *> described;
        for (const char *name : row.describes) {
            if (name)
                described.push_back(&named(name));
        }
        // Empty places were skipped above, so Label3, which names no control, is left without any.
        if (row.kind == TControlKind::Label && !described.empty())
            static_cast<TLabel &>(named(row.name)).SetDescribedControls(described);
    }
}

void TForm1::BindEvents()
{
    // The bound handlers hold a bare pointer to the form, so they must not be called once it is
    // gone.
    OnCreate = std::bind_front(&TForm1::FormCreate, this);
    OnActivate = std::bind_front(&TForm1::FormActivate, this);
    OnDropFiles = std::bind_front(&TForm1::WMDropFiles, this);
    Edit1->OnChange = std::bind_front(&TForm1::Edit1Change, this);
    Edit1->OnDblClick = std::bind_front(&TForm1::Edit1DblClick, this);
    Edit1->OnKeyUp = std::bind_front(&TForm1::Edit1KeyUp, this);
    Memo1->OnChange = std::bind_front(&TForm1::Memo1Change, this);
    Memo1->OnDblClick = std::bind_front(&TForm1::Memo1DblClick, this);
    Memo1->OnKeyUp = std::bind_front(&TForm1::Memo1KeyUp, this);
    Edit1->OnSelectionChange = std::bind_front(&TForm1::Edit1SelectionChange, this);
    Memo1->OnSelectionChange = std::bind_front(&TForm1::Memo1SelectionChange, this);
    Button1->OnClick = std::bind_front(&TForm1::Button1Click, this);
    Button2->OnClick = std::bind_front(&TForm1::Button2Click, this);
    Button3->OnClick = std::bind_front(&TForm1::Button3Click, this);
    Button4->OnClick = std::bind_front(&TForm1::Button4Click, this);
    Button5->OnClick = std::bind_front(&TForm1::Button5Click, this);
    CheckBox1->OnClick = std::bind_front(&TForm1::CheckBox1Click, this);
}

void TForm1::FormCreate(TControl *)
{
    DragAcceptFiles(true);
    WebPageUrl = QStringLiteral(ZNAKOVNIK_WEB_PAGE_URL);
    // Agrees with the layout, which shows Edit1 and hides Memo1. The initial 0 would send the
    // buttons to the hidden memo.
    SingleLineMode = 1;
    ShowFigures(*Edit1);
}

void TForm1::FormActivate(TControl *)
{
    // Each run puts the window back at the top left and across the screen, wherever it stood
    // before. The window's width is set first because the fields take theirs from it: a width of
    // 1920 gives them 1912.
    SetLeft(0);
    SetTop(0);
    SetWidth(TScreen::Width());
    Edit1->SetWidth(Width() - 8);
    Memo1->SetTop(4);
    Memo1->SetHeight(145);
    Memo1->SetWidth(Width() - 8);
}

void TForm1::Edit1Change(TControl *)
{
    Label1->SetCaption(charactersCaption(Edit1->TextLength()));
    ShowFigures(*Edit1);
}

void TForm1::Memo1Change(TControl *)
{
    // Edit1Change writes the same caption, so it tells the count of the field that changed last,
    // even a hidden one.
    Label1->SetCaption(charactersCaption(Memo1->TextLength()));
    // The hidden memo's rows (a one-line drop gives it the text too) are wrapped only when its
    // line count is read or the memo is shown.
    if (SingleLineMode == 1)
        Label2->SetCaptionWhenNeeded([this] { return linesCaption(Memo1->LineCount()); });
    else
        Label2->SetCaption(linesCaption(Memo1->LineCount()));
    ShowFigures(*Memo1);
}

// A selection moved in a hidden field is not what the user sees selected.
void TForm1::Edit1SelectionChange(TControl *)
{
    if (SingleLineMode == 1)
        ShowFigures(*Edit1);
}

void TForm1::Memo1SelectionChange(TControl *)
{
    if (SingleLineMode != 1)
        ShowFigures(*Memo1);
}

void TForm1::ShowFigures(const TCustomEdit &field)
{
    const znk::TextCounts counts = field.Counts();
    TextFigures figures { counts.characters, counts.nonWhiteSpace(), counts.words, std::nullopt };
    // The selection's count stays unset without a selection, and the tooltip then has no line for
    // it.
    if (field.HasSelection())
        figures.selected = field.SelCharacters();
    const QString hint = figuresHint(figures);
    Label1->SetHint(hint);
    Label2->SetHint(hint);
    Label1->SetDetails(figuresDescription(figures));
}

void TForm1::Button5Click(TControl *)
{
    if (SingleLineMode == 1) {
        // Before the first activation (which a Wayland window may never get) the memo still
        // stands at its stored place, over the counts: it takes the field's place first, as the
        // placement gives it.
        if (Memo1->Top() != Edit1->Top())
            Memo1->SetBounds({ Edit1->Left(), Edit1->Top(), Edit1->Width(), 145 });
        // The mode is still 1 here, so a change event from this call gives Label2 a deferred
        // caption. The memo is about to be shown, so the next line counts its rows at once.
        Memo1->SetTextFrom(*Edit1);
        Label2->SetCaption(linesCaption(Memo1->LineCount()));
        Edit1->Hide();
        Memo1->Show();
        Memo1->SetFocus();
        Button5->SetCaption(QStringLiteral("Ena vrstica"));
        Label2->Show();
        SingleLineMode = 0;
        SetHeight(200);
        // On the first switch the bottom anchor comes after the new height, so this growth does
        // not stretch the memo. Nothing takes the anchor off again, so on later switches the memo
        // is already anchored while the window's height changes.
        Memo1->SetAnchors(Memo1->Anchors() | akBottom);
    } else {
        Edit1->SetTextFrom(*Memo1);
        Memo1->Hide();
        Edit1->Show();
        Edit1->SetFocus();
        Button5->SetCaption(QStringLiteral("Več vrstic"));
        Label2->Hide();
        // Until this line, selection events from Edit1 are ignored because the mode still names
        // the memo. The ShowFigures call at the end makes up for them.
        SingleLineMode = 1;
        SetHeight(81);
    }
    // The shown field's selection, when the switch carried no new text.
    ShowFigures(SingleLineMode == 1 ? static_cast<const TCustomEdit &>(*Edit1) : *Memo1);
}

void TForm1::Button1Click(TControl *)
{
    if (SingleLineMode == 1) {
        // The copy takes the selection, so selecting everything first puts the whole text on the
        // clipboard. The user's own selection is replaced by this.
        Edit1->SelectAll();
        Edit1->CopyToClipboard();
        Edit1->SetFocus();
    } else {
        Memo1->SelectAll();
        Memo1->CopyToClipboard();
        Memo1->SetFocus();
    }
}

void TForm1::Button2Click(TControl *)
{
    if (SingleLineMode == 1) {
        // With everything selected, the paste replaces the whole text instead of inserting at the
        // cursor.
        Edit1->SelectAll();
        Edit1->PasteFromClipboard();
        Edit1->SetFocus();
    } else {
        Memo1->SelectAll();
        Memo1->PasteFromClipboard();
        Memo1->SetFocus();
    }
}

void TForm1::Edit1DblClick(TControl *) { Edit1->SelectAll(); }

void TForm1::Memo1DblClick(TControl *) { Memo1->SelectAll(); }

void TForm1::Edit1KeyUp(TControl *, std::uint16_t &Key, TShiftState Shift)
{
    // The whole shift state is compared, so Ctrl+Shift+A does nothing here. As this runs on
    // release, Ctrl must still be held when A comes up.
    if (Key == kKeyA && Shift == ssCtrl)
        Edit1->SelectAll();
}

void TForm1::Memo1KeyUp(TControl *, std::uint16_t &Key, TShiftState Shift)
{
    if (Key == kKeyA && Shift == ssCtrl)
        Memo1->SelectAll();
}

void TForm1::WMDropFiles(TDropFiles &Drop)
{
    const std::uint32_t count = Drop.Count();
    for (std::uint32_t i = 0; i < count; ++i) {
        // Files are handled in the drop's order, and both fields are given the text whatever the
        // mode, so a later switch starts from the dropped file.
        const std::optional<znk::TextShape> shape = LoadFileIntoMemo(*Memo1, Drop.Path(i), *Edit1);
        Memo1->SetSelStart(0);
        // Without a shape a null pointer is passed. The shape lives for this turn of the loop, so
        // the pointer is good just for the call.
        Edit1->SetTextFrom(*Memo1, TUndo::Step, shape ? &*shape : nullptr); // counted once, by the load
    }
    // Comes after the loop, when the last path has been read from the drop.
    Drop.Finish();
}

void TForm1::CheckBox1Click(TControl *)
{
    SetFormStyle(CheckBox1->Checked() ? fsStayOnTop : fsNormal);
    // Repeats the request made in FormCreate, so that dropping stays on whatever the change of
    // style did to the window.
    DragAcceptFiles(true);
}

void TForm1::Button3Click(TControl *)
{
    // The click may have left the focus on the button, so afterwards it goes back to the field in
    // use.
    TShell::OpenDocument(WebPageUrl);
    if (SingleLineMode == 1)
        Edit1->SetFocus();
    else
        Memo1->SetFocus();
}

void TForm1::Button4Click(TControl *) { Close(); }

void FinalizeUnit1()
{
    WebPageUrl = QString();
}
