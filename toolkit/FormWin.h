// The Windows side of a form's frame: the frame as the system draws it around a top-level window.
#pragma once

#include <QMargins>
#include <QPoint>
#include <optional>

class QWidget;

// The sides of the frame that the system draws around the shown top-level `window`, in Qt's
// pixels: from the window's own rectangles, its visible part where the desktop composes
// windows with invisible resize borders. None when the system tells nothing.
[[nodiscard]] std::optional<QMargins> NativeFrameMargins(const QWidget *window);

// How far the window's visible frame lies from where Qt takes its frame to be (Qt's position of
// a window is its frame's corner as Qt reckons the frame): zero when they agree or nothing is known.
[[nodiscard]] QPoint NativeFrameShift(const QWidget *window);
