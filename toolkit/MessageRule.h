// How the application's error box words an exception's message. Knows nothing of widgets.
#pragma once

#include <QString>

// The message as the box shows it: a "." is appended when the message is not empty and its
// last character comes after "." in code order ("x" gives "x.", "x." and "x!" stay as they are).
// A control character (U+0000..U+001F, U+007F), which would show as nothing or break the line,
// shows as its picture from the Control Pictures block (NUL as U+2400 "␀", LF as U+240A "␊",
// DEL as U+2421 "␡"). Every other character that would show as nothing, break the line or turn
// the text around (the other controls, format characters such as zero-width spaces and the
// bidirectional controls, line and paragraph separators, a lone surrogate) shows as its code in
// angle brackets, U+202E as "⟨U+202E⟩". So a message names a file exactly as it was given.
[[nodiscard]] QString exceptionDisplayText(const QString &message);
