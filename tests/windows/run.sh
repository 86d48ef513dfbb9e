#!/usr/bin/env bash
# Cross-builds tarnwick.exe with mingw-w64 and runs the golden cases against
# it under Wine.
#
#   tests/windows/run.sh            every group in tests/golden/
#   tests/windows/run.sh crlf ...   the named groups only
#
# Needs the Debian packages g++-mingw-w64-x86-64-posix, wine64 and wine.
# TARNWICK_WINDOWS_BUILD names the build directory (default build-win in the
# source tree); it is configured when it has no CMakeCache.txt yet and
# brought up to date on every run. WINE names the Wine loader (default: wine,
# else /usr/lib/wine/wine64).
#
# The expectations are those of the native run, byte for byte: tarnwick.exe
# writes bare line feeds on both output streams. The one difference is text
# mode reading: on Windows a carriage return before a line feed, in a file or
# on standard input, never reaches the scanner, and a Ctrl-Z byte ends the
# input. A case whose output shows that carries a second expectation,
# NAME.windows.expected, which this script uses in place of NAME.expected.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TARNWICK_WINDOWS_BUILD:-$root/build-win}
exe=$build/tarnwick.exe

if [ ! -e "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DTARNWICK_TESTS=OFF >/dev/null || exit 2
fi
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null || {
  echo "tests/windows/run.sh: building $exe failed" >&2
  exit 2
}

wine=${WINE:-}
if [ -z "$wine" ]; then
  if command -v wine >/dev/null; then wine=wine
  elif [ -x /usr/lib/wine/wine64 ]; then wine=/usr/lib/wine/wine64
  else echo "tests/windows/run.sh: Wine is not installed" >&2; exit 2
  fi
fi
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

# A fresh Wine prefix of our own, without its debugging chatter and without
# the .NET and HTML engines it would otherwise offer to install.
tmp=$(mktemp -d)
export WINEPREFIX=$tmp/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  "$wineserver" -k 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -p 2>/dev/null  # one server for all cases: each start is faster

if [ $# -gt 0 ]; then
  groups=()
  for name in "$@"; do groups+=("$root/tests/golden/$name/"); done
else
  groups=("$root"/tests/golden/*/)
fi

binary="$wine $(printf %q "$exe")"

# Runs one group; a group that fails is run once more, since Wine itself now
# and then fails to start a process on a loaded machine. A real fault fails
# both times; a pass on the second run is reported.
run_group() {
  "$root/tests/golden/run.sh" "$binary" "$1" && return 0
  echo "tests/windows/run.sh: running $(basename "$1") again" >&2
  "$root/tests/golden/run.sh" "$binary" "$1" || return 1
  echo "tests/windows/run.sh: $(basename "$1") passed the second time" >&2
}

failed=0
for group in "${groups[@]}"; do
  group=${group%/}
  overrides=("$group"/*.windows.expected)
  if [ -e "${overrides[0]}" ]; then
    # Run a copy of the group in which the Windows expectations stand in
    # for the native ones.
    copy=$tmp/groups/$(basename "$group")
    mkdir -p "$tmp/groups"
    cp -a "$group" "$copy"
    for override in "${overrides[@]}"; do
      name=$(basename "$override" .windows.expected)
      cp "$override" "$copy/$name.expected"
    done
    run_group "$copy" || failed=$((failed + 1))
  else
    run_group "$group" || failed=$((failed + 1))
  fi
done
echo "${#groups[@]} groups under Wine, $failed failed"
[ "$failed" -eq 0 ]
