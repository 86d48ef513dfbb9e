#include "lsp/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarnwick::lsp {
namespace {

constexpr std::size_t kLargeBlock = std::size_t{1} << 20;

}  // namespace

void tuneAllocator() {
#if defined(__GLIBC__)
  // A fixed threshold: the allocator would otherwise raise it to the size of
  // each large block freed, and keep the next ones of that size in its heap.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlock));
#endif
}

void releaseMemory(std::size_t freedBytes) {
#if defined(__GLIBC__)
  if (freedBytes >= kLargeBlock) malloc_trim(0);
#else
  (void)freedBytes;
#endif
}

}  // namespace tarnwick::lsp
