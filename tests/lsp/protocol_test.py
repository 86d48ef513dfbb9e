#!/usr/bin/env python3
"""The language server driven by a scripted client: the lifecycle, the
diagnostics of documents as they are edited, positions in both encodings,
configuration, outline and folding, selection ranges, malformed input, the
check of a workspace at startup and its classes as workspace symbols.

    protocol_test.py SERVER SOURCE_DIR
"""

import os
import re
import shutil
import sys
import tempfile
import time
import traceback
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Client  # noqa: E402

SERVER = sys.argv[1]
# Under the sanitizers the deepest nesting is left out (AddressSanitizer
# cannot follow an exception out of that much stack, ThreadSanitizer follows
# too few calls for it) and large texts are smaller.
SANITIZED = os.environ.get("TARNWICK_SANITIZED") == "1"
SOURCE = Path(sys.argv[2])
EXAMPLES = SOURCE / "examples"
CORPUS = Path(os.environ.get("TARNWICK_CORPUS_DIR")
              or SOURCE.resolve().parent / "shared" / "corpus")


# The legend of the semantic tokens, as docs/editors.md lists it.
TOKEN_TYPES = ["keyword", "type", "class", "namespace", "function",
               "variable", "enumMember", "property", "string", "comment",
               "number", "operator"]
TOKEN_MODIFIERS = ["declaration", "readonly", "documentation",
                   "defaultLibrary", "annotation"]


def open_document(client, uri, text, version=1):
    client.notify("textDocument/didOpen", {"textDocument": {
        "uri": uri, "languageId": "modelica", "version": version,
        "text": text}})


def change(client, uri, version, changes):
    client.notify("textDocument/didChange", {
        "textDocument": {"uri": uri, "version": version},
        "contentChanges": changes})


def only(diagnostics):
    assert len(diagnostics) == 1, diagnostics
    return diagnostics[0]


def span(diagnostic):
    r = diagnostic["range"]
    return (r["start"]["line"], r["start"]["character"],
            r["end"]["line"], r["end"]["character"])


def test_lifecycle():
    client = Client(SERVER)
    early = client.call("textDocument/documentSymbol",
                        {"textDocument": {"uri": "file:///a.mo"}})
    assert early["error"]["code"] == -32002, early
    response = client.initialize()
    assert response["result"]["capabilities"] == {
        "positionEncoding": "utf-16",
        "textDocumentSync": {"openClose": True, "change": 2,
                             "save": {"includeText": False}},
        "documentSymbolProvider": True,
        "foldingRangeProvider": True,
        "codeActionProvider": {"codeActionKinds": ["quickfix"]},
        "semanticTokensProvider": {
            "legend": {"tokenTypes": TOKEN_TYPES,
                       "tokenModifiers": TOKEN_MODIFIERS},
            "full": {"delta": True}, "range": True},
        "selectionRangeProvider": True,
        "workspaceSymbolProvider": True,
        "workspace": {"workspaceFolders": {"supported": True,
                                           "changeNotifications": True}},
    }, response
    again = client.call("initialize", {"capabilities": {}})
    assert again["error"]["code"] == -32600, again
    unknown = client.call("textDocument/hover", {})
    assert unknown["error"]["code"] == -32601, unknown
    client.notify("textDocument/unknownNotification", {"x": 1})
    client.notify("$/setTrace", {"value": "off"})
    assert client.call("shutdown")["result"] is None
    late = client.call("textDocument/foldingRange",
                       {"textDocument": {"uri": "file:///a.mo"}})
    assert late["error"]["code"] == -32600, late
    client.notify("exit")
    assert client.close() == 0


def test_exit_without_shutdown():
    for ending in ("exit", "close"):
        client = Client(SERVER)
        client.initialize()
        if ending == "exit":
            client.notify("exit")
        assert client.close() == 1, ending


def test_edits_and_diagnostics():
    client = Client(SERVER)
    client.initialize()
    uri = "file:///nowhere/fail_syntax.mo"
    text = (EXAMPLES / "errors/fail_syntax.mo").read_text()
    open_document(client, uri, text)
    published = client.diagnostics(uri, 1)
    d = only(published["diagnostics"])
    assert d["message"] == "expected `=` but received `:=`", d
    assert (d["severity"], d["source"], d["code"]) == (1, "tarnwick", "syntax")
    assert span(d) == (7, 13, 7, 15), d  # "  m * der(v) := -c * x;"
    # An incremental edit that fixes it.
    change(client, uri, 2, [{"range": {"start": {"line": 7, "character": 13},
                                       "end": {"line": 7, "character": 15}},
                             "text": "="}])
    assert client.diagnostics(uri, 2)["diagnostics"] == []
    # A full replacement that breaks it at the end.
    change(client, uri, 3, [{"text": "model M\n  Real x;\n"}])
    d = only(client.diagnostics(uri, 3)["diagnostics"])
    assert d["message"] == "expected `end` but received `<EOF>`", d
    assert span(d) == (1, 9, 1, 9), d  # right after the last token
    # A string, a quoted identifier or a comment that never ends: shown at
    # what opens it, not to the end of the text.
    unclosed = [('model M\n  String s = "ab\n c', (1, 13, 1, 14)),
                ("model M\n  Real 'x\n", (1, 7, 1, 8)),
                ("model M\n  /* open\nend M;\n", (1, 2, 1, 4))]
    for version, (text, where) in enumerate(unclosed, 4):
        change(client, uri, version, [{"text": text}])
        d = only(client.diagnostics(uri, version)["diagnostics"])
        assert (d["message"], d["code"]) == ("`<EOF>` unexpected",
                                             "lexical"), d
        assert span(d) == where, (text, d)

    # A lexical error marks the offending character; the scan goes on
    # after it, to the second "|" of "||".
    lexical = "file:///nowhere/fail_lexical.mo"
    open_document(client, lexical,
                  (EXAMPLES / "errors/fail_lexical.mo").read_text())
    line = (EXAMPLES / "errors/fail_lexical.mo").read_text().split("\n")[7]
    column = line.index("||")
    found = client.diagnostics(lexical, 1)["diagnostics"]
    assert [(d["message"], d["code"], span(d)) for d in found] == [
        ('"|" unexpected', "lexical", (7, column, 7, column + 1)),
        ('"|" unexpected', "lexical", (7, column + 1, 7, column + 2))], found

    # Several changes in a row: the newest text wins, and no result of an
    # older text comes after that of a newer one.
    for version in range(7, 40):
        body = "  Real x;\n" if version % 2 else "  Real x\n"
        change(client, uri, version,
               [{"text": "model M\n" + body + "end M;\n"}])
    final = client.diagnostics(uri, 39)
    assert final["diagnostics"] == [], final
    versions = [m["params"].get("version") for m in client.seen
                if m.get("method") == "textDocument/publishDiagnostics"
                and m["params"]["uri"] == uri]
    assert versions == sorted(versions), versions

    # A document that was never opened is ignored, and the server goes on.
    change(client, "file:///nowhere/unknown.mo", 2, [{"text": "model"}])
    closed = client.call("textDocument/documentSymbol",
                         {"textDocument": {"uri": "file:///nowhere/x.mo"}})
    assert closed["error"]["code"] == -32602, closed

    # Closing a document without a file on disk clears its diagnostics.
    client.notify("textDocument/didClose", {"textDocument": {"uri": lexical}})
    assert client.diagnostics(lexical)["diagnostics"] == []
    assert client.finish() == 0


# A text that is never valid: a missing ";", a missing expression, a wrong
# name after "end".
BROKEN = ("package P\n  model A\n    Real x\n    Real y;\n  equation\n"
          "    x = ;\n    y = 2*x;\n  end A;\n  model B\n"
          "    parameter Real k = 1;\n  end C;\nend P;\n")
