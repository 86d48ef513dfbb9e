// The C interface (tarnwick/tarnwick.h) over the C++ API: handles that own
// a SyntaxTree, nodes that carry a Node's bytes, diagnostics as C structs
// whose strings point into the tree's own. No exception leaves a call.
#include "library/c_interface.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tarnwick/syntax.h"
#include "tarnwick/tarnwick.h"

using tarnwick::Diagnostic;
using tarnwick::Node;
using tarnwick::ParseOptions;
using tarnwick::SyntaxTree;

// The entries of diagnostics hold raw pointers into strings that tree owns, so adopt fills the
// list only once tree is in its final place on the heap. Replacing or moving tree afterwards would
// leave those pointers dangling.
struct tarnwick_tree {
  SyntaxTree tree;
  std::vector<tarnwick_diagnostic> diagnostics;
};

// The result of a library check, one File for each file reported on. The list owned has to stay
// unchanged once diagnostics is filled: a short std::string can keep its characters inside the
// object itself, so moving a Diagnostic would break its view.
struct tarnwick_check {
  struct File {
    std::string path;
    std::vector<Diagnostic> owned;
    std::vector<tarnwick_diagnostic> diagnostics;  // views of owned
  };
  std::vector<File> files;
};

namespace {

// The codes are the C++ API's.
static_assert(TARNWICK_TOKEN_IDENT ==
              static_cast<int>(tarnwick::TokenKind::IDENT));
// Codes pass between the two interfaces by plain casts, so the two lists must agree number by
// number. These assertions check chosen codes, not the whole list.
static_assert(TARNWICK_TOKEN_END_OF_INPUT ==
              static_cast<int>(tarnwick::TokenKind::END_OF_INPUT));
static_assert(TARNWICK_TOKEN_PURE_ ==
              static_cast<int>(tarnwick::TokenKind::PURE_));
static_assert(TARNWICK_NODE_leaf == static_cast<int>(tarnwick::NodeKind::leaf));
static_assert(TARNWICK_NODE_class_definition ==
              static_cast<int>(tarnwick::NodeKind::class_definition));
static_assert(TARNWICK_DIAGNOSTIC_internal ==
              static_cast<int>(tarnwick::DiagnosticKind::internal));

// A tarnwick_node is a Node's bytes: a Node is two pointers, copied as
// they are.
static_assert(sizeof(Node) == sizeof(tarnwick_node));
// Needed for the memcpy in toNode and fromNode to carry a Node across and back with its value
// intact.
static_assert(std::is_trivially_copyable_v<Node>);

// The bytes are taken as they are, with no check. The node must therefore come from fromNode, and
// its tree must still be alive when the result is used.
Node toNode(tarnwick_node node) {
  Node made;
  std::memcpy(static_cast<void*>(&made), &node, sizeof made);
  return made;
}

// A null Node becomes an all-zero struct instead of a copy of its bytes, so each null node handed
// to a caller looks the same.
tarnwick_node fromNode(Node node) {
  tarnwick_node made{};
  if (node) std::memcpy(&made, static_cast<const void*>(&node), sizeof made);
  return made;
}

// Names with a terminating NUL, made once: the C++ API's are views that
// need not end in one.
template <typename Kind, int Count>
struct NameTable {
  // Filled by the constructor and not changed later, so the c_str pointers handed out hold as long
  // as the table does.
  std::string names[Count];
  template <typename NameOf>
  explicit NameTable(NameOf nameOf) {
    // Asks for a name for each code from 0 to Count - 1, so nameOf must accept that whole range,
    // gaps included.
    for (int code = 0; code < Count; ++code)
      names[code] = std::string(nameOf(static_cast<Kind>(code)));
  }
  // A code outside the table gives "" and not null: with a Count of 10, codes -1 and 10 both do,
  // while 9 gives the last name.
  const char* operator()(int code) const {
    return code >= 0 && code < Count ? names[code].c_str() : "";
  }
};

// The table is a function-local static, built on the first call; the language makes that safe when
// threads race to it. The names then last until the program ends, independent of any tree.
const char* tokenName(int code) {
  static const NameTable<tarnwick::TokenKind, TARNWICK_TOKEN_KIND_END> table(
      [](tarnwick::TokenKind kind) {
        // This code is kept from tokenKindName and gets an empty name, the same answer as for a
        // code out of range.
        return static_cast<int>(kind) == TARNWICK_TOKEN_UNASSIGNED_58
                   ? std::string_view()
                   : tarnwick::tokenKindName(kind);
      });
  return table(code);
}

const char* nodeName(int code) {
  static const NameTable<tarnwick::NodeKind, TARNWICK_NODE_KIND_END> table(
      tarnwick::nodeKindName);
  return table(code);
}

// The names are string literals made from the entries of the .def file, so no NameTable is needed.
// The code is the index, which means the entries must stand in the order of the DiagnosticKind
// values.
const char* diagnosticName(int code) {
  static const char* const names[] = {
#define DIAGNOSTIC_KIND(Name, kind, ruleId, title, message, description) #Name,
#include "tarnwick/diagnostic_kinds.def"
  };
  return code >= 0 && code < TARNWICK_DIAGNOSTIC_KIND_END ? names[code] : "";
}

// Whether the caller's options reach to a field.
#define TARNWICK_HAS_FIELD(options, field) \
  ((options)->struct_size >=               \
   offsetof(tarnwick_options, field) + sizeof((options)->field))

// Starts from the defaults and lays over them the fields that the caller's struct_size covers in
// full. A caller whose struct ends after version keeps the defaults for annotations_everywhere and
// the later fields; a null pointer keeps them all.
ParseOptions toOptions(const tarnwick_options* given) {
  tarnwick_options options;
  tarnwick_options_init(&options);
  if (given) {
// The size is tested before the field is read, because a caller built with a shorter struct owns
// no memory beyond struct_size.
#define TARNWICK_TAKE(field) \
  if (TARNWICK_HAS_FIELD(given, field)) options.field = given->field;
    TARNWICK_TAKE(dialect)
    TARNWICK_TAKE(version)
    TARNWICK_TAKE(annotations_everywhere)
    TARNWICK_TAKE(extends_for_constrainedby)
    TARNWICK_TAKE(max_errors)
    TARNWICK_TAKE(require_utf8)
    TARNWICK_TAKE(nesting_limit)
#undef TARNWICK_TAKE
  }
  ParseOptions made;
  // A dialect value other than flat Modelica, even an unknown one, selects Modelica.
  made.dialect = options.dialect == TARNWICK_DIALECT_FLAT_MODELICA
                     ? tarnwick::Dialect::flatModelica
                     : tarnwick::Dialect::modelica;
  made.version = options.version;
  made.annotationsEverywhere = options.annotations_everywhere != 0;
  made.extendsForConstrainedby = options.extends_for_constrainedby != 0;
  made.requireUtf8 = options.require_utf8 != 0;
  made.nestingLimit = options.nesting_limit;
  // A negative limit is taken as the default, the first error alone.
  made.maxErrors =
      options.max_errors < 0 ? 1 : static_cast<std::size_t>(options.max_errors);
  return made;
}

// The C view of a diagnostic; its strings are the diagnostic's.
tarnwick_diagnostic view(const Diagnostic& diagnostic) {
  // Zeroed first, so a field not set below reads as zero or null.
  tarnwick_diagnostic made{};
  made.struct_size = sizeof made;
  made.kind = static_cast<int>(diagnostic.kind);
  made.kind_name = diagnosticName(made.kind);
  made.line = diagnostic.line;
  made.column = diagnostic.column;
  made.end_line = diagnostic.endLine;
  made.end_column = diagnostic.endColumn;
  made.reported_line = diagnostic.reportedLine;
  made.offset = diagnostic.offset;
  made.length = diagnostic.length;
  // These pointers hold only while the Diagnostic stays where it is, unchanged. Callers of view
  // must therefore pass one that is already in its final place, never a temporary.
  made.message = diagnostic.message.c_str();
  made.expected = diagnostic.expected.c_str();
  made.received = diagnostic.received.c_str();
  made.reason = diagnostic.reason.c_str();
  return made;
}

// Takes the tree over and returns a handle the caller must free, or null when memory runs out. The
// views are made from made->tree, not from the parameter, whose contents have been moved away by
// then.
tarnwick_tree* adopt(SyntaxTree tree) {
  auto* made = new (std::nothrow) tarnwick_tree{std::move(tree), {}};
  if (!made) return nullptr;
  try {
    for (const Diagnostic* diagnostic : tarnwick::c::diagnosticsOf(made->tree))
      made->diagnostics.push_back(view(*diagnostic));
  } catch (...) {
    // The handle has no other owner yet, so it is released here before null is returned.
    delete made;
    return nullptr;
  }
  return made;
}

// A view of bytes: the pointer, and their count through length.
const char* bytes(std::string_view text, size_t* length) {
  // The length is optional, but the bytes need not end in a NUL, so a caller that passes null
  // cannot tell where they stop.
  if (length) *length = text.size();
  // An empty view may carry a null pointer; it is replaced by "" so that callers always get a
  // readable address.
  return text.data() ? text.data() : "";
}

}  // namespace

