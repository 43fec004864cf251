#include "FormLayout.h"

#include <QStringList>
#include <array>

namespace {

constexpr TFormSpec kForm { "Form1", 192, 118, 911, 82, u"Znakovnik 4.0 - števec znakov in vrstic, © 2026 razvijalci Znakovnika" };

constexpr TAnchors kLB = akLeft | akBottom;
constexpr TAnchors kLTR = akLeft | akTop | akRight;
constexpr TAnchors kRB = akRight | akBottom;

constexpr std::array<TControlSpec, 11> kControls { {
    { "Label1", TControlKind::Label, 8, 35, 100, 16, kLB, u"Število znakov: 0", -1, true, nullptr, { "Edit1", "Memo1" } },
    { "Label2", TControlKind::Label, 144, 35, 88, 16, kLB, u"Število vrstic: 0", -1, false, nullptr, { "Memo1", nullptr } },
    { "Label3", TControlKind::Label, 272, 35, 41, 16, kLB, u"Label3", -1, false, nullptr, {} },
    { "Edit1", TControlKind::Edit, 0, 4, 895, 24, kLTR, u"", 0, true, u"Besedilo", {} },
    { "Button1", TControlKind::Button, 584, 35, 75, 17, kRB, u"Kopiraj", 1, true, nullptr, {} },
    { "Button2", TControlKind::Button, 664, 35, 75, 17, kRB, u"Prilepi", 2, true, nullptr, {} },
    { "Button3", TControlKind::Button, 744, 35, 75, 17, kRB, u"O programu", 3, true, nullptr, {} },
    { "Button4", TControlKind::Button, 824, 35, 75, 17, kRB, u"Izhod", 4, true, nullptr, {} },
    { "Button5", TControlKind::Button, 504, 35, 75, 17, kRB, u"Več vrstic", 5, true, nullptr, {} },
    { "CheckBox1", TControlKind::CheckBox, 391, 35, 105, 17, kRB, u"Ostani na vrhu", 6, true, nullptr, {} },
    { "Memo1", TControlKind::Memo, 0, 56, 449, 105, kLTR, u"", 7, false, u"Besedilo v več vrsticah", {} },
} };

} // namespace

const TFormSpec &mainFormSpec() noexcept { return kForm; }

std::span<const TControlSpec> mainFormControls() noexcept { return kControls; }

QFont mainFormFont()
{
    // The face the window was designed with is not found on most systems. Liberation Sans is
    // about as narrow, so the captions fit their buttons; DejaVu Sans, or whatever sans-serif
    // face the system has, stands in where it is missing. All at the same pixel height.
    QFont font;
    QStringList families;
    families << QStringLiteral("Liberation Sans");
#ifdef Q_OS_WIN
    // Every Windows has Arial, whose widths Liberation Sans was made to match.
    families << QStringLiteral("Arial");
#endif
    families << QStringLiteral("DejaVu Sans") << QStringLiteral("Sans Serif");
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    return font;
}