BROKEN_ERRORS = [("expected `;` but received `Real`", (3, 4, 3, 8)),
                 ("expected identifier but received `;`", (5, 8, 5, 9)),
                 ("expected identifier `B` but received `C`",
                  (10, 6, 10, 7))]


def test_every_error_and_the_limit():
    client = Client(SERVER)
    client.initialize()
    uri = "file:///nowhere/broken.mo"
    open_document(client, uri, BROKEN)

    def found(version=None):
        return [(d["message"], span(d)) for d in
                client.diagnostics(uri, version)["diagnostics"]]
    assert found(1) == BROKEN_ERRORS
    # The limit: the earliest errors; at 1 the first alone, as without
    # recovery; 0 for all. A limit of the wrong form is shown and ignored.
    for limit, count in ((2, 2), (1, 1), (0, 3), (100, 3)):
        client.notify("workspace/didChangeConfiguration",
                      {"settings": {"tarnwick": {"maxErrors": limit}}})
        assert found() == BROKEN_ERRORS[:count], limit
    for wrong in ("many", -1, 2.5):
        client.notify("workspace/didChangeConfiguration",
                      {"settings": {"tarnwick": {"maxErrors": wrong}}})
        shown = client.wait(lambda m: m.get("method") == "window/showMessage")
        assert "maxErrors" in shown["params"]["message"], shown
    # Edited: fixed one at a time, the others stay where they are.
    change(client, uri, 2, [{"range": {"start": {"line": 2, "character": 10},
                                       "end": {"line": 2, "character": 10}},
                             "text": ";"}])
    assert found(2) == BROKEN_ERRORS[1:]
    assert client.finish() == 0


def test_positions():
    # "ä" is one UTF-16 unit and two bytes, "😀" two units and four bytes.
    text = 'model M\n  String s = "ä😀"; Real x = 1 + ;\nend M;\n'
    before = '  String s = "ä😀"; Real x = 1 + '
    utf8 = len(before.encode())
    utf16 = len(before.encode("utf-16-le")) // 2
    for offered, column, encoding in ((None, utf16, "utf-16"),
                                      (["utf-8", "utf-16"], utf8, "utf-8")):
        client = Client(SERVER)
        capabilities = {"general": {"positionEncodings": offered}} \
            if offered else {}
        response = client.initialize(capabilities)
        assert response["result"]["capabilities"]["positionEncoding"] == \
            encoding
        uri = "file:///nowhere/positions.mo"
        open_document(client, uri, text)
        d = only(client.diagnostics(uri, 1)["diagnostics"])
        assert d["message"] == "expected identifier but received `;`", d
        assert span(d) == (1, column, 1, column + 1), (encoding, d)
        # An edit placed by the same count: the ";" replaced by "2;".
        change(client, uri, 2, [{"range": {
            "start": {"line": 1, "character": column},
            "end": {"line": 1, "character": column + 1}}, "text": "2;"}])
        assert client.diagnostics(uri, 2)["diagnostics"] == [], encoding
        assert client.finish() == 0


def test_bytes_that_are_not_utf8():
    # A byte that is not UTF-8 comes in a file on disk; the message shows
    # it as \xC3 so that it is valid JSON.
    with tempfile.TemporaryDirectory() as folder:
        Path(folder, "Latin1.mo").write_bytes(b"model M\n  Real \xc3x;\nend M;\n")
        client = Client(SERVER)
        client.initialize(rootUri=Path(folder).as_uri())
        d = only(client.diagnostics(Path(folder, "Latin1.mo").as_uri())
                 ["diagnostics"])
        assert d["message"] == '"\\xC3" unexpected', d
        assert d["code"] == "lexical"
        assert client.finish() == 0


def test_configuration():
    # "stream" is a name before Modelica 3.1 and a keyword from then on.
    text = "model M\n  Real stream;\nend M;\n"
    client = Client(SERVER, configuration={"version": "3.0"})
    client.initialize({"workspace": {"configuration": True}},
                      initializationOptions={"version": "3.0"})
    uri = "file:///nowhere/config.mo"
    open_document(client, uri, text)
    assert client.diagnostics(uri, 1)["diagnostics"] == []
    # The client changes its settings: the server asks for them again and
    # checks the open document against them.
    client.configuration = {"version": "3.4"}
    client.notify("workspace/didChangeConfiguration", {"settings": None})
    d = only(client.diagnostics(uri)["diagnostics"])
    assert d["message"].endswith("but received `stream`"), d
    # A client that pushes its settings instead.
    pushed = Client(SERVER)
    pushed.initialize(initializationOptions={"tarnwick": {"version": "3.6"}})
    open_document(pushed, uri, text)
    assert only(pushed.diagnostics(uri, 1)["diagnostics"])
    pushed.notify("workspace/didChangeConfiguration",
                  {"settings": {"tarnwick": {"version": "3.0"}}})
    assert pushed.diagnostics(uri)["diagnostics"] == []
    # A version of the wrong form is shown to the user and ignored.
    pushed.notify("workspace/didChangeConfiguration",
                  {"settings": {"tarnwick": {"version": "three"}}})
    shown = pushed.wait(lambda m: m.get("method") == "window/showMessage")
    assert "three" in shown["params"]["message"], shown
    # An input that must be UTF-8: a byte order mark is an error of its own
    # kind, and without the setting none.
    marked = "file:///nowhere/marked.mo"
    open_document(pushed, marked, "\ufeffmodel M end M;\n")
    assert pushed.diagnostics(marked, 1)["diagnostics"] == []
    pushed.notify("workspace/didChangeConfiguration",
                  {"settings": {"tarnwick": {"requireUtf8": True}}})
    d = only(pushed.diagnostics(marked)["diagnostics"])
    assert (d["message"], d["code"]) == ("byte order mark", "encoding"), d
    assert span(d) == (0, 0, 0, 1), d
    # Flat Modelica for .mof documents.
    flat = "file:///nowhere/Tank.mof"
    open_document(pushed, flat, (EXAMPLES / "flat/Tank.mof").read_text())
    assert pushed.diagnostics(flat, 1)["diagnostics"] == []
    assert client.finish() == 0 and pushed.finish() == 0


def symbols_by_name(symbols, path=""):
    found = {}
    for symbol in symbols:
        name = path + symbol["name"]
        found[name] = symbol
        found.update(symbols_by_name(symbol.get("children", []), name + "."))
    return found


