// Compiled as C++17 only: the public header needs nothing later.
#include "tarnwick/syntax.h"

#if __cplusplus != 201703L
#error "this unit is to be compiled as C++17"
#endif

namespace {

[[maybe_unused]] std::size_t countLeaves(const tarnwick::SyntaxTree& tree) {
  std::size_t count = 0;
  for (tarnwick::Node child : tree.root().children())
    count += child.isLeaf() ? 1 : 0;
  return count;
}

}  // namespace
