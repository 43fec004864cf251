#include "Anchors.h"

namespace {

// One axis: `lowEdge` and `highEdge` tell whether the control is tied to the near and far side.
void followAxis(int &position, int &size, bool lowEdge, bool highEdge, int delta) noexcept
{
    if (lowEdge && highEdge)
        size += delta;
    else if (highEdge)
        position += delta;
    else if (!lowEdge)
        position += delta / 2; // integer division truncates toward zero
}

} // namespace

TControlBounds anchorRelayout(TControlBounds bounds, TAnchors anchors, int dx, int dy) noexcept
{
    followAxis(bounds.left, bounds.width, anchors & akLeft, anchors & akRight, dx);
    followAxis(bounds.top, bounds.height, anchors & akTop, anchors & akBottom, dy);
    return bounds;
}