def test_outline_and_folding():
    client = Client(SERVER)
    client.initialize()
    outlines = {}
    for name in ("Circuit", "Thermo", "Tank", "LimitedPI"):
        uri = "file:///nowhere/%s.mo" % name
        text = (EXAMPLES / "valid" / (name + ".mo")).read_text()
        open_document(client, uri, text)
        assert client.diagnostics(uri, 1)["diagnostics"] == []
        response = client.call("textDocument/documentSymbol",
                               {"textDocument": {"uri": uri}})
        outlines[name] = (text, symbols_by_name(response["result"]))
        folds = client.call("textDocument/foldingRange",
                            {"textDocument": {"uri": uri}})["result"]
        outlines[name] += (folds,)

    text, circuit, folds = outlines["Circuit"]
    kinds = {name: s["kind"] for name, s in circuit.items()}
    expected = {
        "Circuit": 4,                        # package
        "Circuit.Pin": 11,                   # connector
        "Circuit.Pin.v": 8, "Circuit.Pin.i": 8,
        "Circuit.ResistorData": 23,          # record
        "Circuit.ResistorData.R": 14,        # parameter
        "Circuit.TwoPin": 5,                 # model
        "Circuit.SineSource.pi": 14,         # constant
        "Circuit.LowPass.resistor": 8,
    }
    for name, kind in expected.items():
        assert kinds.get(name) == kind, (name, kinds.get(name))
    lines = text.split("\n")
    pin = circuit["Circuit.Pin"]
    assert pin["range"]["start"] == {"line": 1, "character": 2}, pin
    assert pin["range"]["end"] == {"line": 4,
                                   "character": len("  end Pin;")}, pin
    assert pin["selectionRange"] == {
        "start": {"line": 1, "character": 12},
        "end": {"line": 1, "character": 15}}, pin
    resistor = circuit["Circuit.LowPass.resistor"]["selectionRange"]
    line = lines[resistor["start"]["line"]]
    assert line[resistor["start"]["character"]:
                resistor["end"]["character"]] == "resistor", resistor
    fold_lines = {(f["startLine"], f["endLine"]) for f in folds}
    assert (0, 66) in fold_lines and (1, 4) in fold_lines, fold_lines
    assert (17, 20) in fold_lines, fold_lines  # the equations of TwoPin

    text, thermo, folds = outlines["Thermo"]
    assert thermo["Thermo.Temperature"]["kind"] == 26       # type
    assert thermo["Thermo.specificHeat"]["kind"] == 12      # function
    assert thermo["Thermo.Phase.liquid"]["kind"] == 22      # literal
    assert thermo["Thermo.Phase.vapour"]["kind"] == 22
    assert thermo["Thermo.density"]["kind"] == 14
    assert thermo["Thermo.specificHeat.i"]["kind"] == 8
    fold_lines = {(f["startLine"], f["endLine"]) for f in folds}
    lines = text.split("\n")
    protected = lines.index("  protected")
    assert (protected, protected + 2) in fold_lines, fold_lines
    algorithm = lines.index("  algorithm")
    assert (algorithm, algorithm + 12) in fold_lines, fold_lines

    # A block comment folds; a text with an error has the outline of what
    # it holds.
    uri = "file:///nowhere/Commented.mo"
    open_document(client, uri, "/* one\n two\n three */\nmodel A\n"
                  "  Real x;\nend A;\n")
    client.diagnostics(uri, 1)
    folds = client.call("textDocument/foldingRange",
                        {"textDocument": {"uri": uri}})["result"]
    assert {"startLine": 0, "endLine": 2, "kind": "comment"} in folds, folds
    change(client, uri, 2, [{"text": "model A\n  Real x\nend A;\n"}])
    assert client.diagnostics(uri, 2)["diagnostics"]
    outline = client.call("textDocument/documentSymbol",
                          {"textDocument": {"uri": uri}})["result"]
    assert [s["name"] for s in outline] == ["A"], outline
    assert [s["name"] for s in outline[0]["children"]] == ["x"], outline
    assert client.finish() == 0


def test_outline_of_a_text_never_valid():
    client = Client(SERVER)
    client.initialize()
    uri = "file:///nowhere/never.mo"
    open_document(client, uri, BROKEN)
    assert len(client.diagnostics(uri, 1)["diagnostics"]) == 3
    params = {"textDocument": {"uri": uri}}
    outline = symbols_by_name(client.call("textDocument/documentSymbol",
                                          params)["result"])
    kinds = {name: s["kind"] for name, s in outline.items()}
    assert kinds == {"P": 4, "P.A": 5, "P.A.x": 8, "P.A.y": 8, "P.B": 5,
                     "P.B.k": 14}, kinds
    assert outline["P.B"]["range"] == {"start": {"line": 8, "character": 2},
                                       "end": {"line": 10,
                                               "character": 8}}, outline
    folds = client.call("textDocument/foldingRange", params)["result"]
    # The package, the classes and the equations of A.
    assert sorted((f["startLine"], f["endLine"]) for f in folds) == [
        (0, 11), (1, 7), (4, 6), (8, 10)], folds
    assert client.finish() == 0



def apply_edit(text, edit):
    """The text with one TextEdit applied, its positions in UTF-16 units."""
    lines = text.split("\n")

    def offset(position):
        before = "\n".join(lines[:position["line"]])
        line = lines[position["line"]].encode("utf-16-le")
        start = len(before) + (1 if position["line"] else 0)
        return start + len(line[:2 * position["character"]].decode(
            "utf-16-le"))
    r = edit["range"]
    return text[:offset(r["start"])] + edit["newText"] + text[offset(r["end"]):]


# Each broken text, the message of the error fixed, and the text fixed.
QUICK_FIXES = [
    ("model M\n  Real x\n  Real y;\nend M;\n",
     "expected `;` but received `Real`",
     "model M\n  Real x;\n  Real y;\nend M;\n"),
    ("model M\n  Real x // the level\n  Real y;\nend M;\n",
     "expected `;` but received `Real`",
     "model M\n  Real x; // the level\n  Real y;\nend M;\n"),
    ('model M\n  String s = "ä😀"\nend M;\n',
     "expected `;` but received `end`",
     'model M\n  String s = "ä😀";\nend M;\n'),
    ("model Tank\n  Real x;\nend Tnak;\n",
     "expected identifier `Tank` but received `Tnak`",
     "model Tank\n  Real x;\nend Tank;\n"),
    ("package P\n  model A\n    Real x;\n  end B;\nend P;\n",
     "expected identifier `A` but received `B`",
     "package P\n  model A\n    Real x;\n  end A;\nend P;\n"),
    ("model 'a b'\n  Real x;\nend 'a c';\n",
     "expected identifier `'a b'` but received `'a c'`",
     "model 'a b'\n  Real x;\nend 'a b';\n"),
    ("model M\n  Real x;\nend ;\n",
     "expected identifier `M` but received `;`",
     "model M\n  Real x;\nend M;\n"),
    ("model M\n  Real x;\nend;\n",
     "expected identifier `M` but received `;`",
     "model M\n  Real x;\nend M;\n"),
]


