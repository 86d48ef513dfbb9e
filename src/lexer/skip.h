// The scanner's runs over the bodies of strings, quoted identifiers and
// comments, which are a third of the bytes of real libraries: the first byte
// of a small set, with the line feeds before it counted in the same pass.
// Each run has two forms with the same results: sixteen bytes at a time
// with SSE2 where the target has it (every x86-64, Windows included), and a
// plain loop over bytes, which other targets use and which the tests hold
// the vector form to.
#pragma once

#include <bit>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64) || \
    (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TARNWICK_SSE2 1
#else
#define TARNWICK_SSE2 0
#endif

namespace tarnwick::skip {

// True where the vector form is compiled in.
inline constexpr bool kHaveVector = TARNWICK_SSE2 != 0;

// The set bits of a 16-bit mask. std::popcount becomes a library call on
// x86-64 targets without the POPCNT instruction; this is a few operations.
inline unsigned bitsIn16(unsigned x) {
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0F0Fu;
  return (x + (x >> 8)) & 0x1Fu;
}

// The first byte from p on (before end) that is a or b, or end if there is
// none; lineFeeds grows by the line feeds before it.
template <typename Count>
inline const unsigned char* untilEitherPlain(const unsigned char* p,
                                             const unsigned char* end,
                                             unsigned char a, unsigned char b,
                                             Count& lineFeeds) {
  Count feeds = 0;
  while (p < end && *p != a && *p != b) {
    feeds += (*p == '\n');
    ++p;
  }
  lineFeeds += feeds;
  return p;
}

template <bool kVector, typename Count>
inline const unsigned char* untilEither(const unsigned char* p,
                                        const unsigned char* end,
                                        unsigned char a, unsigned char b,
                                        Count& lineFeeds) {
#if TARNWICK_SSE2
  if constexpr (kVector) {
    const __m128i wantA = _mm_set1_epi8(static_cast<char>(a));
    const __m128i wantB = _mm_set1_epi8(static_cast<char>(b));
    const __m128i lineFeed = _mm_set1_epi8('\n');
    Count feeds = 0;
    while (end - p >= 16) {
      const __m128i block =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const auto stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
          _mm_cmpeq_epi8(block, wantA), _mm_cmpeq_epi8(block, wantB))));
      const auto lines = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(block, lineFeed)));
      if (stops != 0) {
        // The line feeds below the first stop.
        feeds +=
            static_cast<Count>(bitsIn16(lines & ((stops & (0u - stops)) - 1)));
        lineFeeds += feeds;
        return p + std::countr_zero(stops);
      }
      if (lines != 0) feeds += static_cast<Count>(bitsIn16(lines));
      p += 16;
    }
    lineFeeds += feeds;
  }
#endif
  return untilEitherPlain(p, end, a, b, lineFeeds);
}

}  // namespace tarnwick::skip
