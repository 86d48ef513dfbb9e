#!/usr/bin/env python3
"""Latency of the language server, from the root of the repository:

    bench/lsp_latency.py [--server PATH] [--checker PATH] [--runs N]
                         [--sizes 10,100,1000,10000] [--library DIR]

For documents of 10 KB, 100 KB, 1 MB and 10 MB (sizes in KB; made by
bench/library.py, the same bytes every time) the time from sending a
didChange to receiving the publishDiagnostics of that version, and the time
`tarnwick -qq -v 3.6` takes over the same text in a file, with their ratio.
Each edit adds or removes the semicolon at the very end of the document, so
that the whole text is parsed every time, valid and invalid by turns.

Then one didChange of 1,000 ranges (a character inserted at the start of
1,000 lines spread over the 10 MB document, last line first, as editors
send a multi-cursor edit) to its diagnostics: the cost of applying many
ranges at once.

Then, for the same documents, the time of their semantic tokens: whole
(textDocument/semanticTokens/full, answered null past 4 MiB) and of the
last 100 lines (textDocument/semanticTokens/range), from the tree the
check of the document keeps.

Then the startup check of a whole library (default: msl-4.1.0 from
../shared/corpus or $TARNWICK_CORPUS_DIR when it is there): the time from
sending initialize with the library as its folder to the server's log line
that it has checked every file.

Figures are medians over --runs rounds (default 9) after one warm-up. The
server and tarnwick are taken from build/ unless given.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "lsp"))
sys.path.insert(0, str(ROOT / "bench"))
from lsp_client import Client  # noqa: E402
import library  # noqa: E402


def document(kilobytes, folder):
    path = Path(folder) / ("Doc%d.mo" % kilobytes)
    library.write_file(path, "Doc%d" % kilobytes, kilobytes * 1000)
    return path


def opened(server, uri, text):
    """A server started and initialized, with text open as uri and its
    first diagnostics received."""
    client = Client(server)
    client.initialize()
    client.notify("textDocument/didOpen", {"textDocument": {
        "uri": uri, "languageId": "modelica", "version": 1, "text": text}})
    client.diagnostics(uri, 1)
    return client, uri


def edit_latencies(server, text, runs):
    """Medians of didChange to publishDiagnostics, in seconds."""
    client, uri = opened(server, "file:///bench/document.mo", text)
    # The last line is "end DocN;\n": its semicolon goes and comes back.
    lines = text.split("\n")
    last = len(lines) - 2
    end = len(lines[last])
    times = []
    for version in range(2, runs + 3):
        remove = version % 2 == 0
        change = {"range": {"start": {"line": last, "character": end - 1},
                            "end": {"line": last,
                                    "character": end if remove else end - 1}},
                  "text": "" if remove else ";"}
        start = time.perf_counter()
        client.notify("textDocument/didChange", {
            "textDocument": {"uri": uri, "version": version},
            "contentChanges": [change]})
        published = client.diagnostics(uri, version)
        times.append(time.perf_counter() - start)
        assert bool(published["diagnostics"]) == remove, published
        client.seen.clear()
    client.finish()
    return statistics.median(times[1:])


def many_ranges_latency(server, text, runs, count=1000):
    """Median of one didChange of count ranges to its diagnostics."""
    client, uri = opened(server, "file:///bench/ranges.mo", text)
    lines = text.count("\n")
    step = max(1, (lines - 2) // count)
    times = []
    for version in range(2, runs + 3):
        changes = [{"range": {"start": {"line": line, "character": 0},
                              "end": {"line": line, "character": 0}},
                    "text": " "}
                   for line in range(1 + step * (count - 1), 0, -step)]
        start = time.perf_counter()
        client.notify("textDocument/didChange", {
            "textDocument": {"uri": uri, "version": version},
            "contentChanges": changes})
        client.diagnostics(uri, version)
        times.append(time.perf_counter() - start)
        client.seen.clear()
    client.finish()
    return statistics.median(times[1:])


def semantic_latencies(server, text, runs):
    """Medians of semanticTokens/full (None when it is null) and of
    semanticTokens/range over the last 100 lines, in seconds."""
    client, uri = opened(server, "file:///bench/tokens.mo", text)
    lines = text.count("\n")
    document = {"textDocument": {"uri": uri}}
    tail = dict(document, range={
        "start": {"line": max(0, lines - 100), "character": 0},
        "end": {"line": lines, "character": 0}})
    medians = []
    for method, params in (("full", document), ("range", tail)):
        times, whole = [], True
        for _ in range(runs + 1):
            start = time.perf_counter()
            result = client.call("textDocument/semanticTokens/" + method,
                                 params)["result"]
            times.append(time.perf_counter() - start)
            whole = result is not None
        medians.append(statistics.median(times[1:]) if whole else None)
    client.finish()
    return medians


def checker_time(checker, path, runs):
    times = []
    for _ in range(runs + 1):
        start = time.perf_counter()
        subprocess.run([checker, "-qq", "-v", "3.6", str(path)], check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times[1:])


def workspace_time(server, folder, runs):
    times, message = [], ""
    for _ in range(runs + 1):
        client = Client(server)
        start = time.perf_counter()
        client.initialize(rootUri=Path(folder).as_uri())
        done = client.wait(lambda m: m.get("method") == "window/logMessage"
                           and "files of the workspace" in
                           m["params"]["message"])
        times.append(time.perf_counter() - start)
        message = done["params"]["message"]
        client.finish()
    return statistics.median(times[1:]), message


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--server", default=str(ROOT / "build/tarnwick-lsp"))
    parser.add_argument("--checker", default=str(ROOT / "build/tarnwick"))
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--sizes", default="10,100,1000,10000")
    parser.add_argument("--library")
    args = parser.parse_args()

    print("%-10s %14s %14s %8s %12s" % ("document", "didChange ms",
                                         "tarnwick ms", "ratio",
                                         "ms per MB"))
    with tempfile.TemporaryDirectory() as folder:
        for kilobytes in (int(s) for s in args.sizes.split(",")):
            path = document(kilobytes, folder)
            text = path.read_text()
            latency = edit_latencies(args.server, text, args.runs)
            checker = checker_time(args.checker, path, args.runs)
            megabytes = len(text.encode()) / 1e6
            print("%-10s %14.2f %14.2f %8.2f %12.2f" % (
                "%.2f MB" % megabytes, latency * 1e3, checker * 1e3,
                latency / checker, latency * 1e3 / megabytes))
        path = document(10000, folder)
        seconds = many_ranges_latency(args.server, path.read_text(),
                                      args.runs)
        print("\none didChange of 1,000 ranges in 10 MB: %.2f ms"
              % (seconds * 1e3))

        print("\n%-10s %14s %14s" % ("document", "tokens ms",
                                     "100 lines ms"))
        for kilobytes in (int(s) for s in args.sizes.split(",")):
            text = document(kilobytes, folder).read_text()
            full, tail = semantic_latencies(args.server, text, args.runs)
            print("%-10s %14s %14.2f" % (
                "%.2f MB" % (len(text.encode()) / 1e6),
                "null" if full is None else "%.2f" % (full * 1e3),
                tail * 1e3))

    corpus = Path(os.environ.get("TARNWICK_CORPUS_DIR",
                                 ROOT.parent / "shared" / "corpus"))
    folder = Path(args.library) if args.library else corpus / "msl-4.1.0"
    if folder.is_dir():
        seconds, message = workspace_time(args.server, folder, args.runs)
        print("\nstartup check of %s: %.2f s (%s)" % (folder.name, seconds,
                                                      message))
    else:
        print("\nno library at %s: startup check not timed" % folder)


if __name__ == "__main__":
    main()
