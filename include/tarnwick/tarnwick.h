/* The Modelica and Flat Modelica syntax checker as a C library: the C
 * interface of libtarnwick, for C programs and for other languages' foreign
 * function interfaces.
 *
 *   tarnwick_options options;
 *   tarnwick_options_init(&options);           (or = TARNWICK_OPTIONS_INIT)
 *   options.version = 36;                      (3.6; the default is 3.2)
 *   tarnwick_tree* tree = tarnwick_parse(text, length, &options);
 *   for (size_t i = 0; i < tarnwick_tree_diagnostic_count(tree); ++i) {
 *     const tarnwick_diagnostic* d = tarnwick_tree_diagnostic(tree, i);
 *     printf("%llu:%llu: %s\n", (unsigned long long)d->line,
 *            (unsigned long long)d->column, d->message);
 *   }
 *   tarnwick_node root = tarnwick_tree_root(tree);   (walk it)
 *   tarnwick_tree_free(tree);
 *
 * Handles: a tarnwick_tree and a tarnwick_check are opaque and owned by the
 * caller, who frees them (tarnwick_tree_free, tarnwick_check_free). A
 * tarnwick_node is a small value (two pointers, opaque) that views a node
 * of a tree; copy it freely. A node with both words null is the null node.
 *
 * Borrowed strings: every pointer the calls return (texts, names, messages,
 * diagnostics, paths) belongs to the handle it came from and stays valid
 * until that handle is freed; names of kinds are static. Node texts and
 * sources are not terminated by a NUL: they come with their length, and may
 * hold any byte. The strings of a diagnostic and the names are terminated.
 *
 * Safety: every call takes a null handle, a null node, a null pointer for
 * an optional out-parameter, an index out of range and any length, and
 * answers as for something empty: 0, "", a null node, a null pointer
 * (documented per call). Nothing here calls abort or throws.
 *
 * Threads: a parse keeps no state outside its own tree; parses may run on
 * any threads at once, and one tree (or check) may be read from several
 * threads at once, as long as none frees it meanwhile.
 *
 * Stability: the layouts of tarnwick_options and tarnwick_diagnostic only
 * grow at their ends (each carries its size in struct_size), the codes and
 * names of the kinds never change, and no call is removed or changes its
 * signature within libtarnwick.so.1.
 *
 * This header is C99 (and compiles as C++); it includes only <stddef.h> and
 * <stdint.h> and the kind lists beside it. */
#ifndef TARNWICK_TARNWICK_H
#define TARNWICK_TARNWICK_H

#include <stddef.h>
#include <stdint.h>

/* The version of this header, the same as <tarnwick/syntax.h>'s (the build
 * checks both). tarnwick_version() says which library a program runs with. */
#define TARNWICK_VERSION_MAJOR 1
#define TARNWICK_VERSION_MINOR 0
#define TARNWICK_VERSION_PATCH 0
#define TARNWICK_VERSION_NUMBER                                    \
  (TARNWICK_VERSION_MAJOR * 10000 + TARNWICK_VERSION_MINOR * 100 + \
   TARNWICK_VERSION_PATCH)

/* The exported calls, as TARNWICK_API in <tarnwick/syntax.h>. */
#ifndef TARNWICK_API
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(TARNWICK_BUILDING_SHARED)
#define TARNWICK_API __declspec(dllexport)
#elif defined(TARNWICK_SHARED)
#define TARNWICK_API __declspec(dllimport)
#else
#define TARNWICK_API
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define TARNWICK_API __attribute__((visibility("default")))
#else
#define TARNWICK_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- kinds */

/* The kinds with the codes of the C++ API (the same lists): a token kind
 * is TARNWICK_TOKEN_ and the enumerator of token_kinds.def
 * (TARNWICK_TOKEN_IDENT, TARNWICK_TOKEN_TRUE_), a node kind TARNWICK_NODE_
 * and its name (TARNWICK_NODE_class_definition, TARNWICK_NODE_leaf), a
 * diagnostic kind TARNWICK_DIAGNOSTIC_ and its name
 * (TARNWICK_DIAGNOSTIC_syntax). Calls take and give them as int. Codes are
 * never renumbered: store them. */
