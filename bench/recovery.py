#!/usr/bin/env python3
"""How well the checker recovers after a syntax error.

    bench/recovery.py [--checker PATH] [--cases N] [--seed S] [--jobs J]
                      [LIBRARY_DIR[=VERSION]...]

Over each library (msl-3.2.3 at 3.2 and msl-4.1.0 at 3.6 from
../shared/corpus beside the repository by default), with a fixed seed:

single  a file, a non-comment token of it drawn uniformly, and an edit
        drawn uniformly: delete the token (a space in its place), duplicate
        it (a space and the token again after it), swap it with the next
        token, or insert before it, with a space on each side, one of
        ; ) ( = end , x + equation ] { model. Mutants the strict checker
        accepts are drawn again. Exact when recovery (--max-errors=0)
        reports exactly one diagnostic, with the line and message of the
        strict checker's.
pairs   two such edits in a file of at least 310 tokens, the second at least
        150 tokens and 10 lines after the first, kept when each alone makes
        the file invalid and the strict error of the first lies before the
        second's line. Exact when recovery reports exactly two diagnostics:
        the strict error of the first edit alone, and that of the second
        alone, its line moved by the lines the first edit added.

Both are given per edit kind and per place of the edit (annotation,
declaration, equation or statement, class header or end), with the time
recovery took over the mutants against the strict checker's. A
measurement, not a test: it prints figures and always succeeds.
"""

import argparse
import collections
import os
import random
import re
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

INSERTED = [";", ")", "(", "=", "end", ",", "x", "+", "equation", "]", "{",
            "model"]
EDITS = ["delete", "duplicate", "swap", "insert"]
CLASS_WORDS = {"model", "class", "package", "function", "record", "block",
               "connector", "type", "operator", "expandable"}

TOKEN = re.compile(
    rb"""(?P<space>[ \t\r\n\f\v]+)
       | (?P<comment>//[^\n]*\n?|/\*.*?\*/)
       | (?P<string>"(?:[^"\\]|\\.)*")
       | (?P<quoted>'(?:[^'\\]|\\.)*')
       | (?P<number>(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?)
       | (?P<word>[A-Za-z_][A-Za-z0-9_]*)
       | (?P<op>\.\+|\.-|\.\*|\./|\.\^|==|<>|<=|>=|:=|.)""",
    re.X | re.S)


def tokenize(data):
    """The non-comment tokens: (offset, end, text, line)."""
    tokens = []
    line = 1
    for match in TOKEN.finditer(data):
        kind = match.lastgroup
        text = match.group()
        if kind not in ("space", "comment"):
            tokens.append((match.start(), match.end(), text, line))
        line += text.count(b"\n")
    return tokens


def places(tokens):
    """The place of every token: annotation, declaration, equation or
    statement, class header or end."""
    result = []
    depth = 0            # parentheses
    annotation = None    # the depth an annotation's parentheses began at
    section = "declaration"
    header_line = None
    previous = b""
    for offset, end, text, line in tokens:
        place = section
        if text == b"annotation":
            annotation = depth
        if annotation is not None:
            place = "annotation"
        if text in (b"equation", b"algorithm"):
            section = "equation or statement"
        elif text in (b"public", b"protected"):
            section = "declaration"
        if depth == 0 and (text.decode("latin-1") in CLASS_WORDS or
                           (previous == b"end" and text != b";")):
            header_line = line
            if previous != b"end":
                section = "declaration"
        if text == b"end" or line == header_line:
            if annotation is None:
                place = "class header or end"
        if text == b"(":
            depth += 1
        elif text == b")":
            depth -= 1
            if annotation is not None and depth <= annotation:
                annotation = None
                place = "annotation"
        elif text == b";" and annotation is not None and depth <= annotation:
            annotation = None
        result.append(place)
        previous = text
    return result


