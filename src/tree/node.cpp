/*
 * Names node kinds and stores each leaf's text in one of three forms. The constructor picks the
 * form and records it in how_, and text() decodes by that tag, so the two must change together.
 * Viewed bytes are not copied and must outlive the leaf.
 */
#include "tree/node.h"

#include <array>
#include <cstring>

namespace tarnwick {
namespace {

constexpr std::array<std::string_view, nodeKindCount> nodeKindNames = {
#define NODE_KIND(name) #name,
#include "tarnwick/node_kinds.def"
};

}  // namespace

inline namespace v1 {

std::string_view nodeKindName(NodeKind kind) {
  auto index = static_cast<std::size_t>(kind);
  // A negative kind wraps to a huge index, so this one test covers both ends.
  return index < nodeKindNames.size() ? nodeKindNames[index]
                                      : std::string_view();
}

}  // namespace v1

ModelicaLeafNode::ModelicaLeafNode(Arena& arena, const ModelicaToken& token,
                                   std::uint32_t index)
    : ModelicaNode(true),
      kind_(static_cast<std::uint8_t>(token.kind)),
      index_(index) {
  std::string_view spelling = tokenKindSpelling(token.kind);
  // Equal sizes are established first, so memcmp stays within both texts.
  if (token.text.size() == spelling.size() &&
      (spelling.size() <= 1 ? token.text == spelling
                            : std::memcmp(token.text.data(), spelling.data(),
                                          spelling.size()) == 0))
    return;  // the text is the spelling: nothing to keep
  if (token.text.size() <= UINT32_MAX) {
    // The tree keeps the bytes of the input it was parsed from.
    text_ = token.text.data();
    size_ = static_cast<std::uint32_t>(token.text.size());
    how_ = viewed;
    return;
  }
  // Such a length does not fit the 32-bit size_, so it goes into the block's first 8 bytes and
  // size_ stays 0.
  const std::uint64_t size = token.text.size();
  char* block = static_cast<char*>(arena.allocate(sizeof size + size));
  std::memcpy(block, &size, sizeof size);
  std::memcpy(block + sizeof size, token.text.data(), size);
  text_ = block;
  how_ = copied;
}

std::string_view ModelicaLeafNode::text() const {
  switch (how_) {
    case spelled:
      return tokenKindSpelling(kind());
    case viewed:
      return std::string_view(text_, size_);
    case copied:
      break;
  }
  // The characters start 8 bytes into the block, after the length.
  std::uint64_t size;
  std::memcpy(&size, text_, sizeof size);
  return std::string_view(text_ + sizeof size, size);
}

}  // namespace tarnwick
