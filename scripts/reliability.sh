#!/usr/bin/env bash
# Reliability run: the whole test suite (but the end-to-end and resource checks) in a build with
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, then every fuzzer for a short
# bounded time on its seed corpus.
#
# Usage: scripts/reliability.sh [sanitizer build dir]    (default: build-asan in the tree)
# Environment:
#   ZNK_FUZZ_SECONDS   seconds per fuzzer (default 15)
#   ZNK_FUZZ_JOBS      fuzzers run side by side, one core each (default: the number of cores)
#   ZNK_FUZZ_BUILD_DIR the fuzzers' build dir (default: build-fuzz in the tree)
#   ZNK_SEED, ZNK_CASES_SCALE, ZNK_SOAK_OPS, ZNK_SOAK_SECONDS   passed on to the tests
# A longer fuzzing run of one target, keeping what it finds in a corpus of its own:
#   build-fuzz/fuzz/fuzz_loader -max_total_time=3600 -rss_limit_mb=2048 \
#     /tmp/corpus-loader fuzz/corpus/fuzz_loader
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
asan_build=${1:-$top/build-asan}
fuzz_build=${ZNK_FUZZ_BUILD_DIR:-$top/build-fuzz}
fuzz_seconds=${ZNK_FUZZ_SECONDS:-15}
jobs=$(nproc)
fuzz_jobs=${ZNK_FUZZ_JOBS:-$jobs}
started=$SECONDS

step() { printf '\n== %s (%ds)\n' "$*" $((SECONDS - started)); }
source "$top/scripts/ccache.sh"

step "Sanitizer build in $asan_build"
ccache_start "$asan_build"
# -O1 with line tables only: what the sanitizers need for clear reports, at half the build time.
cmake -S "$top" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZNAKOVNIK_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DZNAKOVNIK_BUILD_BENCH=OFF \
  -DCMAKE_CXX_COMPILER=g++ "${ccache_args[@]}" >/dev/null
cmake --build "$asan_build" -j "$jobs"
ccache_report "$asan_build"

step "Test suite under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$top/tests/reliability/lsan.supp:print_suppressions=0
# Allocations traced through Qt's own frames (built without frame pointers), so that the entries
# of lsan.supp that name Qt functions can match; too slow for the long random runs, which ask
# for it themselves where they need it.
ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0 \
  ctest --test-dir "$asan_build" --output-on-failure -j "$jobs" --timeout 600 -LE 'e2e|resources|reliability'
ctest --test-dir "$asan_build" --output-on-failure -j "$jobs" --timeout 600 -L reliability
grep -hE '^(soak|normalise|dropped file|survives|captions|a drop of)' \
  "$asan_build/Testing/Temporary/LastTest.log" || true

step "Fuzzers in $fuzz_build"
ccache_start "$fuzz_build"
CC=clang CXX=clang++ cmake -S "$top" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DZNAKOVNIK_BUILD_FUZZERS=ON -DZNAKOVNIK_BUILD_TESTS=OFF -DZNAKOVNIK_BUILD_BENCH=OFF "${ccache_args[@]}" >/dev/null
cmake --build "$fuzz_build" -j "$jobs" --target znk_fuzzers
ccache_report "$fuzz_build"

export LSAN_OPTIONS=suppressions=$top/fuzz/lsan.supp:print_suppressions=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each fuzzer runs on one core for its full time; as many run side by side as there are cores.
fuzz_one() {
  local target=$1 extra=()
  mkdir -p "$work/$target"
  # The row counters drive Qt's text layout and shaping, whose caches make a leak scan after every
  # new input slow; leaks are still looked for when the run ends.
  case $target in fuzz_memo_rows | fuzz_text_edits | fuzz_field_accessible) extra+=(-detect_leaks=0) ;; esac
  "$fuzz_build/fuzz/$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$work/$target-" "${extra[@]}" \
    "$work/$target" "$top/fuzz/corpus/$target" >"$work/$target.log" 2>&1
}
targets=(fuzz_file_text fuzz_loader fuzz_memo_rows fuzz_anchors fuzz_text_edits fuzz_field_accessible)
declare -A fuzz_pid
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$fuzz_jobs" ]; do wait -n || true; done
  step "$target for ${fuzz_seconds}s"
  fuzz_one "$target" &
  fuzz_pid[$target]=$!
done
summary=() failed=()
for target in "${targets[@]}"; do
  if wait "${fuzz_pid[$target]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
    summary+=("$target: $runs executions in ${fuzz_seconds}s")
  else
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  for target in "${failed[@]}"; do
    printf '\n== %s\n' "$target"
    tail -n 60 "$work/$target.log"
    echo "$target found a failure; the input is in the log above (kept in $work)" >&2
  done
  trap - EXIT
  exit 1
fi

step "Done"
printf '%s\n' "${summary[@]}"
