// The nesting a parsing thread accepts, for the program and the language
// server alike: the parser recurses once per level of nesting in the input,
// so the thread it runs on bounds how deep an input may be.
#pragma once

#include <cstddef>

namespace tarnwick {

// The stack one level of nesting may take, with room to spare (at most
// 624 bytes in an optimized build, 1.8 KB under AddressSanitizer; see
// tarnwick/syntax.h): 1 GiB holds the 100,000 levels accepted at most.
inline constexpr std::size_t kStackPerLevel = 8192;

#if defined(__SANITIZE_THREAD__)
#define TARNWICK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARNWICK_THREAD_SANITIZER 1
#endif
#endif

// ThreadSanitizer keeps its own record of the calls in progress on each
// thread and follows at most 65,536 of them, however large the stack: past
// that it crashes (or, in some runtimes, writes past its record). One level
// of nesting takes up to 8 calls of the parser (calls with named arguments,
// counted in an optimized build), so a thread under it takes at most 6,000
// levels, which leaves room for some 10 calls per level and for the calls
// below the parser.
#if defined(TARNWICK_THREAD_SANITIZER)
inline constexpr int kMaxNesting = 6000;
#else
inline constexpr int kMaxNesting = 100000;
#endif

// The levels a thread with a stack of stackBytes takes: what its stack
// holds, at most kMaxNesting (0: the platform's default stack,
// whose size is not known and is taken as the usual 8 MB).
constexpr int nestingLimitForStack(std::size_t stackBytes) {
  const std::size_t usable = stackBytes ? stackBytes : std::size_t{8} << 20;
  const std::size_t levels = usable / kStackPerLevel;
  return levels < static_cast<std::size_t>(kMaxNesting)
             ? static_cast<int>(levels)
             : kMaxNesting;
}

}  // namespace tarnwick
