#!/usr/bin/env bash
# Neovim as a real client: opens a broken file with tarnwick-lsp attached,
# beside two more files in the same folder, and compares the diagnostics, the
# outlines and the quick fixes it received with neovim.expected. Skipped (77)
# without nvim.
#
#   neovim_test.sh SERVER SOURCE_DIR
set -u
server=$1
source=$2
command -v nvim >/dev/null || { echo "nvim not found: test skipped"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/lib"
# The open file, Heater.mo: three syntax errors, one after a multi-byte
# character, which Neovim gets in UTF-16 code units and shows in bytes.
cp "$source/tests/lsp/Heater.mo" "$tmp/lib/Heater.mo"
cp "$source/examples/errors/fail_lexical.mo" "$tmp/lib/Lexical.mo"
cp "$source/examples/valid/Tank.mo" "$tmp/lib/Tank.mo"

TARNWICK_LSP=$server TARNWICK_FILE=$tmp/lib/Heater.mo TARNWICK_OUT=$tmp/out \
  TARNWICK_FILES=2 nvim --headless --clean -u NONE -i NONE -n \
  -c "luafile $source/tests/lsp/neovim_client.lua" >"$tmp/nvim.log" 2>&1 </dev/null
status=$?
if [ "$status" -ne 0 ] || [ ! -f "$tmp/out" ]; then
  echo "FAIL: nvim ended with status $status"
  cat "$tmp/nvim.log" "$tmp/out" 2>/dev/null
  exit 1
fi
if ! diff -u "$source/tests/lsp/neovim.expected" "$tmp/out"; then
  echo "FAIL: Neovim received other diagnostics, outlines or fixes"
  exit 1
fi
echo "ok   Neovim received the diagnostics, the outlines and the fixes"
