// The anchor rule on any bounds, anchors and size changes within what a window can be (Qt keeps
// widget sizes below 2^24), so that no sum overflows.

#include "Anchors.h"
#include "FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kLimit = 1 << 24;

int take(const std::uint8_t *&data, std::size_t &size)
{
    std::int32_t value = 0;
    const std::size_t n = std::min<std::size_t>(size, sizeof value);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return int(value % kLimit);
}

struct Axis {
    int position;
    int size;
};

Axis xAxis(TControlBounds b) { return { b.left, b.width }; }
Axis yAxis(TControlBounds b) { return { b.top, b.height }; }

// One axis by itself: tied to both sides it stretches, to the far side it moves, to neither it
// keeps its centre (half the change, truncated toward zero), to the near side it stays.
void checkAxis(Axis before, Axis after, bool lowEdge, bool highEdge, int delta)
{
    if (lowEdge && highEdge) {
        FUZZ_CHECK(after.position == before.position);
        FUZZ_CHECK(after.size == before.size + delta);
    } else if (highEdge) {
        FUZZ_CHECK(after.position == before.position + delta);
        FUZZ_CHECK(after.size == before.size);
    } else if (!lowEdge) {
        FUZZ_CHECK(after.position == before.position + delta / 2);
        FUZZ_CHECK(after.size == before.size);
    } else {
        FUZZ_CHECK(after.position == before.position && after.size == before.size);
    }
    // A control tied to the far side keeps its distance from it.
    if (highEdge)
        FUZZ_CHECK(after.position + after.size == before.position + before.size + delta);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const TAnchors anchors = TAnchors(data[0] & 0x0f);
    ++data;
    --size;
    const TControlBounds bounds { take(data, size), take(data, size), take(data, size), take(data, size) };
    const int dx = take(data, size);
    const int dy = take(data, size);
    const int dx2 = take(data, size);

    const TControlBounds moved = anchorRelayout(bounds, anchors, dx, dy);
    checkAxis(xAxis(bounds), xAxis(moved), anchors & akLeft, anchors & akRight, dx);
    checkAxis(yAxis(bounds), yAxis(moved), anchors & akTop, anchors & akBottom, dy);

    // Back by the same amounts restores the bounds exactly, shrunk past zero or not.
    FUZZ_CHECK(anchorRelayout(moved, anchors, -dx, -dy) == bounds);

    // The axes do not mix: a change of height leaves left and width alone, and the other way.
    const TControlBounds onlyX = anchorRelayout(bounds, anchors, dx, 0);
    const TControlBounds onlyY = anchorRelayout(bounds, anchors, 0, dy);
    FUZZ_CHECK(onlyX.top == bounds.top && onlyX.height == bounds.height);
    FUZZ_CHECK(onlyY.left == bounds.left && onlyY.width == bounds.width);
    FUZZ_CHECK(onlyX.left == moved.left && onlyX.width == moved.width);
    FUZZ_CHECK(onlyY.top == moved.top && onlyY.height == moved.height);
    FUZZ_CHECK(anchorRelayout(bounds, anchors, 0, 0) == bounds);

    // Two changes in a row are one change by their sum; a centred control may be off by the one
    // pixel that each halving truncates.
    const TControlBounds twice = anchorRelayout(anchorRelayout(bounds, anchors, dx, dy), anchors, dx2, dx2);
    const TControlBounds once = anchorRelayout(bounds, anchors, dx + dx2, dy + dx2);
    const bool centredX = !(anchors & akLeft) && !(anchors & akRight);
    const bool centredY = !(anchors & akTop) && !(anchors & akBottom);
    FUZZ_CHECK(twice.width == once.width && twice.height == once.height);
    FUZZ_CHECK(centredX ? std::abs(twice.left - once.left) <= 1 : twice.left == once.left);
    FUZZ_CHECK(centredY ? std::abs(twice.top - once.top) <= 1 : twice.top == once.top);
    return 0;
}
