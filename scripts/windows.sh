#!/usr/bin/env bash
# Builds Znakovnik for 64-bit Windows on Debian 12 and tests it under Wine: installs the MinGW-w64
# cross compilers, Wine and NSIS, builds Qt for MinGW-w64 once into a cache outside the clone,
# cross-builds the program and its tests, runs the tests under Wine on a virtual X display and
# makes the ZIP and the installer.
# Usage: scripts/windows.sh [all|qt]   (qt: only fetch and build the cached Qt)
# Environment: ZNK_WIN_BENCH=1 builds the benchmarks too (not run by CI, so not built by default);
# ZNK_WIN_JOBS, ZNK_WIN_TEST_JOBS, ZNK_WIN_BUILD_DIR, ZNK_WIN_CACHE; ccache as in scripts/ccache.sh.
set -euo pipefail
what=${1:-all}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZNK_WIN_BUILD_DIR:-$top/build-win}
jobs=${ZNK_WIN_JOBS:-$(nproc)}
qt_version=6.4.2

log() { printf '== windows: %s (%ds)\n' "$*" "$SECONDS" >&2; }
fail() { printf '== windows: FAILED: %s\n' "$*" >&2; exit 1; }

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || fail "installing packages needs root (or sudo)"
  sudo=sudo
fi

install_packages() {
  local pkgs=(g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 wine nsis
              cmake ninja-build qt6-base-dev qt6-base-dev-tools xz-utils zip unzip xvfb openbox
              xdotool xclip x11-utils x11-xkb-utils imagemagick tesseract-ocr tesseract-ocr-eng python3
              time dpkg-dev fonts-liberation2 fonts-dejavu-core qt6-translations-l10n ccache)
  local missing=() p
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The cache lives outside the clone so that every clone and every CI run on this machine shares it.
cache_root() {
  if [ -n "${ZNK_WIN_CACHE:-}" ]; then
    echo "$ZNK_WIN_CACHE"
  elif mkdir -p /var/cache/znakovnik 2>/dev/null && [ -w /var/cache/znakovnik ]; then
    echo /var/cache/znakovnik
  else
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/znakovnik"
  fi
}

# Only what Znakovnik and its tests use: Core, Gui, Widgets, Test, the windows and offscreen
# platform plugins and the Vista style. OpenGL stays on: the windows plugin needs it in Qt 6.4.
# So does Direct2D: without it the windows plugin fails to link (its DirectWrite font database is
# left out of Qt Gui with it). What those two would build besides, and nothing here loads, is left
# out of Qt's build files instead (qt_trim).
# Debian's source leaves out the tablet headers, hence no tablet events.
qt_flags=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  -DFEATURE_vulkan=OFF
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
  -DFEATURE_graphicsview=OFF
  -DFEATURE_sessionmanager=ON -DFEATURE_accessibility=ON
)

# Leaves out of Qt's source tree the modules and plugins that nothing here loads: the Qt OpenGL
# and Qt OpenGL Widgets modules (the windows plugin takes its OpenGL from Qt Gui and only names
# the module for its headers, which are Qt Gui's), the Direct2D platform plugin (a second copy of
# the windows plugin) and the minimal one. About a tenth of Qt's build.
qt_trim() {
  local src=$1 file line
  while IFS='|' read -r file line; do
    grep -qF "$line" "$src/$file" || fail "Qt's $file no longer has '$line': qt_trim needs a look"
    sed -i "\|$line|d" "$src/$file"
  done <<'TRIM'
src/CMakeLists.txt|add_subdirectory(opengl)
src/CMakeLists.txt|add_subdirectory(openglwidgets)
src/plugins/platforms/CMakeLists.txt|add_subdirectory(direct2d)
src/plugins/platforms/CMakeLists.txt|add_subdirectory(minimal)
src/plugins/platforms/windows/CMakeLists.txt|Qt::OpenGLPrivate
TRIM
}

qt_key() {
  { echo "$qt_version"; printf '%s\n' "${qt_flags[@]}"; declare -f qt_trim; cat "$top/cmake/mingw-w64-x86_64.cmake"; } |
    sha256sum | cut -c1-12
}

