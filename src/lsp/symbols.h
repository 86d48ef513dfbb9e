// The index of the workspace's classes behind workspace/symbol: the class
// headers of a text read from its tokens, as they stand in the index (at
// the editor's positions), the match of a query against their full names
// and the order the matches are listed in.
#pragma once

#include <tarnwick/syntax.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/checker.h"
#include "lsp/encoders.h"
#include "lsp/positions.h"

namespace tarnwick::lsp {

// The classes a text defines, in the order of their names, from the tree's
// tokens alone: a parse that builds no tree keeps them, so the check of a
// file collects its classes at the cost of one pass over its tokens. They
// are those of the outline (the classes of the text's elements, nested, not
// those of modifications), with the same kinds and names; for a text with
// an error, those its tokens show up to where the scan stopped.
std::vector<ClassHeader> classHeaders(const SyntaxTree& tree);

// A class as the index keeps it: no text, its name's range at the editor's
// positions.
struct IndexedClass {
  std::string name;  // full name
  std::size_t shortName = 0;
  OutlineKind kind = OutlineKind::classLike;
  Position start, end;
};

std::vector<IndexedClass> indexClasses(const std::vector<ClassHeader>& headers,
                                       const LineIndex& lines,
                                       Encoding encoding);

// The SymbolInformation of a class of the document at uri: the full name,
// the kind the outline shows it as, the range of its name and the name of
// the class or package around it (none at the top).
json symbolInformation(const IndexedClass& symbol, const std::string& uri);

// The full name of a class to match a query against.
struct SymbolCandidate {
  std::string_view name;
  std::size_t shortName = 0;  // where its own name begins
};

// The candidates whose full name holds the query's characters in order,
// ignoring ASCII case, best first, at most limit of them: their indices.
std::vector<std::size_t> rankSymbols(
    std::string_view query, const std::vector<SymbolCandidate>& candidates,
    std::size_t limit);

}  // namespace tarnwick::lsp
