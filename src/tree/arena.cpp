#include "tree/arena.h"

#include <cstdlib>

namespace tarnwick {
namespace {

// Every chunk begins with this header. Chunks grow from 64 KiB to 1 MiB, so
// that a small input takes little and a large one few calls to malloc; a
// request larger than a quarter of the next chunk gets a chunk of its own.
struct ChunkHeader {
  ChunkHeader* next;
  std::size_t size;  // the whole chunk, header included
};
static_assert(sizeof(ChunkHeader) % 8 == 0);

constexpr std::size_t kLargestChunk = std::size_t{1} << 20;

}  // namespace

void* Arena::allocateSlow(std::size_t bytes) {
  const bool single = bytes > nextChunk_ / 4;
  const std::size_t size = single ? sizeof(ChunkHeader) + bytes : nextChunk_;
  auto* chunk = static_cast<ChunkHeader*>(std::malloc(size));
  if (!chunk) throw std::bad_alloc();
  char* begin = reinterpret_cast<char*>(chunk + 1);
#if defined(TARNWICK_ASAN)
  ASAN_POISON_MEMORY_REGION(begin, size - sizeof(ChunkHeader));
#endif
  reserved_ += size;
  if (single && chunks_) {
    // Behind the newest chunk, whose rest stays in use.
    auto* newest = static_cast<ChunkHeader*>(chunks_);
    chunk->next = newest->next;
    newest->next = chunk;
  } else {
    chunk->next = static_cast<ChunkHeader*>(chunks_);
    chunks_ = chunk;
  }
  chunk->size = size;
  if (single) {
#if defined(TARNWICK_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(begin, bytes);
#endif
    if (chunks_ == chunk) cursor_ = limit_ = begin + bytes;
    return begin;
  }
  if (nextChunk_ < kLargestChunk) nextChunk_ *= 2;
  cursor_ = begin;
  limit_ = reinterpret_cast<char*>(chunk) + size;
  return allocate(bytes);
}

Arena::~Arena() {
  for (auto* chunk = static_cast<ChunkHeader*>(chunks_); chunk;) {
    ChunkHeader* next = chunk->next;
#if defined(TARNWICK_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(chunk, chunk->size);
#endif
    std::free(chunk);
    chunk = next;
  }
}

}  // namespace tarnwick