def edited(data, tokens, index, edit, inserted):
    """The bytes after the edit of token index, and the line feeds added."""
    offset, end, text, _ = tokens[index]
    if edit == "delete":
        return data[:offset] + b" " + data[end:], -text.count(b"\n")
    if edit == "duplicate":
        return data[:end] + b" " + text + data[end:], text.count(b"\n")
    if edit == "swap":
        noffset, nend, ntext, _ = tokens[index + 1]
        return (data[:offset] + ntext + data[end:noffset] + text +
                data[nend:]), 0
    return data[:offset] + b" " + inserted + b" " + data[offset:], 0


def check(checker, version, data, recover):
    args = [checker, "-qq", "-v", version]
    if recover:
        args.append("--max-errors=0")
    start = time.perf_counter()
    run = subprocess.run(args, input=data, capture_output=True)
    spent = time.perf_counter() - start
    lines = run.stderr.decode("utf-8", "replace").splitlines()
    return lines, spent


def parse_line(message):
    """(line, message) of a diagnostic line."""
    match = re.match(r"\w+ error on line (\d+): (.*)", message)
    return (int(match.group(1)), match.group(2)) if match else (0, message)


class Library:
    def __init__(self, directory, version):
        self.version = version
        self.files = []
        for root, dirs, names in os.walk(directory):
            dirs.sort()
            for name in sorted(names):
                if name.endswith(".mo"):
                    with open(os.path.join(root, name), "rb") as f:
                        data = f.read()
                    tokens = tokenize(data)
                    if len(tokens) >= 2:
                        self.files.append((data, tokens, places(tokens)))


def draw_edit(rng, tokens):
    index = rng.randrange(len(tokens) - 1)
    edit = rng.choice(EDITS)
    inserted = rng.choice(INSERTED).encode() if edit == "insert" else None
    return index, edit, inserted


def single_cases(library, rng, count, checker, pool):
    """Draws count invalid single-edit mutants with their strict errors."""
    cases = []
    while len(cases) < count:
        batch = []
        for _ in range(count - len(cases)):
            data, tokens, where = rng.choice(library.files)
            index, edit, inserted = draw_edit(rng, tokens)
            mutant, _ = edited(data, tokens, index, edit, inserted)
            label = edit if edit != "insert" else "insert " + inserted.decode()
            batch.append((mutant, label, where[index]))
        strict = list(pool.map(
            lambda case: check(checker, library.version, case[0], False),
            batch))
        for case, (lines, spent) in zip(batch, strict):
            if lines:
                cases.append(case + (lines[0], spent))
    return cases


def pair_cases(library, rng, count, checker, pool):
    files = [f for f in library.files if len(f[1]) >= 310]
    cases = []
    while len(cases) < count:
        batch = []
        for _ in range(count - len(cases)):
            data, tokens, where = rng.choice(files)
            first = rng.randrange(len(tokens) - 151)
            candidates = [j for j in range(first + 150, len(tokens) - 1)
                          if tokens[j][3] >= tokens[first][3] + 10]
            if not candidates:
                continue
            second = rng.choice(candidates)
            e1 = draw_edit(rng, tokens)[1:]
            e2 = draw_edit(rng, tokens)[1:]
            alone1, added = edited(data, tokens, first, *e1)
            alone2, _ = edited(data, tokens, second, *e2)
            # The later edit first, so that the earlier offsets hold.
            both, _ = edited(data, tokens, second, *e2)
            both, _ = edited(both, tokens, first, *e1)
            batch.append((alone1, alone2, both, added, tokens[second][3],
                          e1, e2, where[first], where[second]))
        results = list(pool.map(
            lambda case: (check(checker, library.version, case[0], False)[0],
                          check(checker, library.version, case[1], False)[0]),
            batch))
        for case, (strict1, strict2) in zip(batch, results):
            if not strict1 or not strict2:
                continue
            line1, _ = parse_line(strict1[0])
            if line1 >= case[4]:
                continue
            line2, message2 = parse_line(strict2[0])
            expected2 = re.sub(r"on line \d+", "on line %d" %
                               (line2 + case[3]), strict2[0], count=1)
            cases.append((case[2], strict1[0], expected2, case[5], case[6],
                          case[7], case[8]))
    return cases


