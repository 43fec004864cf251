#include "Unit1.h"

#include "FileImport.h"
#include "FormLayout.h"
#include "Shell.h"
#include "TextRules.h"

#include <map>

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
    BuildControls();
    BindEvents();
}

TForm1::~TForm1() = default;

void TForm1::BuildControls()
{
    const TFormSpec &form = mainFormSpec();
    SetCaption(QString::fromUtf16(form.caption));
    SetFont(mainFormFont());
    SetBounds(form.left, form.top, form.width, form.height);

    std::map<int, TWinControl *> tabOrder;
    for (const TControlSpec &row : mainFormControls()) {
        const QString name = QString::fromLatin1(row.name);
        const QString caption = QString::fromUtf16(row.caption);
        TControl *control = nullptr;
        switch (row.kind) {
        case TControlKind::Label: {
            auto label = std::make_unique<TLabel>(*this, name);
            control = label.get();
            (name == u"Label1" ? Label1 : name == u"Label2" ? Label2 : Label3) = std::move(label);
            break;
        }
        case TControlKind::Edit:
            Edit1 = std::make_unique<TEdit>(*this, name);
            control = Edit1.get();
            break;
        case TControlKind::Memo:
            Memo1 = std::make_unique<TMemo>(*this, name);
            control = Memo1.get();
            break;
        case TControlKind::Button: {
            auto button = std::make_unique<TButton>(*this, name);
            button->SetCaption(caption);
            control = button.get();
            std::unique_ptr<TButton> *buttons[] = { &Button1, &Button2, &Button3, &Button4, &Button5 };
            *buttons[name.back().digitValue() - 1] = std::move(button);
            break;
        }
        case TControlKind::CheckBox:
            CheckBox1 = std::make_unique<TCheckBox>(*this, name);
            CheckBox1->SetCaption(caption);
            control = CheckBox1.get();
            break;
        }
        control->SetBounds({ row.left, row.top, row.width, row.height });
        if (row.kind == TControlKind::Label)
            static_cast<TLabel *>(control)->SetCaption(caption); // fits itself to the caption
        control->SetAnchors(row.anchors);
        if (row.accessibleName)
            control->SetAccessibleName(QString::fromUtf16(row.accessibleName));
        control->SetVisible(row.visible);
        if (row.tabOrder >= 0)
            tabOrder[row.tabOrder] = static_cast<TWinControl *>(control);
    }
    std::vector<TWinControl *> order;
    for (const auto &[index, control] : tabOrder)
        order.push_back(control);
    SetTabOrder(order);
}

void TForm1::BindEvents()
{
    using namespace std::placeholders;
    OnCreate = [this](TControl *sender) { FormCreate(sender); };
    OnActivate = [this](TControl *sender) { FormActivate(sender); };
    OnDropFiles = [this](TDropFiles &drop) { WMDropFiles(drop); };
    Edit1->OnChange = [this](TControl *sender) { Edit1Change(sender); };
    Edit1->OnDblClick = [this](TControl *sender) { Edit1DblClick(sender); };
    Edit1->OnKeyUp = [this](TControl *sender, std::uint16_t &key, TShiftState shift) { Edit1KeyUp(sender, key, shift); };
    Memo1->OnChange = [this](TControl *sender) { Memo1Change(sender); };
    Memo1->OnDblClick = [this](TControl *sender) { Memo1DblClick(sender); };
    Memo1->OnKeyUp = [this](TControl *sender, std::uint16_t &key, TShiftState shift) { Memo1KeyUp(sender, key, shift); };
    Button1->OnClick = [this](TControl *sender) { Button1Click(sender); };
    Button2->OnClick = [this](TControl *sender) { Button2Click(sender); };
    Button3->OnClick = [this](TControl *sender) { Button3Click(sender); };
    Button4->OnClick = [this](TControl *sender) { Button4Click(sender); };
    Button5->OnClick = [this](TControl *sender) { Button5Click(sender); };
    CheckBox1->OnClick = [this](TControl *sender) { CheckBox1Click(sender); };
}

void TForm1::FormCreate(TControl *)
{
    DragAcceptFiles(true);
    WebPageUrl = QStringLiteral(ZNAKOVNIK_WEB_PAGE_URL);
    SingleLineMode = 1;
}

void TForm1::FormActivate(TControl *)
{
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
}

void TForm1::Memo1Change(TControl *)
{
    Label1->SetCaption(charactersCaption(Memo1->TextLength()));
    Label2->SetCaption(linesCaption(Memo1->LineCount()));
}

void TForm1::Button5Click(TControl *)
{
    if (SingleLineMode == 1) {
        Memo1->SetText(Edit1->Text());
        Edit1->Hide();
        Memo1->Show();
        Memo1->SetFocus();
        Button5->SetCaption(QStringLiteral("Ena vrstica"));
        Label2->Show();
        SingleLineMode = 0;
        SetHeight(200);
        Memo1->SetAnchors(Memo1->Anchors() | akBottom);
    } else {
        Edit1->SetText(Memo1->Text());
        Memo1->Hide();
        Edit1->Show();
        Edit1->SetFocus();
        Button5->SetCaption(QStringLiteral("Več vrstic"));
        Label2->Hide();
        SingleLineMode = 1;
        SetHeight(81);
    }
}

void TForm1::Button1Click(TControl *)
{
    if (SingleLineMode == 1) {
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
        LoadFileIntoMemo(*Memo1, Drop.Path(i));
        Memo1->SetSelStart(0);
        Edit1->SetText(Memo1->Text());
    }
    Drop.Finish();
}

void TForm1::CheckBox1Click(TControl *)
{
    SetFormStyle(CheckBox1->Checked() ? fsStayOnTop : fsNormal);
    DragAcceptFiles(true);
}

void TForm1::Button3Click(TControl *)
{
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
