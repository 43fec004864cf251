// Threads that help the GUI thread with a whole-text step (the memo's rows wrapped from
// scratch): the calling thread works too and waits only for what the helpers have in hand.
// Knows nothing of the work.
//
// API in brief:
//   workThreads()               how many threads a step may use, the calling one included
//   runOnThreads(n, job)        job(0) on the calling thread, job(1) .. job(k - 1) on helpers
//                               at the same time (k <= n: as many threads as could be had);
//                               returns k when all have returned
//
// ZNK_WRAP_THREADS=N (N >= 1) sets how many threads a step uses (1: the calling thread alone),
// for benchmarks that show both; otherwise the cores the process may run on, at most 8. The
// helpers are made when first needed and kept, each with Qt's per-thread font caches, until the
// process ends; without an application object, or with little room left under an address-space
// limit, steps run on the calling thread alone.
#pragma once

#include <functional>

namespace znk {

[[nodiscard]] int workThreads();

// An exception that leaves a job is thrown again on the calling thread once all have returned
// (the first one, if more did); the jobs must then stop soon of their own accord. Where no
// thread can be started (no room for its stack), the calling thread does it all.
int runOnThreads(int threads, const std::function<void(int)> &job);

} // namespace znk
