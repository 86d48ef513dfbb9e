// The Modelica and Flat Modelica syntax checker as a library.
//
//   tarnwick::SyntaxTree tree = tarnwick::parse(text, options);
//   if (tree.ok())  walk tree.root(), read tree.token(i), or tree.write(...)
//   else            read tree.diagnostic()
//
//   or, for the verdict alone, in less memory:
//   if (std::optional<tarnwick::Diagnostic> error = tarnwick::check(text))
//     read *error
//
// Memory: a SyntaxTree owns everything it hands out views of: the input
// bytes, the token list and the memory its nodes come from. Nodes, tokens
// and texts stay valid while their tree lives (moving a tree keeps them
// valid) and are freed all at once with it; nothing is freed node by node.
//
// Threads: a parse keeps no state outside its own SyntaxTree. Any number of
// parses may run at once on different threads; one tree may be read from
// several threads at once as long as none of them moves or destroys it.
//
// Errors: bad input never throws. A parse stops at the first error and
// reports it as a Diagnostic; running out of memory is reported the same way.
// With ParseOptions::maxErrors other than 1 it recovers instead: it goes on
// after each error, reports up to that many (diagnostics()), and gives a
// tree of the whole text, in which what it passed over sits in nodes of
// kind NodeKind::error.
//
// Nesting: the parser recurses once per level of nesting in the input
// (parentheses, calls, classes, modifications, statements), so the stack of
// the parsing thread bounds how deep an input can be. Past
// ParseOptions::nestingLimit levels the parse fails with
// DiagnosticKind::nesting instead of overflowing the stack. The default
// limit, kDefaultNestingLimit = 1000, fits an ordinary thread of 8 MB with a
// wide margin in every build type: one level takes at most 624 bytes of
// stack in an optimized build, 688 bytes in a debug build, 624 bytes under
// ThreadSanitizer and 1.8 KB under AddressSanitizer (measured over every
// kind of nesting; signed operands or calls with named arguments take the
// most), so 1000 levels take at most about 2 MB. Raise the limit
// only on a thread whose stack you made large enough (the tarnwick program
// runs the parser on a thread of 1 GiB and allows 100,000 levels). Under
// ThreadSanitizer the stack is not the only bound: the sanitizer follows at
// most 65,536 calls in progress on a thread, whatever its stack, and one
// level takes up to 8 parser calls, so keep the limit well below 8,000 there
// (the program takes at most 6,000).
//
// Versions: the header's TARNWICK_VERSION_* say which version it is,
// tarnwick::version() which library a program runs with. The API lives in
// the inline namespace tarnwick::v1 (written tarnwick:: all the same), which
// a release that breaks the ABI renames, so that a program built against
// one never links against another by mistake.
//
// This header compiles as C++17 and later and needs nothing beyond the
// standard library.
#ifndef TARNWICK_SYNTAX_H
#define TARNWICK_SYNTAX_H

// The version of this header, that of the CMake project (the build checks
// that they agree). The major version is that of the shared library's
// SONAME (libtarnwick.so.1) and of the inline namespace (v1).
#define TARNWICK_VERSION_MAJOR 1
#define TARNWICK_VERSION_MINOR 0
#define TARNWICK_VERSION_PATCH 0
// All three in one number for comparisons: 10000 * major + 100 * minor +
// patch (1.2.3 is 10203).
#define TARNWICK_VERSION_NUMBER                                    \
  (TARNWICK_VERSION_MAJOR * 10000 + TARNWICK_VERSION_MINOR * 100 + \
   TARNWICK_VERSION_PATCH)

