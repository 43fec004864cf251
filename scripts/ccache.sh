# Sourced by scripts/test.sh, scripts/reliability.sh and scripts/windows.sh (after they set $top):
# compiles through ccache when it is installed, with its cache outside the clone (beside the
# cached Qt), so that a fresh clone, in a folder of its own, reuses what an earlier one compiled.
# Paths under the clone are taken relative to its top, so the folder's name does not matter.
# Environment:
#   ZNK_CCACHE=0      compile without ccache
#   ZNK_CCACHE_DIR    the cache (default: /var/cache/znakovnik/ccache, or ~/.cache/znakovnik/ccache
#                     where /var/cache is not writable; CCACHE_DIR, when set, wins)
# Gives ccache_args (the options for CMake), ccache_start <build dir> before a build and
# ccache_report <build dir> after it (one line: how much came from the cache).
ccache_args=(-DCMAKE_CXX_COMPILER_LAUNCHER=)
if [ "${ZNK_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
  if [ -z "${CCACHE_DIR:-}" ]; then
    if [ -n "${ZNK_CCACHE_DIR:-}" ]; then
      CCACHE_DIR=$ZNK_CCACHE_DIR
    elif mkdir -p /var/cache/znakovnik/ccache 2>/dev/null && [ -w /var/cache/znakovnik/ccache ]; then
      CCACHE_DIR=/var/cache/znakovnik/ccache
    else
      CCACHE_DIR=${XDG_CACHE_HOME:-$HOME/.cache}/znakovnik/ccache
    fi
  fi
  mkdir -p "$CCACHE_DIR"
  export CCACHE_DIR CCACHE_BASEDIR=$top CCACHE_NOHASHDIR=true
  # Qt Test gives every test program its own build and source folders, for QFINDTESTDATA alone;
  # the tests here find their files through paths CMake hands them (which stay in the hash), so
  # a test compiled in another clone is as good.
  export CCACHE_IGNOREOPTIONS="${CCACHE_IGNOREOPTIONS:+$CCACHE_IGNOREOPTIONS }-DQT_TESTCASE_BUILDDIR=* -DQT_TESTCASE_SOURCEDIR=*"
  ccache_args=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Each build keeps its own log of hits and misses, read back after the build.
ccache_start() {
  [ "${ccache_args[0]}" = -DCMAKE_CXX_COMPILER_LAUNCHER=ccache ] || return 0
  mkdir -p "$1"
  export CCACHE_STATSLOG
  CCACHE_STATSLOG=$(cd "$1" && pwd)/ccache-stats.log
  rm -f "$CCACHE_STATSLOG"
}

ccache_report() {
  [ "${ccache_args[0]}" = -DCMAKE_CXX_COMPILER_LAUNCHER=ccache ] || return 0
  local stats=$1/ccache-stats.log
  unset CCACHE_STATSLOG
  [ -f "$stats" ] || { echo "ccache: nothing compiled in $1"; return 0; }
  CCACHE_STATSLOG=$stats ccache --show-log-stats 2>/dev/null |
    awk -v dir="$1" '/^Cacheable calls:/ { calls = $3 } /^  Hits:/ { hits = $2 } /^  Misses:/ { misses = $2 }
      END { printf "ccache in %s: %d of %d compilations from the cache (%d compiled)\n", dir, hits, calls, misses }'
}
