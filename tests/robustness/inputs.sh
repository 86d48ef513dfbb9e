#!/usr/bin/env bash
# Inputs that cannot be read whole, walks short of descriptors, special
# files and permissions, through the real binary. Everything is made here,
# in a temporary directory. A case the system does not allow (no FIFOs, no
# way to drop root's right to read any directory) is skipped with a message.
#
#   inputs.sh BINARY SOURCE_DIR [sanitized]
set -u
binary=$1
source_dir=$2
sanitized=${3:-0}
tmp=$(mktemp -d)
trap 'chmod -R u+rwx "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
cd "$tmp" || exit 2
failed=0

fail() {
  echo "FAIL $*"
  failed=$((failed + 1))
}

# check NAME EXPECTED-STATUS EXPECTED-STDERR COMMAND...: the command must end
# with that status (never by a signal, never by the time limit) and write
# exactly that on standard error and nothing on standard output.
check() {
  local name=$1 status=$2 stderr=$3
  shift 3
  "$@" >out 2>err </dev/null
  local got=$?
  if [ "$got" != "$status" ] || [ "$(cat err)" != "$stderr" ] || [ -s out ]; then
    fail "$name: status $got, stderr: $(head -c 400 err)"
  else
    echo "ok   $name"
  fi
}

skip() { echo "SKIP $*"; }

# limited N COMMAND...: runs the command with no descriptor open but the
# standard three and at most N in all (soft and hard limit).
limited() {
  local n=$1
  shift
  bash -c '
    for fd in $(ls /proc/$$/fd 2>/dev/null); do
      [ "$fd" -gt 2 ] && eval "exec $fd>&-"
    done
    ulimit -n "$0" || exit 125
    exec "$@"' "$n" "$@"
}

broken='model M end N;'
message_for() {  # shown name
  echo "syntax error on line 1 of $1: expected identifier \`M\` but received \`N\`"
}

# Standard input that is a directory, and a file every read of which fails.
check "standard input is a directory" 1 'could not read "<stdin>"' \
  bash -c 'exec "$0" -qq <.' "$binary"
printf '%s\n' "$broken" >broken.mo
if [ -r /proc/self/mem ]; then
  check "a file that cannot be read, and the next one" 1 \
    "could not read \"/proc/self/mem\"
$(message_for broken.mo)" "$binary" -qq /proc/self/mem broken.mo
  mkdir unreadable_in_walk
  ln -s /proc/self/mem unreadable_in_walk/mem.mo
  check "a walked file that cannot be read" 1 \
    'could not read "unreadable_in_walk/mem.mo"' "$binary" -qq -r unreadable_in_walk
else
  skip "no /proc/self/mem: read errors not checked"
fi

# Standard input already partly read is read from where it stands.
printf 'garbage model M end N;\n' >partly.txt
check "standard input partly read" 1 \
  "syntax error on line 1: expected identifier \`M\` but received \`N\`" \
  bash -c '{ dd bs=8 count=1 of=/dev/null 2>/dev/null; exec "$0" -qq; } <partly.txt' "$binary"

# Pipes named on the command line are read.
check "a pipe as /dev/stdin" 1 "$(message_for /dev/stdin)" \
  bash -c 'printf "%s\n" "$1" | "$0" -qq /dev/stdin' "$binary" "$broken"
check "a process substitution" 1 "could not open \"missing.mo\"" \
  bash -c '"$0" -qq <(printf "model M end M;\n") missing.mo' "$binary"

# Deep trees: the walk holds the same few descriptors at any depth.
python3 - <<'EOF'
import os
for name, depth in (("tree61", 61), ("tree5000", 5000)):
    os.mkdir(name)
    here = os.getcwd()
    os.chdir(name)
    for _ in range(depth):
        os.mkdir("d")
        os.chdir("d")
    with open("x.mo", "w") as f:
        f.write("model M end N;\n")
    os.chdir(here)
EOF
deep61="tree61$(printf '/d%.0s' $(seq 61))/x.mo"
deep5000="tree5000$(printf '/d%.0s' $(seq 5000))/x.mo"
if limited 32 true; then
  check "61 levels under ulimit -n 32" 1 "$(message_for "$deep61")" \
    limited 32 "$binary" -qq -r tree61
  check "5000 levels under ulimit -n 64" 1 "$(message_for "$deep5000")" \
    limited 64 "$binary" -qq -r tree5000
  # With one descriptor free, nothing is skipped for want of one: the walk
  # gives back the directories it keeps open and opens what is left by its
  # path, one entry at a time.
  mkdir -p short/sub
  printf 'model M end M;\n' >short/a.mo
  printf 'model M end M;\n' >short/sub/b.mo
  if [ "$sanitized" = 1 ]; then
    skip "one descriptor free: not under the sanitizers, which need more"
  elif limited 4 "$binary" -qq examples.mo 2>/dev/null; [ $? = 1 ]; then
    check "one descriptor left in a walk" 0 "" limited 4 "$binary" -qq -r short
    printf '%s\n' "$broken" >short/sub/c.mo
    check "one descriptor left in a walk, an invalid file" 1 \
      "$(message_for short/sub/c.mo)" limited 4 "$binary" -qq -r short
  else
    skip "the program does not start with one descriptor free"
  fi
