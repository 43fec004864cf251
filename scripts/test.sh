#!/usr/bin/env bash
# Installs what is missing, builds Znakovnik with its tests and runs the whole test suite:
# unit and widget tests (offscreen), the resource and packaging checks, the end-to-end tests on
# a virtual X server, then the sanitizer build and the fuzzers, the engine's threads under
# ThreadSanitizer (scripts/threads.sh), then the Windows build under Wine (scripts/windows.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZNK_BUILD_DIR:-$top/build}
jobs=$(nproc)
started=$SECONDS

step() { printf '\n== %s (%dm %02ds)\n' "$*" $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)); }

bash "$top/scripts/install-deps.sh" test
source "$top/scripts/ccache.sh"

# Where Qt for Windows is not cached yet (a new machine: most of an hour on two cores), its build
# starts now at the lowest priority, in a process group of its own, and takes what the Linux
# stages leave idle; the Windows stage waits for it. Where it is cached this ends at once.
qt_pid=""
qt_log="$build/windows-qt.log"
if [ "${ZNK_SKIP_WINDOWS:-0}" != 1 ]; then
  mkdir -p "$build"
  # A session of its own is a scheduling group of its own where the kernel groups by session
  # (autogroup), and a nice value counts only within a group: the group's weight is lowered too.
  setsid bash -c 'echo 19 >/proc/self/autogroup 2>/dev/null; exec nice -n 19 bash "$0" qt' \
    "$top/scripts/windows.sh" >"$qt_log" 2>&1 &
  qt_pid=$!
  trap '[ -z "$qt_pid" ] || kill -- "-$qt_pid" 2>/dev/null || true' EXIT
fi

step "Build in $build"
ccache_start "$build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${ccache_args[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
ccache_report "$build"
step "Tests"
log="$build/test-run.log"
# A failing stage does not stop the later ones: every stage's results are in the summary, and
# the run fails at the end if any stage failed.
failed_stages=()
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 2>&1 | tee "$log" || failed_stages+=(tests)

if [ -f "$top/scripts/reliability.sh" ] && [ "${ZNK_SKIP_RELIABILITY:-0}" != 1 ]; then
  step "Reliability run (scripts/reliability.sh)"
  bash "$top/scripts/reliability.sh" 2>&1 | tee -a "$log" || failed_stages+=(reliability)
fi

# The engine's work on threads, under ThreadSanitizer: a small build of its own.
if [ "${ZNK_SKIP_THREADS:-0}" != 1 ]; then
  step "Thread sanitizer run (scripts/threads.sh)"
  bash "$top/scripts/threads.sh" 2>&1 | tee -a "$log" || failed_stages+=(threads)
fi

# The Windows build, tested under Wine; its CTest summary joins the log.
windows=ok
if [ "${ZNK_SKIP_WINDOWS:-0}" = 1 ]; then
  windows="skipped (ZNK_SKIP_WINDOWS=1)"
else
  step "Windows build and its tests under Wine (scripts/windows.sh)"
  qt_rc=0
  wait "$qt_pid" || qt_rc=$?
  qt_pid=""
  tee -a "$log" <"$qt_log"
  if [ "$qt_rc" != 0 ]; then
    windows=FAILED
  else
    bash "$top/scripts/windows.sh" 2>&1 | tee -a "$log" || windows=FAILED
  fi
fi
step "Done"

# One line for the whole run: the test programs of every CTest run above.
awk '/tests passed, [0-9]+ tests failed out of [0-9]+/ { total += $NF; failed += $(NF-5) }
     END { printf "Tests: %d passed, %d failed\n", total - failed, failed }' "$log"
echo "Windows: $windows"
[ "$windows" != FAILED ] || failed_stages+=(windows)
if [ ${#failed_stages[@]} -gt 0 ]; then
  echo "Failed: ${failed_stages[*]}"
  exit 1
fi
