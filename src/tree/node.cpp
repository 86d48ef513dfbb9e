#include "tree/node.h"

#include <array>

namespace tarnwick {
namespace {

constexpr std::array<std::string_view, nodeKindCount> nodeKindNames = {
#define NODE_KIND(name) #name,
#include "tree/node_kinds.def"
};

}  // namespace

std::string_view nodeKindName(NodeKind kind) {
  auto index = static_cast<std::size_t>(kind);
  return index < nodeKindNames.size() ? nodeKindNames[index]
                                      : std::string_view();
}

void ModelicaInternalNode::addToken(const ModelicaToken& token) {
  children_.push_back(std::make_unique<ModelicaLeafNode>(token));
}

ModelicaInternalNode::~ModelicaInternalNode() {
  // Deep trees (a long right-nested argument list is one level per element)
  // would overflow the stack if every node deleted its children through its
  // own destructor. Instead the descendants are moved onto one work list, so
  // that every node reaches its destructor without children of its own.
  if (children_.empty()) return;
  std::vector<NodePtr> pending = std::move(children_);
  while (!pending.empty()) {
    NodePtr node = std::move(pending.back());
    pending.pop_back();
    if (ModelicaInternalNode* inner = node->asInternal()) {
      for (NodePtr& child : inner->children_) pending.push_back(std::move(child));
      inner->children_.clear();
    }
  }
}

ModelicaInternalNode::ModelicaInternalNode(const ModelicaInternalNode& other)
    : ModelicaNode(), kind_(other.kind_) {
  // Copied with an explicit stack for the same reason as the destructor.
  struct Step {
    const ModelicaInternalNode* source;
    ModelicaInternalNode* target;
  };
  std::vector<Step> work{{&other, this}};
  while (!work.empty()) {
    Step step = work.back();
    work.pop_back();
    step.target->children_.reserve(step.source->children_.size());
    for (const NodePtr& child : step.source->children_) {
      if (const ModelicaInternalNode* inner = child->asInternal()) {
        auto copy = std::make_unique<ModelicaInternalNode>(inner->kind_);
        work.push_back({inner, copy.get()});
        step.target->children_.push_back(std::move(copy));
      } else {
        step.target->children_.push_back(child->clone());
      }
    }
  }
}

NodePtr ModelicaInternalNode::clone() const {
  return std::make_unique<ModelicaInternalNode>(*this);
}

NodePtr ModelicaLeafNode::clone() const {
  return std::make_unique<ModelicaLeafNode>(*this);
}

std::ostream& operator<<(std::ostream& out, const ModelicaNode& node) {
  return node.writeFunctionCall(out, 0);
}

}  // namespace tarnwick
