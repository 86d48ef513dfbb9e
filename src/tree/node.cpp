#include "tree/node.h"

#include <array>
#include <vector>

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
  addChild(std::make_unique<ModelicaLeafNode>(token));
}

ModelicaInternalNode::~ModelicaInternalNode() {
  // Deep trees (a long right-nested argument list is one level per element)
  // would overflow the stack if every node deleted its children through its
  // own destructor. Instead the descendants are unlinked onto one chain of
  // pending nodes, so that every node reaches its destructor without
  // children or siblings of its own. No memory is needed for the chain.
  ModelicaNode* pending = first_.release();
  while (pending) {
    ModelicaNode* node = pending;
    pending = node->next_.release();
    if (ModelicaInternalNode* inner = node->asInternal(); inner && inner->first_) {
      inner->last_->next_.reset(pending);
      pending = inner->first_.release();
    }
    delete node;
  }
}

ModelicaInternalNode::ModelicaInternalNode(const ModelicaInternalNode& other)
    : ModelicaNode(other), kind_(other.kind_) {
  // Copied with an explicit stack for the same reason as the destructor.
  struct Step {
    const ModelicaInternalNode* source;
    ModelicaInternalNode* target;
  };
  std::vector<Step> work{{&other, this}};
  while (!work.empty()) {
    Step step = work.back();
    work.pop_back();
    for (const ModelicaNode* child = step.source->first_.get(); child;
         child = child->next_.get()) {
      if (const ModelicaInternalNode* inner = child->asInternal()) {
        auto copy = std::make_unique<ModelicaInternalNode>(inner->kind_);
        work.push_back({inner, copy.get()});
        step.target->addChild(std::move(copy));
      } else {
        step.target->addChild(child->clone());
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