def test_quick_fixes():
    client = Client(SERVER)
    client.initialize({
        "textDocument": {"publishDiagnostics": {"relatedInformation": True}},
        "workspace": {"workspaceEdit": {"documentChanges": True}}})
    for number, (text, message, fixed) in enumerate(QUICK_FIXES):
        uri = "file:///nowhere/fix%d.mo" % number
        open_document(client, uri, text)
        d = [d for d in client.diagnostics(uri, 1)["diagnostics"]
             if d["message"] == message]
        assert len(d) == 1, (text, d)
        d = d[0]
        related = d.get("relatedInformation")
        if message.startswith("expected `;`"):
            # Where the ";" goes: the end of the token before.
            where = related[0]["location"]
            assert where["uri"] == uri and related[0]["message"] == \
                "the `;` is missing here", d
            assert where["range"]["start"] == where["range"]["end"], d
        else:
            assert related is None, d
        actions = client.call("textDocument/codeAction", {
            "textDocument": {"uri": uri}, "range": d["range"],
            "context": {"diagnostics": [d]}})["result"]
        assert len(actions) == 1, (text, actions)
        action = actions[0]
        assert (action["kind"], action["diagnostics"], action["isPreferred"]) \
            == ("quickfix", [d], True), action
        change_of = action["edit"]["documentChanges"]
        assert change_of[0]["textDocument"] == {"uri": uri, "version": 1}
        edit = only(change_of[0]["edits"])
        if related:
            assert edit["range"] == where["range"], (edit, where)
        assert apply_edit(text, edit) == fixed, (action, fixed)
        # Applied as an editor does, and checked again.
        change(client, uri, 2, [{"range": edit["range"],
                                 "text": edit["newText"]}])
        assert client.diagnostics(uri, 2)["diagnostics"] == [], fixed
        # A valid text has nothing to fix.
        assert client.call("textDocument/codeAction", {
            "textDocument": {"uri": uri}, "range": d["range"],
            "context": {"diagnostics": []}})["result"] == []

    # Asked from the end of the line where the ";" is missing; asked for
    # refactorings only.
    uri = "file:///nowhere/semicolon.mo"
    open_document(client, uri, QUICK_FIXES[0][0])
    client.diagnostics(uri, 1)
    end_of_line = {"line": 1, "character": 8}
    asked = {"textDocument": {"uri": uri},
             "range": {"start": end_of_line, "end": end_of_line},
             "context": {"diagnostics": []}}
    assert len(client.call("textDocument/codeAction", asked)["result"]) == 1
    asked["context"]["only"] = ["refactor"]
    assert client.call("textDocument/codeAction", asked)["result"] == []
    # An "end" of the class around the one left open, and an "end" too
    # many: no fix (renaming would break what is right).
    for text in ("package P\n  model D\n    Real v;\nend P;\n",
                 "model F\n  Real u;\nend Real u2;\nend F;\n"):
        uri = "file:///nowhere/nofix.mo"
        open_document(client, uri, text)
        d = client.diagnostics(uri, 1)["diagnostics"]
        assert d and d[0]["message"].startswith("expected identifier `"), d
        assert client.call("textDocument/codeAction", {
            "textDocument": {"uri": uri}, "range": d[0]["range"],
            "context": {"diagnostics": d}})["result"] == [], text
        client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
        client.diagnostics(uri)
    # A request made on a text that changes before it is answered: no fix,
    # or one whose edit names the version it was asked on. (A large text,
    # so that its check is still running when the change comes.)
    uri = "file:///nowhere/stale.mo"
    big = "package Big\n" + "  Real x;\n" * 200000 + "  Real y\nend Big;\n"
    open_document(client, uri, big)
    client.diagnostics(uri, 1)
    broken = {"line": 200001, "character": 8}
    change(client, uri, 2, [{"range": {"start": broken, "end": broken},
                             "text": " "}])
    ident = client.request("textDocument/codeAction", {
        "textDocument": {"uri": uri},
        "range": {"start": broken, "end": broken},
        "context": {"diagnostics": []}})
    change(client, uri, 3, [{"range": {"start": broken, "end": broken},
                             "text": " "}])
    stale = client.wait(lambda m: m.get("id") == ident)["result"]
    assert stale == [] or all(
        a["edit"]["documentChanges"][0]["textDocument"]["version"] == 2
        for a in stale), stale
    assert client.finish() == 0

    # A client without versioned edits or related information.
    plain = Client(SERVER)
    plain.initialize()
    uri = "file:///nowhere/plain.mo"
    text, message, fixed = QUICK_FIXES[0]
    open_document(plain, uri, text)
    d = only(plain.diagnostics(uri, 1)["diagnostics"])
    assert "relatedInformation" not in d, d
    action = only(plain.call("textDocument/codeAction", {
        "textDocument": {"uri": uri}, "range": d["range"],
        "context": {"diagnostics": [d]}})["result"])
    assert apply_edit(text, only(action["edit"]["changes"][uri])) == fixed
    wrong = plain.call("textDocument/codeAction",
                       {"textDocument": {"uri": uri}})
    assert wrong["error"]["code"] == -32602, wrong
    assert plain.finish() == 0


def decode_tokens(data, text):
    """Semantic tokens as lines "line:character length type modifiers
    text", the text read at the UTF-16 position."""
    lines = text.split("\n")
    out, line, character = [], 0, 0
    for i in range(0, len(data), 5):
        delta_line, delta_start, length, kind, modifiers = data[i:i + 5]
        if delta_line:
            line, character = line + delta_line, 0
        character += delta_start
        units = lines[line].encode("utf-16-le")
        shown = units[2 * character:2 * (character + length)]
        names = [m for bit, m in enumerate(TOKEN_MODIFIERS)
                 if modifiers >> bit & 1]
        out.append("%d:%d %d %s %s %s" % (
            line, character, length, TOKEN_TYPES[kind],
            ",".join(names) or "-", shown.decode("utf-16-le")))
    return out


def apply_edits(data, edits):
    data = list(data)
    for edit in sorted(edits, key=lambda e: e["start"], reverse=True):
        data[edit["start"]:edit["start"] + edit["deleteCount"]] = \
            edit.get("data", [])
    return data


def test_semantic_tokens():
    client = Client(SERVER)
    client.initialize()
    folder = SOURCE / "tests/lsp/semantic"
    text = (folder / "Tokens.mo").read_text()
    golden = (folder / "Tokens.expected").read_text().splitlines()
    uri = "file:///nowhere/Tokens.mo"
    document = {"textDocument": {"uri": uri}}
    open_document(client, uri, text)
    full = client.call("textDocument/semanticTokens/full", document)["result"]
    assert decode_tokens(full["data"], text) == golden, \
        "\n".join(decode_tokens(full["data"], text))

    # A range: the tokens of its lines alone, placed from the start.
    lines = client.call("textDocument/semanticTokens/range", dict(
        document, range={"start": {"line": 6, "character": 0},
                         "end": {"line": 9, "character": 0}}))["result"]
    assert "resultId" not in lines, lines
    assert decode_tokens(lines["data"], text) == \
        [g for g in golden if 6 <= int(g.split(":")[0]) <= 8], lines

    # An edit, then a delta from the first result: the edits make the
    # tokens of the new text, which a range over all of it gives too.
    change(client, uri, 2, [{"range": {
        "start": {"line": 15, "character": 4},
        "end": {"line": 15, "character": 8}}, "text": "Real"}])
    delta = client.call("textDocument/semanticTokens/full/delta", dict(
        document, previousResultId=full["resultId"]))["result"]
    assert delta["resultId"] != full["resultId"], delta
    everything = {"start": {"line": 0, "character": 0},
                  "end": {"line": 99, "character": 0}}
    now = client.call("textDocument/semanticTokens/range",
                      dict(document, range=everything))["result"]["data"]
    assert len(delta["edits"]) == 1, delta
    assert apply_edits(full["data"], delta["edits"]) == now, delta
    assert "15:4 4 type defaultLibrary Real" in decode_tokens(
        now, text.replace("    Mode mode;", "    Real mode;")), now
    # The same text again: no edit; a result not kept: all of the tokens.
    again = client.call("textDocument/semanticTokens/full/delta", dict(
        document, previousResultId=delta["resultId"]))["result"]
    assert again["edits"] == [], again
    stale = client.call("textDocument/semanticTokens/full/delta", dict(
        document, previousResultId=full["resultId"]))["result"]
    assert stale["data"] == now, stale

    # A broken text: what recovery kept is classed, what it passed over by
    # its kind alone.
    change(client, uri, 3, [{"text": "model M\n  Real x = ;\n  ) + 1 end;\n"
                             "end M;\n"}])
    broken = client.call("textDocument/semanticTokens/full",
                         document)["result"]
    assert decode_tokens(broken["data"], "model M\n  Real x = ;\n  ) + 1 end;"
                         "\nend M;\n") == [
        "0:0 5 keyword - model", "0:6 1 class declaration M",
        "1:2 4 type defaultLibrary Real", "1:7 1 variable declaration x",
        "1:9 1 operator - =", "2:4 1 operator - +", "2:6 1 number - 1",
        "2:8 3 keyword - end", "3:0 3 keyword - end", "3:4 1 class - M"], broken
    # Past the size for whole answers: null for full and delta, ranges as
    # ever.
    big = "package Big\n" + "  Real x = 1;\n" * 300000 + "end Big;\n"
    change(client, uri, 4, [{"text": big}])
    assert client.call("textDocument/semanticTokens/full",
                       document)["result"] is None
    assert client.call("textDocument/semanticTokens/full/delta", dict(
        document, previousResultId=broken["resultId"]))["result"] is None
    tail = client.call("textDocument/semanticTokens/range", dict(
        document, range={"start": {"line": 300001, "character": 0},
                         "end": {"line": 300002, "character": 0}}))["result"]
    assert tail["data"] == [300001, 0, 3, 0, 0, 0, 4, 3, 3, 0], tail
    closed = client.call("textDocument/semanticTokens/full",
                         {"textDocument": {"uri": "file:///nowhere/x.mo"}})
    assert closed["error"]["code"] == -32602, closed
    assert client.finish() == 0

    # A client that takes tokens over lines gets the comment whole; one
    # that can be told to ask again is told when the settings change, and
    # the tokens follow the version ("stream" is a name before 3.1).
    client = Client(SERVER)
    client.initialize({"textDocument": {"semanticTokens": {
        "multilineTokenSupport": True}}, "workspace": {"semanticTokens": {
            "refreshSupport": True}}})
    open_document(client, uri, text)
    full = client.call("textDocument/semanticTokens/full", document)["result"]
    assert full["data"][5:10] == [1, 0, 59, 9, 0], full["data"][:15]
    stream = "model M Real stream; end M;"
    open_document(client, "file:///nowhere/Stream.mo", stream)

    def token_of_stream():
        data = client.call("textDocument/semanticTokens/full", {
            "textDocument": {"uri": "file:///nowhere/Stream.mo"}})["result"]
        return decode_tokens(data["data"], stream)[3]
    assert token_of_stream() == "0:13 6 keyword - stream"
    client.notify("workspace/didChangeConfiguration",
                  {"settings": {"tarnwick": {"version": "3.0"}}})
    refresh = client.wait(lambda m: m.get("method") ==
                          "workspace/semanticTokens/refresh")
    assert "params" not in refresh, refresh
    assert token_of_stream() == "0:13 6 variable declaration stream"
    assert client.finish() == 0


