// The anchor rule: how a control follows a change of its window's size.
// Pure arithmetic over plain values; the form applies the result to its widgets.
#pragma once

#include <cstdint>

using TAnchors = std::uint8_t;

enum TAnchorKind : TAnchors {
    akLeft = 1,
    akTop = 2,
    akRight = 4,
    akBottom = 8,
};

// A control's bounds as last given, relative to the client area. Width and height may be
// negative after the window has shrunk past them; they are kept so that enlarging the window
// again restores the layout exactly.
struct TControlBounds {
    int left { 0 };
    int top { 0 };
    int width { 0 };
    int height { 0 };

    friend bool operator==(const TControlBounds &, const TControlBounds &) = default;
};

// The bounds after the window's size changed by dx and dy.
[[nodiscard]] TControlBounds anchorRelayout(TControlBounds bounds, TAnchors anchors, int dx, int dy) noexcept;
