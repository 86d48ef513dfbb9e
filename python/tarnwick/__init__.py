"""Modelica and Flat Modelica syntax checking from Python.

    import tarnwick
    tree = tarnwick.parse("model M Real x; end M;", version="3.6")
    if tree.ok:
        for node in tree.root.walk():
            if node.kind == "class_definition": ...
    else:
        for d in tree.diagnostics:
            print(f"{d.line}:{d.column}: {d.message}")

    for checked in tarnwick.check_library("Modelica", version="3.6"):
        for d in checked.diagnostics:
            print(f"{checked.path}:{d.line}:{d.column}: {d.message}")

A package over the C interface of the shared library libtarnwick.so.1
(tarnwick/tarnwick.h) through ctypes. The library is looked for in
TARNWICK_LIBRARY, then at the path written at install, then by its SONAME.
The defaults are the program's: Modelica 3.2, the first error alone.
Positions: lines and columns count from 1, columns in characters; offsets
and lengths count bytes of the input as UTF-8.
"""

import ctypes
import os

from ._native import DiagnosticStruct, LibraryNotFoundError, NodeHandle, OptionsStruct
from ._native import library as _library

__all__ = [
    "CheckedFile",
    "Diagnostic",
    "LibraryNotFoundError",
    "Node",
    "Tree",
    "check_library",
    "library_version",
    "parse",
    "parse_file",
]


def library_version():
    """The version of the shared library loaded ("1.0.0")."""
    return _library().tarnwick_version().decode()


def _text(pointer, length):
    if not length:
        return b""
    return ctypes.string_at(pointer, length)


def _decode(data):
    return data.decode("utf-8", errors="replace")


class Diagnostic:
    """One error of an input.

    kind: "lexical", "syntax", "nesting", "encoding" (with a place in the
    text), "open", "read", "memory", "internal" (about the input as a
    whole: 0 in every position). line, column: where its range starts;
    end_line, end_column: one past where it ends; reported_line: the line
    of the program's message; offset, length: the range in bytes; message:
    the program's text ("expected `=` but received `:=`"); expected,
    received: of a syntax error; reason: the system's, of open and read.
    """

    __slots__ = (
        "kind",
        "kind_code",
        "line",
        "column",
        "end_line",
        "end_column",
        "reported_line",
        "offset",
        "length",
        "message",
        "expected",
        "received",
        "reason",
    )

    def __init__(self, raw: DiagnosticStruct):
        self.kind = raw.kind_name.decode()
        self.kind_code = raw.kind
        self.line = raw.line
        self.column = raw.column
        self.end_line = raw.end_line
        self.end_column = raw.end_column
        self.reported_line = raw.reported_line
        self.offset = raw.offset
        self.length = raw.length
        self.message = _decode(raw.message)
        self.expected = _decode(raw.expected)
        self.received = _decode(raw.received)
        self.reason = _decode(raw.reason)

    def __repr__(self):
        return (
            f"Diagnostic(kind={self.kind!r}, line={self.line}, "
            f"column={self.column}, message={self.message!r})"
        )

    def __str__(self):
        where = f"{self.line}:{self.column}: " if self.line else ""
        why = f": {self.reason}" if self.reason else ""
        return f"{where}{self.kind}: {self.message}{why}"