enum {
  TARNWICK_TOKEN_NONE = 0,
#define KEYWORD(Name, spelling, since) TARNWICK_TOKEN_##Name,
#include "tarnwick/token_kinds.def"
  TARNWICK_TOKEN_UNASSIGNED_58,
#define TOKEN(Name, spelling) TARNWICK_TOKEN_##Name,
#include "tarnwick/token_kinds.def"
#define ADDED_KEYWORD(Name, spelling, since) TARNWICK_TOKEN_##Name,
#include "tarnwick/token_kinds.def"
  TARNWICK_TOKEN_KIND_END /* one past the last code */
};

enum {
#define NODE_KIND(name) TARNWICK_NODE_##name,
#include "tarnwick/node_kinds.def"
  TARNWICK_NODE_KIND_END /* one past the last code */
};

enum {
#define DIAGNOSTIC_KIND(Name, kind, ruleId, title, message, description) \
  TARNWICK_DIAGNOSTIC_##Name,
#include "tarnwick/diagnostic_kinds.def"
  TARNWICK_DIAGNOSTIC_KIND_END /* one past the last code */
};

/* The names of the kinds, as the C++ API and the tree formats give them
 * ("IDENT", "TRUE", "EOF"; "class_definition"; "syntax"): static, and ""
 * for a code that names no kind. */
TARNWICK_API const char* tarnwick_token_kind_name(int kind);
TARNWICK_API const char* tarnwick_node_kind_name(int kind);
TARNWICK_API const char* tarnwick_diagnostic_kind_name(int kind);

/* The version of the library the program runs with ("1.0.0"), which can be
 * newer than the header's TARNWICK_VERSION_*. */
TARNWICK_API const char* tarnwick_version(void);

/* ---------------------------------------------------------------- options */

enum {
  TARNWICK_DIALECT_MODELICA = 0,      /* files .mo */
  TARNWICK_DIALECT_FLAT_MODELICA = 1, /* files .mof */
};

/* How to parse. Set struct_size to sizeof(tarnwick_options) (the init
 * function and macro do): a library newer than the program reads only the
 * fields the program knew of and takes the defaults for the others. Every
 * call that takes options takes a null pointer as the defaults. */
typedef struct tarnwick_options {
  size_t struct_size;
  /* TARNWICK_DIALECT_MODELICA (the default) or ..._FLAT_MODELICA. */
  int dialect;
  /* The language version times ten: 22, 30, 31, 32 (the default, as the
   * program's), 33, 34, 35, 36. Below 22 it is taken as 22, above 36 as 36.
   * tarnwick_version_number("3.6") reads the usual form. */
  int version;
  /* Nonzero: annotations allowed everywhere an element may stand (the
   * program's -a). */
  int annotations_everywhere;
  /* Nonzero: "extends" accepted in place of "constrainedby" (-x). */
  int extends_for_constrainedby;
  /* The most errors a parse reports: 1 (the default) stops at the first,
   * as the program; 0 reports all it can. */
  int max_errors;
  /* Nonzero: the input must be UTF-8 without a byte order mark (an error of
   * kind encoding otherwise). */
  int require_utf8;
  /* Levels of nesting allowed, 1000 by default (see <tarnwick/syntax.h>:
   * the stack of the parsing thread bounds it). Below 1 it is taken as 1. */
  int nesting_limit;
} tarnwick_options;

#define TARNWICK_OPTIONS_INIT \
  { sizeof(tarnwick_options), TARNWICK_DIALECT_MODELICA, 32, 0, 0, 1, 0, 1000 }

/* Sets every field to its default, struct_size included; nothing for a
 * null pointer. */
TARNWICK_API void tarnwick_options_init(tarnwick_options* options);

