// The concrete syntax tree: one internal node per applied grammar rule, one
// leaf per consumed token. Nodes live in the Arena of their tree and are
// never freed one by one, so they have no destructors and no ownership
// links: a parent points at its last child, every child at the sibling
// after it, and the last child back at the first, marked as such. Appending
// never allocates, the first and the last child are one step away, and
// walking the children in order follows the chain. Writing a tree never
// recurses, so trees of any depth are safe.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <type_traits>

#include "lexer/token.h"
#include "tarnwick/syntax.h"
#include "tree/arena.h"

// Checked builds test the invariants of every tree built and the
// assumptions of the parser: debug builds (no NDEBUG), and builds that
// define TARNWICK_VERIFY_TREES (the sanitizer builds do).
#if !defined(NDEBUG) || defined(TARNWICK_VERIFY_TREES)
#define TARNWICK_CHECKED_BUILD 1
#endif

namespace tarnwick {

inline constexpr int nodeKindCount = 0
#define NODE_KIND(name) +1
#include "tarnwick/node_kinds.def"
    ;

class ModelicaInternalNode;
class ModelicaLeafNode;

class ModelicaNode {
 public:
  bool isLeaf() const { return leaf_; }
  const ModelicaInternalNode* asInternal() const;
  ModelicaInternalNode* asInternal();
  const ModelicaLeafNode* asLeaf() const;

  // The sibling appended after this node to the same parent, or null.
  const ModelicaNode* nextSibling() const {
    return (next_ & kToFirst) != 0 ? nullptr : node(next_);
  }

  // The indented function-call format; no line break after the last line.
  std::ostream& writeFunctionCall(std::ostream& out, int depth) const;
  // The line-oriented .m format, one line per node.
  std::ostream& writeMFormat(std::ostream& out, int depth) const;

 protected:
  explicit ModelicaNode(bool leaf) : leaf_(leaf) {}
  ModelicaNode(const ModelicaNode&) = delete;
  ModelicaNode& operator=(const ModelicaNode&) = delete;

 private:
  friend class ModelicaInternalNode;
  // The link of the last child of a parent leads to the first, with this
  // bit set (nodes are aligned to 8 bytes, so it is free in a node's
  // address).
  static constexpr std::uintptr_t kToFirst = 1;
  static ModelicaNode* node(std::uintptr_t link) {
    return reinterpret_cast<ModelicaNode*>(link & ~kToFirst);
  }
  static std::uintptr_t link(const ModelicaNode* node) {
    return reinterpret_cast<std::uintptr_t>(node);
  }
  // The next sibling, or the first one with kToFirst; 0 outside a parent.
  std::uintptr_t next_ = 0;
  bool leaf_;
};

class ModelicaInternalNode final : public ModelicaNode {
 public:
  explicit ModelicaInternalNode(NodeKind kind)
      : ModelicaNode(false), kind_(static_cast<std::int16_t>(kind)) {}

  // Appends child, made in the same arena and in no other parent; a null
  // child is ignored.
  void addChild(ModelicaNode* child) {
    if (!child) return;
    if (last_) {
      child->next_ = last_->next_;  // to the first
      last_->next_ = link(child);
    } else {
      child->next_ = link(child) | kToFirst;
    }
    last_ = child;
    ++count_;
  }

  NodeKind kind() const { return static_cast<NodeKind>(kind_); }
  std::uint32_t childCount() const { return count_; }
  const ModelicaNode* firstChild() const {
    return last_ ? node(last_->next_) : nullptr;
  }
  const ModelicaNode* lastChild() const { return last_; }

 private:
  std::int16_t kind_;
  std::uint32_t count_ = 0;
  ModelicaNode* last_ = nullptr;
};

class ModelicaLeafNode final : public ModelicaNode {
 public:
  // A leaf of the token at index in its tree's token list, whose text lives
  // as long as the arena does. A keyword or operator spelled as always
  // shares the one spelling of its kind; a text too long to view is copied
  // into the arena.
  ModelicaLeafNode(Arena& arena, const ModelicaToken& token,
                   std::uint32_t index);

  TokenKind kind() const { return static_cast<TokenKind>(kind_); }
  std::string_view text() const;
  // The index of the token it came from.
  std::uint32_t tokenIndex() const { return index_; }

 private:
  // How text_ holds the text: not at all (it is the spelling of the kind),
  // as a view of the tree's texts (of length size_), or as a block of the
  // arena with the length (64 bits) and then the bytes.
  enum Text : std::uint8_t { spelled, viewed, copied };

  std::uint8_t kind_;
  Text how_ = spelled;
  std::uint32_t index_;
  std::uint32_t size_ = 0;
  const char* text_ = nullptr;
};

static_assert(sizeof(ModelicaInternalNode) <= 24 || sizeof(void*) < 8);
static_assert(alignof(ModelicaNode) >= 2);
static_assert(sizeof(ModelicaLeafNode) <= 32);
static_assert(std::is_trivially_destructible_v<ModelicaInternalNode>);
static_assert(std::is_trivially_destructible_v<ModelicaLeafNode>);

inline const ModelicaInternalNode* ModelicaNode::asInternal() const {
  return leaf_ ? nullptr : static_cast<const ModelicaInternalNode*>(this);
}
inline ModelicaInternalNode* ModelicaNode::asInternal() {
  return leaf_ ? nullptr : static_cast<ModelicaInternalNode*>(this);
}
inline const ModelicaLeafNode* ModelicaNode::asLeaf() const {
  return leaf_ ? static_cast<const ModelicaLeafNode*>(this) : nullptr;
}

}  // namespace tarnwick