# A deb-src entry for the archive apt already uses, written beside it at run time.
ensure_deb_src() {
  local list=/etc/apt/sources.list.d/znakovnik-deb-src.sources
  [ -f "$list" ] && return 0
  [ -f /etc/apt/sources.list.d/debian.sources ] || fail "no /etc/apt/sources.list.d/debian.sources to derive a deb-src entry from"
  log "adding a deb-src entry derived from debian.sources"
  sed -n 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/p; /^Types:/!p' \
    /etc/apt/sources.list.d/debian.sources | $sudo tee "$list.tmp" >/dev/null
  $sudo mv "$list.tmp" "$list"
  $sudo apt-get update -qq
}

qt_source() {
  local dir=$1/src tarball
  tarball=$(ls "$dir"/qt6-base_${qt_version}*.orig.tar.xz 2>/dev/null | head -n1 || true)
  if [ -z "$tarball" ]; then
    ensure_deb_src
    mkdir -p "$dir"
    (cd "$dir" && apt-get source --download-only "qt6-base=$(apt-cache showsrc qt6-base |
        awk '/^Version:/ { print $2 }' | grep "^${qt_version}" | head -n1)") >&2
    tarball=$(ls "$dir"/qt6-base_${qt_version}*.orig.tar.xz | head -n1)
  fi
  echo "$tarball"
}

# Builds Qt into <cache>/qt-<version>-<key>; a build that stops half way leaves only a temporary
# folder behind, so it is never taken for a finished one.
build_qt() {
  local cache prefix tmp tarball src toolchain
  cache=$(cache_root)
  prefix=$cache/qt-$qt_version-mingw64-$(qt_key)
  qt_prefix=$prefix
  if [ -x "$prefix/bin/qt-cmake" ] && [ -f "$prefix/.complete" ]; then
    log "Qt $qt_version cached in $prefix"
    return 0
  fi
  mkdir -p "$cache"
  tarball=$(qt_source "$cache")
  tmp=$(mktemp -d "$cache/qt-build.XXXXXX")
  log "building Qt $qt_version for MinGW-w64 in $tmp (-j $jobs)"
  tar -C "$tmp" -xf "$tarball"
  src=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)
  qt_trim "$src"
  # Qt's CMake files keep the toolchain's path: give them a copy that lives as long as the cache.
  toolchain=$cache/toolchain-$(qt_key).cmake
  cp "$top/cmake/mingw-w64-x86_64.cmake" "$toolchain.tmp" && mv "$toolchain.tmp" "$toolchain"
  cmake -S "$src" -B "$tmp/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    "${qt_flags[@]}" >"$tmp/configure.log" 2>&1 &&
    /usr/bin/time -v -o "$tmp/time.txt" cmake --build "$tmp/build" -j "$jobs" >"$tmp/build.log" 2>&1 ||
    { tail -n 40 "$tmp/configure.log" "$tmp/build.log" 2>/dev/null >&2 || true; fail "Qt build (logs in $tmp)"; }
  DESTDIR="$tmp/stage" cmake --install "$tmp/build" >"$tmp/install.log" 2>&1 || fail "Qt install (log in $tmp)"
  cp "$tmp/time.txt" "$tmp/stage$prefix/build-time.txt"
  touch "$tmp/stage$prefix/.complete"
  rm -rf "$prefix"
  mv "$tmp/stage$prefix" "$prefix"
  rm -rf "$tmp"
  log "Qt built: $(grep -E 'Elapsed|User time|System time' "$prefix/build-time.txt" | tr -s ' \t' ' ' | paste -sd';')"
}

mingw_runtime_dirs() {
  dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)"
  echo /usr/x86_64-w64-mingw32/lib
}

