// The program's window icon: the drawing at every size it is made in, compiled into the program.
#pragma once

#include <QIcon>

namespace znk {

// Each size of the icon as its own picture, so that the platform shows the drawn one (the small
// ones are drawn for their size) instead of scaling another.
[[nodiscard]] QIcon windowIcon();

} // namespace znk
