// Memory for tree nodes. A tree is built and freed in one go for every input,
// hundreds of thousands of small nodes at a time, so nodes are cut from large
// slabs instead of taken from the general heap one by one. When the last
// node is freed the slabs go back to the system: memory is released after
// every input. Single-threaded, like the rest of the program.
#pragma once

#include <cstddef>

namespace tarnwick::nodePool {

void* allocate(std::size_t size);
void release(void* memory, std::size_t size);

}  // namespace tarnwick::nodePool
