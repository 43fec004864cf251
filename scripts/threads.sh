#!/usr/bin/env bash
# Thread sanitizer run: the text engine and the tests that wrap and measure on several threads,
# built on their own with ThreadSanitizer (not the whole program: only the engine runs threads),
# then run. A few minutes on two cores, less with ccache warm.
#
# Usage: scripts/threads.sh [build dir]    (default: build-tsan in the tree)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tsan_build=${1:-$top/build-tsan}
jobs=$(nproc)
started=$SECONDS

step() { printf '\n== %s (%ds)\n' "$*" $((SECONDS - started)); }
source "$top/scripts/ccache.sh"

step "Thread sanitizer build in $tsan_build"
ccache_start "$tsan_build"
# -O1 with line tables only, as the other sanitizer build.
cmake -S "$top" -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZNAKOVNIK_THREAD_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_COMPILER=g++ "${ccache_args[@]}" >/dev/null
cmake --build "$tsan_build" -j "$jobs"
ccache_report "$tsan_build"

step "Tests on threads under ThreadSanitizer"
ctest --test-dir "$tsan_build" --output-on-failure -j "$jobs" --timeout 600
step "Done"
