#!/usr/bin/env bash
# Installs what is missing, builds Znakovnik and starts it. On a machine with no display it
# starts a virtual one (Xvfb with a window manager), saves a screenshot of the window and keeps
# the program running until interrupted.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZNK_BUILD_DIR:-$top/build}

bash "$top/scripts/install-deps.sh" run
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target znakovnik

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/app/znakovnik"
fi

echo "No display found: starting Znakovnik on a virtual X display (Xvfb with openbox)."
display=
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "No free X display number found." >&2; exit 1; }

pids=()
cleanup() {
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 0' INT TERM

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 & pids+=($!)
# The window manager must be running before the window appears, or it will not frame it.
for _ in $(seq 100); do
  DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
DISPLAY=$display "$build/app/znakovnik" & app=$!; pids+=($app)

shot=${ZNK_SCREENSHOT:-$PWD/znakovnik-screenshot.png}
# Wait until the window is on screen and drawn: a picture taken earlier is black.
for _ in $(seq 100); do
  if DISPLAY=$display import -window root -crop 1024x220+0+0 "$shot" 2>/dev/null; then
    mean=$(convert "$shot" -format '%[fx:mean]' info: 2>/dev/null) || mean=0
    awk -v m="$mean" 'BEGIN { exit !(m > 0.1) }' && break
  fi
  sleep 0.1
done
echo "Znakovnik runs on $display (pid $app). Screenshot of the window: $shot"
echo "Press Ctrl+C to stop."
wait "$app" || true
