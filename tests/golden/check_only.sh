#!/usr/bin/env bash
# Check only (no -s or -m) parses without building a tree. Its messages,
# lines and exit status must be those of the parse that builds one. This
# runs every golden case both ways, then both libraries of the corpus and
# inputs nested to the limit and past it, and compares standard error and
# the exit status.
#
#   check_only.sh BINARY GOLDEN_DIR SANITIZED SOURCE_DIR
#
# The corpus is the folder TARNWICK_CORPUS_DIR names, else ../shared/corpus
# beside the sources; without it the libraries are left out.
#
# A case's check-only form is its arguments without -s and -m, its
# tree-building form the same with -s first (trees go to /dev/null). Left
# out are the cases that list tokens (-t), print the usage (-?), write
# errors to standard output (-e) or redirect it: they parse nothing or test
# the output stream; those of the json and sarif forms, which take no tree,
# and of --help and --version; and those of a generated million-element
# list, whose tree in the indented format grows with the square of its
# depth.
set -u
binary=$1
golden=$2
sanitized=$3
corpus=${TARNWICK_CORPUS_DIR:-$4/../shared/corpus}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
count=0

# compare NAME DIR ARGS: runs ARGS in DIR both ways.
compare() {
  local name=$1 dir=$2 args=$3
  (cd "$dir" && eval "$binary $args" >/dev/null 2>"$tmp/check.err" </dev/null
   echo $? >"$tmp/check.status")
  (cd "$dir" && eval "$binary -s $args" >/dev/null 2>"$tmp/tree.err" </dev/null
   echo $? >"$tmp/tree.status")
  local check tree
  check=$(cat "$tmp/check.status")
  tree=$(cat "$tmp/tree.status")
  if [ "$check" -gt 1 ] || [ "$tree" -gt 1 ]; then
    echo "FAIL $name: died (status $check checking, $tree building)"
    failed=$((failed + 1))
  elif [ "$check" != "$tree" ] || ! cmp -s "$tmp/check.err" "$tmp/tree.err"; then
    echo "FAIL $name ($args): status $check checking, $tree building"
    diff -a "$tmp/check.err" "$tmp/tree.err" | head -10
    failed=$((failed + 1))
  fi
  count=$((count + 1))
}

# The arguments without the letters s and m in the options before the first
# quote or redirection; false for a case left out.
checkArguments() {
  python3 - "$1" <<'PY'
import re, sys
if re.search(r">|-v n=1000000|--format[= ](json|sarif)|--help|--version",
             sys.argv[1]):
    sys.exit(1)
words = re.split(r"(\s+)", sys.argv[1])
for i, word in enumerate(words):
    if word[:1] in ("'", '"', "<", ">", "|"):
        break
    if re.fullmatch(r"-[a-zA-Z?]+", word):
        if re.search(r"[te?]", word):
            sys.exit(1)
        word = re.sub(r"[sm]", "", word)
        words[i] = "" if word == "-" else word
sys.stdout.write("".join(words))
PY
}

for group in "$golden"/*/; do
  shopt -s nullglob
  cases=("$group"*.args "$group"*.mo "$group"*.mof)
  shopt -u nullglob
  declare -A seen=()
  for file in "${cases[@]}"; do
    name=${file%.*}
    base=${name##*/}
    [ -n "${seen[$base]:-}" ] && continue
    seen[$base]=1
    if [ -e "$name.args" ]; then
      args=$(checkArguments "$(cat "$name.args")") || continue
    elif [ -e "$name.mo" ]; then
      args="-qq $base.mo"
    else
      args="-qq $base.mof"
    fi
    compare "$group$base" "$group" "$args"
  done
  unset seen
done

if [ -d "$corpus" ]; then
  for library in msl-3.2.3 msl-4.1.0; do
    [ -d "$corpus/$library" ] || continue
    for version in 3.2 3.6; do
      compare "$library at $version" "$corpus" "-qq -v $version -r $library"
    done
  done
fi

# Nesting at the program's limit of 100000 levels and past it, in an
# expression and in a modification: the first depth the limit stops and the
# next. (The depths below the limit would write trees that grow with the
# square of the depth; tests/robustness/large.sh checks them.) Not under
# AddressSanitizer, which cannot follow an exception thrown from that deep
# a stack.
if [ "$sanitized" = 0 ]; then
  repeat() { python3 -c "import sys; sys.stdout.write(sys.argv[1] * int(sys.argv[2]))" "$1" "$2"; }
  stopped=0
  for depth in 99999 100000; do
    { printf 'model M Real x = '; repeat '(' "$depth"; printf '1'; repeat ')' "$depth"
      printf ';\nend M;\n'; } >"$tmp/parens_$depth.mo"
    compare "parentheses $depth" "$tmp" "-qq parens_$depth.mo"
    grep -q "nesting too deep" "$tmp/tree.err" && stopped=$((stopped + 1))
  done
  for depth in 100000 100001; do
    { printf 'model M Real x'; repeat '(a' "$depth"; repeat ')' "$depth"
      printf ';\nend M;\n'; } >"$tmp/modification_$depth.mo"
    compare "modification $depth" "$tmp" "-qq modification_$depth.mo"
    grep -q "nesting too deep" "$tmp/tree.err" && stopped=$((stopped + 1))
  done
  if [ "$stopped" != 4 ]; then
    echo "FAIL only $stopped of the 4 nested inputs reached the limit"
    failed=$((failed + 1))
  fi
fi

echo "$count compared, $failed failed"
[ "$failed" -eq 0 ] && [ "$count" -gt 0 ]
