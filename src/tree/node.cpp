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
    (void)newest_.release();
    return;
  }
  // Deep trees (a long right-nested argument list is one level per element)
  // would overflow the stack if every node deleted its children through its
  // own destructor. Instead the descendants are unlinked onto one chain of
  // pending nodes, so that every node is freed without children or siblings
  // of its own. No memory is needed for the chain.
  ModelicaNode* pending = newest_.release();
  while (pending) {
    ModelicaNode* node = pending;
    pending = node->dismantle(node->next_.release());
  }
}

ModelicaNode* ModelicaInternalNode::dismantle(ModelicaNode* pending) {
  if (nodePool::freesRegionAtOnce(this, inRegion_)) {
    (void)newest_.release();  // the children go with the region
  } else if (newest_) {
    ModelicaNode* oldest = newest_.get();
    while (oldest->next_) oldest = oldest->next_.get();
    oldest->next_.reset(pending);
    pending = newest_.release();
  }
  delete this;
  return pending;
}

std::vector<const ModelicaNode*> ModelicaInternalNode::children() const {
  std::vector<const ModelicaNode*> ordered(count_);
  std::size_t at = count_;
  for (const ModelicaNode* child = newest_.get(); child;
       child = child->next_.get())
    ordered[--at] = child;
  return ordered;
}

ModelicaLeafNode::ModelicaLeafNode(const ModelicaToken& token)
    : line_(token.line), kind_(static_cast<std::uint8_t>(token.kind)) {
  std::string_view spelling = tokenKindSpelling(token.kind);
  if (token.text.size() == spelling.size() &&
      (spelling.size() <= 1 ? token.text == spelling
                            : std::memcmp(token.text.data(), spelling.data(),
                                          spelling.size()) == 0))
    return;  // the text is the spelling: nothing to keep
  if (token.text.size() <= UINT16_MAX && nodePool::sharesText(token.text)) {
    // The tree keeps the bytes of the input it was parsed from.
    text_ = token.text.data();
    size_ = static_cast<std::uint16_t>(token.text.size());
    how_ = viewed;
    return;
  }
  const std::uint64_t size = token.text.size();
  char* block = static_cast<char*>(nodePool::allocate(sizeof size + size));
  std::memcpy(block, &size, sizeof size);
  std::memcpy(block + sizeof size, token.text.data(), size);
  text_ = block;
  how_ = copied;
}

ModelicaLeafNode::~ModelicaLeafNode() {
  if (how_ != copied) return;
  std::uint64_t size;
  std::memcpy(&size, text_, sizeof size);
  nodePool::release(const_cast<char*>(text_), sizeof size + size);
}

ModelicaToken ModelicaLeafNode::token() const {
  const auto kind = static_cast<TokenKind>(kind_);
  switch (how_) {
    case spelled:
      return {tokenKindSpelling(kind), kind, line_};
    case viewed:
      return {std::string_view(text_, size_), kind, line_};
    case copied:
      break;
  }
  std::uint64_t size;
  std::memcpy(&size, text_, sizeof size);
  return {std::string_view(text_ + sizeof size, size), kind, line_};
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
    for (const ModelicaNode* child : step.source->children()) {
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
