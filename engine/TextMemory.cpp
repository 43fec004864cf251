#include "TextMemory.h"

#include "TextStore.h"

namespace znk {

namespace {

// Counts over consecutive pieces of one text; a CR (or a high surrogate) that ends one piece
// pairs with an LF (a low surrogate) that starts the next.
struct ShapeCounter {
    TextShape shape;
    bool afterCr { false };
    bool afterHigh { false };

    void add(QStringView piece) noexcept
    {
        shape.units += piece.size();
        for (const QChar c : piece) {
            const char16_t u = c.unicode();
            if (u == u'\n') {
                if (afterCr) {
                    ++shape.lineBreaks;
                    --shape.loneBreaks; // the CR before it was counted lone
                } else {
                    ++shape.loneBreaks;
                }
            } else if (u == u'\r' || u == 0x2028 || u == 0x2029) {
                ++shape.loneBreaks;
            } else if (u == u'\t') {
                ++shape.tabs;
            }
            if (afterHigh && QChar::isLowSurrogate(u))
                ++shape.surrogatePairs;
            afterCr = u == u'\r';
            afterHigh = QChar::isHighSurrogate(u);
        }
    }
};

qsizetype bytes(double perUnit, qsizetype units) noexcept { return qsizetype(perUnit * double(units)) + 1; }

} // namespace

TextShape shapeOf(QStringView text) noexcept
{
    ShapeCounter counter;
    counter.add(text);
    return counter.shape;
}

TextShape shapeOf(const TextStore &store)
{
    // The store keeps every count in its tree: no rescan.
    const qsizetype units = store.units();
    return { units, store.lineBreakCount(), store.tabCount(), store.loneBreakCount(), units - store.characters() };
}

TextShape memoShapeOf(const TextShape &shape) noexcept
{
    // Each lone break becomes one CR LF, one unit longer at most (a lone CR or LF gains one).
    // No break is a surrogate, so the pairs stay as they were.
    return { shape.units + shape.loneBreaks, shape.lineBreaks + shape.loneBreaks, shape.tabs, 0, shape.surrogatePairs };
}

qsizetype storeMemory(qsizetype units) noexcept { return bytes(2.1, units); }

qsizetype rowsMemory(const TextShape &shape) noexcept
{
    return bytes(1.0, shape.units) + 16 * (shape.lineBreaks + shape.loneBreaks) + bytes(0.7, shape.tabs);
}

qsizetype lineMemory(const TextShape &shape) noexcept { return bytes(1.5, shape.units) + 35 * shape.tabs; }

} // namespace znk
