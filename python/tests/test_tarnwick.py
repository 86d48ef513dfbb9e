"""The Python package over the shared library: parses, trees, diagnostics,
the check of a library, the loading of the library. Run with the library
named by TARNWICK_LIBRARY (the ctest case does) or installed; with
TARNWICK_PROGRAM naming the program, its walk is compared; the corpus is
TARNWICK_CORPUS_DIR or ../shared/corpus beside the sources."""

import concurrent.futures
import os
import pathlib
import subprocess
import sys
import time

import pytest

import tarnwick

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"


def corpus(name):
    base = os.environ.get("TARNWICK_CORPUS_DIR") or str(ROOT.parent / "shared" / "corpus")
    path = pathlib.Path(base) / name
    if not path.is_dir():
        pytest.skip(f"corpus {name} not found in {base}")
    return path


def class_names(tree):
    """The names of the classes a tree defines, in input order."""
    names = []
    for node in tree.root.walk():
        if node.kind == "class_definition":
            specifier = next(n for n in node if n.kind == "class_specifier")
            names.append(next(n.text for n in specifier.walk() if n.token_kind == "IDENT"))
    return names


def test_valid_text_and_its_tree():
    text = 'model M "é" Real y;\n  Real x = 1; // one\nend M;\n'
    with tarnwick.parse(text) as tree:
        assert tree.ok and tree.diagnostics == []
        assert tree.source == text.encode()
        root = tree.root
        assert root.kind == "stored_definition" and not root.is_leaf
        assert [child.kind for child in root] == ["class_definition", "SEMICOLON"]
        definition = root[0]
        assert definition == root.children[0] and root[-1].text == ";"
        assert definition.source == text[: text.rindex(";")]
        assert (definition.line, definition.column, definition.offset) == (1, 1, 0)
        leaves = [node for node in root.walk() if node.is_leaf]
        assert [leaf.text for leaf in leaves[:3]] == ["model", "M", '"é"']
        assert leaves[1].token_kind == "IDENT" and leaves[1].kind == "IDENT"
        assert (leaves[1].line, leaves[1].column, leaves[1].offset, leaves[1].length) == (1, 7, 6, 1)
        # Offsets count bytes: the string's "é" takes two.
        assert leaves[3].text == "Real" and (leaves[3].column, leaves[3].offset) == (13, 13)
        assert all(a.offset + a.length <= b.offset for a, b in zip(leaves, leaves[1:]))
        with pytest.raises(IndexError):
            root[2]
    with pytest.raises(ValueError):
        tree.root
    with pytest.raises(ValueError):  # a node of a closed tree
        definition.kind


def test_parses_and_reads_on_several_threads():
    files = sorted((EXAMPLES / "valid").glob("*.mo"))
    shared = tarnwick.parse_file(files[0])
    expected = [node.kind for node in shared.root.walk()]

    def work(path):
        own = [n.kind for n in tarnwick.parse_file(path).root.walk()]
        return own, [n.kind for n in shared.root.walk()]

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        results = list(pool.map(work, files * 4))
    singly = [[n.kind for n in tarnwick.parse_file(path).root.walk()] for path in files * 4]
    assert [own for own, _ in results] == singly
    assert all(read == expected for _, read in results)


@pytest.mark.parametrize(
    "text, options, kind, line, column, message",
    [
        ("model M\nequation\n  x := 1;\nend M;\n", {}, "syntax", 3, 5,
         "expected `=` but received `:=`"),
        ("model M | end M;", {}, "lexical", 1, 9, '"|" unexpected'),
        ("model M end M", {}, "syntax", 1, 14, "expected `;` but received `<EOF>`"),
        (b"model M \xc3 end M;", {"require_utf8": True}, "encoding", 1, 9,
         "byte 0xC3 is not valid UTF-8"),
        ("model M parameter Real pure = 1; end M;", {"version": "3.6"}, "syntax", 1, 24,
         "expected identifier but received `pure`"),
        ("model M " + "(" * 20 + "end M;", {"nesting_limit": 5}, "syntax", 1, 9,
         "expected `end` but received `(`"),
    ],
)
def test_invalid_texts(text, options, kind, line, column, message):
    tree = tarnwick.parse(text, **options)
    assert not tree.ok and tree.root is None
    [error] = tree.diagnostics
    assert (error.kind, error.line, error.column, error.message) == (kind, line, column, message)
    assert error.reported_line == line and error.end_line >= line
    assert str(error) == f"{line}:{column}: {kind}: {message}"


def test_options_that_let_a_text_pass():
    assert tarnwick.parse("model M parameter Real pure = 1; end M;").ok  # 3.2
    assert tarnwick.parse("model M parameter Real pure = 1; end M;", version=31).ok
    assert tarnwick.parse("model M equation x = 1; end M;", flat=True).ok
    with pytest.raises(ValueError):
        tarnwick.parse("", version="3.6.1")


