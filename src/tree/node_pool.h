// Memory for tree nodes. A tree is built and freed in one go for every input,
// hundreds of thousands of small nodes at a time, so nodes are cut from large
// slabs instead of taken from the general heap one by one. A tree's nodes are
// freed together, when the tree is, so a freed block is not reused on its
// own: when the last block is freed all slabs go back to the system, and
// memory is released after every input. Single-threaded, like the rest of
// the program.
#pragma once

#include <cstddef>
#include <vector>

namespace tarnwick::nodePool {

// Under AddressSanitizer every node goes through the heap, so that the
// sanitizer sees each one on its own.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kHeapNodes = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kHeapNodes = true;
#else
inline constexpr bool kHeapNodes = false;
#endif
#else
inline constexpr bool kHeapNodes = false;
#endif

inline constexpr std::size_t kLargest = 256;  // bigger blocks use the heap

struct Pool {
  constexpr Pool() = default;
  ~Pool();
  std::vector<void*> slabs;
  char* cursor = nullptr;  // the unused rest of the newest slab
  char* limit = nullptr;
  std::size_t live = 0;
};
extern constinit Pool pool;

// The slow paths.
void* allocateFromNewSlab(std::size_t bytes);
void* allocateFromHeap(std::size_t size);
void releaseToHeap(void* memory);
void releaseAll();

inline void* allocate(std::size_t size) {
  if (kHeapNodes || size > kLargest) return allocateFromHeap(size);
  std::size_t bytes = (size + 7) & ~std::size_t{7};
  if (static_cast<std::size_t>(pool.limit - pool.cursor) < bytes)
    return allocateFromNewSlab(bytes);
  ++pool.live;
  void* memory = pool.cursor;
  pool.cursor += bytes;
  return memory;
}

inline void release(void* memory, std::size_t size) {
  if (!memory) return;
  if (kHeapNodes || size > kLargest)
    releaseToHeap(memory);
  else if (--pool.live == 0)
    releaseAll();
}

}  // namespace tarnwick::nodePool
