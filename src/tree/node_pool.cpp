#include "tree/node_pool.h"

#include <cstdlib>
#include <new>

namespace tarnwick::nodePool {
namespace {

// Slabs are cut from chunks of this many, aligned to their size inside the
// chunk (which costs at most one slab of the chunk).
constexpr std::size_t kSlabsPerChunk = 16;

// A block larger than kLargest carries its region and its links in front.
struct SingleHeader {
  Region* region;
  SingleHeader* next;
  SingleHeader* previous;
  std::uint64_t padding;
};

Region defaultRegion;

bool takeSlab(Region& region) {
  if (region.nextSlab == region.chunkEnd) {
    const std::size_t bytes = kSlabBytes * (kSlabsPerChunk + 1);
    char* chunk = static_cast<char*>(std::malloc(bytes));
    if (!chunk) return false;
    *reinterpret_cast<void**>(chunk) = region.chunks;  // chain of chunks
    region.chunks = chunk;
    auto first = (reinterpret_cast<std::uintptr_t>(chunk) + sizeof(void*) +
                  kSlabBytes - 1) &
                 ~(kSlabBytes - 1);
    region.nextSlab = reinterpret_cast<char*>(first);
    region.chunkEnd = region.nextSlab + kSlabBytes * kSlabsPerChunk;
  }
  char* slab = region.nextSlab;
  region.nextSlab += kSlabBytes;
  reinterpret_cast<SlabHeader*>(slab)->region = &region;
  region.cursor = slab + sizeof(SlabHeader);
  region.limit = slab + kSlabBytes;
  return true;
}

void clear(Region& region) {
  for (void* chunk = region.chunks; chunk;) {
    void* next = *static_cast<void**>(chunk);
    std::free(chunk);
    chunk = next;
  }
  for (auto* single = static_cast<SingleHeader*>(region.singles); single;) {
    SingleHeader* next = single->next;
    std::free(single);
    single = next;
  }
  region.chunks = region.singles = nullptr;
  lastBlock = nullptr;  // its address may be handed out again by malloc
  region.cursor = region.limit = region.nextSlab = region.chunkEnd = nullptr;
  region.live = 0;
}

}  // namespace

Region* current = &defaultRegion;
const void* lastBlock = nullptr;

void* allocateSlow(std::size_t size) {
  if (kHeapNodes) return ::operator new(size);
  Region& region = *current;
  if (size > kLargest) {
    auto* single =
        static_cast<SingleHeader*>(std::malloc(sizeof(SingleHeader) + size));
    if (!single) throw std::bad_alloc();
    single->region = &region;
    single->previous = nullptr;
    single->next = static_cast<SingleHeader*>(region.singles);
    if (single->next) single->next->previous = single;
    region.singles = single;
    ++region.live;
    return single + 1;
  }
  if (!takeSlab(region)) throw std::bad_alloc();
  return allocate(size);
}

void releaseSlow(void* memory, std::size_t size) {
  (void)size;
  if (kHeapNodes) return ::operator delete(memory);
  SingleHeader* single = static_cast<SingleHeader*>(memory) - 1;
  Region* region = single->region;
  if (region->closing) return;  // goes with its region
  if (single->previous)
    single->previous->next = single->next;
  else
    region->singles = single->next;
  if (single->next) single->next->previous = single->previous;
  std::free(single);
  if (--region->live == 0) freeRegion(region);
}

void freeRegion(Region* region) {
  clear(*region);
  // The default region and the region of a running parse stay; a parse's
  // region whose tree is gone goes with it.
  if (region != &defaultRegion && region != current && region->owner)
    delete region;
  else
    region->closing = false;
}

RegionScope::RegionScope(std::shared_ptr<const void> keepAlive,
                         std::string_view first, std::string_view second)
    : region_(nullptr), previous_(current) {
  if (kHeapNodes) return;
  region_ = new Region;
  region_->keepAlive = std::move(keepAlive);
  region_->shared[0] = first;
  region_->shared[1] = second;
  current = region_;
}

void RegionScope::adopt(const void* owner) {
  if (region_) region_->owner = owner;
}

RegionScope::~RegionScope() {
  if (!region_) return;
  current = previous_;
  if (!region_->owner) {
    // Nothing adopted the region (the parse failed): its blocks are freed.
    clear(*region_);
    delete region_;
  } else if (region_->live == 0) {
    delete region_;  // the owner is gone already
  }
}

}  // namespace tarnwick::nodePool
