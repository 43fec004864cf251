#include "TextMemory.h"

#include "TextStore.h"

namespace znk {

namespace {

qsizetype bytes(double perUnit, qsizetype units) noexcept { return qsizetype(perUnit * double(units)) + 1; }

} // namespace

TextShape shapeOf(QStringView text) noexcept
{
    // A CR LF's two units are counted among the units that break alone: they are taken back.
    const UnitCounts counts = countUnits(text);
    return { text.size(), counts.lineBreaks, counts.tabs, counts.breakUnits - 2 * counts.lineBreaks, counts.surrogatePairs };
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