class Node:
    """A node of a tree: an internal node (one grammar rule, kind is its
    name, "class_definition") or a leaf (one token: is_leaf, kind is the
    token kind's name, "IDENT", and text its text). Iterating gives the
    children; walk() every node below, depth first. Keeps its tree alive."""

    __slots__ = ("_tree", "_handle")

    def __init__(self, tree, handle):
        self._tree = tree
        self._handle = handle

    def _live(self):
        """The handle, while the tree is open."""
        self._tree._live()
        return self._handle

    def __eq__(self, other):
        return (
            isinstance(other, Node)
            and self._tree is other._tree
            and tuple(self._handle.opaque) == tuple(other._handle.opaque)
        )

    def __hash__(self):
        return hash(tuple(self._handle.opaque))

    def __repr__(self):
        if self.is_leaf:
            return f"Node({self.kind} {self.text!r} at {self.line}:{self.column})"
        return f"Node({self.kind} at {self.line}:{self.column}, {len(self)} children)"

    @property
    def is_leaf(self):
        return bool(_library().tarnwick_node_is_leaf(self._live()))

    @property
    def kind(self):
        """The rule's name, or a leaf's token kind name."""
        return _library().tarnwick_node_name(self._live()).decode()

    @property
    def kind_code(self):
        """The rule's code (tarnwick.h's TARNWICK_NODE_*); that of leaf for a
        leaf."""
        return _library().tarnwick_node_kind(self._live())

    @property
    def token_kind(self):
        """Of a leaf: the token kind's name ("IDENT"); None otherwise."""
        if not self.is_leaf:
            return None
        return _library().tarnwick_node_token_name(self._live()).decode()

    @property
    def token_kind_code(self):
        return _library().tarnwick_node_token_kind(self._live())

    @property
    def text(self):
        """Of a leaf: its text as the checker reads it (a string with its
        quotes, escapes replaced); "" otherwise."""
        length = ctypes.c_size_t()
        pointer = _library().tarnwick_node_text(self._live(), ctypes.byref(length))
        return _decode(_text(pointer, length.value))

    @property
    def source(self):
        """The text of the input the node covers, as written."""
        length = ctypes.c_size_t()
        pointer = _library().tarnwick_node_source(self._live(), ctypes.byref(length))
        return _decode(_text(pointer, length.value))

    @property
    def line(self):
        return _library().tarnwick_node_line(self._live())

    @property
    def column(self):
        return _library().tarnwick_node_column(self._live())

    @property
    def offset(self):
        return _library().tarnwick_node_offset(self._live())

    @property
    def length(self):
        return _library().tarnwick_node_length(self._live())

    def __len__(self):
        return _library().tarnwick_node_child_count(self._live())

    def __getitem__(self, index):
        count = len(self)
        if index < 0:
            index += count
        if not 0 <= index < count:
            raise IndexError("child index out of range")
        return Node(self._tree, _library().tarnwick_node_child(self._live(), index))

    def __iter__(self):
        lib = _library()
        child = lib.tarnwick_node_first_child(self._live())
        while not lib.tarnwick_node_is_null(child):
            yield Node(self._tree, child)
            child = lib.tarnwick_node_next_sibling(child)

    @property
    def children(self):
        return list(self)

    def walk(self):
        """This node and every node below it, depth first in input order,
        without recursion."""
        pending = [self]
        while pending:
            node = pending.pop()
            yield node
            pending.extend(reversed(node.children))