# Runs a Windows program under Wine in the build's own prefix, with Qt's and MinGW's DLLs on its
# path; CTest runs every Windows test program through it.
write_wine_runner() {
  local path="Z:${qt_prefix//\//\\}\\bin" d
  for d in $(mingw_runtime_dirs); do path="$path;Z:${d//\//\\}"; done
  # Qt's offscreen platform reads fonts from one folder: the faces the Linux tests use.
  mkdir -p "$build/fonts"
  ln -sf /usr/share/fonts/truetype/liberation2/LiberationSans-*.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf \
    "$build/fonts/"
  cat >"$build/wine-run" <<RUNNER
#!/bin/sh
# Generated by scripts/windows.sh: runs a Windows program under Wine for the tests.
# Wine keeps QT_* variables from Windows programs unless they come as WINEQT_*. Qt Test writes
# to the debugger unless told that its output is wanted on the standard streams.
export QT_FORCE_STDERR_LOGGING=1
for v in \$(env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*/\1/p'); do eval "export WINE\$v=\"\\\$\$v\""; done
export WINEQT_QPA_FONTDIR='Z:${build//\//\\}\\fonts'
export WINEPREFIX="$wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPATH='$path'
exec timeout -k 10 \${ZNK_WINE_TIMEOUT:-600} wine "\$@"
RUNNER
  chmod +x "$build/wine-run"
}

pids=()
cleanup() {
  local i
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for ((i=${#pids[@]}-1; i>=0; i--)); do wait "${pids[i]}" 2>/dev/null || true; done
  if [ -n "${wineprefix:-}" ] && [ -d "$wineprefix" ]; then
    WINEPREFIX=$wineprefix timeout 30 wineserver -k 2>/dev/null || true
  fi
}
trap cleanup EXIT

# A virtual X display of our own for Wine and the tests.
start_display() {
  local n
  for n in $(seq 150 250); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    local pid=$!
    local i
    for i in $(seq 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null && [ "$(cat "/tmp/.X$n-lock" 2>/dev/null | tr -d ' ')" = "$pid" ] &&
       DISPLAY=":$n" timeout 10 xdpyinfo >/dev/null 2>&1; then
      pids+=("$pid")
      export DISPLAY=":$n"
      log "X display $DISPLAY (Xvfb pid $pid)"
      return 0
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  fail "no X display could be started"
}

start_wine() {
  rm -rf "$wineprefix"
  mkdir -p "$wineprefix"
  log "creating the Wine prefix $wineprefix"
  WINEPREFIX=$wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" timeout 300 wineboot -i >/dev/null 2>&1 ||
    fail "wineboot -i"
  WINEPREFIX=$wineprefix timeout 120 wineserver -w || true
}

configure_and_build() {
  local bench=OFF
  [ "${ZNK_WIN_BENCH:-0}" = 1 ] && bench=ON
  log "configuring $build with $qt_prefix/bin/qt-cmake"
  ccache_start "$build"
  "$qt_prefix/bin/qt-cmake" -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$build/wine-run" -DZNAKOVNIK_BUILD_BENCH=$bench "${ccache_args[@]}" \
    -DZNK_WIN_PACKAGE_TESTS=ON -DZNK_WINE_PREFIX_TEMPLATE="$wineprefix" \
    -DZNK_HOST_DRAG_SOURCE="$drag_source" >"$build/configure.log" 2>&1 ||
    { tail -n 40 "$build/configure.log" >&2; fail "configuring the Windows build"; }
  log "building"
  cmake --build "$build" -j "$jobs" || fail "building the Windows program"
  ccache_report "$build" >&2
}

# The folder that runs as it is: the program, every DLL it needs that is not part of Windows,
# and the platform and style plugins.
deploy() {
  local dir=$1 queue=() seen=" " f dll d found
  rm -rf "$dir"
  mkdir -p "$dir/platforms" "$dir/styles"
  cp "$build/app/znakovnik.exe" "$dir/"
  cp "$qt_prefix/plugins/platforms/qwindows.dll" "$dir/platforms/"
  cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$dir/styles/"
  queue=("$dir/znakovnik.exe" "$dir/platforms/qwindows.dll" "$dir/styles/qwindowsvistastyle.dll")
  while [ ${#queue[@]} -gt 0 ]; do
    f=${queue[0]}; queue=("${queue[@]:1}")
    for dll in $(x86_64-w64-mingw32-objdump -p "$f" | awk '/DLL Name:/ { print $3 }'); do
      case "$seen" in *" ${dll,,} "*) continue ;; esac
      seen="$seen${dll,,} "
      found=""
      for d in "$qt_prefix/bin" $(mingw_runtime_dirs); do
        [ -f "$d/$dll" ] && { found="$d/$dll"; break; }
      done
      [ -n "$found" ] || continue  # a DLL of Windows itself
      cp "$found" "$dir/"
      queue+=("$dir/$dll")
    done
  done
  mkdir -p "$dir/translations"
  cp "$qt_prefix/translations/qt_sl.qm" "$dir/translations/"
  # Qt finds its plugins and translations beside the program.
  printf '[Paths]\nPrefix=.\nPlugins=.\nTranslations=translations\n' >"$dir/qt.conf"
  find "$dir" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
  x86_64-w64-mingw32-strip --strip-unneeded "$dir/znakovnik.exe"
}

# The drag source of the end-to-end tests is a Linux program: taken from the Linux build.
host_drag_source() {
  local host=${ZNK_BUILD_DIR:-$top/build}
  drag_source=$host/tests/e2e/znk_e2e_dragsource
  if [ ! -x "$drag_source" ]; then
    log "building the drag source in $host"
    cmake -S "$top" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$host" -j "$jobs" --target znk_e2e_dragsource >/dev/null || fail "building the drag source"
  fi
}

package_release() {
  log "making $package.zip and znakovnik-$version-setup.exe"
  rm -f "$build/$package.zip" "$build/znakovnik-$version-setup.exe"
  (cd "$build" && zip -qr "$package.zip" "$package") || fail "making the ZIP"
  makensis -V2 -DSOURCE_DIR="$build/$package" -DOUT_FILE="$build/znakovnik-$version-setup.exe" \
    "$build/znakovnik.nsi" || fail "making the installer"
}

run_tests() {
  log "running the Windows tests under Wine"
  local wlog="$build/test-run.log"
  ctest --test-dir "$build" --output-on-failure -j "${ZNK_WIN_TEST_JOBS:-4}" --timeout 600 2>&1 | tee "$wlog"
  grep -q "tests passed, 0 tests failed" "$wlog" || { windows_failed=1; log "some Windows tests failed"; }
}

# Qt's own Slovenian texts (the scroll bar's menu and the like) are the same file on every
# system: Debian's, put where the cached Qt and the program look for them.
qt_translations() {
  local qm=/usr/share/qt6/translations/qt_sl.qm
  [ -f "$qm" ] || fail "$qm missing (qt6-translations-l10n)"
  if ! cmp -s "$qm" "$qt_prefix/translations/qt_sl.qm"; then
    mkdir -p "$qt_prefix/translations"
    cp "$qm" "$qt_prefix/translations/qt_sl.qm.tmp" && mv "$qt_prefix/translations/qt_sl.qm.tmp" "$qt_prefix/translations/qt_sl.qm"
  fi
}

install_packages
source "$top/scripts/ccache.sh"
build_qt
qt_translations
[ "$what" = qt ] && exit 0

mkdir -p "$build"
wineprefix=$build/wineprefix
windows_failed=0
write_wine_runner
# The display and the Wine prefix (most of a minute of waiting on Wine) are made while the program
# builds.
start_display
start_wine >"$build/wineboot.log" 2>&1 &
wine_pid=$!
pids+=("$wine_pid")
host_drag_source
configure_and_build
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
package=znakovnik-$version-win64
deploy "$build/$package"
package_release
wine_rc=0
wait "$wine_pid" || wine_rc=$?
pids=("${pids[@]:0:${#pids[@]}-1}")  # it has ended: nothing to stop
cat "$build/wineboot.log" >&2
[ "$wine_rc" = 0 ] || fail "creating the Wine prefix"
run_tests
[ "$windows_failed" = 0 ] || fail "Windows tests (see $build/test-run.log)"
log "done: $build/$package.zip and $build/znakovnik-$version-setup.exe"
