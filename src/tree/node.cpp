#include "tree/node.h"

#include <array>
#include <cstring>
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
  // A parsed tree gives its whole region back at once; its nodes need no
  // visit.
  if (nodePool::freesRegionAtOnce(this, inRegion_)) {
    (void)first_.release();
    return;
  }
  // Deep trees (a long right-nested argument list is one level per element)
  // would overflow the stack if every node deleted its children through its
  // own destructor. Instead the descendants are unlinked onto one chain of
  // pending nodes, so that every node is freed without children or siblings
  // of its own. No memory is needed for the chain.
  ModelicaNode* pending = first_.release();
  while (pending) {
    ModelicaNode* node = pending;
    pending = node->dismantle(node->next_.release());
  }
}

ModelicaNode* ModelicaInternalNode::dismantle(ModelicaNode* pending) {
  if (nodePool::freesRegionAtOnce(this, inRegion_)) {
    (void)first_.release();  // the children go with the region
  } else if (first_) {
    last_->next_.reset(pending);
    pending = first_.release();
  }
  delete this;
  return pending;
}

ModelicaLeafNode::ModelicaLeafNode(const ModelicaToken& token)
    : line_(token.line), kind_(token.kind) {
  std::string_view spelling = tokenKindSpelling(token.kind);
  if (!spelling.empty() && token.text.size() == spelling.size() &&
      (spelling.size() == 1 ? token.text[0] == spelling[0]
                            : token.text == spelling)) {
    text_ = spelling;
  } else if (!token.text.empty()) {
    void* copy = nodePool::allocate(token.text.size());
    std::memcpy(copy, token.text.data(), token.text.size());
    text_ = std::string_view(static_cast<const char*>(copy), token.text.size());
    ownsText_ = true;
  }
}

ModelicaLeafNode::~ModelicaLeafNode() {
  if (ownsText_) nodePool::release(const_cast<char*>(text_.data()), text_.size());
}

ModelicaNode* ModelicaLeafNode::dismantle(ModelicaNode* pending) {
  delete this;
  return pending;
}

ModelicaInternalNode::ModelicaInternalNode(const ModelicaInternalNode& other)
    : ModelicaNode(other),
      kind_(other.kind_),
      inRegion_(nodePool::justAllocated(this)) {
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
        auto copy = std::make_unique<ModelicaInternalNode>(inner->kind());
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
