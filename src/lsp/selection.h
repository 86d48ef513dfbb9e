// Selection ranges from the syntax tree: for a place in the text, the
// ranges of the token and of the nodes around it, each holding the one
// before, out to the whole text.
#pragma once

#include <tarnwick/syntax.h>

#include <cstddef>
#include <string>
#include <vector>

#include "lsp/positions.h"

namespace tarnwick::lsp {

struct ByteRange {
  std::size_t begin = 0, end = 0;  // first and one past the last byte
  bool operator==(const ByteRange&) const = default;
};

// For each offset, innermost first: the leaf it is in (where two touch, a
// name, number, string or keyword before a sign: "x|;" is in x; between
// tokens, the comment it is in or at the end of, else the leaf that ends
// right before it, as after typing it), then every node around that with
// a larger range, then the whole source. A place between the tokens of a
// node starts at that node. One walk over the tree for all the offsets,
// without recursion; a tree without a root gives the whole source alone.
std::vector<std::vector<ByteRange>> selectionChains(
    const SyntaxTree& tree, const std::vector<std::size_t>& offsets);

// The SelectionRange[] of the chains at the editor's positions, as JSON
// text: each chain nested by "parent", written as a string, since a deep
// tree nests deeper than a JSON writer should recurse.
std::string selectionRangesJson(
    const std::vector<std::vector<ByteRange>>& chains, const LineIndex& lines,
    Encoding encoding);

}  // namespace tarnwick::lsp
