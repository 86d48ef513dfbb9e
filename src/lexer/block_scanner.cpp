// The block form of the scanner: the tokens of 64 bytes at once, with
// AVX-512 on x86-64. The byte scanner hands it the input wherever 128 bytes
// or more are left and goes on where it stops (scanner.cpp).
#include "lexer/block_scanner.h"

#if TARNWICK_BLOCKS

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "lexer/byte_classes.h"
#include "lexer/features.h"
#include "lexer/skip.h"

namespace tarnwick {

bool blocksAvailable() {
  static const bool available =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512vbmi") &&
      __builtin_cpu_supports("avx512vbmi2") &&
      __builtin_cpu_supports("avx512vpopcntdq") &&
      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
      __builtin_cpu_supports("popcnt");
  return available;
}

namespace {

using namespace lexical;

// The block scanner (blockRun) is compiled for processors with AVX-512
// (with the byte permutes and compresses of VBMI and VBMI2, and the 64-bit
// population count) and runs where the processor has them
// (blocksAvailable); the rest of the program keeps to the baseline.
#define TARNWICK_AVX512                                                       \
  __attribute__((target(                                                      \
      "avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx512vpopcntdq,bmi," \
      "bmi2,popcnt,lzcnt")))

// The kind of a token a block takes by its first byte (below 128): that of
// a one-byte token, IDENT for a word (its keyword is looked up after),
// UNSIGNED_INTEGER for a number, kLeftKind for a byte that begins nothing
// the block takes (quotes, bytes no token begins with).
constexpr std::uint8_t kLeftKind = 255;
static_assert(static_cast<int>(TokenKind::END_OF_INPUT) < kLeftKind);
struct alignas(64) BlockKinds {
  std::array<std::uint8_t, 128> kinds;
};
constexpr BlockKinds makeBlockKinds() {
  BlockKinds table{};
  for (int c = 0; c < 128; ++c) {
    table.kinds[c] = kLeftKind;
    if (classes[c] & kLetter)
      table.kinds[c] = static_cast<std::uint8_t>(TokenKind::IDENT);
    if (classes[c] & kDigit)
      table.kinds[c] = static_cast<std::uint8_t>(TokenKind::UNSIGNED_INTEGER);
    if (singles[c] != TokenKind::NONE)
      table.kinds[c] = static_cast<std::uint8_t>(singles[c]);
    // Their one-byte forms; the mask of longer tokens tells the others.
    if (alone[c] != TokenKind::NONE)
      table.kinds[c] = static_cast<std::uint8_t>(alone[c]);
  }
  return table;
}
constexpr BlockKinds blockKinds = makeBlockKinds();

// Classes of bytes by two table lookups, of their low and of their high
// nibble: a byte is in a class when the entries of both of its nibbles have
// the class's bit. A class is then a union of rectangles of low and high
// nibbles, one bit each.
enum : std::uint8_t {
  kcDigit = 1,   // 0x30-0x39
  kcUpper = 2,   // 0x41-0x4F and 0x61-0x6F: A-O, a-o
  kcLower = 4,   // 0x50-0x5A and 0x70-0x7A: P-Z, p-z
  kcUnder = 8,   // 0x5F
  kcSpace = 16,  // 0x20
  kcBlank = 32,  // 0x09-0x0D: \t \n \v \f \r
};
constexpr std::uint8_t kcWord = kcDigit | kcUpper | kcLower | kcUnder;
constexpr std::uint8_t kcSpaces = kcSpace | kcBlank;
struct Nibbles {
  std::uint8_t low[16], high[16];
};
constexpr Nibbles makeByteClasses() {
  Nibbles t{};
  for (int n = 0; n <= 9; ++n) t.low[n] |= kcDigit;
  for (int n = 1; n <= 15; ++n) t.low[n] |= kcUpper;
  for (int n = 0; n <= 10; ++n) t.low[n] |= kcLower;
  t.low[15] |= kcUnder;
  t.low[0] |= kcSpace;
  for (int n = 9; n <= 13; ++n) t.low[n] |= kcBlank;
  t.high[0] = kcBlank;
  t.high[2] = kcSpace;
  t.high[3] = kcDigit;
  t.high[4] = t.high[6] = kcUpper;
  t.high[5] = kcLower | kcUnder;
  t.high[7] = kcLower;
  return t;
}
constexpr Nibbles byteClasses = makeByteClasses();
// The bytes that begin a token of two bytes or more, by the pair of a byte
// (first) and the byte after it (next): a byte is such a beginning when
// the classes of the two share a bit. A point before a digit (a real
// number) or, from 3.0 on, before + - * / ^; a slash before a slash or a
// star (a comment); : < = > before =; < before >.
enum : std::uint8_t {
  kxDigit = 1,
  kxComment = 2,
  kxEquals = 4,
  kxGreater = 8,
  kxOperator = 16,
  kxCaret = 32,  // the elementwise operators
};
constexpr Nibbles makeFirstClasses() {
  Nibbles t{};
  constexpr std::uint8_t point = kxDigit | kxOperator | kxCaret;
  t.high[2] = point | kxComment;      // . /
  t.high[3] = kxEquals | kxGreater;   // : < = >
  t.low[0xE] = point | kxEquals;      // . >
  t.low[0xF] = kxComment;             // /
  t.low[0xA] = kxEquals;              // :
  t.low[0xC] = kxEquals | kxGreater;  // <
  t.low[0xD] = kxEquals;              // =
  return t;
}
constexpr Nibbles makeNextClasses() {
  Nibbles t{};
  for (int n = 0; n <= 9; ++n) t.low[n] = kxDigit;
  t.high[3] = kxDigit | kxEquals | kxGreater;  // 0-9 = >
  t.high[2] = kxOperator | kxComment;          // * + - /
  t.high[5] = kxCaret;                         // ^
  t.low[0xA] = kxOperator | kxComment;         // *
  t.low[0xB] = kxOperator;                     // +
  t.low[0xD] = kxOperator | kxEquals;          // - =
  t.low[0xE] = kxGreater | kxCaret;            // > ^
  t.low[0xF] = kxOperator | kxComment;         // /
  return t;
}
constexpr Nibbles firstClasses = makeFirstClasses();
constexpr Nibbles nextClasses = makeNextClasses();

// The tables hold for every byte: the classes are those of the byte
// scanner, and a pair begins a longer token exactly where it reads one
// (beginsLonger, byte_classes.h), the bytes that can begin one being those
// that otherwise stand alone.
constexpr std::uint8_t nibbleClass(const Nibbles& t, int c) {
  return static_cast<std::uint8_t>(t.low[c & 15] & t.high[c >> 4]);
}
constexpr bool byteClassesHold() {
  for (int c = 0; c < 256; ++c) {
    const std::uint8_t of = nibbleClass(byteClasses, c);
    if (((of & kcWord) != 0) != ((classes[c] & (kLetter | kDigit)) != 0) ||
        ((of & kcDigit) != 0) != ((classes[c] & kDigit) != 0) ||
        ((of & kcSpaces) != 0) != ((classes[c] & kSpace) != 0))
      return false;
  }
  return true;
}
static_assert(byteClassesHold());
constexpr bool pairClassesHold() {
  for (int c = 0; c < 256; ++c) {
    const std::uint8_t first = nibbleClass(firstClasses, c);
    if (alone[c] == TokenKind::NONE) {
      if (first != 0) return false;
      continue;
    }
    for (int next = 0; next < 256; ++next)
      for (const bool elementwise : {false, true}) {
        const std::uint8_t pairs = kxDigit | kxComment | kxEquals | kxGreater |
                                   (elementwise ? kxOperator | kxCaret : 0);
        if (((first & nibbleClass(nextClasses, next) & pairs) != 0) !=
            beginsLonger(static_cast<unsigned char>(c),
                         static_cast<unsigned char>(next), elementwise))
          return false;
      }
  }
  return true;
}
static_assert(pairClassesHold());

// A table of 16 bytes in each of the four lanes of a vector, as the byte
// shuffle reads it.
struct alignas(64) Lanes {
  std::uint8_t bytes[64];
};
constexpr Lanes fourTimes(const std::uint8_t (&t)[16]) {
  Lanes lanes{};
  for (int i = 0; i < 64; ++i) lanes.bytes[i] = t[i % 16];
  return lanes;
}
constexpr Lanes kByteLow = fourTimes(byteClasses.low),
                kByteHigh = fourTimes(byteClasses.high),
                kFirstLow = fourTimes(firstClasses.low),
                kFirstHigh = fourTimes(firstClasses.high),
                kNextLow = fourTimes(nextClasses.low),
                kNextHigh = fourTimes(nextClasses.high);
constexpr Lanes makeIota() {
  Lanes lanes{};
  for (int i = 0; i < 64; ++i) lanes.bytes[i] = static_cast<std::uint8_t>(i);
  return lanes;
}
constexpr Lanes kIota = makeIota();

}  // namespace

// GCC 12's headers of the AVX-512 conversions leave the unused lanes of
// their results undefined in a way its own flow analysis takes for a read
// of an uninitialized value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
namespace {

TARNWICK_AVX512 inline __m512i lanes(const Lanes& table) {
  return _mm512_load_si512(table.bytes);
}
// The bits of a 64-byte vector of classes that have any of the bits of
// `classes`.
TARNWICK_AVX512 inline std::uint64_t any(__m512i of, std::uint8_t classes) {
  return _mm512_test_epi8_mask(of,
                               _mm512_set1_epi8(static_cast<char>(classes)));
}
TARNWICK_AVX512 inline std::uint64_t equal(__m512i bytes, char c) {
  return _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(c));
}
// Lanes from..from + 7 of a vector of bytes, as 64-bit numbers.
TARNWICK_AVX512 inline __m512i eightFrom(__m512i bytes, __m512i from) {
  return _mm512_cvtepu8_epi64(
      _mm512_castsi512_si128(_mm512_permutexvar_epi8(from, bytes)));
}

// The first quote or backslash from p on (before end), 64 bytes at a time;
// feeds grows by the line feeds before it.
TARNWICK_AVX512 inline const unsigned char* untilQuote(const unsigned char* p,
                                                       const unsigned char* end,
                                                       unsigned char quote,
                                                       std::uint32_t& feeds) {
  while (end - p >= 64) {
    const __m512i bytes = _mm512_loadu_si512(p);
    const std::uint64_t stops =
        equal(bytes, static_cast<char>(quote)) | equal(bytes, '\\');
    const std::uint64_t lines = equal(bytes, '\n');
    if (stops != 0) {
      feeds += static_cast<std::uint32_t>(
          _mm_popcnt_u64(lines & (_blsi_u64(stops) - 1)));
      return p + _tzcnt_u64(stops);
    }
    feeds += static_cast<std::uint32_t>(_mm_popcnt_u64(lines));
    p += 64;
  }
  return skip::untilEither<true>(p, end, quote, '\\', feeds);
}

}  // namespace

