"""The shared library libtarnwick.so.1 and the C calls of tarnwick.h."""

import ctypes
import ctypes.util
import os
import threading

from . import _installed

SONAME = "libtarnwick.so.1"


class LibraryNotFoundError(OSError):
    """The shared library could not be loaded; the message says where it
    was looked for."""


class NodeHandle(ctypes.Structure):
    """tarnwick_node: two opaque words, both null for the null node."""

    _fields_ = [("opaque", ctypes.c_void_p * 2)]


class DiagnosticStruct(ctypes.Structure):
    """tarnwick_diagnostic, the fields of version 1.0."""

    _fields_ = [
        ("struct_size", ctypes.c_size_t),
        ("kind", ctypes.c_int),
        ("kind_name", ctypes.c_char_p),
        ("line", ctypes.c_uint64),
        ("column", ctypes.c_uint64),
        ("end_line", ctypes.c_uint64),
        ("end_column", ctypes.c_uint64),
        ("reported_line", ctypes.c_uint64),
        ("offset", ctypes.c_uint64),
        ("length", ctypes.c_uint64),
        ("message", ctypes.c_char_p),
        ("expected", ctypes.c_char_p),
        ("received", ctypes.c_char_p),
        ("reason", ctypes.c_char_p),
    ]


class OptionsStruct(ctypes.Structure):
    """tarnwick_options, the fields of version 1.0."""

    _fields_ = [
        ("struct_size", ctypes.c_size_t),
        ("dialect", ctypes.c_int),
        ("version", ctypes.c_int),
        ("annotations_everywhere", ctypes.c_int),
        ("extends_for_constrainedby", ctypes.c_int),
        ("max_errors", ctypes.c_int),
        ("require_utf8", ctypes.c_int),
        ("nesting_limit", ctypes.c_int),
    ]


_p = ctypes.c_void_p
_size = ctypes.c_size_t
_node = NodeHandle
_diagnostic = ctypes.POINTER(DiagnosticStruct)
_bytes = ctypes.POINTER(ctypes.c_char)

# name: (result, arguments)
_CALLS = {
    "tarnwick_version": (ctypes.c_char_p, []),
    "tarnwick_version_number": (ctypes.c_int, [ctypes.c_char_p]),
    "tarnwick_token_kind_name": (ctypes.c_char_p, [ctypes.c_int]),
    "tarnwick_node_kind_name": (ctypes.c_char_p, [ctypes.c_int]),
    "tarnwick_diagnostic_kind_name": (ctypes.c_char_p, [ctypes.c_int]),
    "tarnwick_options_init": (None, [ctypes.POINTER(OptionsStruct)]),
    "tarnwick_parse": (_p, [ctypes.c_char_p, _size, ctypes.POINTER(OptionsStruct)]),
    "tarnwick_parse_file": (_p, [ctypes.c_char_p, ctypes.POINTER(OptionsStruct)]),
    "tarnwick_tree_free": (None, [_p]),
    "tarnwick_tree_ok": (ctypes.c_int, [_p]),
    "tarnwick_tree_source": (_bytes, [_p, ctypes.POINTER(_size)]),
    "tarnwick_tree_diagnostic_count": (_size, [_p]),
    "tarnwick_tree_diagnostic": (_diagnostic, [_p, _size]),
    "tarnwick_tree_root": (_node, [_p]),
    "tarnwick_node_is_null": (ctypes.c_int, [_node]),
    "tarnwick_node_is_leaf": (ctypes.c_int, [_node]),
    "tarnwick_node_kind": (ctypes.c_int, [_node]),
    "tarnwick_node_name": (ctypes.c_char_p, [_node]),
    "tarnwick_node_child_count": (_size, [_node]),
    "tarnwick_node_child": (_node, [_node, _size]),
    "tarnwick_node_first_child": (_node, [_node]),
    "tarnwick_node_next_sibling": (_node, [_node]),
    "tarnwick_node_token_kind": (ctypes.c_int, [_node]),
    "tarnwick_node_token_name": (ctypes.c_char_p, [_node]),
    "tarnwick_node_text": (_bytes, [_node, ctypes.POINTER(_size)]),
    "tarnwick_node_source": (_bytes, [_node, ctypes.POINTER(_size)]),
    "tarnwick_node_line": (ctypes.c_uint64, [_node]),
    "tarnwick_node_column": (ctypes.c_uint64, [_node]),
    "tarnwick_node_offset": (ctypes.c_uint64, [_node]),
    "tarnwick_node_length": (ctypes.c_uint64, [_node]),
    "tarnwick_check_library": (_p, [ctypes.c_char_p, ctypes.POINTER(OptionsStruct)]),
    "tarnwick_check_free": (None, [_p]),
    "tarnwick_check_file_count": (_size, [_p]),
    "tarnwick_check_file_path": (ctypes.c_char_p, [_p, _size]),
    "tarnwick_check_diagnostic_count": (_size, [_p, _size]),
    "tarnwick_check_diagnostic": (_diagnostic, [_p, _size, _size]),
}


def _candidates():
    """Where the library is looked for, in order: (what, path or None, what
    None means)."""
    yield "TARNWICK_LIBRARY", os.environ.get("TARNWICK_LIBRARY") or None, "not set"
    yield "the path written at install", _installed.LIBRARY, "none (not installed)"
    yield "ctypes.util.find_library('tarnwick')", ctypes.util.find_library(
        "tarnwick"), "found nothing"
    yield "the SONAME through the loader's path", SONAME, ""


def _declare(library):
    for name, (result, arguments) in _CALLS.items():
        call = getattr(library, name)
        call.restype = result
        call.argtypes = arguments
    return library


_lock = threading.Lock()
_library = None


def library():
    """The loaded library with its calls declared; loaded on first use."""
    global _library
    with _lock:
        if _library is None:
            tried = []
            for what, path, absent in _candidates():
                if not path:
                    tried.append(f"{what}: {absent}")
                    continue
                try:
                    _library = _declare(ctypes.CDLL(path))
                    break
                except (OSError, AttributeError) as error:
                    tried.append(f"{what}: {path}: {error}")
            else:
                raise LibraryNotFoundError(
                    f"tarnwick: could not load the shared library {SONAME}; tried\n  "
                    + "\n  ".join(tried)
                    + "\nSet TARNWICK_LIBRARY to the library's path, or install "
                    "the package libtarnwick1."
                )
        return _library
