#include "tree/node_pool.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace tarnwick::nodePool {
namespace {

constexpr std::size_t kGranule = 8;
constexpr std::size_t kLargest = 128;  // bigger objects use the heap
constexpr std::size_t kSlabBytes = std::size_t{1} << 16;

struct FreeCell {
  FreeCell* next;
};

struct Pool {
  FreeCell* free[kLargest / kGranule + 1] = {};
  std::vector<void*> slabs;
  char* cursor = nullptr;  // the unused rest of the newest slab
  char* limit = nullptr;
  std::size_t live = 0;

  ~Pool() { releaseAll(); }

  void releaseAll() {
    for (void* slab : slabs) std::free(slab);
    slabs.clear();
    for (FreeCell*& list : free) list = nullptr;
    cursor = limit = nullptr;
  }
};

Pool& pool() {
  static Pool instance;
  return instance;
}

std::size_t sizeClass(std::size_t size) {
  return (size + kGranule - 1) / kGranule;
}

}  // namespace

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

void* allocate(std::size_t size) {
  if (kHeapNodes || size > kLargest) return ::operator new(size);
  Pool& p = pool();
  std::size_t index = sizeClass(size);
  ++p.live;
  if (FreeCell* cell = p.free[index]) {
    p.free[index] = cell->next;
    return cell;
  }
  std::size_t bytes = index * kGranule;
  if (static_cast<std::size_t>(p.limit - p.cursor) < bytes) {
    void* slab = std::malloc(kSlabBytes);
    if (!slab) {
      --p.live;
      throw std::bad_alloc();
    }
    p.slabs.push_back(slab);
    p.cursor = static_cast<char*>(slab);
    p.limit = p.cursor + kSlabBytes;
  }
  void* memory = p.cursor;
  p.cursor += bytes;
  return memory;
}

void release(void* memory, std::size_t size) {
  if (!memory) return;
  if (kHeapNodes || size > kLargest) {
    ::operator delete(memory);
    return;
  }
  Pool& p = pool();
  auto* cell = static_cast<FreeCell*>(memory);
  std::size_t index = sizeClass(size);
  cell->next = p.free[index];
  p.free[index] = cell;
  if (--p.live == 0) p.releaseAll();
}

}  // namespace tarnwick::nodePool
