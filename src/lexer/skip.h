// The scanner's runs over many bytes: the bodies of strings, quoted
// identifiers and comments, which hold much of the bytes of real libraries
// (up to the first byte of a small set, with the line feeds before it
// counted in the same pass), words and runs of spaces. Each run
// has two forms with the same results: sixteen bytes at a time with SSE2
// where the target has it (every x86-64, Windows included), and a plain loop
// over bytes, which other targets use and which the tests hold the vector
// form to.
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

// Whether c continues a word: an ASCII letter, a digit or '_', and in Flat
// Modelica (kFlat) also '.', '[' and ']'.
template <bool kFlat>
inline bool inWord(unsigned char c) {
  return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') ||
         c == '_' || (kFlat && (c == '.' || c == '[' || c == ']'));
}
inline bool isSpace(unsigned char c) { return c == ' '; }
constexpr bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

#if TARNWICK_SSE2
// The same classes sixteen bytes at a time: the bytes in the class set.
// A byte b is in [low, low + n) when b - low + 0x80, wrapped to a byte, is
// below -128 + n as a signed byte.
inline __m128i inRange(__m128i block, char low, int n) {
  return _mm_cmplt_epi8(
      _mm_add_epi8(block, _mm_set1_epi8(static_cast<char>(0x80 - low))),
      _mm_set1_epi8(static_cast<char>(-128 + n)));
}
template <bool kFlat>
inline __m128i inWord16(__m128i block) {
  __m128i word = _mm_or_si128(
      _mm_or_si128(inRange(_mm_or_si128(block, _mm_set1_epi8(0x20)), 'a', 26),
                   inRange(block, '0', 10)),
      _mm_cmpeq_epi8(block, _mm_set1_epi8('_')));
  if constexpr (kFlat)
    word = _mm_or_si128(
        word,
        _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('.')),
                     _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('[')),
                                  _mm_cmpeq_epi8(block, _mm_set1_epi8(']')))));
  return word;
}
inline __m128i isSpace16(__m128i block) {
  return _mm_cmpeq_epi8(block, _mm_set1_epi8(' '));
}
inline __m128i isDigit16(__m128i block) { return inRange(block, '0', 10); }
#define TARNWICK_CLASS16(test) test
#else
#define TARNWICK_CLASS16(test) nullptr
#endif

// The first byte from p on (before end) that is not in a class, or end: the
// runs of spaces, words and digits. The class is given as a test of one
// byte (inClass) and, for the vector form, of sixteen (inClass16); the
// vector form takes sixteen bytes at a time while sixteen remain, the plain
// loop the rest.
template <bool kVector, typename InClass, typename InClass16>
inline const unsigned char* untilNotIn(const unsigned char* p,
                                       const unsigned char* end,
                                       InClass inClass,
                                       [[maybe_unused]] InClass16 inClass16) {
#if TARNWICK_SSE2
  if constexpr (kVector) {
    while (end - p >= 16) {
      const auto others =
          static_cast<unsigned>(~_mm_movemask_epi8(inClass16(
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))))) &
          0xFFFFu;
      if (others != 0) return p + std::countr_zero(others);
      p += 16;
    }
  }
#endif
  while (p < end && inClass(*p)) ++p;
  return p;
}

// Runs of the character ' ' (the scanner takes line feeds and the other
// spaces one at a time).
template <bool kVector>
inline const unsigned char* untilNotSpace(const unsigned char* p,
                                          const unsigned char* end) {
  return untilNotIn<kVector>(p, end, isSpace, TARNWICK_CLASS16(isSpace16));
}

template <bool kVector, bool kFlat>
inline const unsigned char* untilNotWord(const unsigned char* p,
                                         const unsigned char* end) {
  return untilNotIn<kVector>(p, end, inWord<kFlat>,
                             TARNWICK_CLASS16(inWord16<kFlat>));
}

template <bool kVector>
inline const unsigned char* untilNotDigit(const unsigned char* p,
                                          const unsigned char* end) {
  return untilNotIn<kVector>(p, end, isDigit, TARNWICK_CLASS16(isDigit16));
}

#undef TARNWICK_CLASS16

}  // namespace tarnwick::skip
