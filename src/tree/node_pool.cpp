#include "tree/node_pool.h"

#include <cstdlib>
#include <new>

namespace tarnwick::nodePool {

constinit Pool pool;

namespace {
constexpr std::size_t kSlabBytes = std::size_t{1} << 16;
}  // namespace

Pool::~Pool() {
  for (void* slab : slabs) std::free(slab);
}

void* allocateFromNewSlab(std::size_t bytes) {
  void* slab = std::malloc(kSlabBytes);
  if (!slab) throw std::bad_alloc();
  pool.slabs.push_back(slab);
  pool.cursor = static_cast<char*>(slab) + bytes;
  pool.limit = static_cast<char*>(slab) + kSlabBytes;
  ++pool.live;
  return slab;
}

void* allocateFromHeap(std::size_t size) { return ::operator new(size); }

void releaseToHeap(void* memory) { ::operator delete(memory); }

void releaseAll() {
  for (void* slab : pool.slabs) std::free(slab);
  pool.slabs.clear();
  pool.cursor = pool.limit = nullptr;
}

}  // namespace tarnwick::nodePool
