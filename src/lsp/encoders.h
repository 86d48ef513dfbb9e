// The JSON the server sends: a message serialized, and what a check found
// (its diagnostics, document symbols and folding ranges) in the
// protocol's terms, at the editor's positions. Nothing here knows of documents
// or of the loop.
#pragma once

#include <tarnwick/syntax.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/checker.h"
#include "lsp/positions.h"
#include "lsp/protocol.h"

namespace tarnwick::lsp {

using json = nlohmann::json;

// The text of a message. Writes invalid UTF-8 as replacement characters
// instead of failing: file names and texts read from disk need not be UTF-8.
std::string serialize(const json& message);

// The code a diagnostic of the kind is published with: "lexical",
// "syntax", "nesting", "encoding", "open", "read", "out-of-memory",
// "internal".
std::string_view problemCode(DiagnosticKind kind);

// The symbol kind an outline entry is shown as.
SymbolKind symbolKind(OutlineKind kind);

// The diagnostics of a text, for publishDiagnostics, in the problems'
// order.
json diagnostics(const std::vector<Problem>& problems, const LineIndex& lines,
                 Encoding encoding);

// The outline as a hierarchy of DocumentSymbol.
json documentSymbols(const std::vector<OutlineEntry>& outline,
                     const LineIndex& lines, Encoding encoding);

// The folds that span more than one line, as FoldingRange.
json foldingRanges(const std::vector<Fold>& folds, const LineIndex& lines);

}  // namespace tarnwick::lsp