/* A version written "#" or "#.#" as tarnwick_options.version takes it
 * ("3.4" is 34, "3" is 30); -1 for a null pointer or any other form. */
TARNWICK_API int tarnwick_version_number(const char* text);

/* ---------------------------------------------------------------- parse */

typedef struct tarnwick_tree tarnwick_tree;

/* Parses length bytes at text (copied: the caller may free them at once).
 * A null text with length 0 is the empty input. Null only for a null text
 * with a length above 0, or when not even the tree could be made (out of
 * memory): running out of memory later is a diagnostic of kind memory. */
TARNWICK_API tarnwick_tree* tarnwick_parse(const char* text, size_t length,
                                           const tarnwick_options* options);

/* Parses a file's bytes as they are. A file that cannot be opened or read
 * gives a tree with one diagnostic of kind open or read, with the system's
 * reason ("No such file or directory"). Null for a null path. */
TARNWICK_API tarnwick_tree* tarnwick_parse_file(
    const char* path, const tarnwick_options* options);

/* Frees a tree and everything borrowed from it; nothing for null. */
TARNWICK_API void tarnwick_tree_free(tarnwick_tree* tree);

/* Nonzero when the input was parsed without error; 0 for null. */
TARNWICK_API int tarnwick_tree_ok(const tarnwick_tree* tree);

/* The input's bytes as given, and their count in *length (when length is
 * not null); "" and 0 for null. */
TARNWICK_API const char* tarnwick_tree_source(const tarnwick_tree* tree,
                                              size_t* length);

/* ---------------------------------------------------------------- errors */

/* One diagnostic. Lines count line feeds from 1; columns count characters
 * (code points; each byte of invalid UTF-8 one) from 1; offsets and lengths
 * count bytes. The kinds open, read, memory and internal have no place: 0
 * in all positions. Fields are only ever added at the end: read struct_size
 * before a field newer than your header. */
typedef struct tarnwick_diagnostic {
  size_t struct_size;
  int kind;              /* a TARNWICK_DIAGNOSTIC_ code */
  const char* kind_name; /* "lexical", "syntax", ... */
  uint64_t line;         /* where the range starts */
  uint64_t column;
  uint64_t end_line; /* where it ends: one past its last character */
  uint64_t end_column;
  /* The line of the program's message ("syntax error on line N"): line,
   * but where the input ended for an unclosed string or comment. */
  uint64_t reported_line;
  uint64_t offset; /* the range in bytes */
  uint64_t length;
  /* The program's text after "syntax error on line N: ", or the kind's own
   * ("could not open"). */
  const char* message;
  /* Of a syntax error: what was expected ("`;`") and what came ("`end`");
   * "" otherwise. */
  const char* expected;
  const char* received;
  /* Of open and read: the system's reason; "" otherwise. */
  const char* reason;
} tarnwick_diagnostic;

/* The diagnostics of a tree in input order: none when it is ok; 0 and null
 * for a null tree or an index past the last. */
TARNWICK_API size_t tarnwick_tree_diagnostic_count(const tarnwick_tree* tree);
TARNWICK_API const tarnwick_diagnostic* tarnwick_tree_diagnostic(
    const tarnwick_tree* tree, size_t index);

/* ---------------------------------------------------------------- nodes */

/* A view of a node: an internal node (one applied grammar rule) or a leaf
 * (one token). Valid while its tree lives. */
typedef struct tarnwick_node {
  const void* opaque[2];
} tarnwick_node;

/* The root, a stored_definition node; the null node when the tree has
 * none (an error, or a null tree). */
TARNWICK_API tarnwick_node tarnwick_tree_root(const tarnwick_tree* tree);

/* Nonzero for the null node. */
TARNWICK_API int tarnwick_node_is_null(tarnwick_node node);
/* Nonzero for a leaf; 0 for an internal node and the null node. */
TARNWICK_API int tarnwick_node_is_leaf(tarnwick_node node);
/* The rule of an internal node; TARNWICK_NODE_leaf for a leaf and for the
 * null node. */
