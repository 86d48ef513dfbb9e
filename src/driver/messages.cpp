/*
 * Builds the records that the message forms are written from, and the text line for an input that
 * failed as a whole. Each record starts in inputReport, which sets its kind and input; reportOf
 * adds the rest for kinds found in the text.
 */
#include "driver/messages.h"

namespace tarnwick {
namespace {

// Whether diagnostics of the kind lie somewhere in the text.
bool hasPlace(diagnostics::Kind kind) {
  return kind == diagnostics::Kind::lexical ||
         kind == diagnostics::Kind::syntax ||
         kind == diagnostics::Kind::nesting ||
         kind == diagnostics::Kind::encoding;
}

}  // namespace

diagnostics::Report reportOf(const Diagnostic& diagnostic,
                             std::string_view source,
                             const std::string* shown) {
  diagnostics::Report report = inputReport(diagnostic.kind, shown);
  // Other kinds, such as open or memory, return with message, place and source still at their
  // defaults.
  if (!hasPlace(report.kind)) return report;
  report.message = diagnostic.message;
  report.reportedLine = diagnostic.reportedLine;
  report.place = diagnostics::Place{diagnostic.line,    diagnostic.column,
                                    diagnostic.endLine, diagnostic.endColumn,
                                    diagnostic.offset,  diagnostic.length};
  if (report.kind == diagnostics::Kind::syntax) {
    report.expected = diagnostic.expected;
    report.received = diagnostic.received;
  }
  report.source = source;
  return report;
}

diagnostics::Report inputReport(diagnostics::Kind kind,
                                const std::string* shown) {
  diagnostics::Report report;
  // Only a null pointer means standard input; an empty name is still stored as a file.
  if (shown)
    report.file = *shown;
  else
    report.standardInput = true;
  report.kind = kind;
  return report;
}

std::string inputLine(diagnostics::Kind kind, const std::string* shown) {
  // Only the kind is filled in, so formatDiagnostic words the line from that and the name.
  Diagnostic diagnostic;
  diagnostic.kind = kind;
  return shown ? formatDiagnostic(diagnostic, *shown)
               : formatDiagnostic(diagnostic);
}

}  // namespace tarnwick