def test_files_and_their_failures():
    tree = tarnwick.parse_file(EXAMPLES / "valid" / "LimitedPI.mo")
    assert tree.ok and class_names(tree) == ["LimitedPI"]
    [error] = tarnwick.parse_file(EXAMPLES / "errors" / "fail_syntax.mo").diagnostics
    assert (error.kind, error.line, error.column) == ("syntax", 8, 14)
    assert (error.expected, error.received) == ("`=`", "`:=`")
    [missing] = tarnwick.parse_file(EXAMPLES / "no such file.mo").diagnostics
    assert (missing.kind, missing.message, missing.reason) == (
        "open", "could not open", "No such file or directory")
    assert (missing.line, missing.column, missing.offset) == (0, 0, 0)


def test_check_library_of_the_examples():
    checked = tarnwick.check_library(EXAMPLES)
    assert [file.path for file in checked] == [
        f"{EXAMPLES}/{name}"
        for name in ["errors/fail_lexical.mo", "errors/fail_syntax.mo", "valid/Circuit.mo",
                     "valid/LimitedPI.mo", "valid/Tank.mo", "valid/Thermo.mo"]
    ]
    assert [file.ok for file in checked] == [False, False, True, True, True, True]
    assert [d.kind for d in checked[0].diagnostics] == ["lexical"]
    [flat] = tarnwick.check_library(EXAMPLES, flat=True)
    assert flat.path == f"{EXAMPLES}/flat/Tank.mof" and flat.ok
    [missing] = tarnwick.check_library(EXAMPLES / "none")
    assert missing.path == f"{EXAMPLES}/none" and missing.diagnostics[0].kind == "open"


def test_check_library_by_the_walk_rules(tmp_path):
    (tmp_path / "lib" / "sub").mkdir(parents=True)
    (tmp_path / "lib" / "a.mo").write_text("model A end A;\n")
    (tmp_path / "lib" / "sub" / "b.mo").write_text("model B end C;\n")
    (tmp_path / "lib" / "notes.txt").write_text("not checked\n")
    (tmp_path / "lib" / "dir.mo").mkdir()  # a directory named like a file
    (tmp_path / "lib" / "sub" / "up").symlink_to("..")  # back up the tree
    (tmp_path / "elsewhere").mkdir()
    (tmp_path / "elsewhere" / "c.mo").write_text("model C end C;\n")
    (tmp_path / "lib" / "linked").symlink_to(tmp_path / "elsewhere")
    os.mkfifo(tmp_path / "lib" / "pipe.mo")  # passed over, never opened
    lib = str(tmp_path / "lib")
    checked = {file.path[len(lib):]: [d.kind for d in file.diagnostics]
               for file in tarnwick.check_library(lib)}
    assert checked == {"/a.mo": [], "/dir.mo": ["open"], "/linked/c.mo": [],
                       "/sub/b.mo": ["syntax"]}
    # The program's walk finds the same (TARNWICK_PROGRAM names it).
    program = os.environ.get("TARNWICK_PROGRAM")
    if program:
        run = subprocess.run([program, "-qq", "-r", lib], capture_output=True, text=True)
        assert sorted(run.stderr.splitlines()) == [
            f'could not open "{lib}/dir.mo"',
            f"syntax error on line 1 of {lib}/sub/b.mo: expected identifier `B` but received `C`",
        ]


def test_msl_4_1_0_at_3_6():
    library = corpus("msl-4.1.0")
    start = time.perf_counter()
    checked = tarnwick.check_library(library, version="3.6")
    took = time.perf_counter() - start
    failed = [file for file in checked if not file.ok]
    assert len(checked) > 1000 and failed == []
    assert [file.path for file in checked] == sorted(file.path for file in checked)
    print(f"{len(checked)} files in {took:.2f} s")
    # At 3.2 the files written for 3.3 and later fail.
    assert any(not file.ok for file in tarnwick.check_library(library))
    # One tree walked whole.
    package = library / "Modelica" / "package.mo"
    tree = tarnwick.parse_file(package, version="3.6")
    assert tree.ok and "Modelica" in class_names(tree)


def test_the_library_is_looked_for_and_what_was_tried_is_said():
    env = {key: value for key, value in os.environ.items()
           if key not in ("LD_LIBRARY_PATH", "TARNWICK_LIBRARY")}
    env["TARNWICK_LIBRARY"] = "/nonexistent/libtarnwick.so.1"
    env["PYTHONPATH"] = str(pathlib.Path(tarnwick.__file__).parents[1])
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    run = subprocess.run([sys.executable, "-c", "import tarnwick; tarnwick.parse('')"],
                         env=env, capture_output=True, text=True)
    if run.returncode == 0:
        pytest.skip("the library is installed: found without TARNWICK_LIBRARY")
    assert "could not load the shared library libtarnwick.so.1" in run.stderr
    assert "TARNWICK_LIBRARY: /nonexistent/libtarnwick.so.1" in run.stderr
    assert "find_library" in run.stderr and "SONAME" in run.stderr


def test_version():
    assert tarnwick.library_version() == "1.0.0"
