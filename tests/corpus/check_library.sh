#!/usr/bin/env bash
# Checks a real library with tarnwick: every file must be accepted, and both
# tree formats must write one tree per file.
#
#   check_library.sh BINARY SOURCE_DIR [LIBRARY [VERSION]]
#
# LIBRARY is a folder of the corpus (default msl-3.2.3); VERSION, when given,
# is the language version to check it at (-v). The corpus is the folder that
# TARNWICK_CORPUS_DIR names, else ../shared/corpus beside the source tree;
# without it the test is skipped (exit 77).
set -u
binary=$1
source_dir=$2
library=${3:-msl-3.2.3}
version=()
[ -n "${4:-}" ] && version=(-v "$4")

root=${TARNWICK_CORPUS_DIR:-$source_dir/../shared/corpus}/$library
if [ ! -d "$root" ]; then
  echo "no corpus with $library found: skipped"
  exit 77
fi

files=$(find "$root" -name '*.mo' -type f | wc -l)
echo "$library${4:+ at $4}: $files files"
failed=0

# The plain run: nothing but the banner, and status 0.
banner=$("$binary" </dev/null 2>&1 >/dev/null)
errors=$("$binary" "${version[@]}" -r "$root" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 0 ] || [ "$errors" != "$banner" ]; then
  echo "FAIL: -r exited with $status and wrote:"
  printf '%s\n' "$errors" | grep -v -x -F "$banner" | head -20
  failed=1
fi

# One tree per file in each format: its root line starts at column 0.
count_trees() {  # option pattern
  local count status
  count=$("$binary" -qq "$1" "${version[@]}" -r "$root" | grep -c -e "$2"
          exit "${PIPESTATUS[0]}")
  status=$?
  if [ "$status" -ne 0 ] || [ "$count" -ne "$files" ]; then
    echo "FAIL: $1 exited with $status and wrote $count trees for $files files"
    failed=1
  else
    echo "$1: $count trees"
  fi
}
count_trees -s '^stored_definition('
count_trees -m '^-%2stored_definitionG6'

exit "$failed"
