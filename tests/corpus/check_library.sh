#!/usr/bin/env bash
# Checks a real library with tarnwick: every file must be accepted, and both
# tree formats must write one tree per file.
#
#   check_library.sh BINARY SOURCE_DIR [LIBRARY]
#
# The corpus is looked for in /work/shared/corpus and in ../shared/corpus
# beside the source tree; without it the test is skipped (exit 77).
set -u
binary=$1
source_dir=$2
library=${3:-msl-3.2.3}

root=
for candidate in /work/shared/corpus "$source_dir/../shared/corpus"; do
  if [ -d "$candidate/$library" ]; then
    root=$candidate/$library
    break
  fi
done
if [ -z "$root" ]; then
  echo "no corpus with $library found: skipped"
  exit 77
fi

files=$(find "$root" -name '*.mo' -type f | wc -l)
echo "$library: $files files"
failed=0

# The plain run: nothing but the banner, and status 0.
banner=$("$binary" </dev/null 2>&1 >/dev/null)
errors=$("$binary" -r "$root" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 0 ] || [ "$errors" != "$banner" ]; then
  echo "FAIL: -r exited with $status and wrote:"
  printf '%s\n' "$errors" | grep -v -x -F "$banner" | head -20
  failed=1
fi

# One tree per file in each format: its root line starts at column 0.
count_trees() {  # option pattern
  local count status
  count=$("$binary" -qq "$1" -r "$root" | grep -c -e "$2"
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
