#!/usr/bin/env bash
# Runs the golden cases of one directory against a tarnwick binary.
#
#   run.sh BINARY DIR          compare every case of DIR
#   UPDATE=1 run.sh BINARY DIR rewrite the expectations (review the diff!)
#
# A case is NAME.args (the arguments, as shell words; redirections such as
# "< a.mo" are allowed) or, without one, an input NAME.mo or NAME.mof checked
# with the arguments "-qq -s NAME.mo". The command runs inside DIR, so the
# names in messages are relative. NAME.expected holds the exit status, the
# standard output and the standard error, in that order.
#
# BINARY may be a command with words before the program (e.g. "wine x.exe").
# TARNWICK_GOLDEN_FILTER, when set, is a sed script applied to both output
# streams before comparing (for the bytes that differ by platform).
set -u
binary=$1
dir=$2
cd "$dir" || exit 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

render() {  # status stdout-file stderr-file
  printf '==> status: %s\n==> stdout\n' "$1"
  cat "$2"
  [ -s "$2" ] && [ "$(tail -c1 "$2" | od -An -c | tr -d ' ')" != '\n' ] && printf '\n==> (no newline at end)\n'
  printf '==> stderr\n'
  cat "$3"
  [ -s "$3" ] && [ "$(tail -c1 "$3" | od -An -c | tr -d ' ')" != '\n' ] && printf '\n==> (no newline at end)\n'
  return 0
}

failed=0
count=0
declare -A seen=()
shopt -s nullglob
cases=(*.args *.mo *.mof)
shopt -u nullglob  # the arguments below are expanded as a shell would
for file in "${cases[@]}"; do
  name=${file%.*}
  [ -n "${seen[$name]:-}" ] && continue
  if [ -e "$name.args" ]; then
    args=$(cat "$name.args")
  elif [ -e "$name.mo" ]; then
    args="-qq -s $name.mo"
  else
    args="-qq -s $name.mof"
  fi
  seen[$name]=1
  count=$((count + 1))
  eval "$binary $args" >"$tmp/out" 2>"$tmp/err" </dev/null
  status=$?
  if [ -n "${TARNWICK_GOLDEN_FILTER:-}" ]; then
    sed -e "$TARNWICK_GOLDEN_FILTER" "$tmp/out" >"$tmp/out2" && mv "$tmp/out2" "$tmp/out"
    sed -e "$TARNWICK_GOLDEN_FILTER" "$tmp/err" >"$tmp/err2" && mv "$tmp/err2" "$tmp/err"
  fi
  render "$status" "$tmp/out" "$tmp/err" >"$tmp/actual"
  if [ -n "${UPDATE:-}" ]; then
    cp "$tmp/actual" "$name.expected"
  elif ! cmp -s "$tmp/actual" "$name.expected"; then
    echo "FAIL $dir/$name ($binary $args)"
    diff -a -u "$name.expected" "$tmp/actual" | head -40
    failed=$((failed + 1))
  fi
done
echo "$count cases, $failed failed in $dir"
[ "$count" -gt 0 ] && [ "$failed" -eq 0 ]