def selection_texts(text, selection):
    """The texts of a SelectionRange and its parents, innermost first."""
    lines = text.split("\n")
    starts = [0]
    for line in lines:
        starts.append(starts[-1] + len(line) + 1)
    texts = []
    while selection:
        r = selection["range"]
        begin = starts[r["start"]["line"]] + r["start"]["character"]
        end = starts[r["end"]["line"]] + r["end"]["character"]
        texts.append(text[begin:end])
        selection = selection.get("parent")
    return texts


def test_selection_ranges():
    client = Client(SERVER)
    client.initialize()
    uri = "file:///nowhere/Selection.mo"
    text = "model M\n  Real x = 1 + 2*y; // note\nequation\n  der(x) = -x;\nend M;\n"
    open_document(client, uri, text)
    client.diagnostics(uri, 1)
    at = [{"line": 1, "character": 17}, {"line": 1, "character": 24},
          {"line": 3, "character": 2}]
    result = client.call("textDocument/selectionRange", {
        "textDocument": {"uri": uri}, "positions": at})["result"]
    # Out from the composition: the class's specifier, the class, the
    # whole definition and the whole text.
    around = [text[10:-8], text[6:-2], text[:-2], text[:-1], text]
    assert [selection_texts(text, r) for r in result] == [
        ["y", "2*y", "1 + 2*y", "= 1 + 2*y", "x = 1 + 2*y",
         "Real x = 1 + 2*y", "Real x = 1 + 2*y;"] + around,
        ["// note"] + around,
        ["der", "der(x)", "der(x) = -x", "equation\n  der(x) = -x;"] + around,
    ], result
    # A broken text: the tree its check recovered.
    broken = "model M\n  Real x = ;\n  Real y;\nend M;\n"
    change(client, uri, 2, [{"text": broken}])
    result = client.call("textDocument/selectionRange", {
        "textDocument": {"uri": uri},
        "positions": [{"line": 2, "character": 7}]})["result"]
    assert selection_texts(broken, result[0])[:3] == \
        ["y", "Real y", "Real x = ;\n  Real y;"], result
    # 5,000 nested parentheses: a chain of more than 5,000 ranges, nested
    # as deep in the response.
    depth = 5000
    deep = "model D\n  Real x = " + "(" * depth + "1" + ")" * depth + \
        ";\nend D;\n"
    change(client, uri, 3, [{"text": deep}])
    result = client.call("textDocument/selectionRange", {
        "textDocument": {"uri": uri},
        "positions": [{"line": 1, "character": 11 + depth}]})["result"]
    texts = selection_texts(deep, result[0])
    assert len(texts) > depth and texts[:3] == ["1", "(1)", "((1))"] and \
        texts[-1] == deep, texts[:3]
    # Asked while a large text is checked, and the text changed again
    # before the answer: its positions are of a text gone.
    change(client, uri, 4, [{"text": "package P\n" + "  Real x;\n" * 500000 +
                             "end P;\n"}])
    ident = client.request("textDocument/selectionRange", {
        "textDocument": {"uri": uri},
        "positions": [{"line": 1, "character": 3}]})
    change(client, uri, 5, [{"text": "model M\nend M;\n"}])
    late = client.wait(lambda m: m.get("id") == ident)
    assert late["error"]["code"] == -32801, late
    closed = client.call("textDocument/selectionRange", {
        "textDocument": {"uri": "file:///nowhere/Other.mo"},
        "positions": []})
    assert closed["error"]["code"] == -32602, closed
    assert client.finish() == 0


def test_malformed_input():
    client = Client(SERVER)
    client.initialize()
    errors = []

    def next_error():
        return client.wait(lambda m: "error" in m and m.get("id") is None)

    client.send_raw(b"Content-Length: twelve\r\n\r\n")
    assert next_error()["error"]["code"] == -32700
    client.send_raw(b"Content-Length: 5\r\n\r\n{oops")
    assert next_error()["error"]["code"] == -32700
    body = b'{"jsonrpc": "2.0", "id": 7, "method": "x", "params": [1,'
    client.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    assert next_error()["error"]["code"] == -32700
    client.send_raw(b"Content-Length: 2\r\n\r\n[]")
    assert next_error()["error"]["code"] == -32600
    wrong = client.call("textDocument/documentSymbol", {"textDocument": 5})
    assert wrong["error"]["code"] == -32602, wrong
    wrong = client.call("textDocument/foldingRange", [])
    assert wrong["error"]["code"] == -32602, wrong
    # Notifications of the wrong shape are dropped.
    client.notify("textDocument/didOpen", {"textDocument": {"uri": 3}})
    client.notify("textDocument/didChange", {"textDocument": {}})
    del errors

    # 100,000 nested parentheses, and as many named arguments (the nesting
    # that takes the most calls per level): the nesting diagnostic, on the
    # token where the limit is met. The 20,000 levels of the sanitizer builds
    # are within the limit of one and past the lower limit of another.
    depth = 20000 if SANITIZED else 100000
    for i, opening in enumerate(["(", "f(a = "]):
        deep = "file:///nowhere/deep%d.mo" % i
        open_document(client, deep, "model D\n  Real x = " +
                      opening * depth + "1" + ")" * depth + ";\nend D;\n")
        published = client.diagnostics(deep, 1)["diagnostics"]
        if SANITIZED and not published:
            continue
        d = only(published)
        assert d["code"] == "nesting", d
        said = re.fullmatch(r"nesting too deep: more than (\d+) levels",
                            d["message"])
        assert said, d
        limit = int(said.group(1))
        assert limit == 100000 or SANITIZED and limit < depth, d
        assert span(d)[0] == 1 and span(d)[2] == 1, d
    # Classes nested deeply make a deep outline.
    nested = "file:///nowhere/nested.mo"
    depth = 5000
    open_document(client, nested, "model M0\n" + "".join(
        "model M%d\n" % i for i in range(1, depth)) + "".join(
        "end M%d;\n" % i for i in range(depth - 1, -1, -1)))
    assert client.diagnostics(nested, 1)["diagnostics"] == []
    outline = client.call("textDocument/documentSymbol",
                          {"textDocument": {"uri": nested}})["result"]
    for _ in range(depth - 1):
        outline = outline[0]["children"]
    assert outline[0]["name"] == "M%d" % (depth - 1), outline

    # A document of 50 MB with its error at the very end.
    big = "file:///nowhere/big.mo"
    element = "  Real x%d = 1;\n"
    parts, size, i = ["package Big\n"], 12, 0
    while size < (10 if SANITIZED else 50) * 1000 * 1000:
        line = element % i
        parts.append(line)
        size += len(line)
        i += 1
    parts.append("end Big\n")
    open_document(client, big, "".join(parts))
    d = only(client.diagnostics(big, 1)["diagnostics"])
    assert d["message"] == "expected `;` but received `<EOF>`", d
    assert client.finish() == 0