class Tree:
    """What a parse gives: ok, diagnostics, root (None after an error),
    source (the input's bytes). The C tree is freed with the object, or at
    the end of a with block."""

    def __init__(self, handle):
        if not handle:
            raise MemoryError("tarnwick: the tree could not be made")
        self._handle = handle
        lib = _library()
        self.diagnostics = [
            Diagnostic(lib.tarnwick_tree_diagnostic(handle, i).contents)
            for i in range(lib.tarnwick_tree_diagnostic_count(handle))
        ]

    def _live(self):
        if not self._handle:
            raise ValueError("tarnwick: the tree was closed")
        return self._handle

    @property
    def ok(self):
        return bool(_library().tarnwick_tree_ok(self._live()))

    @property
    def root(self):
        handle = _library().tarnwick_tree_root(self._live())
        if _library().tarnwick_node_is_null(handle):
            return None
        return Node(self, handle)

    @property
    def source(self):
        length = ctypes.c_size_t()
        pointer = _library().tarnwick_tree_source(self._live(), ctypes.byref(length))
        return _text(pointer, length.value)

    def close(self):
        """Frees the C tree; its nodes may no longer be read."""
        if self._handle:
            _library().tarnwick_tree_free(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:  # at interpreter exit the library may be gone
            pass


class CheckedFile:
    """A file of a library checked: its path, as the program names it, and
    its diagnostics (none when it is valid)."""

    __slots__ = ("path", "diagnostics")

    def __init__(self, path, diagnostics):
        self.path = path
        self.diagnostics = diagnostics

    @property
    def ok(self):
        return not self.diagnostics

    def __repr__(self):
        return f"CheckedFile({self.path!r}, {self.diagnostics!r})"


def _options(version, flat, annotations_everywhere, extends_for_constrainedby,
             max_errors, require_utf8, nesting_limit):
    lib = _library()
    options = OptionsStruct()
    lib.tarnwick_options_init(ctypes.byref(options))
    if isinstance(version, int):
        number = version
    else:
        number = lib.tarnwick_version_number(str(version).encode())
        if number < 0:
            raise ValueError(f"tarnwick: version {version!r} is not of the form # or #.#")
    options.version = number
    options.dialect = 1 if flat else 0
    options.annotations_everywhere = int(bool(annotations_everywhere))
    options.extends_for_constrainedby = int(bool(extends_for_constrainedby))
    options.max_errors = max_errors
    options.require_utf8 = int(bool(require_utf8))
    options.nesting_limit = nesting_limit
    return options


def parse(text, version="3.2", flat=False, annotations_everywhere=False,
          extends_for_constrainedby=False, max_errors=1, require_utf8=False,
          nesting_limit=1000):
    """Parses a text (str, taken as UTF-8, or bytes as they are).

    version: "3.2" (the default, as the program's), ..., "3.6", or the
    number times ten (36); flat: Flat Modelica; annotations_everywhere,
    extends_for_constrainedby: the program's -a and -x; max_errors: the most
    errors reported, 1 the first alone, 0 all; require_utf8: bytes that are
    not UTF-8 and a byte order mark are errors; nesting_limit: levels of
    nesting allowed (the thread's stack bounds it)."""
    data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    options = _options(version, flat, annotations_everywhere,
                       extends_for_constrainedby, max_errors, require_utf8,
                       nesting_limit)
    return Tree(_library().tarnwick_parse(data, len(data), ctypes.byref(options)))


def parse_file(path, version="3.2", flat=False, annotations_everywhere=False,
               extends_for_constrainedby=False, max_errors=1,
               require_utf8=False, nesting_limit=1000):
    """Parses a file's bytes, with the options of parse. A file that cannot
    be opened or read gives a tree with a diagnostic of kind "open" or
    "read" and the system's reason."""
    options = _options(version, flat, annotations_everywhere,
                       extends_for_constrainedby, max_errors, require_utf8,
                       nesting_limit)
    return Tree(_library().tarnwick_parse_file(os.fsencode(path), ctypes.byref(options)))


def check_library(path, version="3.2", flat=False, annotations_everywhere=False,
                  extends_for_constrainedby=False, max_errors=1,
                  require_utf8=False, nesting_limit=1000):
    """Checks every .mo file (.mof with flat) under a directory by the
    program's walk rules (those of -r) and gives a CheckedFile for each,
    sorted by path; a path that cannot be listed is one CheckedFile with an
    "open" diagnostic. Options as for parse."""
    options = _options(version, flat, annotations_everywhere,
                       extends_for_constrainedby, max_errors, require_utf8,
                       nesting_limit)
    lib = _library()
    handle = lib.tarnwick_check_library(os.fsencode(path), ctypes.byref(options))
    if not handle:
        raise MemoryError("tarnwick: the library could not be checked")
    try:
        files = []
        for file in range(lib.tarnwick_check_file_count(handle)):
            diagnostics = [
                Diagnostic(lib.tarnwick_check_diagnostic(handle, file, i).contents)
                for i in range(lib.tarnwick_check_diagnostic_count(handle, file))
            ]
            files.append(CheckedFile(os.fsdecode(lib.tarnwick_check_file_path(handle, file)),
                                     diagnostics))
        return files
    finally:
        lib.tarnwick_check_free(handle)
