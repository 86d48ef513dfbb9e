#!/usr/bin/env bash
# Builds the example consumer in examples/library with the sources added as a
# subproject (add_subdirectory) in a fresh build directory, and runs it.
#
#   check_subproject.sh CMAKE SOURCE_DIR
set -u
cmake=$1
source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if ! "$cmake" -S "$source/examples/library" -B "$tmp/build" \
    -DTARNWICK_SOURCE_DIR="$source" >"$tmp/log" 2>&1 ||
  ! "$cmake" --build "$tmp/build" -j 4 >>"$tmp/log" 2>&1; then
  cat "$tmp/log"
  echo "FAIL: the example consumer does not build as a subproject"
  exit 1
fi
# The parent chose no build type and no tests: tarnwick set none of its own.
failed=0
if grep -q '^CMAKE_BUILD_TYPE:STRING=.' "$tmp/build/CMakeCache.txt"; then
  echo "FAIL: the subproject set the parent's build type"
  failed=1
fi
for unwanted in CTestTestfile.cmake CPackConfig.cmake tarnwick/tests; do
  if [ -e "$tmp/build/$unwanted" ]; then
    echo "FAIL: the subproject made $unwanted"
    failed=1
  fi
done
cd "$source/examples" || exit 2
output=$("$tmp/build/class_names" valid/LimitedPI.mo 2>&1)
status=$?
if [ "$status" != 0 ] || [ "$output" != LimitedPI ]; then
  echo "FAIL: class names: status $status, output: $output"
  failed=1
fi
output=$("$tmp/build/class_names" errors/fail_syntax.mo 2>&1)
status=$?
if [ "$status" != 1 ] ||
  [ "$output" != 'errors/fail_syntax.mo:8:14: expected `=` but received `:=`' ]; then
  echo "FAIL: first error: status $status, output: $output"
  failed=1
fi
[ "$failed" = 0 ] && echo "subproject checks passed"
exit "$failed"
