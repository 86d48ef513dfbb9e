#include "tree/verify.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

constexpr std::size_t none = SIZE_MAX;

// A node whose children are being visited.
struct Frame {
  const ModelicaInternalNode* node;
  const ModelicaNode* next;  // the child to visit next; null after the last
  std::uint32_t visited;     // the children reached so far
  std::size_t before;        // the token of the last leaf before the node
};

class Verifier {
 public:
  explicit Verifier(const TokenList& tokens)
      : tokens_(tokens), inLeaf_(tokens.size()) {}

  void run(const ModelicaInternalNode& root) {
    std::vector<Frame> stack;
    stack.push_back(Frame{&root, root.firstChild(), 0, none});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (!top.next) {
        if (top.visited != top.node->childCount())
          brokenInvariant("the chain of children has childCount() links",
                          std::string(nodeKindName(top.node->kind())) +
                              " has " + std::to_string(top.node->childCount()) +
                              " children but a chain of " +
                              std::to_string(top.visited));
        stack.pop_back();
        continue;
      }
      const ModelicaNode* child = top.next;
      top.next = child->nextSibling();
      if (++top.visited > top.node->childCount())
        brokenInvariant("the chain of children has childCount() links",
                        std::string(nodeKindName(top.node->kind())) +
                            " has a longer chain than its " +
                            std::to_string(top.node->childCount()) +
                            " children");
      // The commas between the literals of an enumeration leave no leaf.
      if (top.node->kind() == NodeKind::enum_list && top.visited > 1)
        enumComma_ = true;
      if (const ModelicaLeafNode* leaf = child->asLeaf()) {
        visitLeaf(*leaf, stack);
      } else {
        const ModelicaInternalNode* node = child->asInternal();
        stack.push_back(Frame{node, node->firstChild(), 0, last_});
      }
    }
    checkEveryTokenInALeaf();
  }

 private:
  void visitLeaf(const ModelicaLeafNode& leaf,
                 const std::vector<Frame>& stack) {
    const std::size_t i = leaf.tokenIndex();
    if (i >= tokens_.size())
      brokenInvariant("every leaf is of a token of the list",
                      "a leaf of token " + std::to_string(i) + " of " +
                          std::to_string(tokens_.size()));
    const TokenKind token = tokens_.kind(i);
    const bool dotStar = token == TokenKind::DOT_STAR;
    if (leaf.kind() != token &&
        !(dotStar &&
          (leaf.kind() == TokenKind::DOT || leaf.kind() == TokenKind::STAR)) &&
        !(leaf.kind() == TokenKind::IDENT &&
          (token == TokenKind::DER || token == TokenKind::INITIAL ||
           token == TokenKind::PURE_)))
      brokenInvariant("each leaf has its token's kind",
                      "a leaf of kind " +
                          std::string(tokenKindName(leaf.kind())) + " of " +
                          describe(i));
    if (last_ != none && i <= last_) {
      if (i == last_ && dotStar && lastLeaf_ == TokenKind::DOT &&
          leaf.kind() == TokenKind::STAR) {
        lastLeaf_ = TokenKind::STAR;
        return;  // the second leaf of a `.*`
      }
      if (i == last_)
        brokenInvariant("no token in two leaves",
                        describe(i) + " is in two leaves");
      // The node whose children are out of order: the parent of the
      // outermost subtree that began after a leaf at or after token i, or
      // else the leaf's own parent.
      const ModelicaInternalNode* parent = stack.back().node;
      for (std::size_t f = 1; f < stack.size(); ++f) {
        if (stack[f].before != none && stack[f].before >= i) {
          parent = stack[f - 1].node;
          break;
        }
      }
      brokenInvariant("children in input order, spans nested",
                      "under " + std::string(nodeKindName(parent->kind())) +
                          ", " + describe(i) + " comes after " +
                          describe(last_));
    }
    // An enumeration's comma before the leaf: the first token after the
    // last leaf that is not a comment.
    // In a recovered tree a literal taken as present has no leaf, so that
    // its comma and the next one stand together.
    if (enumComma_) {
      for (std::size_t comma = last_ + 1; comma < i; ++comma) {
        const TokenKind k = tokens_.kind(comma);
        if (k == TokenKind::COMMA)
          inLeaf_[comma] = true;
        else if (k != TokenKind::COMMENT)
          break;
      }
      enumComma_ = false;
    }
    inLeaf_[i] = true;
    last_ = i;
    lastLeaf_ = leaf.kind();
  }

  // After the walk: every token that no leaf holds must be a comment, a `;`
  // after a `;` (comments passed over), or the comma of an enumeration.
  void checkEveryTokenInALeaf() const {
    TokenKind previous = TokenKind::NONE;
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      const TokenKind k = tokens_.kind(i);
      if (k == TokenKind::COMMENT) continue;
      if (!inLeaf_[i] &&
          !(k == TokenKind::SEMICOLON && previous == TokenKind::SEMICOLON))
        brokenInvariant(
            "every token but comments, repeated `;` and the commas of an "
            "enumeration is in a leaf",
            describe(i) + " is in no leaf");
      previous = k;
    }
  }

  std::string describe(std::size_t i) const {
    std::string scratch;
    return "token " + std::to_string(i) + " `" +
           std::string(tokens_.text(i, scratch)) + "` on line " +
           std::to_string(tokens_.line(i));
  }

  const TokenList& tokens_;
  std::size_t last_ = none;               // the token of the last leaf
  TokenKind lastLeaf_ = TokenKind::NONE;  // and that leaf's kind
  bool enumComma_ = false;    // an enumeration's comma may precede the leaf
  std::vector<bool> inLeaf_;  // whether each token is in a leaf (or is the
                              // comma of an enumeration)
};

}  // namespace

void brokenInvariant(const char* invariant, const std::string& detail) {
  std::fprintf(stderr, "tarnwick: invariant broken: %s: %s\n", invariant,
               detail.c_str());
  std::abort();
}

void verifyTree(const ModelicaInternalNode& root, const TokenList& tokens) {
  Verifier(tokens).run(root);
}

}  // namespace tarnwick
