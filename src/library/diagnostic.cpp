// The line the program prints for a diagnostic.
#include <string>
#include <string_view>

#include "tarnwick/syntax.h"

namespace tarnwick {
// Turns a diagnostic into one line of text, without a line feed at its end. Both overloads end in
// one formatter, where the kind alone picks the form: an error with a line number and its message,
// or a "could not ..." sentence about the whole input.
inline namespace v1 {
namespace {

// name is null for an input without one (standard input).
std::string format(const Diagnostic& diagnostic, const std::string_view* name) {
  const char* what = nullptr;
  const char* why = nullptr;  // of "could not check"
  switch (diagnostic.kind) {
    case DiagnosticKind::lexical:
      what = "lexical error on line ";
      break;
    case DiagnosticKind::syntax:
    case DiagnosticKind::nesting:
      what = "syntax error on line ";
      break;
    case DiagnosticKind::encoding:
      what = "encoding error on line ";
      break;
    // Both pointers stay null here; the kind is looked at again below to choose the verb.
    case DiagnosticKind::open:
    case DiagnosticKind::read:
      break;
    case DiagnosticKind::memory:
      why = "out of memory";
      break;
    case DiagnosticKind::internal:
      why = "internal error";
      break;
  }
  std::string text;
  if (what) {
    text = what;
    text += std::to_string(diagnostic.reportedLine);
    if (name) {
      text += " of ";
      text += *name;
    }
    text += ": ";
    text += diagnostic.message;
    return text;
  }
  text = why                                       ? "could not check \""
         : diagnostic.kind == DiagnosticKind::open ? "could not open \""
                                                   : "could not read \"";
  text += name ? *name : std::string_view("<stdin>");
  text += '"';
  // Only memory and internal add a cause, as in could not check "a.mo": out of memory; the
  // diagnostic's own message and reason are not printed in this form.
  if (why) {
    text += ": ";
    text += why;
  }
  return text;
}

}  // namespace

std::string formatDiagnostic(const Diagnostic& diagnostic,
                             std::string_view inputName) {
  // The pointer to the parameter is used only during the call. An empty name still counts as a
  // name, so it does not become <stdin>.
  return format(diagnostic, &inputName);
}

std::string formatDiagnostic(const Diagnostic& diagnostic) {
  return format(diagnostic, nullptr);
}

}  // namespace v1
}  // namespace tarnwick
