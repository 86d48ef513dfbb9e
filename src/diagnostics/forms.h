// The forms of the messages that other programs read: gcc (editors'
// quickfix lists), json, sarif (code scanning) and github (workflow
// commands), each written from plain records of what went wrong where.
//
// In every form a byte of a name or a message that is not printable valid
// UTF-8 is written as the four characters \xNN (upper-case hexadecimal), so
// that each diagnostic stays on its line and json and sarif stay valid
// UTF-8. Printable: a valid code point that is not a control character
// (U+0000 to U+001F, U+007F to U+009F), a line or paragraph separator
// (U+2028, U+2029) or a control of the direction of text (U+202A to U+202E,
// U+2066 to U+2069), which would show the line in another order than the
// bytes have.
//
// The writers append to a string and use nothing but the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "tarnwick/syntax.h"

namespace tarnwick::diagnostics {

// The kinds are the library's, one list (tarnwick/diagnostic_kinds.def).
using Kind = DiagnosticKind;

inline constexpr std::size_t kKindCount = 0
#define DIAGNOSTIC_KIND(...) +1
#include "tarnwick/diagnostic_kinds.def"
    ;

// What a kind's entry in diagnostic_kinds.def gives.
struct KindInfo {
  std::string_view kind;         // json "kind", e.g. "syntax"
  std::string_view ruleId;       // sarif rule id, e.g. "syntax-error"
  std::string_view title;        // github title word: "tarnwick TITLE error"
  std::string_view message;      // the message of a kind without its own
  std::string_view description;  // one line, the sarif rule's description
};
const KindInfo& kindInfo(Kind kind);

// Where in the input a diagnostic lies: a range of bytes, its start and
// the end one past its last character, lines from 1 and character columns
// from 1 as tarnwick::characterColumn counts them (the library's
// Diagnostic carries the same).
struct Place {
  std::uint64_t line = 0;
  std::size_t column = 0;
  std::uint64_t endLine = 0;
  std::size_t endColumn = 0;
  std::size_t offset = 0;
  std::size_t length = 0;
};

// The place of the range of `length` bytes at `offset` of `source`, which
// begins on line `line`.
Place placeOf(std::string_view source, std::size_t offset, std::size_t length,
              std::uint64_t line);

// One diagnostic.
struct Report {
  // The name the messages show, as given on the command line or found in a
  // walk. Not read when standardInput is set: every form writes <stdin>.
  std::string file;
  bool standardInput = false;
  Kind kind = Kind::syntax;
  // The text after the name in the text form ("expected `;` but received
  // `end`"); empty for the kind's own message (kindInfo(kind).message).
  std::string message;
  // The line the text form names, where it names one.
  std::optional<std::uint64_t> reportedLine;
  // None for the kinds about an input as a whole (open, read, memory,
  // internal).
  std::optional<Place> place;
  // For a syntax error: what was expected and what was received, as the
  // library gives them ("`;`", "`end`").
  std::optional<std::string> expected;
  std::optional<std::string> received;
  // For an input that could not be opened or read: why, in the system's
  // words (the library's Diagnostic::reason). The json form writes it as
  // "reason" after the other fields, and leaves the field out when there
  // is none, so that a record without one reads as before.
  std::optional<std::string> reason;
  // The input's bytes, read by the gcc form only (for the echoed line):
  // it must hold the bytes the place counts in while writeGcc runs.
  std::string_view source;
};

// gcc: "FILE:LINE:COLUMN: error: MESSAGE", then the line of the source and
// a caret line under it, as clang lays them out (no gutter): "^" under the
// range's first character, "~" under the rest of it, or to the end of the
// line for a range that goes on past it; an empty range is a "^" alone.
// In the echoed line a tab is written as spaces to the next multiple of 8
// columns, a carriage return before the line feed is left out, and so is a
// byte order mark at the start of the input; bytes that are not printable
// valid UTF-8 are \xNN; the caret line counts the columns of the line as
// written (wide East Asian characters as two, combining marks as none).
// Without a place: "FILE: error: MESSAGE". Every line ends with "\n".
void writeGcc(std::string& out, const Report& report);

// github: one workflow command,
// "::error file=F,line=L,col=C,endLine=L2,endColumn=C2,title=tarnwick KIND
// error::MESSAGE" and "\n", endColumn the range's last column (the end
// column less one, at least the start column on one line); without a place
// only file and title. "%", CR and LF are escaped everywhere, ":" and ","
// also in the properties. With a workspace (the value of GITHUB_WORKSPACE,
// empty when it is unset), a file that lies under it is named relative to
// it; a relative name is resolved against workingDirectory first (the
// current directory, absolute; empty leaves relative names as they are).
struct GithubPaths {
  std::string_view workspace;
  std::string_view workingDirectory;
  // Whether "\" separates names and "C:" begins an absolute one (then
  // names are compared without regard to case).
#if defined(_WIN32)
  bool windowsPaths = true;
#else
  bool windowsPaths = false;
#endif
};
void writeGithub(std::string& out, const Report& report,
                 const GithubPaths& paths = {});
// The name writeGithub gives a file before escaping it.
std::string githubPath(std::string_view file, const GithubPaths& paths);

// json: one document, an array with one object per report in the order
// given, one object per line: file, kind, message, line, column, endLine,
// endColumn, reportedLine, offset, length, expected, received (null where a
// field does not apply). Ends with "\n".
void writeJson(std::string& out, std::span<const Report> reports);
void writeJson(std::ostream& out, std::span<const Report> reports);

// sarif: a SARIF 2.1.0 log with one run of the driver "tarnwick" of the
// given version, one rule per kind (rule index = the kind's code), one
// result per report with a place and, in the run's invocation, one tool
// execution notification of level error per report without one (its
// associatedRule names the kind). Relative names are URI references
// against %SRCROOT%, absolute ones file: URIs. Ends with "\n".
struct SarifOptions {
  std::string_view version;
  // Where to learn about the program, the driver's informationUri; empty
  // writes none.
  std::string_view informationUri;
  // The directory %SRCROOT% stands for, absolute, written to the run's
  // originalUriBaseIds; empty writes none.
  std::string_view sourceRoot;
  // Whether "\" separates names and "C:" begins an absolute one.
#if defined(_WIN32)
  bool windowsPaths = true;
#else
  bool windowsPaths = false;
#endif
};
void writeSarif(std::string& out, std::span<const Report> reports,
                const SarifOptions& options);
void writeSarif(std::ostream& out, std::span<const Report> reports,
                const SarifOptions& options);

// The artifact location of a name: its URI, and whether it is relative
// (and then to be read against %SRCROOT%).
struct SarifUri {
  std::string uri;
  bool relative = false;
};
SarifUri sarifUri(std::string_view file, bool windowsPaths);

// Appends text with each byte that is not printable valid UTF-8 as \xNN.
void appendShown(std::string& out, std::string_view text);
// Appends text as a JSON string with its quotes: '"' and '\' escaped,
// control characters as \u00XX, every other byte as it is.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace tarnwick::diagnostics
