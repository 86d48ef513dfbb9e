// The line the program prints for a diagnostic.
#include <string>
#include <string_view>

#include "tarnwick/syntax.h"

namespace tarnwick {
namespace {

// name is null for an input without one (standard input).
std::string format(const Diagnostic& diagnostic, const std::string_view* name) {
  const char* what = nullptr;
  switch (diagnostic.kind) {
    case DiagnosticKind::lexical:
      what = "lexical error on line ";
      break;
    case DiagnosticKind::syntax:
    case DiagnosticKind::nesting:
      what = "syntax error on line ";
      break;
    case DiagnosticKind::outOfMemory:
    case DiagnosticKind::unreadable:
      break;
  }
  std::string text;
  if (what) {
    text = what;
    text += std::to_string(diagnostic.line);
    if (name) {
      text += " of ";
      text += *name;
    }
    text += ": ";
    text += diagnostic.message;
    return text;
  }
  text = diagnostic.kind == DiagnosticKind::unreadable ? "could not read \""
                                                       : "could not check \"";
  text += name ? *name : std::string_view("<stdin>");
  text += '"';
  if (diagnostic.kind != DiagnosticKind::unreadable) text += ": out of memory";
  return text;
}

}  // namespace

std::string formatDiagnostic(const Diagnostic& diagnostic,
                             std::string_view inputName) {
  return format(diagnostic, &inputName);
}

std::string formatDiagnostic(const Diagnostic& diagnostic) {
  return format(diagnostic, nullptr);
}

}  // namespace tarnwick
