// What the language server needs from the checker, in small terms of its
// own beside the library's kinds: one text in, its errors, its tree (the
// recovered tree of a text with errors), the outline and folds of that tree
// and the quick fixes of its errors out. Everything is measured in bytes of
// the text; the server turns bytes into editor positions.
#pragma once

#include <tarnwick/syntax.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::lsp {

struct CheckSettings {
  int version = 36;  // ten times major plus minor, as the -v option reads
  Dialect dialect = Dialect::modelica;
  bool annotationsEverywhere = false;
  bool extendsForConstrainedby = false;
  // The levels of nesting the check accepts: what the stack of the thread
  // it runs on holds (see WorkerPool::nestingLimit).
  int nestingLimit = kDefaultNestingLimit;
  // Bytes that are not valid UTF-8 and a byte order mark are errors (the
  // setting tarnwick.requireUtf8).
  bool requireUtf8 = false;
  // The errors reported at most, 0 for all of them (the setting
  // tarnwick.maxErrors); at 1 the first error alone, as the program
  // reports it without --max-errors.
  std::size_t maxErrors = 100;
  bool operator==(const CheckSettings&) const = default;
};

// What a quick fix of an error needs beside the error itself.
enum class Repair : std::uint8_t {
  none,
  // "expected `;` but received ...": Problem::repairAt is where the
  // previous token ends, where the `;` is missing.
  semicolon,
  // "expected identifier `A` but received ..." right after an `end`:
  // Problem::repairAt is the offset of that `end`.
  endName,
};

// An error of a text: where it is and the message as the command line
// words it after "NAME: ".
struct Problem {
  DiagnosticKind kind = DiagnosticKind::syntax;
  // The bytes it is shown on: the diagnostic's range (0 bytes at the end of
  // the input), except that a string, quoted identifier or comment that is
  // not closed is shown on its opening characters (`"`, `'`, `/*`) and not
  // to the end of the text.
  std::size_t offset = 0;
  std::size_t length = 0;
  std::string message;
  Repair repair = Repair::none;
  std::size_t repairAt = 0;
};

// The outline kinds, named after what they are in Modelica.
enum class OutlineKind {
  package,
  classLike,  // model, block, class, operator and the Flat Modelica fclass
  function,
  record,
  connector,
  type,
  enumerationLiteral,
  constant,  // parameters and constants
  field,     // every other component
};

// One entry of the outline. Entries are listed in document order, each
// after its parent, which is given by index (-1 at the top).
struct OutlineEntry {
  std::string name;
  OutlineKind kind = OutlineKind::classLike;
  int parent = -1;
  std::size_t begin = 0, end = 0;          // the whole entry
  std::size_t nameBegin = 0, nameEnd = 0;  // its name
};

enum class FoldKind { region, comment };
struct Fold {
  FoldKind kind = FoldKind::region;
  std::size_t begin = 0, end = 0;  // first and one past the last byte
};

// A class a text defines, for the index of the workspace's classes: its
// full name (the text's "within" name, the names of the classes around it
// and its own, joined by dots), where its own name begins in that full name
// (0 at the top of a text without "within"; the container's name is the
// part before the dot there), its kind and the bytes of its name.
struct ClassHeader {
  std::string name;
  std::size_t shortName = 0;
  OutlineKind kind = OutlineKind::classLike;
  std::size_t nameBegin = 0, nameEnd = 0;
  bool operator==(const ClassHeader&) const = default;
};

struct Outline {
  std::vector<OutlineEntry> entries;
  std::vector<Fold> folds;
};

// An edit that repairs an error: the bytes from begin to end replaced by
// text.
struct Fix {
  std::string title;
  std::size_t begin = 0, end = 0;
  std::string text;
};

// Each of these is safe to call from several threads at once; the calling
// thread's stack must hold settings.nestingLimit levels.

// The errors of a text: none when it is valid, else up to
// settings.maxErrors of them in input order, the first error of a check
// that stops at it always among them as that check reports it. Builds no
// tree. With classes, also the classes of the text (see classHeaders), for a
// text with errors too.
std::vector<Problem> diagnose(std::string_view text,
                              const CheckSettings& settings,
                              std::vector<ClassHeader>* classes = nullptr);

// The tree of a text for the requests on it: that of a valid text, or for
// one with errors (valid false) the tree recovery makes, in which what it
// passed over sits in error nodes. The tree keeps the text.
SyntaxTree treeOf(std::string text, const CheckSettings& settings, bool valid);

// The outline and the folds of a tree, valid or recovered; none without a
// root.
Outline outlineOf(const SyntaxTree& tree);

// The quick fix of an error of the text of the tree, if it has one: the
// `;` inserted where it is missing, or the name after `end` made that of
// its class.
std::optional<Fix> fixOf(const Problem& problem, const SyntaxTree& tree);

}  // namespace tarnwick::lsp
