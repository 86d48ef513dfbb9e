#!/usr/bin/env bash
# A program of examples/library as docs/library.md shows it: the page holds
# its text, in the first fenced block after the line that names the file,
# and what it prints, in the fenced block after that; the program run
# without arguments prints exactly that and exits with STATUS.
#
#   check_example.sh SOURCE_DIR NAME PROGRAM STATUS
set -u
source=$1
name=$2
program=$3
status=$4
doc=$source/docs/library.md
file=examples/library/$name.cpp
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The Nth fenced block (1 or 2) after the first line that names the file.
block() {
  awk -v file="\`$file\`" -v want="$1" '
    !found { if (index($0, file)) found = 1; next }
    /^```/ { inside = !inside; if (!inside && ++seen == want) exit; next }
    inside && seen == want - 1 { print }
  ' "$doc"
}

failed=0
block 1 >"$tmp/shown.cpp"
if ! diff -u "$tmp/shown.cpp" "$source/$file" >"$tmp/diff"; then
  echo "FAIL: docs/library.md shows another text than $file:"
  cat "$tmp/diff"
  failed=1
fi
block 2 >"$tmp/expected"
"$program" >"$tmp/output" 2>&1
got=$?
if [ "$got" != "$status" ]; then
  echo "FAIL: $name exited with $got, not $status"
  failed=1
fi
if [ ! -s "$tmp/expected" ] || ! diff -u "$tmp/expected" "$tmp/output" >"$tmp/diff"; then
  echo "FAIL: $name prints other lines than docs/library.md shows:"
  cat "$tmp/diff"
  failed=1
fi
[ "$failed" = 0 ] && echo "$name: as docs/library.md shows it"
exit "$failed"