def label(edit):
    return edit[0] if edit[0] != "insert" else "insert " + edit[1].decode()


def table(title, rows):
    print("  %s" % title)
    for key in sorted(rows):
        exact, total = rows[key]
        print("    %-26s %5d/%-5d %6.1f %%" % (key, exact, total,
                                               100.0 * exact / total))


def measure(name, library, args, pool):
    rng = random.Random("%s:%d" % (name, args.seed))
    print("%s (version %s, %d files)" % (name, library.version,
                                         len(library.files)))
    cases = single_cases(library, rng, args.cases, args.checker, pool)
    recovered = list(pool.map(
        lambda case: check(args.checker, library.version, case[0], True),
        cases))
    exact = 0
    kinds = collections.defaultdict(lambda: [0, 0])
    where = collections.defaultdict(lambda: [0, 0])
    strict_time = sum(case[4] for case in cases)
    recovery_time = sum(spent for _, spent in recovered)
    misses = []
    for case, (lines, _) in zip(cases, recovered):
        ok = len(lines) == 1 and lines[0] == case[3]
        exact += ok
        for rows, key in ((kinds, case[1]), (where, case[2])):
            rows[key][0] += ok
            rows[key][1] += 1
        if not ok and len(misses) < args.show:
            misses.append((case, lines))
    print("single: %d/%d exact, %.1f %%" % (exact, len(cases),
                                            100.0 * exact / len(cases)))
    table("by edit", kinds)
    table("by place", where)
    print("  time over the mutants: recovery %.2f s, strict %.2f s (%.2fx)" %
          (recovery_time, strict_time, recovery_time / strict_time))
    for case, lines in misses:
        print("  miss (%s, %s): strict %s; recovery %s" %
              (case[1], case[2], case[3], lines[:3]))

    pairs = pair_cases(library, rng, args.cases, args.checker, pool)
    recovered = list(pool.map(
        lambda case: check(args.checker, library.version, case[0], True)[0],
        pairs))
    exact = 0
    kinds = collections.defaultdict(lambda: [0, 0])
    where = collections.defaultdict(lambda: [0, 0])
    misses = []
    for case, lines in zip(pairs, recovered):
        ok = lines == [case[1], case[2]]
        exact += ok
        for rows, key in ((kinds, label(case[3])), (kinds, label(case[4])),
                          (where, case[5]), (where, case[6])):
            rows[key][0] += ok
            rows[key][1] += 1
        if not ok and len(misses) < args.show:
            misses.append((case, lines))
    print("pairs: %d/%d exact, %.1f %%" % (exact, len(pairs),
                                           100.0 * exact / len(pairs)))
    table("by edit (each edit of a pair)", kinds)
    table("by place (each edit of a pair)", where)
    for case, lines in misses:
        print("  miss (%s, %s): expected %s; recovery %s" %
              (label(case[3]), label(case[4]), [case[1], case[2]], lines[:4]))
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--checker",
                        default=os.path.join(REPO, "build", "tarnwick"))
    parser.add_argument("--cases", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--show", type=int, default=0,
                        help="print this many misses of each measure")
    parser.add_argument("libraries", nargs="*")
    args = parser.parse_args()
    libraries = args.libraries
    if not libraries:
        corpus = os.path.join(os.path.dirname(REPO), "shared", "corpus")
        libraries = [os.path.join(corpus, "msl-3.2.3") + "=3.2",
                     os.path.join(corpus, "msl-4.1.0") + "=3.6"]
    with ThreadPoolExecutor(args.jobs) as pool:
        for named in libraries:
            directory, _, version = named.partition("=")
            if not os.path.isdir(directory):
                print("%s: not found" % directory, file=sys.stderr)
                continue
            measure(os.path.basename(directory.rstrip("/")),
                    Library(directory, version or "3.2"), args, pool)


if __name__ == "__main__":
    main()
