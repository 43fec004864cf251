// Where runs of one unit repeated end, kept through the edits that follow. A hard line of one
// letter repeated can be megabytes long, and the wrap of every key in it asks where the run ends:
// found once, the end moves with each edit instead of being read again.
#pragma once

#include "TextStore.h"

#include <vector>

namespace znk {

// The end of the run of units equal to `c` from `from` in [from, to) of the store, read where it
// lies: the first position at or after `from` whose unit is not `c`, or `to`.
[[nodiscard]] qsizetype sameUnitsEnd(const TextStore &store, qsizetype from, qsizetype to, char16_t c);

class LetterRuns final {
public:
    // As sameUnitsEnd(), from the runs already found where one holds `from`.
    [[nodiscard]] qsizetype end(const TextStore &store, qsizetype from, qsizetype to, char16_t c);
    // After `edit` of the store: the runs move with the text around it, a run it cut keeps its
    // parts whose ends are still known, one it may have lengthened is dropped.
    void follow(const TextStore &store, const TextEdit &edit);
    // The text was replaced by other means.
    void clear() noexcept { m_runs.clear(); }
    // Runs shorter than this are not kept: they are read as fast as they are looked up.
    static constexpr qsizetype Shortest = 1024;

private:
    // Units [from, end) are all c, and the unit at end is not (or the text ends there).
    struct Run {
        qsizetype from;
        qsizetype end;
        char16_t c;
    };
    void keep(const Run &run);
    std::vector<Run> m_runs; // the last found or used first
};

} // namespace znk
