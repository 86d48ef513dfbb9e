#include "driver/messages.h"

#include <algorithm>
#include <cstdint>

namespace tarnwick {
namespace {

diagnostics::Kind kindOf(DiagnosticKind kind) {
  switch (kind) {
    case DiagnosticKind::lexical:
      return diagnostics::Kind::lexical;
    case DiagnosticKind::syntax:
      return diagnostics::Kind::syntax;
    case DiagnosticKind::nesting:
      return diagnostics::Kind::nesting;
    case DiagnosticKind::outOfMemory:
      return diagnostics::Kind::memory;
    case DiagnosticKind::unreadable:
      return diagnostics::Kind::read;
  }
  return diagnostics::Kind::internal;
}

// Whether diagnostics of the kind lie somewhere in the text.
bool hasPlace(diagnostics::Kind kind) {
  return kind == diagnostics::Kind::lexical ||
         kind == diagnostics::Kind::syntax ||
         kind == diagnostics::Kind::nesting ||
         kind == diagnostics::Kind::encoding;
}

// The line that holds the byte at offset, counted from 1.
std::uint64_t lineOf(std::string_view source, std::size_t offset) {
  const std::size_t end = std::min(offset, source.size());
  return 1 + static_cast<std::uint64_t>(
                 std::count(source.begin(), source.begin() + end, '\n'));
}

}  // namespace

diagnostics::Report reportOf(const Diagnostic& diagnostic,
                             std::string_view source,
                             const std::string* shown) {
  diagnostics::Report report = inputReport(kindOf(diagnostic.kind), shown);
  if (!hasPlace(report.kind)) return report;
  report.message = diagnostic.message;
  report.reportedLine = diagnostic.line;
  report.place =
      diagnostics::placeOf(source, diagnostic.offset, diagnostic.length,
                           lineOf(source, diagnostic.offset));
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
  if (shown)
    report.file = *shown;
  else
    report.standardInput = true;
  report.kind = kind;
  return report;
}

std::string inputLine(diagnostics::Kind kind, const std::string* shown) {
  const std::string_view name =
      shown ? std::string_view(*shown) : std::string_view("<stdin>");
  std::string text;
  switch (kind) {
    case diagnostics::Kind::open:
      text = "could not open \"";
      break;
    case diagnostics::Kind::read:
      text = "could not read \"";
      break;
    default:
      text = "could not check \"";
      break;
  }
  text += name;
  text += '"';
  if (kind == diagnostics::Kind::memory) text += ": out of memory";
  if (kind == diagnostics::Kind::internal) text += ": internal error";
  return text;
}

}  // namespace tarnwick
