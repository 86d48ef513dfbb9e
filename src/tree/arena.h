// Memory for the nodes of one tree. A tree is built once and freed in one go,
// hundreds of thousands of small nodes at a time, so nodes are cut one after
// the other from large chunks instead of taken from the general heap, and
// never freed one by one: the arena frees every chunk when it goes. Nothing
// here is shared between arenas, so arenas on different threads need no
// locking.
//
// Under AddressSanitizer the arena poisons every byte it has not handed out,
// so that a read or write past the end of a node is caught in the same
// memory layout as in a normal build.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_ASAN 1
#endif
#endif
#if defined(TARNWICK_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace tarnwick {

class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // size bytes aligned to 8; throws std::bad_alloc when memory runs out.
  void* allocate(std::size_t size) {
    const std::size_t bytes = (size + 7) & ~std::size_t{7};
    if (static_cast<std::size_t>(limit_ - cursor_) < bytes)
      return allocateSlow(bytes);
    void* memory = cursor_;
    cursor_ += bytes;
#if defined(TARNWICK_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(memory, size);
#endif
    return memory;
  }

  // A new T in the arena. T must need no destructor: none is ever run.
  template <class T, class... Arguments>
  T* make(Arguments&&... arguments) {
    static_assert(std::is_trivially_destructible_v<T>);
    return new (allocate(sizeof(T))) T(std::forward<Arguments>(arguments)...);
  }

  // The bytes taken from the system so far.
  std::size_t reserved() const { return reserved_; }

 private:
  void* allocateSlow(std::size_t bytes);

  char* cursor_ = nullptr;  // the unused rest of the newest chunk
  char* limit_ = nullptr;
  void* chunks_ = nullptr;  // chain of chunks, newest first
  std::size_t nextChunk_ = std::size_t{1} << 16;
  std::size_t reserved_ = 0;
};

}  // namespace tarnwick
