#!/usr/bin/env bash
# Builds the language server's fuzzer with clang and runs it, seeded with
# whole sessions: the lifecycle, the examples opened, edited, outlined,
# folded, asked for quick fixes and semantic tokens, selected and searched
# for as workspace symbols. Extra arguments go to libFuzzer, for example:
#   fuzz/run_lsp.sh -max_total_time=1800     half an hour
#   fuzz/run_lsp.sh -runs=20000              a bounded run, as CI does
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD_DIR:-build-fuzz}
CXX=${CXX:-clang++} cmake -S . -B "$build" -DTARNWICK_FUZZ=ON -DTARNWICK_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_lsp >/dev/null
corpus="$build/fuzz-lsp-corpus"
mkdir -p "$corpus"
python3 - "$corpus" examples/valid/*.mo examples/errors/*.mo examples/flat/*.mof <<'PY'
import json, sys

def frame(message):
    body = json.dumps(message, ensure_ascii=False).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body

corpus, files = sys.argv[1], sys.argv[2:]
for i, path in enumerate(files):
    text = open(path, encoding="utf-8").read()
    uri = "file:///w/" + path.split("/")[-1]
    encodings = ["utf-8"] if i % 2 else ["utf-16"]
    session = [
        {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {
            "capabilities": {"general": {"positionEncodings": encodings},
                             "textDocument": {"publishDiagnostics": {
                                 "relatedInformation": i % 2 == 0},
                                 "semanticTokens": {
                                 "multilineTokenSupport": i % 2 == 0}}},
            "initializationOptions": {"version": "3.%d" % (i % 7),
                                      "maxErrors": i % 3}}},
        {"jsonrpc": "2.0", "method": "initialized", "params": {}},
        {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {
            "textDocument": {"uri": uri, "languageId": "modelica",
                             "version": 1, "text": text}}},
        {"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
            "textDocument": {"uri": uri, "version": 2},
            "contentChanges": [{"range": {
                "start": {"line": 1, "character": 2},
                "end": {"line": 2, "character": 4}}, "text": "Real ä;"}]}},
        {"jsonrpc": "2.0", "id": 2, "method": "textDocument/documentSymbol",
         "params": {"textDocument": {"uri": uri}}},
        {"jsonrpc": "2.0", "id": 3, "method": "textDocument/foldingRange",
         "params": {"textDocument": {"uri": uri}}},
        {"jsonrpc": "2.0", "id": 5, "method": "textDocument/codeAction",
         "params": {"textDocument": {"uri": uri}, "range": {
             "start": {"line": 0, "character": 0},
             "end": {"line": 9, "character": 0}},
             "context": {"diagnostics": []}}},
        {"jsonrpc": "2.0", "id": 8, "method":
         "textDocument/semanticTokens/full",
         "params": {"textDocument": {"uri": uri}}},
        {"jsonrpc": "2.0", "id": 9, "method":
         "textDocument/semanticTokens/full/delta",
         "params": {"textDocument": {"uri": uri}, "previousResultId": "1"}},
        {"jsonrpc": "2.0", "id": 10, "method":
         "textDocument/semanticTokens/range",
         "params": {"textDocument": {"uri": uri}, "range": {
             "start": {"line": 2, "character": 0},
             "end": {"line": 5, "character": 3}}}},
        {"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": 3}},
        {"jsonrpc": "2.0", "id": 11, "method": "textDocument/selectionRange",
         "params": {"textDocument": {"uri": uri}, "positions": [
             {"line": 0, "character": 0}, {"line": 2, "character": 6},
             {"line": 9, "character": 99}]}},
        {"jsonrpc": "2.0", "id": 12, "method": "workspace/symbol",
         "params": {"query": "ReCa" if i % 2 else ""}},
        {"jsonrpc": "2.0", "method": "workspace/didChangeConfiguration",
         "params": {"settings": {"tarnwick": {"version": "3.2",
                                              "annotationsEverywhere": True}}}},
        {"jsonrpc": "2.0", "method": "textDocument/didClose",
         "params": {"textDocument": {"uri": uri}}},
        {"jsonrpc": "2.0", "id": 4, "method": "shutdown"},
        {"jsonrpc": "2.0", "method": "exit"},
    ]
    with open("%s/session-%d" % (corpus, i), "wb") as seed:
        seed.write(b"".join(frame(m) for m in session))
PY
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$build/fuzz/fuzz_lsp" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
  -artifact_prefix="$build/lsp-" "$@" "$corpus"
