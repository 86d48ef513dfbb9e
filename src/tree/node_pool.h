// Memory for tree nodes. A tree is built and freed in one go for every input,
// hundreds of thousands of small nodes at a time, so nodes are cut one after
// the other from large slabs instead of taken from the general heap.
//
// Memory is kept in regions. Outside a parse, nodes come from the default
// region, whose slabs go back to the system when its last block is freed.
// Each parse gets a region of its own (a RegionScope); the tree it returns
// owns that region, and deleting the tree gives the whole region back at
// once without visiting its nodes, which is sound because nothing in the
// region belongs to anything else and no node's destructor does more than
// give memory back. A region whose tree takes in a node from elsewhere is
// freed node by node like the default one. Single-threaded, like the rest
// of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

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

inline constexpr std::size_t kLargest = 256;  // bigger blocks are single
inline constexpr std::size_t kSlabBytes = std::size_t{1} << 16;

struct Region;

// Every slab begins with the region it belongs to; slabs are aligned to
// their size, so a block finds its region from its own address.
struct SlabHeader {
  Region* region;
  std::uint64_t padding;
};

struct Region {
  char* cursor = nullptr;  // the unused rest of the current slab
  char* limit = nullptr;
  std::size_t live = 0;      // blocks not yet freed
  void* chunks = nullptr;    // chain of the allocations slabs are cut from
  char* nextSlab = nullptr;  // the slabs of the newest chunk not yet used
  char* chunkEnd = nullptr;
  void* singles = nullptr;      // chain of the blocks larger than kLargest
  const void* owner = nullptr;  // the tree that frees the region in one go
  bool mixed = false;           // a tree here holds a node from another region
  bool closing = false;         // the owner is being deleted
  // Texts that leaves made in the region may view instead of copying, and
  // what keeps them alive as long as the region.
  std::string_view shared[2];
  std::shared_ptr<const void> keepAlive;
};

extern Region* current;
// The block handed out last, so that a node can tell whether it was made in
// a region (nodes may also live on the stack or inside other objects).
extern const void* lastBlock;

inline Region* regionOf(const void* block) {
  auto address = reinterpret_cast<std::uintptr_t>(block);
  return reinterpret_cast<const SlabHeader*>(address & ~(kSlabBytes - 1))
      ->region;
}

void* allocateSlow(std::size_t size);
void releaseSlow(void* memory, std::size_t size);

inline void* allocate(std::size_t size) {
  if (kHeapNodes || size > kLargest) return allocateSlow(size);
  Region& region = *current;
  std::size_t bytes = (size + 7) & ~std::size_t{7};
  if (static_cast<std::size_t>(region.limit - region.cursor) < bytes)
    return allocateSlow(size);
  ++region.live;
  void* memory = region.cursor;
  region.cursor += bytes;
  lastBlock = memory;
  return memory;
}

void freeRegion(Region* region);

inline void release(void* memory, std::size_t size) {
  if (!memory) return;
  if (kHeapNodes || size > kLargest) return releaseSlow(memory, size);
  Region* region = regionOf(memory);
  if (--region->live == 0 || region->closing) freeRegion(region);
}

// Whether the object at this address was just handed out by allocate: to
// be asked by a node's constructor.
inline bool justAllocated(const void* object) {
  return !kHeapNodes && object == lastBlock;
}

// Notes that parent (a node made in a region, or else inRegion is false)
// now holds child, which always comes from a region: a node from another
// region makes the parent's region one that is freed node by node. (A node
// that owns its region, adopted elsewhere, still frees it in one go.)
inline void noteAdoption(const void* parent, bool inRegion, const void* child) {
  if (!kHeapNodes && inRegion && regionOf(parent) != regionOf(child))
    regionOf(parent)->mixed = true;
}

// Whether deleting node, made in a region (inRegion) and the owner of it,
// frees the whole region at once: then its subtree needs no visit. Marks
// the region for that.
inline bool freesRegionAtOnce(const void* node, bool inRegion) {
  if (kHeapNodes || !inRegion) return false;
  Region* region = regionOf(node);
  if (region->owner != node || region->mixed) return false;
  region->closing = true;  // freed when node's own memory is released
  return true;
}

// Whether text lies in the texts the current region keeps alive, so that a
// leaf made now may view it.
inline bool sharesText(std::string_view text) {
  const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
  for (std::string_view kept : current->shared) {
    const auto from = reinterpret_cast<std::uintptr_t>(kept.data());
    if (!kept.empty() && begin >= from &&
        begin + text.size() <= from + kept.size())
      return true;
  }
  return false;
}

// Allocations go to a region of their own while the scope lives; adopt
// makes a node the owner of that region, which then outlives the scope.
// The region keeps keepAlive, and leaves made in it view the two texts.
class RegionScope {
 public:
  RegionScope(std::shared_ptr<const void> keepAlive, std::string_view first,
              std::string_view second);
  ~RegionScope();
  RegionScope(const RegionScope&) = delete;
  RegionScope& operator=(const RegionScope&) = delete;
  void adopt(const void* owner);

 private:
  Region* region_;
  Region* previous_;
};

}  // namespace tarnwick::nodePool
