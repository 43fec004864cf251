#include "LetterRuns.h"

#include <algorithm>
#include <cstdio>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace znk {

namespace {
constexpr size_t MostRuns = 8;
}

qsizetype sameUnitsEnd(const TextStore &store, qsizetype from, qsizetype to, char16_t c)
{
    qsizetype at = from;
    // Eight units at a time where the processor can.
    store.forEachChunk(from, to - from, [&](QStringView chunk) {
        const char16_t *const u = reinterpret_cast<const char16_t *>(chunk.data());
        const char16_t *const end = u + chunk.size();
        const char16_t *i = u;
#if defined(__SSE2__) || defined(_M_X64)
        const __m128i same = _mm_set1_epi16(short(c));
        for (; end - i >= 8; i += 8) {
            const unsigned equal = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(i)), same)));
            if (equal != 0xffffu)
                break;
        }
#endif
        while (i < end && *i == c)
            ++i;
        at += i - u;
        return i == end;
    });
    return at;
}

qsizetype LetterRuns::end(const TextStore &store, qsizetype from, qsizetype to, char16_t c)
{
    // A run found further on (the nearest) is reached when the units up to it are all c: a key
    // before a run moves its start past where the wrap asks from.
    auto ahead = m_runs.end();
    for (auto r = m_runs.begin(); r != m_runs.end(); ++r) {
        if (r->c != c || from >= r->end)
            continue;
        if (from >= r->from) {
            const qsizetype e = std::min(r->end, to);
            Q_ASSERT_X(e == sameUnitsEnd(store, from, to, c), "LetterRuns::end", "a kept run does not hold");
            std::rotate(m_runs.begin(), r, r + 1);
            return e;
        }
        if (r->from < to && (ahead == m_runs.end() || r->from < ahead->from))
            ahead = r;
    }
    const qsizetype until = ahead != m_runs.end() ? ahead->from : to;
    const qsizetype e = sameUnitsEnd(store, from, until, c);
    if (ahead != m_runs.end() && e == until) {
        ahead->from = from;
        const qsizetype reached = std::min(ahead->end, to);
        Q_ASSERT_X(reached == sameUnitsEnd(store, from, to, c), "LetterRuns::end", "a kept run does not hold");
        std::rotate(m_runs.begin(), ahead, ahead + 1);
        return reached;
    }
    // Kept only where its end is known: the unit there is another, or the text ends.
    if (e - from >= Shortest && (e < to || e == store.units() || store.at(e).unicode() != c))
        keep(Run { from, e, c });
    return e;
}

void LetterRuns::keep(const Run &run)
{
    m_runs.insert(m_runs.begin(), run);
    if (m_runs.size() > MostRuns)
        m_runs.resize(MostRuns);
}

void LetterRuns::follow(const TextStore &store, const TextEdit &edit)
{
    if (edit.changesNothing() || m_runs.empty())
        return;
    const qsizetype a = edit.position;
    const qsizetype b = edit.position + edit.removed; // the edit's end before it
    const qsizetype delta = edit.inserted - edit.removed;
    // Whether the unit at `at` of the new text ends a run of c.
    auto endsRun = [&](qsizetype at, char16_t c) { return at >= store.units() || store.at(at).unicode() != c; };
    std::vector<Run> runs;
    runs.reserve(m_runs.size() + 1);
    for (const Run &r : m_runs) {
        if (b <= r.from) {
            runs.push_back(Run { r.from + delta, r.end + delta, r.c }); // wholly before it
        } else if (a > r.end) {
            runs.push_back(r); // wholly after it
        } else if (a == r.end) {
            if (endsRun(r.end, r.c)) // what follows the run now may continue it
                runs.push_back(r);
        } else {
            // The edit cuts the run: the part before it ends at the edit unless the inserted text
            // continues it; the part after keeps its end.
            if (a > r.from && endsRun(a, r.c))
                runs.push_back(Run { r.from, a, r.c });
            if (b < r.end)
                runs.push_back(Run { a + edit.inserted, r.end + delta, r.c });
        }
    }
    std::erase_if(runs, [](const Run &r) { return r.end - r.from < Shortest; });
    if (runs.size() > MostRuns)
        runs.resize(MostRuns);
    m_runs = std::move(runs);
}

} // namespace znk
