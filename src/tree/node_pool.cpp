#include "tree/node_pool.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace tarnwick::nodePool {
namespace {

// Under AddressSanitizer every node goes through the heap, so that the
// sanitizer sees each one on its own.
#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_HEAP_NODES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_HEAP_NODES 1
#endif
#endif
#ifdef TARNWICK_HEAP_NODES
constexpr bool kHeapNodes = true;
#else
constexpr bool kHeapNodes = false;
#endif

constexpr std::size_t kAlignment = 8;
constexpr std::size_t kLargest = 256;  // bigger blocks use the heap
constexpr std::size_t kSlabBytes = std::size_t{1} << 16;

// A tree's nodes are freed all together, when the tree is, so a freed block
// is not reused on its own: blocks are cut from the current slab one after
// the other, and all slabs go back when the last block is freed.
struct Pool {
  constexpr Pool() = default;
  ~Pool() { releaseAll(); }

  std::vector<void*> slabs;
  char* cursor = nullptr;  // the unused rest of the newest slab
  char* limit = nullptr;
  std::size_t live = 0;

  void releaseAll() {
    for (void* slab : slabs) std::free(slab);
    slabs.clear();
    cursor = limit = nullptr;
  }
};

// Constant-initialized, so that no call pays for a guard.
constinit Pool pool;

}  // namespace

void* allocate(std::size_t size) {
  if (kHeapNodes || size > kLargest) return ::operator new(size);
  std::size_t bytes = (size + kAlignment - 1) & ~(kAlignment - 1);
  if (static_cast<std::size_t>(pool.limit - pool.cursor) < bytes) {
    void* slab = std::malloc(kSlabBytes);
    if (!slab) throw std::bad_alloc();
    pool.slabs.push_back(slab);
    pool.cursor = static_cast<char*>(slab);
    pool.limit = pool.cursor + kSlabBytes;
  }
  ++pool.live;
  void* memory = pool.cursor;
  pool.cursor += bytes;
  return memory;
}

void release(void* memory, std::size_t size) {
  if (!memory) return;
  if (kHeapNodes || size > kLargest) {
    ::operator delete(memory);
    return;
  }
  if (--pool.live == 0) pool.releaseAll();
}

}  // namespace tarnwick::nodePool
