// The concrete syntax tree: one internal node per applied grammar rule, one
// leaf per consumed token. A parent owns its newest child and every child
// owns the sibling appended before it: appending never allocates and needs
// one pointer per node, and readers that want the children in order walk the
// chain once. Deleting, copying and writing a tree never recurse, so trees
// of any depth are safe.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/token.h"
#include "tree/node_pool.h"

namespace tarnwick {

enum class NodeKind : std::int32_t {
#define NODE_KIND(name) name,
#include "tree/node_kinds.def"
};

inline constexpr int nodeKindCount = 0
#define NODE_KIND(name) +1
#include "tree/node_kinds.def"
    ;

std::string_view nodeKindName(NodeKind kind);

class ModelicaNode;
class ModelicaInternalNode;
class ModelicaLeafNode;
using NodePtr = std::unique_ptr<ModelicaNode>;

class ModelicaNode {
 public:
  ModelicaNode() = default;
  ModelicaNode(const ModelicaNode&) : ModelicaNode() {}  // links not copied
  ModelicaNode& operator=(const ModelicaNode&) = delete;
  virtual ~ModelicaNode() = default;

  virtual NodePtr clone() const = 0;
  // The indented function-call format; no line break after the last line.
  virtual std::ostream& writeFunctionCall(std::ostream& out,
                                          int depth) const = 0;
  // The line-oriented .m format, one line per node.
  virtual std::ostream& writeMFormat(std::ostream& out, int depth) const = 0;

  // Cheap kind tests for the tree walks.
  virtual const ModelicaInternalNode* asInternal() const { return nullptr; }
  virtual const ModelicaLeafNode* asLeaf() const { return nullptr; }
  ModelicaInternalNode* asInternal() {
    return const_cast<ModelicaInternalNode*>(
        static_cast<const ModelicaNode*>(this)->asInternal());
  }

  // The sibling appended before this node to the same parent, or null.
  const ModelicaNode* previousSibling() const { return next_.get(); }

 protected:
  // Frees this node, which has no sibling any more: its children, if any,
  // are put in front of the chain pending, which is returned. A step of the
  // iterative deletion of a subtree.
  virtual ModelicaNode* dismantle(ModelicaNode* pending) = 0;

 public:
  static void* operator new(std::size_t size) {
    return nodePool::allocate(size);
  }
  static void operator delete(void* memory, std::size_t size) {
    nodePool::release(memory, size);
  }

 private:
  friend class ModelicaInternalNode;
  NodePtr next_;
};

class ModelicaInternalNode final : public ModelicaNode {
 public:
  explicit ModelicaInternalNode(NodeKind kind)
      : kind_(static_cast<std::int16_t>(kind)),
        inRegion_(nodePool::justAllocated(this)) {}
  ModelicaInternalNode(const ModelicaInternalNode& other);
  ~ModelicaInternalNode() override;

  // Appends child and takes ownership; a null child is ignored.
  void addChild(NodePtr child) {
    if (!child) return;
    nodePool::noteAdoption(this, inRegion_, child.get());
    child->next_ = std::move(newest_);
    newest_ = std::move(child);
    ++count_;
  }
  // Appends a new leaf holding a copy of token.
  void addToken(const ModelicaToken& token);

  NodeKind kind() const { return static_cast<NodeKind>(kind_); }
  std::uint32_t childCount() const { return count_; }
  // The child appended last; its previousSibling chain leads to the first.
  const ModelicaNode* lastChild() const { return newest_.get(); }
  // The children in the order they were appended.
  std::vector<const ModelicaNode*> children() const;

  NodePtr clone() const override;
  std::ostream& writeFunctionCall(std::ostream& out, int depth) const override;
  std::ostream& writeMFormat(std::ostream& out, int depth) const override;
  const ModelicaInternalNode* asInternal() const override { return this; }

 private:
  ModelicaNode* dismantle(ModelicaNode* pending) override;

  NodePtr newest_;
  std::int16_t kind_;
  bool inRegion_;  // made by the node pool, not on the stack or elsewhere
  std::uint32_t count_ = 0;
};

class ModelicaLeafNode final : public ModelicaNode {
 public:
  // Keeps its own copy of the token's text; a keyword or operator spelled
  // as always shares the one spelling of its kind instead.
  explicit ModelicaLeafNode(const ModelicaToken& token);
  ModelicaLeafNode(const ModelicaLeafNode& other)
      : ModelicaLeafNode(other.token()) {}
  ~ModelicaLeafNode() override;

  ModelicaToken token() const;

  NodePtr clone() const override;
  std::ostream& writeFunctionCall(std::ostream& out, int depth) const override;
  std::ostream& writeMFormat(std::ostream& out, int depth) const override;
  const ModelicaLeafNode* asLeaf() const override { return this; }

 private:
  ModelicaNode* dismantle(ModelicaNode* pending) override;

  // How text_ holds the text: not at all (it is the spelling of the kind),
  // as a view of the input the tree keeps (of length size_), or as a block
  // of the node pool with the length (64 bits) and then the bytes.
  enum Text : std::uint8_t { spelled, viewed, copied };

  const char* text_ = nullptr;
  std::int32_t line_;
  std::uint8_t kind_;
  Text how_ = spelled;
  std::uint16_t size_ = 0;
};

// Writes the node in the function-call format at depth 0.
std::ostream& operator<<(std::ostream& out, const ModelicaNode& node);

}  // namespace tarnwick
