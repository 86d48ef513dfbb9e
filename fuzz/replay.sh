#!/usr/bin/env bash
# Replays a fuzzing corpus through a normal (unsanitized) build under
# valgrind: the sanitizer build gives every tree node its own heap block, so
# this is what checks the node pool and its regions on hostile inputs.
#
#   fuzz/replay.sh BINARY [CORPUS]     (CORPUS defaults to build-fuzz/fuzz-corpus)
set -euo pipefail
binary=$1
corpus=${2:-build-fuzz/fuzz-corpus}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The first byte of a fuzzer input chooses the dialect; the files here are
# checked in the default one and in an old one with both leniencies.
i=0
for input in "$corpus"/*; do
  tail -c +2 "$input" >"$tmp/$i.mo"
  i=$((i + 1))
done
cd "$tmp"
for options in "-qq -s" "-qq -m -v 3.0 -a -x"; do
  # shellcheck disable=SC2086
  valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=all \
    "$binary" $options *.mo >/dev/null 2>valgrind.log || status=$?
  if [ "${status:-0}" = 99 ]; then
    grep -a '^==' valgrind.log | head -40
    echo "fuzz/replay.sh: valgrind found errors ($options)" >&2
    exit 1
  fi
  status=0
done
echo "replayed $i inputs under valgrind: no errors"