else
  skip "ulimit -n cannot be lowered"
fi

# Special files in a walk are passed over without being opened; named on
# the command line they are read. Under timeout, so that a walk that opens
# a FIFO fails instead of waiting for ever. A directory named like a file
# to check is one that cannot be opened: it fails the run.
mkdir special
printf '%s\n' "$broken" >special/broken.mo
ln -s /dev/null special/null.mo
mkdir -p named/dir.mo
printf 'model M end M;\n' >named/dir.mo/inside.mo
printf 'model M end M;\n' >named/valid.mo
check "a directory named .mo in a walk" 1 'could not open "named/dir.mo"' \
  "$binary" -qq -r named
if mkfifo special/fifo.mo 2>/dev/null; then
  check "a FIFO and a device named .mo in a walk" 1 \
    "$(message_for special/broken.mo)" timeout 60 "$binary" -qq -r special
  check "a FIFO named on the command line" 1 "$(message_for special/fifo.mo)" \
    timeout 60 bash -c '{ printf "%s\n" "$1" >special/fifo.mo & } && exec "$0" -qq special/fifo.mo' \
    "$binary" "$broken"
else
  skip "mkfifo refused: FIFOs not checked"
fi

# Permissions, without root's right to read and search any directory.
unprivileged=()
if [ "$(id -u)" != 0 ]; then
  unprivileged=(env)
elif setpriv --inh-caps=-dac_override,-dac_read_search \
    --bounding-set=-dac_override,-dac_read_search true 2>/dev/null; then
  unprivileged=(setpriv --inh-caps=-dac_override,-dac_read_search
                --bounding-set=-dac_override,-dac_read_search)
elif capsh --drop=cap_dac_override,cap_dac_read_search -- -c true 2>/dev/null; then
  unprivileged=(capsh --drop=cap_dac_override,cap_dac_read_search --)
fi
if [ ${#unprivileged[@]} -gt 0 ]; then
  mkdir -p home/lib/locked home/lib/unlisted home/lib/open
  printf '%s\n' "$broken" >home/lib/open/x.mo
  printf '%s\n' "$broken" >home/lib/locked/x.mo
  printf '%s\n' "$broken" >home/lib/unlisted/x.mo
  chmod 644 home/lib/locked    # listed but not entered: reported
  chmod 311 home/lib/unlisted  # not listed: passed over
  chmod 333 home               # entered but not listed, as another's home
  run_unprivileged() {
    if [ "${unprivileged[0]}" = capsh ]; then
      "${unprivileged[@]}" -c 'cd home && exec "$0" "$@"' "$@"
    else
      (cd home && exec "${unprivileged[@]}" "$@")
    fi
  }
  if run_unprivileged ls . >/dev/null 2>&1; then
    fail "the permission cases still read a directory of mode 333"
  else
    expected=$(for entry in $(ls -f home/lib | grep -v '^\.'); do
      case $entry in
        open) message_for lib/open/x.mo ;;
        locked) echo 'could not open "lib/locked"' ;;
      esac
    done)
    check "a walk from a directory that cannot be listed" 1 "$expected" \
      run_unprivileged "$binary" -qq -r lib
  fi
  chmod 755 home home/lib/locked home/lib/unlisted
else
  echo "SKIP permission cases: running as root without setpriv or capsh to drop its rights"
fi

# fuzz/replay.sh finds a program that dies by a signal, and names the input.
if command -v valgrind >/dev/null; then
  mkdir corpus
  printf '\003model M end M;\n' >corpus/seed-first
  printf '#!/bin/sh\nkill -SEGV $$\n' >crashing
  chmod +x crashing
  "$source_dir/fuzz/replay.sh" "$tmp/crashing" "$tmp/corpus" >out 2>err
  status=$?
  if [ "$status" = 1 ] && grep -q 'input seed-first ends with status 139' err; then
    echo "ok   fuzz/replay.sh fails on a crash"
  else
    fail "fuzz/replay.sh on a crashing program: status $status, $(cat out err)"
  fi
  # And the program as built passes it: no error, nothing left at exit (the
  # C++ runtime linked in included).
  if [ "$sanitized" = 1 ]; then
    skip "fuzz/replay.sh on the program: not under the sanitizers"
  elif "$source_dir/fuzz/replay.sh" "$binary" "$tmp/corpus" >out 2>err; then
    echo "ok   fuzz/replay.sh passes the program"
  else
    fail "fuzz/replay.sh on the program: $(cat out err)"
  fi
else
  skip "valgrind not installed: fuzz/replay.sh not checked"
fi

[ "$failed" -eq 0 ]
