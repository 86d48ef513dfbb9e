// The invariants of a tree that the parser made, tested against the token
// list it was made from. Checked builds (see tree/node.h) test every tree
// that a successful parse builds.
#pragma once

#include <string>

#include "lexer/token_list.h"
#include "tree/node.h"

namespace tarnwick {

// Aborts with a message naming the first invariant that the tree of root
// breaks:
//   - the chain of every node's children has childCount() links;
//   - children in input order, spans nested: the leaves of every subtree
//     come after all leaves before it, so that the tokens a node spans lie
//     after those of the siblings before it and inside its parent's;
//   - leaves in input order, no token in two leaves: the token indices of
//     the leaves rise strictly, but for the "." and "*" leaves that share a
//     `.*` token; each leaf has its token's kind, but for those two and the
//     keywords der, initial and pure written as identifiers;
//   - every token but the comments is in a leaf, except a `;` that repeats
//     the one before it and the commas of an enum_list, which leave none.
// A tree that recovery made (with error nodes) holds to the same rules;
// there the commas of an enum_list may follow each other, a literal
// between them having been taken as present.
// Walks the tree without recursion, since trees may nest deeper than the
// stack allows. The cost is one step per node and token: a test, not a
// feature.
void verifyTree(const ModelicaInternalNode& root, const TokenList& tokens);

// Writes "tarnwick: invariant broken: <invariant>: <detail>" to the standard
// error stream and aborts: the end of a checked build that found an error
// of the program, not of its input.
[[noreturn]] void brokenInvariant(const char* invariant,
                                  const std::string& detail);

}  // namespace tarnwick
