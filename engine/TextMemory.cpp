#include "TextMemory.h"

#include "TextStore.h"
#include "Workers.h"

#include <algorithm>
#include <vector>

namespace znk {

namespace {

qsizetype bytes(double perUnit, qsizetype units) noexcept { return qsizetype(perUnit * double(units)) + 1; }

} // namespace

namespace {

// A text this long is counted in ranges on the helper threads (Workers.h), a range a thread.
constexpr qsizetype kRangeUnits = qsizetype(1) << 20;

// countUnits(text), in ranges on several threads when the text is long: each range is counted
// alone, and a CR LF or a surrogate pair that a cut splits is added back.
UnitCounts countUnitsOnThreads(QStringView text) noexcept
{
    const qsizetype n = text.size();
    const int threads = n >= 2 * kRangeUnits ? int(std::min<qsizetype>(workThreads(), n / kRangeUnits)) : 1;
    if (threads <= 1)
        return countUnits(text);
    std::vector<UnitCounts> parts(static_cast<size_t>(threads));
    try {
        runOnThreads(threads, [&](int part) {
            const qsizetype from = n * part / threads;
            const qsizetype to = n * (part + 1) / threads;
            parts[size_t(part)] = countUnits(text.sliced(from, to - from));
        });
    } catch (...) {
        return countUnits(text); // no thread could be had for it
    }
    UnitCounts all;
    const char16_t *u = text.utf16();
    for (int part = 0; part < threads; ++part) {
        const UnitCounts &counts = parts[size_t(part)];
        all.tabs += counts.tabs;
        all.breakUnits += counts.breakUnits;
        all.lineBreaks += counts.lineBreaks;
        all.surrogatePairs += counts.surrogatePairs;
        all.surrogates = all.surrogates || counts.surrogates;
        if (part > 0) {
            const qsizetype cut = n * part / threads;
            all.lineBreaks += u[cut - 1] == u'\r' && u[cut] == u'\n';
            all.surrogatePairs += isSurrogatePair(u[cut - 1], u[cut]);
        }
    }
    return all;
}

} // namespace

TextShape shapeOf(QStringView text) noexcept
{
    // A CR LF's two units are counted among the units that break alone: they are taken back.
    const UnitCounts counts = countUnitsOnThreads(text);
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
