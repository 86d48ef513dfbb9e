#!/usr/bin/env bash
# Builds the fuzzer with clang and runs it, seeded from the test inputs and
# the examples. Extra arguments go to libFuzzer, for example:
#   fuzz/run.sh -max_total_time=1800     half an hour
#   fuzz/run.sh -runs=200000             a bounded run, as CI does
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD_DIR:-build-fuzz}
CXX=${CXX:-clang++} cmake -S . -B "$build" -DTARNWICK_FUZZ=ON -DTARNWICK_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_parse >/dev/null
corpus="$build/fuzz-corpus"
mkdir -p "$corpus"
# Seeds: every test and example input, with a dialect byte in front: 3.2,
# and 3.6 for the inputs of the newer versions.
i=0
while IFS= read -r -d '' file; do
  case $file in
    tests/golden/versions/*) dialect='\043' ;;
    *) dialect='\003' ;;
  esac
  { printf "$dialect"; cat "$file"; } >"$corpus/seed-$i"
  i=$((i + 1))
done < <(find tests/golden examples -type f \( -name '*.mo' -o -name '*.mof' \) -print0)
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$build/fuzz/fuzz_parse" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
  -artifact_prefix="$build/" "$@" "$corpus"
