#!/usr/bin/env python3
"""workspace/symbol of the language server, from the root of the repository:

    bench/lsp_symbols.py [--server PATH] [--compare PATH] [--runs N]
                         [--files N] [--library DIR ...]

Two workspaces: --files generated files (default 5,600, made by
bench/library.py, the same bytes every time, about 6 KB and a dozen classes
each) and the libraries (default: msl-3.2.3 and msl-4.1.0 from
../shared/corpus or $TARNWICK_CORPUS_DIR, those that are there, as one
workspace of two folders; --library names others).

For each workspace, the time of the startup check of every file (from
sending initialize to the server's log line that it has checked them, and
the time that line gives), which collects the classes the index keeps; with
--compare, the same for another server (a build without the index, say), in
rounds taken in turn. Then the time from sending workspace/symbol to its
response for a few queries, with the number of symbols each lists (1,000 at
most).

Figures are medians over --runs rounds (default 9) after one warm-up. The
server is taken from build/ unless given.
"""

import argparse
import os
import re
import statistics
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "lsp"))
sys.path.insert(0, str(ROOT / "bench"))
from lsp_client import Client  # noqa: E402
import library  # noqa: E402

QUERIES = ["", "PI", "BlCoPI", "resistor", "Modelica.Blocks.Continuous.",
           "F00042.Resistor", "nothingmatchesthis"]


def generate(root, count):
    """count files of about 6 KB, 50 to a folder: (files, bytes)."""
    numbering = library._Numbering()
    written = 0
    for i in range(count):
        folder = os.path.join(root, "P%03d" % (i // 50))
        os.makedirs(folder, exist_ok=True)
        written += library.write_file(os.path.join(folder, "F%05d.mo" % i),
                                      "F%05d" % i, 6000, numbering)
    return count, written


def start(server, folders):
    """A client whose server has checked the folders: the client, the wall
    time to the log line and the time the line gives, in seconds."""
    client = Client(server)
    began = time.perf_counter()
    client.initialize(workspaceFolders=[
        {"uri": Path(f).as_uri(), "name": Path(f).name} for f in folders])
    line = client.wait(lambda m: m.get("method") == "window/logMessage"
                       and "files of the workspace" in
                       m["params"]["message"])["params"]["message"]
    wall = time.perf_counter() - began
    logged = float(re.search(r" in ([0-9.]+) s", line).group(1))
    files = int(re.search(r"checked (\d+) files", line).group(1))
    return client, wall, logged, files


def passes(servers, folders, runs):
    """Medians of the startup check per server: (wall, logged, files)."""
    times = {server: ([], []) for server in servers}
    files = 0
    for round_ in range(runs + 1):
        for server in servers:
            client, wall, logged, files = start(server, folders)
            client.finish()
            if round_ > 0:
                times[server][0].append(wall)
                times[server][1].append(logged)
    return {server: (statistics.median(w), statistics.median(l), files)
            for server, (w, l) in times.items()}


def queries(server, folders, runs):
    """Medians of workspace/symbol per query: (seconds, symbols listed)."""
    client, _, _, _ = start(server, folders)
    found = {}
    for query in QUERIES:
        times = []
        count = 0
        for round_ in range(runs + 1):
            began = time.perf_counter()
            response = client.call("workspace/symbol", {"query": query})
            elapsed = time.perf_counter() - began
            count = len(response["result"])
            if round_ > 0:
                times.append(elapsed)
        found[query] = (statistics.median(times), count)
    client.finish()
    return found


def report(title, servers, folders, runs):
    print("\n%s" % title)
    timed = passes(servers, folders, runs)
    for server, (wall, logged, files) in timed.items():
        print("  startup check of %d files: %7.1f ms to the log line "
              "(it says %.2f s)  %s" % (files, wall * 1000, logged, server))
    if len(servers) == 2:
        base, new = timed[servers[1]][0], timed[servers[0]][0]
        print("  ratio: %.2f" % (new / base))
    print("  %-30s %10s %8s" % ("query", "ms", "symbols"))
    for query, (seconds, count) in queries(servers[0], folders, runs).items():
        print("  %-30s %10.2f %8d" % (repr(query), seconds * 1000, count))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--server", default=str(ROOT / "build" / "tarnwick-lsp"))
    parser.add_argument("--compare")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--files", type=int, default=5600)
    parser.add_argument("--library", action="append")
    args = parser.parse_args()
    servers = [args.server] + ([args.compare] if args.compare else [])
    for server in servers:
        if not os.access(server, os.X_OK):
            sys.exit("no server at %s: build it first" % server)

    with tempfile.TemporaryDirectory() as folder:
        files, written = generate(folder, args.files)
        report("%d generated files, %.1f MB" % (files, written / 1e6),
               servers, [folder], args.runs)

    corpus = Path(os.environ.get("TARNWICK_CORPUS_DIR")
                  or ROOT.parent / "shared" / "corpus")
    folders = [Path(f) for f in args.library] if args.library else [
        corpus / name for name in ("msl-3.2.3", "msl-4.1.0")]
    folders = [f for f in folders if f.is_dir()]
    if not folders:
        print("\nno libraries at %s: not timed" % corpus)
        return
    report("the libraries " + ", ".join(f.name for f in folders), servers,
           folders, args.runs)


if __name__ == "__main__":
    main()
