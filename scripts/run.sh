#!/usr/bin/env bash
# Installs what is missing, builds Znakovnik and starts it. On a machine with no display it
# starts a virtual one (Xvfb with a window manager), saves a screenshot of the window and keeps
# the program running until interrupted.
#
# Environment:
#   ZNK_BUILD_DIR   the build folder (default: build in the tree)
#   ZNK_PROGRAM     run this program as it is, with nothing installed or built
#   ZNK_SCREENSHOT  where the screenshot goes (default: znakovnik-screenshot.png here)
# Exit status: 0 when the program ends normally or on Ctrl+C; otherwise the step that failed
# says so in one line on standard error, and the status is the program's own when it died, or 1.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZNK_BUILD_DIR:-$top/build}

fail() { echo "run.sh: $*" >&2; exit 1; }

if [ -n "${ZNK_PROGRAM:-}" ]; then
  program=$ZNK_PROGRAM
  [ -x "$program" ] || fail "ZNK_PROGRAM=$program is not a program"
else
  bash "$top/scripts/install-deps.sh" run || fail "installing what Znakovnik needs failed"
  # Running needs neither the tests nor the benchmarks; a build folder configured before keeps
  # its own settings.
  options=()
  [ -f "$build/CMakeCache.txt" ] || options=(-DZNAKOVNIK_BUILD_TESTS=OFF -DZNAKOVNIK_BUILD_BENCH=OFF)
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null \
    || fail "configuring the build in $build failed"
  cmake --build "$build" --target znakovnik || fail "building Znakovnik failed"
  program=$build/app/znakovnik
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi

echo "No display found: starting Znakovnik on a virtual X display (Xvfb with openbox)."
pids=()
# Stopped in the reverse order, each before the next, so that the program never sees its display go.
cleanup() {
  for ((i=${#pids[@]}-1; i>=0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT
trap 'exit 0' INT TERM

alive() { kill -0 "$1" 2>/dev/null && [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]; }
answers() { xdpyinfo -display "$1" >/dev/null 2>&1; }

# A display is free when no lock file or socket names it and no server answers on it (one may
# run where these files are not seen); the server then answering must be the one started here,
# which writes its pid into the lock file.
display=
for n in $(seq 90 140); do
  [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ] || continue
  answers ":$n" && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 & xvfb=$!
  for _ in $(seq 100); do
    alive "$xvfb" || break
    if answers ":$n" && [ "$(tr -d ' ' < "/tmp/.X$n-lock" 2>/dev/null)" = "$xvfb" ]; then
      display=":$n"
      break
    fi
    sleep 0.05
  done
  if [ -n "$display" ]; then pids+=("$xvfb"); break; fi
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
done
[ -n "$display" ] || fail "no virtual X display could be started (Xvfb on :90 to :140)"

DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 & wm=$!; pids+=("$wm")
# The window manager must be running before the window appears, or it will not frame it.
for _ in $(seq 100); do
  alive "$wm" || fail "the window manager (openbox) ended at once on $display"
  DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' \
  || fail "the window manager (openbox) did not start on $display"

DISPLAY=$display "$program" & app=$!; pids+=("$app")
ended() {
  local code=0
  wait "$app" || code=$?
  echo "run.sh: Znakovnik ended with code $code $1" >&2
  exit $(( code == 0 ? 1 : code ))
}

shot=${ZNK_SCREENSHOT:-$PWD/znakovnik-screenshot.png}
# Wait until the window is on screen and drawn: a picture taken earlier is black.
saved=
for _ in $(seq 100); do
  alive "$app" || ended "before its window was on screen"
  if DISPLAY=$display import -window root -crop 1024x220+0+0 "$shot" 2>/dev/null; then
    mean=$(convert "$shot" -format '%[fx:mean]' info: 2>/dev/null) || mean=0
    if awk -v m="$mean" 'BEGIN { exit !(m > 0.1) }'; then saved=yes; break; fi
  fi
  sleep 0.1
done
alive "$app" || ended "while its window was being shown"
[ -n "$saved" ] || fail "could not save a screenshot of the window to $shot"
echo "Znakovnik runs on $display (pid $app). Screenshot of the window: $shot"
echo "Press Ctrl+C to stop."
code=0
wait "$app" || code=$?
if [ "$code" -ne 0 ]; then
  echo "run.sh: Znakovnik ended with code $code" >&2
  exit "$code"
fi
