// The main window: one entry field with live counts of its characters and lines, and the
// commands of its button row.
#pragma once

#include "Form.h"

#include <QString>
#include <cstdint>
#include <memory>

class TForm1 final : public TForm {
public:
    TForm1();
    ~TForm1() override;

    std::unique_ptr<TEdit> Edit1;
    std::unique_ptr<TLabel> Label1;
    std::unique_ptr<TButton> Button1;
    std::unique_ptr<TButton> Button2;
    std::unique_ptr<TButton> Button3;
    std::unique_ptr<TButton> Button4;
    std::unique_ptr<TButton> Button5;
    std::unique_ptr<TCheckBox> CheckBox1;
    std::unique_ptr<TMemo> Memo1;
    std::unique_ptr<TLabel> Label2;
    std::unique_ptr<TLabel> Label3;

    void Edit1Change(TControl *Sender);
    void FormActivate(TControl *Sender);
    void Button4Click(TControl *Sender);
    void Button1Click(TControl *Sender);
    void Button2Click(TControl *Sender);
    void Button3Click(TControl *Sender);
    void FormCreate(TControl *Sender);
    void Button5Click(TControl *Sender);
    void CheckBox1Click(TControl *Sender);
    void Memo1Change(TControl *Sender);
    void Edit1DblClick(TControl *Sender);
    void Memo1DblClick(TControl *Sender);
    void Edit1KeyUp(TControl *Sender, std::uint16_t &Key, TShiftState Shift);
    void Memo1KeyUp(TControl *Sender, std::uint16_t &Key, TShiftState Shift);
    void Edit1SelectionChange(TControl *Sender);
    void Memo1SelectionChange(TControl *Sender);
    void WMDropFiles(TDropFiles &Drop);

private:
    void BuildControls();
    void BindEvents();
    // Writes the counts of `field`'s text and selection into the captions' hint and into what
    // the character caption tells screen readers beside its count.
    void ShowFigures(const TCustomEdit &field);
};

// The one main window, set when the application creates it.
extern TForm1 *Form1;
// 1 while the one-line field is in use; any other value means the multi-line field.
extern std::uint8_t SingleLineMode;
// The program's web page.
extern QString WebPageUrl;

// Releases the unit's state at program end.
void FinalizeUnit1();
