#!/usr/bin/env bash
# Checking with several threads writes exactly what checking with one
# writes: the same bytes on both streams, in the same order, and the same
# status, also when the output fails part of the way. Runs the real binary
# on a generated tree of a few hundred small files, some of them invalid.
#
#   parallel.sh BINARY [JOBS]      (JOBS defaults to 8)
set -u
binary=$1
jobs=${2:-8}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 2
failed=0

python3 - <<'EOF'
import os
# 12 directories of 25 files (some a level deeper), every fifth one broken
# in one of four ways, and a few entries that are no files to check.
broken = [
    "model M end N;\n",                      # syntax error
    "model M\n  Real x = 1 @ 2;\nend M;\n",  # lexical error
    "model M \"unclosed\n",                 # the input ends inside a string
    "model M Real x = ((1); end M;\n",       # syntax error in an expression
]
n = 0
for d in range(12):
    base = os.path.join("lib", "p%02d" % d, "sub" if d % 3 == 0 else "")
    os.makedirs(base, exist_ok=True)
    for f in range(25):
        n += 1
        path = os.path.join(base, "m%03d.mo" % n)
        with open(path, "w") as out:
            if n % 5 == 0:
                out.write(broken[(n // 5) % 4])
            else:
                out.write("model M%d\n  Real x = %d;\nequation\n  der(x) = -x;\nend M%d;\n"
                          % (n, n, n))
    with open(os.path.join(base, "notes.txt"), "w") as out:
        out.write("not checked\n")
os.makedirs("lib/empty")
with open("alone.mo", "w") as out:
    out.write("package P end P;\n")
EOF

# same NAME ARGS...: the run at one thread and at $jobs threads (standard
# output to $to when it is set).
same() {
  local name=$1
  shift
  TARNWICK_JOBS=1 "$binary" "$@" >"${to:-out1}" 2>err1 </dev/null
  local status1=$?
  TARNWICK_JOBS=$jobs "$binary" "$@" >"${to:-out2}" 2>err2 </dev/null
  local status2=$?
  [ -n "${to:-}" ] && : >out1 && : >out2
  if [ "$status1" -gt 1 ] || [ "$status2" != "$status1" ] || ! cmp -s out1 out2 ||
      ! cmp -s err1 err2; then
    echo "FAIL $name: status $status1 and $status2"
    diff out1 out2 | head -5
    diff err1 err2 | head -5
    failed=$((failed + 1))
  else
    echo "ok   $name ($(wc -l <out1) + $(wc -l <err1) lines, status $status1)"
  fi
}

same "messages and -l on standard output" -qq -l -e -r lib alone.mo missing.mo lib
same "messages and -l on standard error" -qq -l -r lib alone.mo
same "trees and messages" -qq -e -s -r lib
same ".m trees" -qq -m -r lib lib
same "token listings" -qq -t -s -r lib
same "files named one by one" -qq -l -e -s lib/p01/*.mo alone.mo lib/p03/sub/*.mo
same "quiet" -q -l -r lib
same "the banner" -l -r lib

# Output that fails at once, and output that fails part of the way (a file
# size limit, its signal ignored, so that writing fails with EFBIG): the same
# bytes arrive, and nothing of the inputs after the failure.
to=/dev/full same "output that cannot be written" -qq -l -e -s -r lib
cut() {  # JOBS OUT ERR
  TARNWICK_JOBS=$1 bash -c 'trap "" XFSZ; ulimit -f 40 && exec "$0" -qq -l -e -s -r lib' \
    "$binary" >"$2" 2>"$3"
}
if ! bash -c 'ulimit -f 40' 2>/dev/null; then
  echo "SKIP output cut part of the way: ulimit -f refused"
else
  cut 1 cut1 cuterr1
  status1=$?
  cut "$jobs" cut2 cuterr2
  status2=$?
  if [ "$status1" != 1 ] || [ "$status2" != 1 ] || [ ! -s cut1 ] || ! cmp -s cut1 cut2 ||
      ! cmp -s cuterr1 cuterr2 ||
      [ "$(cat cuterr1)" != "tarnwick: error writing to standard output" ]; then
    echo "FAIL output cut part of the way: status $status1 and $status2, $(cat cuterr2)"
    failed=$((failed + 1))
  else
    echo "ok   output cut part of the way ($(wc -c <cut1) bytes)"
  fi
fi

[ "$failed" -eq 0 ]
