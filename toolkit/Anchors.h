// The anchor rule: how a control follows a change of its window's size.
// Pure arithmetic over plain values; the form applies the result to its widgets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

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

// A control as the width rule sees it: its bounds and anchors.
struct TAnchoredBounds {
    TControlBounds bounds;
    TAnchors anchors { akLeft | akTop };
};

// The least change of the window's width (negative: it may narrow by that much) at which no
// two of the controls whose rows meet come closer than `gap` side by side, as the anchor rule
// moves them: a control whose left edge moves with the width faster than another's right edge
// (one anchored right only, beside one anchored left) keeps `gap` to the right of it. Nothing
// when no two controls move apart or together with the width. Controls with no area on an axis
// take no part.
[[nodiscard]] std::optional<int> widthChangeToSeparate(std::span<const TAnchoredBounds> controls, int gap) noexcept;
