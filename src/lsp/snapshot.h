// One checked version of an open document, which every request on that
// version shares: the tree of its text, recovered where the text has errors
// (the tree holds the text: text() is its source), the index of its lines
// and the encoding positions are counted in, the errors published for it,
// and its outline and folds once they are asked for. Made on a worker when a
// request first needs the tree of a checked text, and read-only after but
// for the outline; a document holds the snapshot of its newest checked text
// and no other, so that it holds one tree.
#pragma once

#include <tarnwick/syntax.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "lsp/checker.h"
#include "lsp/positions.h"

namespace tarnwick::lsp {

struct Snapshot {
  // lines indexes the text of tree.
  Snapshot(SyntaxTree treeOfText, LineIndex linesOfText, Encoding encodingUsed)
      : tree(std::move(treeOfText)),
        lines(std::move(linesOfText)),
        encoding(encodingUsed) {}

  std::string_view text() const { return tree.source(); }

  std::uint64_t generation = 0;  // of the document's text it was made from
  std::int64_t version = 0;      // the version the client gave that text
  SyntaxTree tree;               // without a root where it could not be made
  LineIndex lines;
  Encoding encoding;
  std::vector<Problem> problems;
  // Made from the tree when a documentSymbol or foldingRange request first
  // needs it (the walk takes memory of its own beside the tree), under the
  // server's lock.
  mutable std::optional<Outline> outline;
};

}  // namespace tarnwick::lsp
