#!/usr/bin/env bash
# Replays a fuzzing corpus through a normal (unsanitized) build under
# valgrind: the checker as it ships, its node arena included, on hostile
# inputs (the fuzzer itself runs them under AddressSanitizer, where the arena
# poisons what it has not handed out).
#
#   fuzz/replay.sh BINARY [CORPUS]     (CORPUS defaults to build-fuzz/fuzz-corpus)
set -euo pipefail
binary=$1
corpus=${2:-build-fuzz/fuzz-corpus}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The first byte of a fuzzer input chooses the dialect; the files here are
# checked in the default one and in an old one with both leniencies.
declare -A originals=()
i=0
for input in "$corpus"/*; do
  tail -c +2 "$input" >"$tmp/$i.mo"
  originals[$i.mo]=$input
  i=$((i + 1))
done
cd "$tmp"
shopt -s nullglob
inputs=(*.mo)
shopt -u nullglob
if [ "${#inputs[@]}" -eq 0 ]; then
  echo "fuzz/replay.sh: no inputs in $corpus" >&2
  exit 1
fi
for options in "-qq -s" "-qq -m -v 3.0 -a -x"; do
  status=0
  # shellcheck disable=SC2086
  valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=all \
    "$binary" $options "${inputs[@]}" >/dev/null 2>valgrind.log || status=$?
  case $status in
    0 | 1) ;;  # every input valid, or some invalid: both are verdicts
    99)
      grep -a '^==' valgrind.log | head -40
      echo "fuzz/replay.sh: valgrind found errors ($options)" >&2
      exit 1
      ;;
    *)
      # A signal or a status the program never gives: find the inputs that
      # do it on their own.
      echo "fuzz/replay.sh: the run ended with status $status ($options)" >&2
      { grep -a -v '^==' valgrind.log || true; } | tail -5 >&2
      for input in "${inputs[@]}"; do
        alone=0
        # shellcheck disable=SC2086
        "$binary" $options "$input" >/dev/null 2>&1 || alone=$?
        if [ "$alone" != 0 ] && [ "$alone" != 1 ]; then
          echo "fuzz/replay.sh: $corpus input $(basename "${originals[$input]}") ends with status $alone" >&2
        fi
      done
      exit 1
      ;;
  esac
done
echo "replayed $i inputs under valgrind: no errors"
