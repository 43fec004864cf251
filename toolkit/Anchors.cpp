#include "Anchors.h"

#include <algorithm>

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

// How far an edge moves, in halves, when the width grows by two: 0, 1 or 2.
int leftEdgeSpeed(TAnchors anchors) noexcept
{
    if (anchors & akLeft)
        return 0;
    return anchors & akRight ? 2 : 1;
}

int rightEdgeSpeed(TAnchors anchors) noexcept
{
    if (anchors & akRight)
        return 2;
    return anchors & akLeft ? 0 : 1;
}

} // namespace

TControlBounds anchorRelayout(TControlBounds bounds, TAnchors anchors, int dx, int dy) noexcept
{
    followAxis(bounds.left, bounds.width, anchors & akLeft, anchors & akRight, dx);
    followAxis(bounds.top, bounds.height, anchors & akTop, anchors & akBottom, dy);
    return bounds;
}

std::optional<int> widthChangeToSeparate(std::span<const TAnchoredBounds> controls, int gap) noexcept
{
    std::optional<int> needed;
    for (const TAnchoredBounds &left : controls) {
        for (const TAnchoredBounds &right : controls) {
            if (&left == &right)
                continue;
            const TControlBounds &a = left.bounds;
            const TControlBounds &b = right.bounds;
            if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0)
                continue;
            if (a.top >= b.top + b.height || b.top >= a.top + a.height)
                continue; // not on one row
            const int speed = leftEdgeSpeed(right.anchors) - rightEdgeSpeed(left.anchors);
            if (speed <= 0)
                continue; // they keep their distance, or `right` is the one that passes on the left
            // b.left + speed/2 * d >= a.right + gap, for the least whole d
            const long long shortfall = 2LL * (static_cast<long long>(a.left) + a.width + gap - b.left);
            const long long d = shortfall >= 0 ? (shortfall + speed - 1) / speed : -((-shortfall) / speed);
            const int change = static_cast<int>(d);
            needed = needed ? std::max(*needed, change) : change;
        }
    }
    return needed;
}