TARNWICK_API int tarnwick_node_kind(tarnwick_node node);
/* The name of the node's kind ("class_definition"), or of a leaf's token
 * kind ("IDENT"); "" for the null node. */
TARNWICK_API const char* tarnwick_node_name(tarnwick_node node);

/* The children in order: their count, the child at an index (null past the
 * last; it walks index siblings), or the first and then each one's next
 * (null after the last). Leaves and the null node have none. */
TARNWICK_API size_t tarnwick_node_child_count(tarnwick_node node);
TARNWICK_API tarnwick_node tarnwick_node_child(tarnwick_node node,
                                               size_t index);
TARNWICK_API tarnwick_node tarnwick_node_first_child(tarnwick_node node);
TARNWICK_API tarnwick_node tarnwick_node_next_sibling(tarnwick_node node);

/* Of a leaf: its token kind and its name ("IDENT"); TARNWICK_TOKEN_NONE and
 * "" for other nodes. */
TARNWICK_API int tarnwick_node_token_kind(tarnwick_node node);
TARNWICK_API const char* tarnwick_node_token_name(tarnwick_node node);
/* Of a leaf: its text as the checker reads it (strings with their quotes,
 * escapes replaced), its byte count in *length; "" and 0 for other nodes. */
TARNWICK_API const char* tarnwick_node_text(tarnwick_node node, size_t* length);
/* The bytes of the input the node covers, as written (comments between its
 * leaves included), their count in *length; "" and 0 for a node without
 * leaves. */
TARNWICK_API const char* tarnwick_node_source(tarnwick_node node,
                                              size_t* length);
/* Where the node begins: the line of its first leaf (from 1) and the column
 * of its first byte in characters (from 1); 0 for a node without leaves. */
TARNWICK_API uint64_t tarnwick_node_line(tarnwick_node node);
TARNWICK_API uint64_t tarnwick_node_column(tarnwick_node node);
/* Its byte range in the input: the offset of its first byte and the count
 * of its bytes; 0 and 0 for a node without leaves. */
TARNWICK_API uint64_t tarnwick_node_offset(tarnwick_node node);
TARNWICK_API uint64_t tarnwick_node_length(tarnwick_node node);

/* ---------------------------------------------------------------- libraries */

typedef struct tarnwick_check tarnwick_check;

/* Checks every file of the dialect's suffix (.mo, .mof with Flat Modelica)
 * under a directory, by the program's rules for -r: links to directories
 * are followed (a link back up the tree is not walked again), only regular
 * files (and links to them) are checked, a directory named like a file of
 * the suffix is reported as one that could not be opened, a directory that
 * cannot be listed is passed over, one that can be listed but not entered
 * is reported. A path that names a file of the suffix is checked alone; a
 * path that cannot be listed is reported (kind open). The files come
 * sorted by path (bytewise), each named as the program names it: the path
 * as given, "/", the names below it. Null for a null path or when out of
 * memory. Runs on the calling thread. */
TARNWICK_API tarnwick_check* tarnwick_check_library(
    const char* path, const tarnwick_options* options);
TARNWICK_API void tarnwick_check_free(tarnwick_check* check);

/* The files checked or reported, and of each its path and diagnostics
 * (none for a valid file): 0, null or "" for a null check or an index past
 * the last. */
TARNWICK_API size_t tarnwick_check_file_count(const tarnwick_check* check);
TARNWICK_API const char* tarnwick_check_file_path(const tarnwick_check* check,
                                                  size_t file);
TARNWICK_API size_t tarnwick_check_diagnostic_count(const tarnwick_check* check,
                                                    size_t file);
TARNWICK_API const tarnwick_diagnostic* tarnwick_check_diagnostic(
    const tarnwick_check* check, size_t file, size_t index);

#ifdef __cplusplus
}
#endif

#endif /* TARNWICK_TARNWICK_H */