def test_cancel():
    client = Client(SERVER)
    client.initialize()
    uri = "file:///nowhere/cancel.mo"
    open_document(client, uri, "package P\n" + "  Real x;\n" * 200000 +
                  "end P;\n")
    ident = client.request("textDocument/documentSymbol",
                           {"textDocument": {"uri": uri}})
    client.notify("$/cancelRequest", {"id": ident})
    response = client.wait(lambda m: m.get("id") == ident)
    # Either the answer came first or the request was cancelled.
    assert "result" in response or \
        response["error"]["code"] == -32800, response
    client.notify("$/cancelRequest", {"id": 12345})  # nothing to cancel
    assert client.finish() == 0


def test_workspace():
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        (root / "Lib" / "Sub").mkdir(parents=True)
        shutil.copy(EXAMPLES / "valid/Tank.mo", root / "Lib/Tank.mo")
        shutil.copy(EXAMPLES / "errors/fail_syntax.mo", root / "Lib/Bad.mo")
        shutil.copy(EXAMPLES / "errors/fail_lexical.mo",
                    root / "Lib/Sub/Lexical.mo")
        (root / "Lib/Sub/Eof.mo").write_text("model E\n  Real x;\n")
        (root / "notes.txt").write_text("model")
        broken = {
            (root / "Lib/Bad.mo").as_uri(): "expected `=` but received `:=`",
            (root / "Lib/Sub/Lexical.mo").as_uri(): '"|" unexpected',
            (root / "Lib/Sub/Eof.mo").as_uri(): None,
        }
        client = Client(SERVER)
        client.initialize(
            {"workspace": {"didChangeWatchedFiles":
                           {"dynamicRegistration": True}}},
            workspaceFolders=[{"uri": root.as_uri(), "name": "ws"}])
        done = client.wait(lambda m: m.get("method") == "window/logMessage"
                           and "files of the workspace" in
                           m["params"]["message"])
        assert "checked 4 files" in done["params"]["message"], done
        assert "3 invalid" in done["params"]["message"], done
        published = {}
        for m in list(client.seen):
            if m.get("method") == "textDocument/publishDiagnostics":
                published[m["params"]["uri"]] = m["params"]
                client.seen.remove(m)
        assert set(published) == set(broken), published
        for uri, message in broken.items():
            # Every error of the file, the first as the command line's.
            d = published[uri]["diagnostics"][0]
            if message:
                assert d["message"] == message, d
            assert "version" not in published[uri]
        # The two "|" of "||".
        assert len(published[(root / "Lib/Sub/Lexical.mo").as_uri()]
                   ["diagnostics"]) == 2, published
        assert [r["method"] for r in client.registrations] == \
            ["workspace/didChangeWatchedFiles"], client.registrations

        # Fixed on disk, then deleted, then a new broken file.
        bad = (root / "Lib/Bad.mo")
        bad.write_text((EXAMPLES / "valid/Tank.mo").read_text())
        client.notify("workspace/didChangeWatchedFiles",
                      {"changes": [{"uri": bad.as_uri(), "type": 2}]})
        assert client.diagnostics(bad.as_uri())["diagnostics"] == []
        lexical = root / "Lib/Sub/Lexical.mo"
        lexical.unlink()
        client.notify("workspace/didChangeWatchedFiles",
                      {"changes": [{"uri": lexical.as_uri(), "type": 3}]})
        assert client.diagnostics(lexical.as_uri())["diagnostics"] == []
        new = root / "Lib/New.mo"
        new.write_text("model N\n  Real x\nend N;\n")
        client.notify("workspace/didChangeWatchedFiles",
                      {"changes": [{"uri": new.as_uri(), "type": 1}]})
        assert client.diagnostics(new.as_uri())["diagnostics"]

        # Opened and fixed in the editor, then closed unsaved: the file's
        # own error is back.
        eof = (root / "Lib/Sub/Eof.mo")
        open_document(client, eof.as_uri(), "model E\n  Real x;\nend E;\n")
        assert client.diagnostics(eof.as_uri(), 1)["diagnostics"] == []
        client.notify("textDocument/didClose",
                      {"textDocument": {"uri": eof.as_uri()}})
        assert client.diagnostics(eof.as_uri())["diagnostics"]

        # A folder deleted: the files it held lose their diagnostics.
        shutil.rmtree(root / "Lib/Sub")
        client.notify("workspace/didChangeWatchedFiles", {"changes": [
            {"uri": (root / "Lib/Sub").as_uri(), "type": 3}]})
        assert client.diagnostics(eof.as_uri())["diagnostics"] == []
        assert client.finish() == 0


def symbol_names(client, query):
    result = client.call("workspace/symbol", {"query": query})["result"]
    return [s["name"] for s in result]