// What the shared library exports: the declarations marked TARNWICK_API,
// nothing else (it is built with hidden visibility). On Windows a program
// that links the DLL defines TARNWICK_SHARED (the CMake target
// tarnwick::syntax_shared does it), which makes them imported.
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

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {
inline namespace v1 {

// ---------------------------------------------------------------- version

// The version of the library the program runs with, "1.0.0": with the
// shared library, that of the one loaded, which can be newer than the
// header the program was built with (TARNWICK_VERSION_*).
TARNWICK_API std::string_view version();

// ---------------------------------------------------------------- kinds

// The token kinds: the keywords of Modelica 3.2 (codes 1 to 57), every other
// kind, then the keywords that later versions added.
enum class TokenKind : std::int32_t {
  NONE = 0,
#define KEYWORD(Name, ...) Name,
#include "tarnwick/token_kinds.def"
  UNASSIGNED_58,
#define TOKEN(Name, ...) Name,
#include "tarnwick/token_kinds.def"
#define ADDED_KEYWORD(Name, ...) Name,
#include "tarnwick/token_kinds.def"
};

// The kinds of the internal nodes of the tree, one per grammar rule, and
// NodeKind::leaf, what Node::kind() gives for a leaf. The codes never
// change: a new kind takes the next code.
enum class NodeKind : std::int32_t {
#define NODE_KIND(name) name,
#include "tarnwick/node_kinds.def"
};

// The upper-case name of a token kind ("IDENT", "DOT_STAR"); "EOF" for the
// end of the input.
TARNWICK_API std::string_view tokenKindName(TokenKind kind);
// The name of a node kind as both tree formats write it ("class_definition").
TARNWICK_API std::string_view nodeKindName(NodeKind kind);

// ---------------------------------------------------------------- options

enum class Dialect : std::uint8_t {
  modelica,      // Modelica (files .mo)
  flatModelica,  // Flat Modelica (files .mof)
};

// The suffix of the files of a dialect: ".mo" or ".mof".
TARNWICK_API std::string_view sourceSuffix(Dialect dialect);
// Whether a file's name, or a path or URI that ends in it, ends in the
// suffix of the dialect's files, as the program's -r takes files and the
// language server its workspace's. Case counts ("M.MO" is not one); a name
// that is the suffix alone (".mo") is one.
TARNWICK_API bool isSourceName(std::string_view name, Dialect dialect);

// The language version written "#" or "#.#" (the program's -v, the
// server's version setting) as ParseOptions::version takes it: "3.4" is 34,
// "3" is 30. Nothing for any other form ("", "3.", "34", "3.4.1").
TARNWICK_API std::optional<int> versionNumber(std::string_view text);

inline constexpr int kDefaultNestingLimit = 1000;

struct ParseOptions {
  Dialect dialect = Dialect::modelica;
  // The language version times ten: 22, 30, 31, 32 (the default), 33, 34,
  // 35, 36. One below 22 is checked as 22, one above 36 as 36.
  int version = 32;
  // Annotations allowed everywhere an element may stand (the program's -a).
  bool annotationsEverywhere = false;
  // "extends" accepted in place of "constrainedby" (the program's -x).
  bool extendsForConstrainedby = false;
  // Only scan: the tree then has tokens and no root (the program's -t).
  bool scanOnly = false;
  // Parse without building the tree: ok() and diagnostic() are those of a
  // parse that builds it, and the tree has tokens and no root. What the
  // program does when it writes no tree.
  bool checkOnly = false;
  // Levels of nesting allowed; see the top of this header. Values below 1
  // are taken as 1.
  int nestingLimit = kDefaultNestingLimit;
  // The input must be UTF-8 without a byte order mark: the first run of
  // bytes that is not valid UTF-8 (anywhere, in strings and comments too)
  // or a byte order mark at the start fails the parse with
  // DiagnosticKind::encoding. It counts as a lexical error: one before the
  // scan's own error, or at the same byte, is reported in its place, and
  // either comes before any syntax error.
  bool requireUtf8 = false;
  // The diagnostics reported at most; 0 for all of them. At 1, the default,
  // the parse stops at the first error, as it always has. Otherwise it
  // recovers: the scan goes on after an unexpected character, which it
  // keeps as a token of kind COMMENT, the parse goes on after a syntax
  // error, and errors that only follow from the one before are not
  // reported. A nesting error ends the syntax errors. The first error of a
  // parse at 1 (a lexical error before any syntax error) is always among
  // those reported, with the earliest others, all in input order. Unless
  // scanOnly or checkOnly, the tree of an input with errors has a root.
  std::size_t maxErrors = 1;
};

// ---------------------------------------------------------------- tokens

struct Token {
  TokenKind kind = TokenKind::NONE;
  // The token's text as the checker reads it: a string with its double
  // quotes, a quoted identifier with its single quotes, escapes in both
  // replaced by the bytes they stand for; otherwise the bytes of the input.
  std::string_view text;
  // The line it begins on, counted from 1 (at most 4294967295: an input
  // with a token on a later line fails with a lexical error).
  std::uint32_t line = 0;
  // Where it lies in the input: the offset of its first byte and its length
  // in bytes. The end of the input is a token of length 0 at the input's
  // size, on the line of the last token (the line errors at the end are
  // reported on, which its column need not agree with).
  std::size_t offset = 0;
  std::size_t length = 0;
};

// ---------------------------------------------------------------- nodes

class SyntaxTree;
class ChildRange;

// A range of bytes of the input: the offset of its first byte and its
// length.
struct SourceRange {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// A view of a node of a tree: an internal node (one applied grammar rule)
// or a leaf (one consumed token). Cheap to copy; valid while its tree lives.
// A default-made Node is null: every call on it gives what it gives for a
// node with no children and no bytes (false, 0, NodeKind::leaf, "", a null
// Node, an empty Token).
class TARNWICK_API Node {
 public:
  Node() = default;
  explicit operator bool() const { return node_ != nullptr; }
  bool operator==(const Node& other) const { return node_ == other.node_; }
  bool operator!=(const Node& other) const { return node_ != other.node_; }

  bool isLeaf() const;
  // The rule of an internal node; NodeKind::leaf for a leaf.
  NodeKind kind() const;
  // The node kind's name, or a leaf's token kind name.
  std::string_view kindName() const;

  // The children in order: the first, then each one's next sibling.
  std::size_t childCount() const;
  Node firstChild() const;
  Node lastChild() const;
  Node nextSibling() const;  // null after the last child

  // For range-for: for (tarnwick::Node child : node.children()) ...
  ChildRange children() const;

  // Of a leaf: its token kind and text as the tree writes them (these can
  // differ from the token it came from: "der" and "initial" in a call are
  // identifiers, and ".*" in an import is two leaves "." and "*"). An
  // internal node has TokenKind::NONE and "" (its bytes are source()).
  TokenKind tokenKind() const;
  std::string_view text() const;
  // Of a leaf: the leaf as a token, its kind and text as above with the line
  // and the bytes of the input it came from (for the two leaves of ".*", the
  // byte of each).
  Token token() const;
  // The index of that token in the tree's token list (0 for an internal
  // node).
  std::size_t tokenIndex() const;

  // The bytes of the input the node covers, from the first byte of its
  // first leaf to the last byte of its last leaf: for a leaf its token's
  // bytes. An internal node without leaves covers none: an empty range at
  // offset 0.
  SourceRange range() const;
  // Those bytes of the input as given (escapes as written, comments
  // between the leaves included), a view into the tree's source().
  std::string_view source() const;
  // Where the node begins: the line of its first leaf (from 1) and the
  // column of its first byte in characters (from 1, as diagnostics count
  // them); 0 and 0 for a node without leaves.
  std::uint32_t line() const;
  std::size_t column() const;
  // range() through out-parameters; false, leaving them as they are, for a
  // node without leaves.
  bool span(std::size_t& offset, std::size_t& length) const;

 private:
  friend class SyntaxTree;
  // The node, and what its tree holds (which a moved tree keeps).
  Node(const void* node, const void* state) : node_(node), state_(state) {}
  const void* node_ = nullptr;
  const void* state_ = nullptr;
};

// The children of a node, in order, as a forward range.
class ChildIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Node;
  using difference_type = std::ptrdiff_t;
  using pointer = const Node*;
  using reference = const Node&;
  ChildIterator() = default;
  explicit ChildIterator(Node node) : node_(node) {}
  const Node& operator*() const { return node_; }
  const Node* operator->() const { return &node_; }
  ChildIterator& operator++() {
    node_ = node_.nextSibling();
    return *this;
  }
  ChildIterator operator++(int) {
    ChildIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const ChildIterator& other) const {
    return node_ == other.node_;
  }
  bool operator!=(const ChildIterator& other) const {
    return node_ != other.node_;
  }

 private:
  Node node_;
};

class ChildRange {
 public:
  explicit ChildRange(Node first) : first_(first) {}
  ChildIterator begin() const { return ChildIterator(first_); }
  ChildIterator end() const { return ChildIterator(); }

 private:
  Node first_;
};

inline ChildRange Node::children() const { return ChildRange(firstChild()); }

// ---------------------------------------------------------------- errors

// The kinds of diagnostic, from diagnostic_kinds.def: the first four have
// a place in the input, the others are about an input as a whole.
enum class DiagnosticKind : std::uint8_t {
#define DIAGNOSTIC_KIND(Name, ...) Name,
#include "tarnwick/diagnostic_kinds.def"
};
//   lexical   the scanner met a byte or an end it cannot take
//   syntax    the parser met a token no rule allows there
//   nesting   deeper than ParseOptions::nestingLimit
//   encoding  with ParseOptions::requireUtf8: bytes that are not valid
//             UTF-8, or a byte order mark
//   open      parseFile could not open the file
//   read      parseFile could not read the file to its end
//   memory    the input could not be parsed in the memory there is
//   internal  the check failed for a reason of its own (a parse makes
//             none; an empty tree has one, "empty tree", and programs can
//             report their own)

// Positions: lines count line feeds from 1. Columns count characters from
// 1: Unicode code points, each byte that is not part of valid UTF-8
// counting as one, a tab as one, a byte order mark at the start of the
// input not counted (see characterColumn). Offsets and lengths count bytes
// of the input as given to parse (on Windows, a file read in text mode
// counts the bytes as read).
struct Diagnostic {
  DiagnosticKind kind = DiagnosticKind::syntax;
  // The range the diagnostic is about:
  //   syntax    the received token; at the end of the input an empty range
  //             right after the last token (a comment included; before the
  //             line feed that ends a line comment)
  //   lexical   the ill-formed token from its first byte: an unexpected
  //             character (all its bytes when it is valid UTF-8, else one
  //             byte), or a string, quoted identifier or comment that is
  //             not closed, to the end of the input
  //   nesting   the token that went one level too deep
  //   encoding  the run of bytes that is not valid UTF-8, or the byte
  //             order mark (bytes 0 to 3)
  // Its start: line and column; its end: endLine and endColumn, one past
  // its last character (an empty range ends where it starts). The kinds
  // without a place have 0 in all six of these and in reportedLine.
  std::uint64_t line = 0;
  std::size_t column = 0;
  std::uint64_t endLine = 0;
  std::size_t endColumn = 0;
  // The line the program's one-line message names ("syntax error on line
  // N"): the start line, except for a string, quoted identifier or comment
  // not closed (the line of the input's last line feed, where the input
  // ended) and for the end of the input after a last token that spans
  // lines (the line that token begins on).
  std::uint64_t reportedLine = 0;
  // The range in bytes.
  std::size_t offset = 0;
  std::size_t length = 0;
  // A syntax error: what the rule required ("`;`", "identifier", ...) and
  // the received token between backticks ("`end`", "`<EOF>`"). Empty for
  // the other kinds.
  std::string expected;
  std::string received;
  // The text the program prints after "lexical error on line N: ",
  // "syntax error on line N: " or "encoding error on line N: ":
  // "expected `;` but received `end`", "\"#\" unexpected", "nesting too
  // deep: more than 1000 levels", "more than 4294967295 lines", "byte 0xC3
  // is not valid UTF-8", "byte order mark"; for the kinds without a place
  // the kind's own: "could not open", "could not read", "out of memory",
  // "internal error".
  std::string message;
  // Why the system could not open or read a file (DiagnosticKind::open,
  // DiagnosticKind::read): its own text for the error, as strerror gives it
  // ("No such file or directory"). Empty for the other kinds.
  std::string reason;
};

// The line the tarnwick program prints for a diagnostic of the input it
// names inputName (as given on its command line or found in a walk), on
// the diagnostic's reportedLine:
//   lexical error on line 8 of inputName: "|" unexpected
//   syntax error on line 8 of inputName: expected `=` but received `:=`
//   encoding error on line 8 of inputName: byte 0xC3 is not valid UTF-8
//   could not open "inputName"
//   could not read "inputName"
//   could not check "inputName": out of memory
//   could not check "inputName": internal error
// A nesting error reads as a syntax error. Without a name (standard input)
// the first three leave out " of inputName" and the others say "<stdin>".
TARNWICK_API std::string formatDiagnostic(const Diagnostic& diagnostic,
                                          std::string_view inputName);
TARNWICK_API std::string formatDiagnostic(const Diagnostic& diagnostic);

// ---------------------------------------------------------------- the tree

enum class TreeFormat : std::uint8_t {
  functionCall,  // the program's -s: kind(child, ...) indented by three
  mFormat,       // the program's -m: one encoded line per node
};

// Scans and parses one input, which the tree keeps.
TARNWICK_API SyntaxTree parse(std::string input,
                              const ParseOptions& options = {});
// The same over a file's bytes, read as they are (no line end conversion);
// a file that cannot be opened gives DiagnosticKind::open, one that cannot
// be read to its end DiagnosticKind::read, both with the system's reason.
TARNWICK_API SyntaxTree parseFile(const std::string& path,
                                  const ParseOptions& options = {});

class TARNWICK_API SyntaxTree {
 public:
  // An empty tree, as is one that was moved from: not ok, no root, no
  // tokens, no source, and a diagnostic of kind internal with the message
  // "empty tree".
  SyntaxTree() noexcept;
  SyntaxTree(SyntaxTree&&) noexcept;
  SyntaxTree& operator=(SyntaxTree&&) noexcept;
  SyntaxTree(const SyntaxTree&) = delete;
  SyntaxTree& operator=(const SyntaxTree&) = delete;
  ~SyntaxTree();

  struct State;  // what a tree holds; opaque
  // What parse and parseFile make a tree from (State being opaque, nothing
  // else can).
  explicit SyntaxTree(std::unique_ptr<State> state) noexcept;

  // Whether the input was scanned (and, unless scanOnly, parsed) without
  // error.
  bool ok() const;
  // The error when !ok(), else null: the first of diagnostics().
  const Diagnostic* diagnostic() const;
  // Every diagnostic reported, in input order (by the start of their
  // range): one at most at ParseOptions::maxErrors 1, up to maxErrors
  // otherwise (all of them at 0). Empty when ok().
  const std::vector<Diagnostic>& diagnostics() const;

  // The tree's root, a stored_definition node; null when scanOnly or
  // checkOnly, and when !ok() unless the parse recovered (maxErrors other
  // than 1): then the tree of the whole input, with error nodes.
  Node root() const;

  // Every token of the input in input order, comments included (kind
  // COMMENT); after a lexical error, the tokens before it. token(i) for i
  // below tokenCount() is one of them, token(tokenCount()) the end of the
  // input (TokenKind::END_OF_INPUT, see Token), and any index past that an
  // empty Token (TokenKind::NONE, no text, 0 everywhere).
  std::size_t tokenCount() const;
  Token token(std::size_t index) const;
  // The kind of token(index) alone, at less cost than the whole token: for
  // a walk over every token that reads few of them whole.
  TokenKind tokenKind(std::size_t index) const;

  // The bytes of the input as given.
  std::string_view source() const;
  // The column of the byte at offset: 1 plus the number of bytes between
  // it and the line feed before it (or the start). Computed when asked.
  // An offset past the end of the source (offset > source().size()) has
  // none: 0.
  std::size_t column(std::size_t offset) const;
  // The column of the character at offset as diagnostics count it:
  // tarnwick::characterColumn(source(), offset); 0 past the end as above.
  std::size_t characterColumn(std::size_t offset) const;

  // Writes the tree, as the program does under -s (without the ":" and line
  // feed that the program adds) or -m; nothing when there is no root.
  // Writes nothing else and leaves the stream's state to the caller.
  void write(std::ostream& out, TreeFormat format) const;

 private:
  friend class Node;
  std::unique_ptr<State> state_;
};

// Checks one input without keeping it as a tree or a token list: the
// error that parse(input, options) would report (every field the same),
// or nothing when the input is valid; options.checkOnly is implied, and
// options.scanOnly checks the tokens alone. The tokens are read as they
// are scanned, a piece of the input at a time, and dropped once read, so
// that beside the input it takes memory in proportion to its nesting and
// to the longest stretch the parser looks ahead over (the arguments of a
// call that stands as an equation), not to its size. An input too large
// for the memory there is gives DiagnosticKind::memory.
// Takes the bytes as parse does: move a string in to spare the copy.
TARNWICK_API std::optional<Diagnostic> check(std::string input,
                                             const ParseOptions& options = {});

// Where check(InputSource&) reads an input from: its bytes in order, a
// block at a time.
class TARNWICK_API InputSource {
 public:
  virtual ~InputSource();
  // Reads the next bytes, up to size of them, into bytes and sets got to
  // their number, 0 at the end of the input; false when reading fails.
  virtual bool read(char* bytes, std::size_t size, std::size_t& got) = 0;
};

// The check of an input read from input as it goes: what check(bytes,
// options) gives for the bytes read, holding a window of them (a block,
// and the lines of the tokens it needs at once) instead of the whole input.
// The input is read to its end whatever is found before it; when reading
// fails, a diagnostic of kind DiagnosticKind::read (without a reason:
// input knows it) in place of any other. With options.requireUtf8 the
// input is read whole first, since its check reads every byte.
TARNWICK_API std::optional<Diagnostic> check(InputSource& input,
                                             const ParseOptions& options = {});

// Checks one input and reports its errors as parse(input, options) with
// options.checkOnly does, up to options.maxErrors of them (diagnostics()
// and diagnostic() the same, every field), in the time and memory of
// check() when the input is valid: it is read as check() reads it, and
// only an input with an error is parsed again from the same bytes, which
// are not copied, for its diagnostics. The tree has no root; source() is
// the input, and the tokens are kept only of an input with an error (a
// valid one has tokenCount() 0). What the program does when it writes no
// tree but more than the first error, or the error in another form.
TARNWICK_API SyntaxTree checkAll(std::string input,
                                 const ParseOptions& options = {});

// ---------------------------------------------------------------- text

// The length of the valid UTF-8 sequence that begins at text[at], 1 to 4,
// or 0 when none begins there: a continuation byte, a lead byte without
// its continuation bytes, an overlong form, a surrogate, a code point above
// U+10FFFF, or an offset at or past the end.
TARNWICK_API std::size_t utf8SequenceLength(std::string_view text,
                                            std::size_t at);

// The code point of the valid sequence that begins at text[at] (of the
// length utf8SequenceLength gives); U+FFFD where none begins there.
TARNWICK_API char32_t utf8CodePoint(std::string_view text, std::size_t at);

// The column of the byte at offset as diagnostics count it: 1 plus the
// characters between the line feed before it (or the start) and it, where
// a character is a code point in valid UTF-8 or else one byte, a tab is
// one, and a byte order mark at the start of the text is none. An offset
// inside a character counts that character; one past the end, or further,
// is taken as the end (unlike SyntaxTree::characterColumn, which has no
// column past its source). Reads the bytes of that one line.
TARNWICK_API std::size_t characterColumn(std::string_view text,
                                         std::size_t offset);

}  // namespace v1
}  // namespace tarnwick

#endif  // TARNWICK_SYNTAX_H
