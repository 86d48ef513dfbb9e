#!/usr/bin/env bash
# Checks the language versions against the real libraries of the corpus:
#  - msl-4.1.0, written for Modelica 3.6, at the default version 3.2: exactly
#    its 25 files that use constructs of 3.3 are rejected, with the messages
#    of those constructs;
#  - one tree per text: every file of msl-3.2.3 and msl-4.1.0 that 3.2
#    accepts has the same tree at 3.6, in both formats.
#
#   check_versions.sh BINARY SOURCE_DIR
#
# The corpus is the folder that TARNWICK_CORPUS_DIR names, else
# ../shared/corpus beside the source tree; without it the test is skipped
# (exit 77).
set -u
binary=$1
source_dir=$2
corpus=${TARNWICK_CORPUS_DIR:-$source_dir/../shared/corpus}
for library in msl-3.2.3 msl-4.1.0; do
  if [ ! -d "$corpus/$library" ]; then
    echo "no corpus with $library found: skipped"
    exit 77
  fi
done
failed=0
# A status other than 0 and 1 (a signal among them) fails the test.
status_ok() {  # status what
  if [ "$1" -gt 1 ]; then
    echo "FAIL: $2 exited with $1"
    failed=1
  fi
}

# The rejections at 3.2: pure and impure functions, encapsulated impure
# functions, and lists of imported names.
root=$corpus/msl-4.1.0
messages=$("$binary" -qq -r "$root" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 1 ]; then
  echo "FAIL: msl-4.1.0 at 3.2 exited with $status"
  failed=1
fi
restriction='class, model, record, block, connector, expandable connector, type, package, function, operator, operator record, or operator function'
count() {  # message
  printf '%s\n' "$messages" | grep -c -F ": $1"
}
purity=$(count 'expected identifier but received `function`')
encapsulated=$(count "expected $restriction but received \`impure\`")
imports=$(count 'expected `.*` but received `{`')
total=$(printf '%s\n' "$messages" | grep -c .)
echo "msl-4.1.0 at 3.2: $total files rejected: $purity pure or impure" \
  "functions, $encapsulated encapsulated impure functions, $imports import lists"
if [ "$total" -ne 25 ] || [ "$purity" -ne 10 ] || [ "$encapsulated" -ne 5 ] ||
  [ "$imports" -ne 10 ]; then
  echo "FAIL: not the 25 rejections of the constructs of 3.3:"
  printf '%s\n' "$messages" | head -30
  failed=1
fi

# The output of -e -l -s (or -m) with the sections of the given files left
# out: each file's name, then its tree.
without() {  # rejected-list root
  awk -v list="$1" -v prefix="$2/" '
    BEGIN { while ((getline name < list) > 0) rejected[name] }
    index($0, prefix) == 1 { skip = ($0 in rejected) }
    !skip' 
}

# The trees of one version with the rejected files' sections left out.
trees() {  # format version root output
  "$binary" -qq -e -l "$1" -v "$2" -r "$3" >"$tmp/all"
  status_ok $? "$1 -v $2 of $3"
  without "$tmp/rejected" "$3" <"$tmp/all" >"$4"
}

# One tree per text: the files 3.2 accepts have the same trees at 3.6.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for library in msl-3.2.3 msl-4.1.0; do
  root=$corpus/$library
  "$binary" -qq -r "$root" 2>"$tmp/messages" >/dev/null
  status_ok $? "$library at 3.2"
  sed -n 's/^[a-z]* error on line [0-9]* of \(.*\): expected .*/\1/p' \
    "$tmp/messages" >"$tmp/rejected"
  for format in -s -m; do
    trees "$format" 3.2 "$root" "$tmp/at-3.2"
    trees "$format" 3.6 "$root" "$tmp/at-3.6"
    if cmp -s "$tmp/at-3.2" "$tmp/at-3.6"; then
      echo "$library $format: the same trees at 3.2 and 3.6"
    else
      echo "FAIL: $library $format: trees differ between 3.2 and 3.6"
      failed=1
    fi
  done
done

exit "$failed"