def test_workspace_symbols():
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        shutil.copytree(EXAMPLES / "valid", root / "valid")
        shutil.copytree(EXAMPLES / "errors", root / "errors")
        client = Client(SERVER)
        client.initialize(workspaceFolders=[{"uri": root.as_uri(),
                                             "name": "ws"}])
        client.wait(lambda m: m.get("method") == "window/logMessage"
                    and "files of the workspace" in m["params"]["message"])
        circuit = (root / "valid/Circuit.mo").as_uri()
        result = client.call("workspace/symbol",
                             {"query": "resistor"})["result"]
        assert result == [
            {"name": "Circuit.Resistor", "kind": 5,
             "containerName": "Circuit",
             "location": {"uri": circuit, "range": {
                 "start": {"line": 23, "character": 8},
                 "end": {"line": 23, "character": 16}}}},
            {"name": "Circuit.ResistorData", "kind": 23,
             "containerName": "Circuit",
             "location": {"uri": circuit, "range": {
                 "start": {"line": 6, "character": 9},
                 "end": {"line": 6, "character": 21}}}},
        ], result
        # A file with an error offers the classes its tokens show.
        assert symbol_names(client, "oscil") == ["Oscillator"]
        assert symbol_names(client, "CiTwo") == ["Circuit.TwoPin"]

        # An open document offers the editor's text instead of the file's,
        # until it is closed.
        tank = (root / "valid/Tank.mo").as_uri()
        open_document(client, tank, "within Plant;\nmodel Reservoir\n"
                      "  model Inlet end Inlet;\nend Reservoir;\n")
        client.diagnostics(tank, 1)
        assert symbol_names(client, "tank") == []
        assert symbol_names(client, "reservoir") == \
            ["Plant.Reservoir", "Plant.Reservoir.Inlet"]
        change(client, tank, 2, [{"text": "model Reservoir\n  Real x\n"}])
        client.diagnostics(tank, 2)
        assert symbol_names(client, "reservoir") == ["Reservoir"]
        client.notify("textDocument/didClose",
                      {"textDocument": {"uri": tank}})
        client.diagnostics(tank)
        assert symbol_names(client, "tank") == ["Tank"]
        assert symbol_names(client, "reservoir") == []
        # A document outside the workspace, while it is open.
        elsewhere = "file:///nowhere/Elsewhere.mo"
        open_document(client, elsewhere, "model Elsewhere end Elsewhere;\n")
        client.diagnostics(elsewhere, 1)
        assert symbol_names(client, "elsewhere") == ["Elsewhere"]
        client.notify("textDocument/didClose",
                      {"textDocument": {"uri": elsewhere}})
        client.diagnostics(elsewhere)
        assert symbol_names(client, "elsewhere") == []

        # Deleted, created and changed on disk.
        (root / "valid/Thermo.mo").unlink()
        client.notify("workspace/didChangeWatchedFiles", {"changes": [
            {"uri": (root / "valid/Thermo.mo").as_uri(), "type": 3}]})
        assert symbol_names(client, "thermo") == ["Thermostat"]
        fresh = root / "valid/Fresh.mo"
        fresh.write_text("package Fresh\n  model Cold\n    Real x\n"
                         "  end Cold;\nend Fresh;\n")
        client.notify("workspace/didChangeWatchedFiles", {"changes": [
            {"uri": fresh.as_uri(), "type": 1}]})
        client.diagnostics(fresh.as_uri())
        assert symbol_names(client, "cold") == ["Fresh.Cold"]
        # The 19 classes of the examples, less the 6 of Thermo, and Fresh.
        assert len(symbol_names(client, "")) == 19 - 6 + 2
        bad = client.call("workspace/symbol", {"query": 3})
        assert bad["error"]["code"] == -32602, bad
        assert client.finish() == 0

    # The libraries, when they are there.
    library = CORPUS / "msl-4.1.0"
    if not library.is_dir():
        print("     (no %s: its symbols not checked)" % library)
        return
    client = Client(SERVER)
    client.initialize(workspaceFolders=[{"uri": library.as_uri(),
                                         "name": "msl"}])
    client.wait(lambda m: m.get("method") == "window/logMessage"
                and "files of the workspace" in m["params"]["message"])
    result = client.call("workspace/symbol", {"query": "BlCoPI"})["result"]
    first = result[0]
    assert first["name"] == "Modelica.Blocks.Continuous.PI", result[:3]
    assert first["containerName"] == "Modelica.Blocks.Continuous", first
    assert first["kind"] == 5, first
    assert first["location"]["uri"].endswith(
        "/Modelica/Blocks/Continuous.mo"), first
    assert len(symbol_names(client, "")) == 1000
    continuous = [n for n in symbol_names(client, "Modelica.Blocks.Continuous.")
                  if n.startswith("Modelica.Blocks.Continuous.")]
    assert 20 <= len(continuous) <= 200, continuous
    assert client.finish() == 0


def resident_mb(client, peak=False):
    """The server's resident memory (or its peak), in MB, from /proc."""
    key = "VmHWM:" if peak else "VmRSS:"
    with open("/proc/%d/status" % client.proc.pid) as status:
        for line in status:
            if line.startswith(key):
                return int(line.split()[1]) / 1024
    return None


def test_memory():
    if not os.path.exists("/proc/self/status") or SANITIZED:
        return  # resident sizes only where /proc has them, unsanitized
    client = Client(SERVER)
    client.initialize()
    uri = "file:///nowhere/memory.mo"
    size = 10 * 1000 * 1000
    line = "  Real x%07d = 1;\n"
    count = size // len(line % 0)
    text = "package Big\n" + "".join(line % i for i in range(count)) + \
        "end Big;\n"
    megabytes = len(text) / 1e6

    def outline():
        return client.call("textDocument/documentSymbol",
                           {"textDocument": {"uri": uri}})["result"]

    # Opened and closed again and again: what it took goes back.
    open_document(client, "file:///nowhere/small.mo", "model S end S;\n")
    client.diagnostics("file:///nowhere/small.mo", 1)
    # Measured from after the first round: by then the allocator has made
    # the arenas of the threads, whose bookkeeping stays.
    before = None
    for round in range(7):
        if round == 1:
            before = resident_mb(client)
        open_document(client, uri, text)
        client.diagnostics(uri, 1)
        assert len(outline()[0]["children"]) == count
        client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
        client.diagnostics(uri)
        client.seen.clear()
    # The checks end just after their answers; give them a moment.
    after = resident_mb(client)
    for _ in range(50):
        if after <= before + 20:
            break
        time.sleep(0.1)
        after = resident_mb(client)
    assert after <= before + 20, (before, after)

    # Typing in it: one flat copy per version, the changes that come while
    # a check runs checked together and not each on a copy of its own, so
    # typing takes little more than the first check did (which holds a
    # tree); checks of every version on copies of their own took gigabytes.
    def reset_peak():
        with open("/proc/%d/clear_refs" % client.proc.pid, "w") as refs:
            refs.write("5")
    reset_peak()
    open_document(client, uri, text)
    client.diagnostics(uri, 1)
    folds = {"textDocument": {"uri": uri}}  # answered after the outline
    assert client.call("textDocument/foldingRange", folds)["result"]
    first = resident_mb(client, peak=True)
    reset_peak()
    last = text.count("\n") - 1
    for version in range(2, 200):
        remove = version % 2 == 0
        change(client, uri, version, [{"range": {
            "start": {"line": last, "character": 7},
            "end": {"line": last, "character": 8 if remove else 7}},
            "text": "" if remove else ";"}])
    final = client.diagnostics(uri, 199)
    assert final["diagnostics"] == [], final
    assert client.call("textDocument/foldingRange", folds)["result"]
    typing = resident_mb(client, peak=True)
    # Beside what the first check took (its tree and outline): at most an
    # outline's worth more (about 15 times the text here, a short line per
    # component).
    assert typing <= first + 64 + 15 * megabytes, (first, typing, megabytes)

    # Typing with a request on every version that needs its tree (a quick
    # fix): the tree of the version before goes before the next is made, so
    # that the peak is one tree and a few copies of the text.
    here = {"line": 0, "character": 0}
    asked = {"textDocument": {"uri": uri}, "range": {"start": here,
                                                     "end": here},
             "context": {"diagnostics": []}}
    client.call("textDocument/codeAction", asked)
    with_tree = resident_mb(client)
    reset_peak()
    for version in range(200, 220):
        remove = version % 2 == 0
        change(client, uri, version, [{"range": {
            "start": {"line": last, "character": 7},
            "end": {"line": last, "character": 8 if remove else 7}},
            "text": "" if remove else ";"}])
        client.diagnostics(uri, version)
        client.call("textDocument/codeAction", asked)
    trees = resident_mb(client, peak=True)
    assert trees <= with_tree + 3 * megabytes + 64, (with_tree, trees)
    assert client.finish() == 0


