// The JSON the server sends: a message serialized, and what a check found
// (its diagnostics, document symbols, folding ranges and quick fixes) in the
// protocol's terms, at the editor's positions. Nothing here knows of documents
// or of the loop.
#pragma once

#include <tarnwick/syntax.h>

#include <cstdint>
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

// What the client reads in diagnostics and edits beyond what every client
// does, as its capabilities say.
struct ClientFeatures {
  // textDocument.publishDiagnostics.relatedInformation
  bool relatedInformation = false;
  // workspace.workspaceEdit.documentChanges: edits of a given version
  bool documentChanges = false;
};

// Where the positions of a document's text are: its lines, the encoding its
// characters are counted in, and its URI (which related information and
// edits name).
struct Placement {
  const LineIndex& lines;
  Encoding encoding;
  const std::string& uri;
};

// One diagnostic, and the diagnostics of a text for publishDiagnostics, in
// the problems' order. An expected `;` points at where it is missing in
// related information, for clients that read it.
json diagnostic(const Problem& problem, const Placement& where,
                const ClientFeatures& client);
json diagnostics(const std::vector<Problem>& problems, const Placement& where,
                 const ClientFeatures& client);

// The code action of kind quickfix that applies the fix of the problem to
// the text of the document's version (named in the edit for clients that
// take versioned edits).
json quickFix(const Problem& problem, const Fix& fix, const Placement& where,
              std::int64_t version, const ClientFeatures& client);

// The outline as a hierarchy of DocumentSymbol.
json documentSymbols(const std::vector<OutlineEntry>& outline,
                     const LineIndex& lines, Encoding encoding);

// The folds that span more than one line, as FoldingRange.
json foldingRanges(const std::vector<Fold>& folds, const LineIndex& lines);

}  // namespace tarnwick::lsp
