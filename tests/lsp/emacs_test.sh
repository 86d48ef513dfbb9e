#!/usr/bin/env bash
# Emacs with eglot as a real client, in batch mode: opens a broken file with
# tarnwick-lsp attached, beside two more files in the same folder, and
# compares the diagnostics Flymake holds, the outlines imenu builds and the
# quick fixes applied with emacs.expected. Skipped (77) without emacs or
# eglot.
#
#   emacs_test.sh SERVER SOURCE_DIR
set -u
server=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source=$2
command -v emacs >/dev/null || { echo "emacs not found: test skipped"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/lib" "$tmp/home"
# HOME empty, so that no configuration of the user's is read.
export HOME=$tmp/home
cp "$source/tests/lsp/Heater.mo" "$tmp/lib/Heater.mo"
cp "$source/examples/errors/fail_lexical.mo" "$tmp/lib/Lexical.mo"
cp "$source/examples/valid/Tank.mo" "$tmp/lib/Tank.mo"

# The package folders of this Emacs (the client loads eglot from them when it
# is not built in), asked of an Emacs that reads no configuration either.
elpa=$(emacs -q --no-site-file --batch --eval \
  '(princ (mapconcat (function identity) package-directory-list path-separator))' 2>/dev/null)

TARNWICK_ELPA=$elpa TARNWICK_LSP=$server TARNWICK_FILE=$tmp/lib/Heater.mo TARNWICK_OTHERS=1 \
  TARNWICK_OUT=$tmp/out TARNWICK_EVENTS=$tmp/events \
  emacs -Q --batch -l "$source/tests/lsp/emacs_client.el" >"$tmp/emacs.log" 2>&1 </dev/null
status=$?
if [ "$status" -eq 77 ]; then
  echo "eglot not found: test skipped"
  exit 77
fi
if [ "$status" -ne 0 ] || [ ! -f "$tmp/out" ]; then
  echo "FAIL: emacs ended with status $status"
  cat "$tmp/emacs.log" "$tmp/out" "$tmp/events" 2>/dev/null
  exit 1
fi
if ! diff -u "$source/tests/lsp/emacs.expected" "$tmp/out"; then
  echo "FAIL: Emacs received other diagnostics, outlines or fixes"
  cat "$tmp/emacs.log"
  exit 1
fi
echo "ok   Emacs received the diagnostics, the outlines and the fixes"