def test_malformed_headers_resynchronise():
    client = Client(SERVER)
    client.initialize()
    body = b'{"jsonrpc": "2.0", "id": 90, "method": "shutdown"}'
    # A length that is no number, with its body glued to the next header;
    # a header line over 64 KB with a body. Each costs one error, and the
    # next message is read as it should be.
    for bad in (b"Content-Length: abc\r\n\r\n" + body,
                b"X-Padding: " + b"x" * 70000 + b"\r\nContent-Length: %d"
                b"\r\n\r\n" % len(body) + body):
        client.send_raw(bad)
        response = client.call("textDocument/foldingRange", {
            "textDocument": {"uri": "file:///nowhere/x.mo"}})
        assert response["error"]["code"] == -32602, response
        error = client.wait(lambda m: "error" in m and m.get("id") is None)
        assert error["error"]["code"] == -32700, error
    assert not any(m.get("id") == 90 for m in client.seen), client.seen
    assert client.finish() == 0


def test_positions_beyond_range():
    client = Client(SERVER)
    client.initialize()
    uri = "file:///nowhere/far.mo"
    open_document(client, uri, "model A\nend A;\n")
    client.diagnostics(uri, 1)
    far = 2 ** 64 - 1
    # Past the end of the text, as the largest integer and as a float: the
    # end; past the end of a line: that line's end.
    edits = [({"line": far, "character": far}, "model B end B;\n"),
             ({"line": 1e300, "character": 0.5}, "model C end C;\n"),
             ({"line": 0, "character": 1e300}, " \"first\"")]
    for version, (where, text) in enumerate(edits, 2):
        change(client, uri, version, [{"range": {"start": where, "end": where},
                                       "text": text}])
        assert client.diagnostics(uri, version)["diagnostics"] == [], where
    names = [s["name"] for s in client.call(
        "textDocument/documentSymbol", {"textDocument": {"uri": uri}})
        ["result"]]
    assert names == ["A", "B", "C"], names
    # A position that is no number changes nothing.
    change(client, uri, 5, [{"range": {"start": {"line": "x", "character": 0},
                                       "end": {"line": 0, "character": 0}},
                             "text": "junk"}])
    change(client, uri, 6, [])
    assert client.diagnostics(uri, 6)["diagnostics"] == []
    assert client.finish() == 0


def test_texts_the_json_reader_refuses():
    client = Client(SERVER)
    client.initialize()

    def open_raw(uri, text):
        body = (b'{"jsonrpc": "2.0", "method": "textDocument/didOpen", '
                b'"params": {"textDocument": {"uri": "' + uri.encode() +
                b'", "languageId": "modelica", "version": 1, "text": "' +
                text + b'"}}}')
        client.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    # A lone surrogate escape: U+FFFD, here in a comment, so valid.
    lone = "file:///nowhere/lone.mo"
    open_raw(lone, b"model L // \\ud800 half\\nend L;\\n")
    assert client.diagnostics(lone, 1)["diagnostics"] == []
    # A raw byte: kept, and reported as on disk.
    raw = "file:///nowhere/raw.mo"
    open_raw(raw, b"model M\\n  Real \xc3x;\\nend M;\\n")
    d = only(client.diagnostics(raw, 1)["diagnostics"])
    assert d["message"] == '"\\xC3" unexpected', d
    assert span(d) == (1, 7, 1, 8), d
    # And in a comment it is no error at all, in the outline's positions.
    open_raw("file:///nowhere/raw2.mo", b"model N // \xff\\n  Real y;\\nend N;\\n")
    assert client.diagnostics("file:///nowhere/raw2.mo", 1)["diagnostics"] \
        == []
    outline = client.call("textDocument/documentSymbol", {"textDocument": {
        "uri": "file:///nowhere/raw2.mo"}})["result"]
    assert outline[0]["children"][0]["name"] == "y", outline
    assert client.finish() == 0


def broken_folder(root, count):
    root.mkdir(parents=True, exist_ok=True)
    for i in range(count):
        (root / ("Bad%d.mo" % i)).write_text("model B%d\n  Real x\nend B%d;\n"
                                             % (i, i))


def test_workspace_folders_and_saves():
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        first, second = root / "first", root / "second"
        broken_folder(first, 1)
        broken_folder(second, 1)
        # A client that watches no files, with one folder, then another.
        client = Client(SERVER)
        client.initialize(workspaceFolders=[{"uri": first.as_uri(),
                                             "name": "first"}])
        bad = first / "Bad0.mo"
        assert client.diagnostics(bad.as_uri())["diagnostics"]
        other = second / "Bad0.mo"
        client.notify("workspace/didChangeWorkspaceFolders", {"event": {
            "added": [{"uri": second.as_uri(), "name": "second"}],
            "removed": []}})
        assert client.diagnostics(other.as_uri())["diagnostics"]
        # Fixed on disk, unseen; a save of any document polls the folders.
        bad.write_text("model B0\n  Real x;\nend B0;\n")
        os.utime(bad, (1, 1))  # another time than the check saw, surely
        edited = first / "Edited.mo"
        edited.write_text("model E end E;\n")
        open_document(client, edited.as_uri(), "model E end E;\n")
        client.diagnostics(edited.as_uri(), 1)
        client.notify("textDocument/didSave",
                      {"textDocument": {"uri": edited.as_uri()}})
        assert client.diagnostics(bad.as_uri())["diagnostics"] == []
        # A folder removed: its files' diagnostics go.
        client.notify("workspace/didChangeWorkspaceFolders", {"event": {
            "added": [], "removed": [{"uri": second.as_uri(),
                                      "name": "second"}]}})
        assert client.diagnostics(other.as_uri())["diagnostics"] == []
        assert client.finish() == 0


def test_superseded_passes_and_foreign_deletes():
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        count = 300
        broken_folder(root, count)
        client = Client(SERVER)
        client.initialize(
            {"workspace": {"didChangeWatchedFiles":
                           {"dynamicRegistration": True}}},
            rootUri=root.as_uri())
        # New settings at once: the first pass may be cut short by the
        # second; only a pass that finished is logged, with every file.
        for version in ("3.4", "3.5", "3.6"):
            client.notify("workspace/didChangeConfiguration",
                          {"settings": {"tarnwick": {"version": version}}})
        first = client.wait(lambda m: m.get("method") == "window/logMessage"
                            and "files of the workspace" in
                            m["params"]["message"])
        time.sleep(1)  # for the passes still running to end
        client.call("textDocument/foldingRange",
                    {"textDocument": {"uri": "file:///nowhere/x.mo"}})
        logged = [first["params"]["message"]] + [
            m["params"]["message"] for m in client.seen
            if m.get("method") == "window/logMessage"]
        passes = [line for line in logged if "files of the workspace" in line]
        assert passes, logged
        for line in passes:
            assert "checked %d files" % count in line, line
            assert "%d invalid" % count in line, line
        # A delete outside the workspace: nothing published, nothing kept.
        elsewhere = "file:///elsewhere/Gone.mo"
        client.seen.clear()
        client.notify("workspace/didChangeWatchedFiles",
                      {"changes": [{"uri": elsewhere, "type": 3}]})
        client.call("textDocument/foldingRange",
                    {"textDocument": {"uri": elsewhere}})
        assert not any(m.get("method") == "textDocument/publishDiagnostics"
                       and m["params"]["uri"] == elsewhere
                       for m in client.seen), client.seen
        assert client.finish() == 0


def main():
    tests = [(name, test) for name, test in globals().items()
             if name.startswith("test_")]
    only_these = sys.argv[3:]
    failures = 0
    for name, test in tests:
        if only_these and name not in only_these:
            continue
        try:
            test()
            print("ok   %s" % name)
        except Exception:  # noqa: BLE001 - every failure is reported
            failures += 1
            print("FAIL %s" % name)
            traceback.print_exc()
    print("%d failed" % failures if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