// The scanner of 64-byte blocks. The classes of a block's bytes become
// masks: word bytes, digits, spaces, line feeds, and the bytes that begin
// a token of two bytes or more. Every token that is one byte, one run of
// word bytes or an integer is taken from the masks at once: the offsets of
// their first and last bytes compressed into the lanes of a vector, their
// kinds (by their first bytes), lengths and lines (the line feeds before
// them) computed in the lanes and stored eight entries at a time, then the
// keywords among the words looked up one by one. The first token that is
// more (a string, a real number, a two-byte operator, a word that reaches
// the block's end) is scanned here or, for what is rare (comments, strings
// with escapes, errors), left to the byte scanner, and the next block
// begins after it. Returns where the byte scanner goes on, with the line
// of that byte in lineNow: a token's first byte, or a place fewer than 128
// bytes before the end, which every block needs to read its bytes, the
// byte after them and the sixteen bytes of a word's keyword compare.
TARNWICK_AVX512 const unsigned char* blockRun(const unsigned char* p,
                                              const unsigned char* end,
                                              const unsigned char* until,
                                              const unsigned char* begin,
                                              std::uint32_t& lineNow,
                                              TokenList& list, int version) {
  static_assert(
      sizeof(TokenList::Entry) == 16 && offsetof(TokenList::Entry, size) == 8 &&
      offsetof(TokenList::Entry, line) == 12 && TokenList::kKindShift == 56);
  TokenList::Appender out(list);
  const bool elementwise = has(version, Feature::ElementwiseOperators);
  const std::uint8_t pairs = kxDigit | kxComment | kxEquals | kxGreater |
                             (elementwise ? kxOperator | kxCaret : 0);
  const __m512i byteLow = lanes(kByteLow), byteHigh = lanes(kByteHigh);
  const __m512i firstLow = lanes(kFirstLow), firstHigh = lanes(kFirstHigh);
  const __m512i nextLow = lanes(kNextLow), nextHigh = lanes(kNextHigh);
  const __m512i kindsLow = _mm512_load_si512(blockKinds.kinds.data());
  const __m512i kindsHigh = _mm512_load_si512(blockKinds.kinds.data() + 64);
  const __m512i iota = lanes(kIota);
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  // Entry i of eight from their first and second halves.
  const __m512i pairFirst = _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0);
  const __m512i pairSecond = _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4);
  std::uint32_t line = lineNow;  // of the byte at p
  while (end - p >= 128 && p < until) {
    const __m512i bytes = _mm512_loadu_si512(p);
    const __m512i next = _mm512_loadu_si512(p + 1);
    const __m512i low = _mm512_and_si512(bytes, nibble);
    const __m512i high = _mm512_and_si512(_mm512_srli_epi16(bytes, 4), nibble);
    const __m512i classOf = _mm512_and_si512(
        _mm512_shuffle_epi8(byteLow, low), _mm512_shuffle_epi8(byteHigh, high));
    const std::uint64_t word = any(classOf, kcWord);
    const std::uint64_t digit = any(classOf, kcDigit);
    const std::uint64_t space = any(classOf, kcSpaces);
    const std::uint64_t lineFeed = equal(bytes, '\n');
    const std::uint64_t longer = any(
        _mm512_and_si512(
            _mm512_and_si512(_mm512_shuffle_epi8(firstLow, low),
                             _mm512_shuffle_epi8(firstHigh, high)),
            _mm512_and_si512(
                _mm512_shuffle_epi8(nextLow, _mm512_and_si512(next, nibble)),
                _mm512_shuffle_epi8(
                    nextHigh,
                    _mm512_and_si512(_mm512_srli_epi16(next, 4), nibble)))),
        pairs);
    const __m512i kindOfByte =
        _mm512_permutex2var_epi8(kindsLow, bytes, kindsHigh);
    const std::uint64_t left =
        _mm512_movepi8_mask(bytes) |
        _mm512_cmpeq_epi8_mask(kindOfByte,
                               _mm512_set1_epi8(static_cast<char>(kLeftKind)));
    // A token begins at every byte that is no space and does not continue
    // a run of word bytes (a block begins where a token or a space does).
    const std::uint64_t starts = ~space & ~(word & (word << 1));
    // The first token the lanes do not take: r.
    auto r = static_cast<unsigned>(_tzcnt_u64(starts & (longer | left)));
    const std::uint64_t numbers = starts & digit;
    const std::uint64_t afterNumbers = (digit + numbers) & ~digit;
    if (const std::uint64_t more = afterNumbers & (word | equal(bytes, '.'))) {
      // A number followed by a point or a letter: a real number, or an
      // integer with a word right after it.
      const auto at = static_cast<unsigned>(_tzcnt_u64(more));
      const auto number = 63 - static_cast<unsigned>(
                                   _lzcnt_u64(numbers & _bzhi_u64(~0ull, at)));
      r = number < r ? number : r;
    }
    if (word >> 63) {
      // A run of word bytes that may go on in the next block.
      const auto last = 63 - static_cast<unsigned>(_lzcnt_u64(starts));
      r = last < r ? last : r;
    }
    const std::uint64_t before = _bzhi_u64(~0ull, r);
    const std::uint64_t taken = starts & before;
    out.ensure(64 + 8 + 1);  // a block's entries, those its last eight
                             // write past them, and the token at r
    if (taken != 0) {
      const auto count = static_cast<unsigned>(_mm_popcnt_u64(taken));
      const std::uint64_t lasts =
          ((word & ~(word >> 1)) | (starts & ~word)) & before;
      const __m512i first = _mm512_maskz_compress_epi8(taken, iota);
      const __m512i kind = _mm512_maskz_compress_epi8(taken, kindOfByte);
      const __m512i size = _mm512_add_epi8(
          _mm512_sub_epi8(_mm512_maskz_compress_epi8(lasts, iota), first),
          _mm512_set1_epi8(1));
      TokenList::Entry* const entries = out.position();
      const __m512i offset =
          _mm512_set1_epi64(static_cast<long long>(p - begin));
      const __m512i lineOfBlock = _mm512_set1_epi64(line);
      const __m512i feeds = _mm512_set1_epi64(static_cast<long long>(lineFeed));
      const __m512i one = _mm512_set1_epi64(1);
      for (unsigned i = 0; i < count; i += 8) {
        const __m512i from =
            _mm512_add_epi8(iota, _mm512_set1_epi8(static_cast<char>(i)));
        const __m512i at = eightFrom(first, from);
        const __m512i offsetAndKind =
            _mm512_or_si512(_mm512_add_epi64(offset, at),
                            _mm512_slli_epi64(eightFrom(kind, from), 56));
        const __m512i feedsBefore = _mm512_popcnt_epi64(_mm512_and_si512(
            feeds, _mm512_sub_epi64(_mm512_sllv_epi64(one, at), one)));
        const __m512i sizeAndLine = _mm512_or_si512(
            eightFrom(size, from),
            _mm512_slli_epi64(_mm512_add_epi64(feedsBefore, lineOfBlock), 32));
        _mm512_storeu_si512(
            entries + i,
            _mm512_permutex2var_epi64(offsetAndKind, pairFirst, sizeAndLine));
        _mm512_storeu_si512(
            entries + i + 4,
            _mm512_permutex2var_epi64(offsetAndKind, pairSecond, sizeAndLine));
      }
      // The keywords: a word's entry follows those of the tokens before it.
      for (std::uint64_t words = taken & word & ~digit; words != 0;
           words = _blsr_u64(words)) {
        const auto at = static_cast<unsigned>(_tzcnt_u64(words));
        const auto length =
            static_cast<std::uint32_t>(_tzcnt_u64(~(word >> at)));
        // The kind is the top byte of the entry's first eight.
        reinterpret_cast<unsigned char*>(
            entries + _mm_popcnt_u64(_bzhi_u64(taken, at)))[7] =
            static_cast<unsigned char>(
                keywordOrIdentifier(p + at, length, version));
      }
      out.advance(count);
    }
    const std::uint32_t lineAt =
        line + static_cast<std::uint32_t>(_mm_popcnt_u64(lineFeed & before));
    if (r == 64) {
      line = lineAt;
      p += 64;
      continue;
    }
    // The token at r.
    const unsigned char* const t = p + r;
    const unsigned char c = *t;
    const unsigned char* q;  // its end
    TokenKind kind;
    std::uint32_t feeds = 0;  // in a string
    if ((word >> r) & 1) {
      const auto run = static_cast<unsigned>(_tzcnt_u64(~(word >> r)));
      if (r + run >= 64) {
        // It may go on in the next block, which begins with it, unless it
        // is all one run of word bytes: that the byte scanner takes.
        line = lineAt;
        if (r == 0) break;
        p = t;
        continue;
      }
      // A number before a point or a letter.
      q = t + static_cast<unsigned>(_tzcnt_u64(~(digit >> r)));
      if (*q == '.' || *q == 'E' || *q == 'e') {
        q = realEnd(q);
        kind = TokenKind::UNSIGNED_REAL;
      } else {
        kind = TokenKind::UNSIGNED_INTEGER;
      }
    } else if (c == '"' || c == '\'') {
      // A string or a quoted identifier, unless it has no end. One with
      // escapes gets its text made after the scan, as the byte scanner's.
      bool escapes = false;
      q = quotedEnd(t + 1, end, c, feeds, escapes,
                    [](const unsigned char* from, const unsigned char* to,
                       unsigned char quote, std::uint32_t& lineFeeds) {
                      return untilQuote(from, to, quote, lineFeeds);
                    });
      if (q == end) {
        line = lineAt;
        p = t;
        break;
      }
      if (escapes)
        out.noteEscaped(static_cast<std::uint64_t>(t - begin),
                        static_cast<std::uint64_t>(q - t));
      kind = c == '"' ? TokenKind::STRING : TokenKind::IDENT;
    } else if ((longer >> r) & 1 && c != '/') {
      // A real number or an operator of two bytes.
      if (c == '.' && isDigit(t[1])) {
        q = realEnd(t + 1);
        kind = TokenKind::UNSIGNED_REAL;
      } else {
        q = t + 2;
        kind = twoByteOperator(c, t[1], elementwise);
      }
    } else {
      // A comment, or a byte no token begins with.
      line = lineAt;
      p = t;
      break;
    }
    out.pushUnchecked(static_cast<std::uint64_t>(t - begin),
                      static_cast<std::uint32_t>(q - t), kind, lineAt);
    line = lineAt + feeds;
    p = q;
  }
  lineNow = line;
  return p;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace tarnwick

#else

namespace tarnwick {

bool blocksAvailable() { return false; }

}  // namespace tarnwick

#endif
