// How the application's error box words an exception's message. Knows nothing of widgets.
#pragma once

#include <QString>

// The message as the box shows it: a "." is appended when the message is not empty and its
// last character comes after "." in code order ("x" gives "x.", "x." and "x!" stay as they are).
[[nodiscard]] QString exceptionDisplayText(const QString &message);
