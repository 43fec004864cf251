// The entry field's keys: one table of key combinations and the commands they stand for, read
// both by the shortcut override (which keys the field keeps from the window's shortcuts) and by
// the key handler (what each does), so the two cannot disagree. The typed text is the other
// half of what the field takes, decided by keyTypes(). Knows nothing of the widget or the text.
#pragma once

#include <QStringView>
#include <QString>
#include <span>

namespace znk {

enum class FieldKey {
    Nothing,       // the field keeps the key and does nothing with it
    Left,          // a grapheme, on screen: the line's direction decides logical order
    Right,
    WordLeft,
    WordRight,
    RowUp,         // the memo's rows
    RowDown,
    PageUp,
    PageDown,
    RowStart,      // the one-line field's whole text
    RowEnd,
    TextStart,
    TextEnd,
    DeleteBackward,
    DeleteWordBackward,
    DeleteForward,
    DeleteWordForward,
    NewLine,
    Copy,
    Cut,
    Paste,
    Undo,
    Redo,
    ContextMenu,
};

struct FieldKeyBinding {
    Qt::Key key;
    // The modifiers held, exactly, once those in `ignored` are set aside.
    Qt::KeyboardModifiers modifiers;
    Qt::KeyboardModifiers ignored;
    FieldKey command;
    bool extend { false };   // Shift: the move keeps the anchor
    bool memoOnly { false }; // the one-line field leaves the key to others
};

// Every binding, the first that matches a key winning.
[[nodiscard]] std::span<const FieldKeyBinding> fieldKeyBindings() noexcept;
// The binding of a key with its modifiers (the keypad's and the group switch's set aside), or null.
[[nodiscard]] const FieldKeyBinding *findFieldKey(int key, Qt::KeyboardModifiers modifiers, bool multiLine) noexcept;
// Whether a key's text is typed, with these modifiers held: never with Ctrl or Meta (AltGr's
// characters come with neither), never a control character, nor any line break in the one-line
// field; the memo takes its own line breaks (CR, LF, U+2028, U+2029) as Enter gives them.
[[nodiscard]] bool keyTypes(QStringView text, Qt::KeyboardModifiers modifiers, bool multiLine) noexcept;
// What ends a line, as Unicode's line breaking takes it: CR, LF, VT, FF, NEL, U+2028 and U+2029.
[[nodiscard]] bool isLineBreak(QChar c) noexcept;

} // namespace znk
