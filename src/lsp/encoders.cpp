// The JSON encoders: the diagnostics, symbols, folds and quick fixes of a
// check in the protocol's shapes, and the serialization of every message.
#include "lsp/encoders.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace tarnwick::lsp {
namespace {

// The roundUp flag goes straight to LineIndex::position; range sets it for the end of a span and
// leaves it off for the start, so the two ends are not interchangeable.
json position(const LineIndex& lines, std::size_t offset, Encoding encoding,
              bool roundUp = false) {
  const Position p = lines.position(offset, encoding, roundUp);
  return json{{"line", p.line}, {"character", p.character}};
}

json range(const LineIndex& lines, std::size_t begin, std::size_t end,
           Encoding encoding) {
  return json{{"start", position(lines, begin, encoding)},
              {"end", position(lines, end, encoding, true)}};
}

}  // namespace

std::string serialize(const json& message) {
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string_view problemCode(DiagnosticKind kind) {
  switch (kind) {
    case DiagnosticKind::lexical:
      return "lexical";
    case DiagnosticKind::syntax:
      return "syntax";
    case DiagnosticKind::nesting:
      return "nesting";
    case DiagnosticKind::encoding:
      return "encoding";
    case DiagnosticKind::open:  // the server reads no file through parse
      return "open";
    case DiagnosticKind::read:
      return "read";
    case DiagnosticKind::memory:
      return "out-of-memory";
    case DiagnosticKind::internal:
      return "internal";
  }
  // Reached only by a value outside the cases above. With no default in the switch, a compiler
  // that warns about unhandled enumerators can point at a newly added kind.
  return "syntax";
}

SymbolKind symbolKind(OutlineKind kind) {
  switch (kind) {
    case OutlineKind::package:
      return SymbolKind::package;
    case OutlineKind::classLike:
      return SymbolKind::class_;
    case OutlineKind::function:
      return SymbolKind::function;
    case OutlineKind::record:
      return SymbolKind::struct_;
    case OutlineKind::connector:
      return SymbolKind::interface;
    case OutlineKind::type:
      return SymbolKind::typeParameter;
    case OutlineKind::enumerationLiteral:
      return SymbolKind::enumMember;
    case OutlineKind::constant:
      return SymbolKind::constant;
    case OutlineKind::field:
      return SymbolKind::field;
  }
  return SymbolKind::class_;
}

json diagnostic(const Problem& problem, const Placement& where,
                const ClientFeatures& client) {
  json result{{"range", range(where.lines, problem.offset,
                              problem.offset + problem.length, where.encoding)},
              {"severity", wire(DiagnosticSeverity::error)},
              {"source", "tarnwick"},
              {"code", problemCode(problem.kind)},
              {"message", printable(problem.message)}};
  // The location is an empty range at repairAt, the same point State::quickFixes tests when it
  // looks for problems within the requested range.
  if (client.relatedInformation && problem.repair == Repair::semicolon)
    result["relatedInformation"] =
        json::array({{{"location",
                       {{"uri", where.uri},
                        {"range", range(where.lines, problem.repairAt,
                                        problem.repairAt, where.encoding)}}},
                      {"message", "the `;` is missing here"}}});
  return result;
}

json diagnostics(const std::vector<Problem>& problems, const Placement& where,
                 const ClientFeatures& client) {
  // Starts as an array, since a default json would be sent as null. With no problems it stays
  // empty, which runFileCheck reads as a valid file.
  json list = json::array();
  for (const Problem& problem : problems)
    list.push_back(diagnostic(problem, where, client));
  return list;
}

json quickFix(const Problem& problem, const Fix& fix, const Placement& where,
              std::int64_t version, const ClientFeatures& client) {
  // Always a single edit; where fix.begin equals fix.end it inserts newText and removes nothing.
  json edits = json::array(
      {{{"range", range(where.lines, fix.begin, fix.end, where.encoding)},
        {"newText", fix.text}}});
  json edit;
  // Only the documentChanges form carries the version, which lets a client notice that its text
  // has moved on; the changes form maps the URI to bare edits. Just one branch runs, so edits is
  // moved once.
  if (client.documentChanges)
    edit["documentChanges"] = json::array(
        {{{"textDocument", {{"uri", where.uri}, {"version", version}}},
          {"edits", std::move(edits)}}});
  else
    edit["changes"] = json::object({{where.uri, std::move(edits)}});
  return json{
      {"title", printable(fix.title)},
      {"kind", "quickfix"},
      {"diagnostics", json::array({diagnostic(problem, where, client)})},
      {"isPreferred", true},
      {"edit", std::move(edit)}};
}

// Built from the innermost entries outwards without recursion.
json documentSymbols(const std::vector<OutlineEntry>& outline,
                     const LineIndex& lines, Encoding encoding) {
  // An entry's parent must come before it in the outline, because the backward loop below has to
  // finish children before their parent takes them. With parents -1, 0, 0, 1, entry 1 takes 3,
  // then entry 0 takes 1 and 2, and top receives only 0.
  std::vector<json> symbols(outline.size());
  std::vector<std::vector<std::size_t>> children(outline.size());
  json top = json::array();
  // Going forwards here keeps siblings in outline order, though the symbols are built backwards.
  for (std::size_t i = 0; i < outline.size(); ++i)
    if (outline[i].parent >= 0)
      children[static_cast<std::size_t>(outline[i].parent)].push_back(i);
  // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0 and an
  // empty outline skips the loop.
  for (std::size_t i = outline.size(); i-- > 0;) {
    const OutlineEntry& entry = outline[i];
    json symbol{{"name", entry.name},
                {"kind", wire(symbolKind(entry.kind))},
                {"range", range(lines, entry.begin, entry.end, encoding)},
                {"selectionRange",
                 range(lines, entry.nameBegin, entry.nameEnd, encoding)}};
    if (!children[i].empty()) {
      json list = json::array();
      // Each entry has one parent, so its symbol is moved out once and not read again.
      for (std::size_t child : children[i])
        list.push_back(std::move(symbols[child]));
      symbol["children"] = std::move(list);
    }
    symbols[i] = std::move(symbol);
  }
  for (std::size_t i = 0; i < outline.size(); ++i)
    if (outline[i].parent < 0) top.push_back(std::move(symbols[i]));
  return top;
}

json foldingRanges(const std::vector<Fold>& folds, const LineIndex& lines) {
  json list = json::array();
  for (const Fold& fold : folds) {
    const std::int64_t first = lines.line(fold.begin);
    const std::int64_t last = lines.line(fold.end > 0 ? fold.end - 1 : 0);
    if (last <= first) continue;
    json range{{"startLine", first}, {"endLine", last}};
    if (fold.kind == FoldKind::comment) range["kind"] = "comment";
    list.push_back(std::move(range));
  }
  return list;
}

}  // namespace tarnwick::lsp