extern "C" {

const char* tarnwick_token_kind_name(int kind) { return tokenName(kind); }
const char* tarnwick_node_kind_name(int kind) { return nodeName(kind); }
const char* tarnwick_diagnostic_kind_name(int kind) {
  return diagnosticName(kind);
}

// The copy is made once and kept, so the pointer stays good for the rest of the program.
const char* tarnwick_version(void) {
  static const std::string text(tarnwick::version());
  return text.c_str();
}

void tarnwick_options_init(tarnwick_options* options) {
  if (!options) return;
  *options = tarnwick_options TARNWICK_OPTIONS_INIT;
}

// Returns -1 both for a null text and for one that yields no version number.
int tarnwick_version_number(const char* text) {
  if (!text) return -1;
  return tarnwick::versionNumber(text).value_or(-1);
}

// Null means a bad argument or an exception, not a syntax error: a tree that is not ok is still
// returned, with its diagnostics. The caller frees it with tarnwick_tree_free.
tarnwick_tree* tarnwick_parse(const char* text, size_t length,
                              const tarnwick_options* options) {
  // A null text of length 0 is let through as empty input; with a length above 0 there would be
  // nothing to read.
  if (!text && length > 0) return nullptr;
  try {
    // The input is copied by length, so it may contain NUL bytes, and the caller may release its
    // buffer once the call returns.
    std::string input(text ? text : "", text ? length : 0);
    return adopt(tarnwick::parse(std::move(input), toOptions(options)));
  } catch (...) {
    return nullptr;
  }
}

tarnwick_tree* tarnwick_parse_file(const char* path,
                                   const tarnwick_options* options) {
  if (!path) return nullptr;
  try {
    return adopt(tarnwick::parseFile(path, toOptions(options)));
  } catch (...) {
    return nullptr;
  }
}

// Ends the strings and diagnostics read from the tree as well. Null is allowed, since deleting it
// does nothing.
void tarnwick_tree_free(tarnwick_tree* tree) { delete tree; }

int tarnwick_tree_ok(const tarnwick_tree* tree) {
  return tree && tree->tree.ok() ? 1 : 0;
}

const char* tarnwick_tree_source(const tarnwick_tree* tree, size_t* length) {
  return bytes(tree ? tree->tree.source() : std::string_view(), length);
}

size_t tarnwick_tree_diagnostic_count(const tarnwick_tree* tree) {
  return tree ? tree->diagnostics.size() : 0;
}

// The pointer stays good until the tree is freed, as the list no longer grows once adopt has
// returned.
const tarnwick_diagnostic* tarnwick_tree_diagnostic(const tarnwick_tree* tree,
                                                    size_t index) {
  if (!tree || index >= tree->diagnostics.size()) return nullptr;
  return &tree->diagnostics[index];
}

tarnwick_node tarnwick_tree_root(const tarnwick_tree* tree) {
  return tree ? fromNode(tree->tree.root()) : tarnwick_node{};
}

int tarnwick_node_is_null(tarnwick_node node) { return toNode(node) ? 0 : 1; }

int tarnwick_node_is_leaf(tarnwick_node node) {
  return toNode(node).isLeaf() ? 1 : 0;
}

int tarnwick_node_kind(tarnwick_node node) {
  return static_cast<int>(toNode(node).kind());
}

// A leaf is named by its token kind, any other node by its node kind; a null node gives "".
const char* tarnwick_node_name(tarnwick_node node) {
  const Node at = toNode(node);
  if (!at) return "";
  return at.isLeaf() ? tokenName(static_cast<int>(at.tokenKind()))
                     : nodeName(static_cast<int>(at.kind()));
}

size_t tarnwick_node_child_count(tarnwick_node node) {
  return toNode(node).childCount();
}

// Walks the siblings from the first child: index 2 takes two steps. Visiting all children by index
// therefore costs quadratic time, which first_child with next_sibling avoids. An index past the
// end gives a null node.
tarnwick_node tarnwick_node_child(tarnwick_node node, size_t index) {
  const Node at = toNode(node);
  if (index >= at.childCount()) return tarnwick_node{};
  Node child = at.firstChild();
  for (; index > 0 && child; --index) child = child.nextSibling();
  return fromNode(child);
}

tarnwick_node tarnwick_node_first_child(tarnwick_node node) {
  return fromNode(toNode(node).firstChild());
}

tarnwick_node tarnwick_node_next_sibling(tarnwick_node node) {
  return fromNode(toNode(node).nextSibling());
}

int tarnwick_node_token_kind(tarnwick_node node) {
  return static_cast<int>(toNode(node).tokenKind());
}

// Unlike tarnwick_node_name, this gives "" for a node that is not a leaf.
const char* tarnwick_node_token_name(tarnwick_node node) {
  const Node at = toNode(node);
  return at.isLeaf() ? tokenName(static_cast<int>(at.tokenKind())) : "";
}

const char* tarnwick_node_text(tarnwick_node node, size_t* length) {
  return bytes(toNode(node).text(), length);
}

const char* tarnwick_node_source(tarnwick_node node, size_t* length) {
  return bytes(toNode(node).source(), length);
}

uint64_t tarnwick_node_line(tarnwick_node node) { return toNode(node).line(); }

uint64_t tarnwick_node_column(tarnwick_node node) {
  return toNode(node).column();
}

uint64_t tarnwick_node_offset(tarnwick_node node) {
  return toNode(node).range().offset;
}

uint64_t tarnwick_node_length(tarnwick_node node) {
  return toNode(node).range().length;
}

// A null result means a null path or an exception; a check that finds nothing to report on returns
// a handle with no files. The caller frees it with tarnwick_check_free.
tarnwick_check* tarnwick_check_library(const char* path,
                                       const tarnwick_options* options) {
  if (!path) return nullptr;
  try {
    ParseOptions parsing = toOptions(options);
    parsing.checkOnly = true;  // the diagnostics alone
    auto* made = new tarnwick_check;
    try {
      for (tarnwick::c::CheckedFile& file :
           tarnwick::c::checkLibrary(path, parsing)) {
        // The path and diagnostics are moved out of the temporary list, and the views start empty,
        // to be filled by the loop below.
        made->files.push_back(
            {std::move(file.path), std::move(file.diagnostics), {}});
      }
      // The views once nothing moves any more.
      for (tarnwick_check::File& file : made->files)
        for (const Diagnostic& diagnostic : file.owned)
          file.diagnostics.push_back(view(diagnostic));
    } catch (...) {
      // Frees the half-built result, then passes the exception to the outer handler, which turns
      // it into null.
      delete made;
      throw;
    }
    return made;
  } catch (...) {
    return nullptr;
  }
}

void tarnwick_check_free(tarnwick_check* check) { delete check; }

size_t tarnwick_check_file_count(const tarnwick_check* check) {
  return check ? check->files.size() : 0;
}

const char* tarnwick_check_file_path(const tarnwick_check* check, size_t file) {
  if (!check || file >= check->files.size()) return "";
  return check->files[file].path.c_str();
}

size_t tarnwick_check_diagnostic_count(const tarnwick_check* check,
                                       size_t file) {
  if (!check || file >= check->files.size()) return 0;
  return check->files[file].diagnostics.size();
}

// Both indexes are checked, the file first, because the second is measured against that file's own
// list. The pointer holds until the check is freed.
const tarnwick_diagnostic* tarnwick_check_diagnostic(
    const tarnwick_check* check, size_t file, size_t index) {
  if (!check || file >= check->files.size()) return nullptr;
  const auto& diagnostics = check->files[file].diagnostics;
  return index < diagnostics.size() ? &diagnostics[index] : nullptr;
}

}  // extern "C"
