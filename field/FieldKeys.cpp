/*
 * Turns a key press into one of the field's commands, or says whether its text is to be typed.
 * Commands come from a constant table, which findFieldKey() scans from the top and
 * fieldKeyBindings() hands out for reading. keyTypes() doesn't consult that table; it judges the
 * characters themselves, with the help of isLineBreak(). No state changes here, so the functions
 * may be called in any order.
 */
#include "FieldKeys.h"

#include <algorithm>
#include <array>

namespace znk {

namespace {

constexpr Qt::KeyboardModifiers kNone {};
constexpr Qt::KeyboardModifiers kShift { Qt::ShiftModifier };
constexpr Qt::KeyboardModifiers kCtrl { Qt::ControlModifier };
constexpr Qt::KeyboardModifiers kCtrlShift { Qt::ControlModifier | Qt::ShiftModifier };
constexpr Qt::KeyboardModifiers kMeta { Qt::MetaModifier };
constexpr Qt::KeyboardModifiers kShiftMeta { Qt::ShiftModifier | Qt::MetaModifier };
constexpr Qt::KeyboardModifiers kAltMeta { Qt::AltModifier | Qt::MetaModifier };
// A row that ignores all four matches its key whatever is held, so it must follow the key's
// narrower rows: Insert's would otherwise hide Copy and Paste.
constexpr Qt::KeyboardModifiers kAny { Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier };

// Alt with a move or a deletion is left to the window (its menus); Meta is set aside where the
// field never cared for it.
constexpr FieldKeyBinding kBindings[] = {
    { Qt::Key_Left, kNone, kNone, FieldKey::Left },
    { Qt::Key_Left, kShift, kNone, FieldKey::Left, true },
    { Qt::Key_Left, kCtrl, kNone, FieldKey::WordLeft },
    { Qt::Key_Left, kCtrlShift, kNone, FieldKey::WordLeft, true },
    { Qt::Key_Right, kNone, kNone, FieldKey::Right },
    { Qt::Key_Right, kShift, kNone, FieldKey::Right, true },
    { Qt::Key_Right, kCtrl, kNone, FieldKey::WordRight },
    { Qt::Key_Right, kCtrlShift, kNone, FieldKey::WordRight, true },
    { Qt::Key_Up, kNone, kMeta, FieldKey::RowUp, false, true },
    { Qt::Key_Up, kShift, kMeta, FieldKey::RowUp, true, true },
    { Qt::Key_Down, kNone, kMeta, FieldKey::RowDown, false, true },
    { Qt::Key_Down, kShift, kMeta, FieldKey::RowDown, true, true },
    { Qt::Key_PageUp, kNone, kMeta, FieldKey::PageUp, false, true },
    { Qt::Key_PageUp, kShift, kMeta, FieldKey::PageUp, true, true },
    { Qt::Key_PageDown, kNone, kMeta, FieldKey::PageDown, false, true },
    { Qt::Key_PageDown, kShift, kMeta, FieldKey::PageDown, true, true },
    { Qt::Key_Home, kNone, kMeta, FieldKey::RowStart },
    { Qt::Key_Home, kShift, kMeta, FieldKey::RowStart, true },
    { Qt::Key_Home, kCtrl, kMeta, FieldKey::TextStart },
    { Qt::Key_Home, kCtrlShift, kMeta, FieldKey::TextStart, true },
    { Qt::Key_End, kNone, kMeta, FieldKey::RowEnd },
    { Qt::Key_End, kShift, kMeta, FieldKey::RowEnd, true },
    { Qt::Key_End, kCtrl, kMeta, FieldKey::TextEnd },
    { Qt::Key_End, kCtrlShift, kMeta, FieldKey::TextEnd, true },
    { Qt::Key_Backspace, kNone, kShiftMeta, FieldKey::DeleteBackward },
    { Qt::Key_Backspace, kCtrl, kShiftMeta, FieldKey::DeleteWordBackward },
    { Qt::Key_Delete, kNone, kMeta, FieldKey::DeleteForward },
    { Qt::Key_Delete, kShift, kMeta, FieldKey::Cut },
    { Qt::Key_Delete, kCtrl, kShiftMeta, FieldKey::DeleteWordForward },
    { Qt::Key_Insert, kCtrl, kAltMeta, FieldKey::Copy },
    { Qt::Key_Insert, kShift, kAltMeta, FieldKey::Paste },
    { Qt::Key_Insert, kNone, kAny, FieldKey::Nothing },
    { Qt::Key_Return, kNone, kShiftMeta, FieldKey::NewLine, false, true },
    { Qt::Key_Enter, kNone, kShiftMeta, FieldKey::NewLine, false, true },
    { Qt::Key_Menu, kNone, kAny, FieldKey::ContextMenu },
    { Qt::Key_F10, kShift, kMeta, FieldKey::ContextMenu },
    { Qt::Key_C, kCtrl, kMeta, FieldKey::Copy },
    { Qt::Key_C, kCtrlShift, kMeta, FieldKey::Nothing },
    { Qt::Key_X, kCtrl, kMeta, FieldKey::Cut },
    { Qt::Key_X, kCtrlShift, kMeta, FieldKey::Nothing },
    { Qt::Key_V, kCtrl, kMeta, FieldKey::Paste },
    { Qt::Key_V, kCtrlShift, kMeta, FieldKey::Nothing },
    { Qt::Key_Z, kCtrl, kMeta, FieldKey::Undo },
    { Qt::Key_Z, kCtrlShift, kMeta, FieldKey::Redo },
    { Qt::Key_Y, kCtrl, kMeta, FieldKey::Redo },
    { Qt::Key_Y, kCtrlShift, kMeta, FieldKey::Nothing },
    // Select all is the form's, on the release of A with Ctrl alone held.
    { Qt::Key_A, kCtrl, kShiftMeta, FieldKey::Nothing },
};

} // namespace

std::span<const FieldKeyBinding> fieldKeyBindings() noexcept { return kBindings; }

const FieldKeyBinding *findFieldKey(int key, Qt::KeyboardModifiers modifiers, bool multiLine) noexcept
{
    // Qt flags keys from the numeric pad, and the comparison below is exact, so a leftover flag
    // would make the pad's Home miss its rows.
    const Qt::KeyboardModifiers held = modifiers & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const auto found = std::find_if(std::begin(kBindings), std::end(kBindings), [&](const FieldKeyBinding &b) {
        // Ctrl+Shift+Backspace, with Shift ignored, compares as Ctrl alone and deletes a word;
        // Alt+Left keeps its Alt and matches no row. A modifier both required and ignored could
        // never match, being masked out of what is held.
        return b.key == key && (held & ~b.ignored) == b.modifiers && (multiLine || !b.memoOnly);
    });
    // Null means no row matched, which differs from a row whose command is Nothing. The pointer
    // refers to the constant table and stays valid.
    return found == std::end(kBindings) ? nullptr : &*found;
}

bool isLineBreak(QChar c) noexcept
{
    const char16_t u = c.unicode();
    return u == u'\r' || u == u'\n' || u == 0x0b || u == 0x0c || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool keyTypes(QStringView text, Qt::KeyboardModifiers modifiers, bool multiLine) noexcept
{
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    // none_of() is true for an empty text, hence the separate test. One refused character refuses
    // the whole text.
    return !text.isEmpty() && std::none_of(text.begin(), text.end(), [multiLine](QChar c) {
        const char16_t u = c.unicode();
        // This exemption has to come first, because CR and LF are also control characters.
        if (multiLine && (u == u'\r' || u == u'\n' || u == 0x2028 || u == 0x2029))
            return false;
        // U+2028 and U+2029 are separators, not controls, so only isLineBreak() catches them. A
        // tab is a control and is refused in both kinds of field.
        return c.category() == QChar::Other_Control || isLineBreak(c);
    });
}

} // namespace znk
