#include "lexer/tokenizer.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "lexer/features.h"
#include "lexer/keywords.h"
#include "lexer/skip.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TARNWICK_BLOCKS 1
#else
#define TARNWICK_BLOCKS 0
#endif

namespace tarnwick {
namespace {

// Character classes. Letters are ASCII only; bytes from 0x80 up belong to no
// class.
enum : std::uint8_t {
  kLetter = 1,
  kDigit = 2,
  kSpace = 4,
};

constexpr std::array<std::uint8_t, 256> makeClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = kLetter;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] = kLetter;
  classes['_'] = kLetter;  // '_' acts as a letter everywhere it is allowed
  for (int c = '0'; c <= '9'; ++c) classes[c] = kDigit;
  for (int c : {' ', '\t', '\n', '\v', '\f', '\r'}) classes[c] = kSpace;
  return classes;
}
constexpr std::array<std::uint8_t, 256> classes = makeClasses();

using skip::isDigit;

// The end of a real number from its first byte after the integer digits:
// a point (or the first digit after a leading point), then digits, then E
// or e, a sign only right after it, and digits.
const unsigned char* realEnd(const unsigned char* p) {
  if (*p == '.') ++p;
  while (isDigit(*p)) ++p;
  if (*p == 'E' || *p == 'e') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    while (isDigit(*p)) ++p;
  }
  return p;
}

#if defined(__GNUC__)
#define TARNWICK_ALWAYS_INLINE __attribute__((always_inline))
#else
#define TARNWICK_ALWAYS_INLINE
#endif

// The one-byte tokens that START emits at once.
constexpr std::array<TokenKind, 256> makeSingles() {
  std::array<TokenKind, 256> singles{};
  singles['('] = TokenKind::LPAREN;
  singles[')'] = TokenKind::RPAREN;
  singles['*'] = TokenKind::STAR;
  singles['+'] = TokenKind::PLUS;
  singles[','] = TokenKind::COMMA;
  singles['-'] = TokenKind::MINUS;
  singles[';'] = TokenKind::SEMICOLON;
  singles['['] = TokenKind::LBRACKET;
  singles[']'] = TokenKind::RBRACKET;
  singles['^'] = TokenKind::CARET;
  singles['{'] = TokenKind::LBRACE;
  singles['}'] = TokenKind::RBRACE;
  return singles;
}
constexpr std::array<TokenKind, 256> singles = makeSingles();

// The elementwise operators (from 3.0 on): the kind of a point before each
// byte that makes one, NONE before the others.
constexpr std::array<TokenKind, 256> makeDotted() {
  std::array<TokenKind, 256> dotted{};
  dotted['+'] = TokenKind::DOT_PLUS;
  dotted['-'] = TokenKind::DOT_MINUS;
  dotted['*'] = TokenKind::DOT_STAR;
  dotted['/'] = TokenKind::DOT_SLASH;
  dotted['^'] = TokenKind::DOT_CARET;
  return dotted;
}
constexpr std::array<TokenKind, 256> dotted = makeDotted();

// The end of a string or quoted identifier whose body begins at p: the byte
// after its closing quote, or end when the input ends first. lineFeeds grows
// by the line feeds of the body, escaped is set when it has escapes (its
// text is then made after the scan, TokenList::unescapeTexts). find is the
// search for the quote or a backslash, with the line feeds before it.
template <typename Count, typename Find>
TARNWICK_ALWAYS_INLINE inline const unsigned char* quotedEnd(
    const unsigned char* p, const unsigned char* end, unsigned char quote,
    Count& lineFeeds, bool& escaped, Find find) {
  p = find(p, end, quote, lineFeeds);
  while (p != end && *p == '\\') {
    escaped = true;
    if (++p == end) return end;  // the byte after the backslash
    lineFeeds += (*p == '\n');
    p = find(p + 1, end, quote, lineFeeds);
  }
  return p == end ? end : p + 1;
}

#if TARNWICK_BLOCKS
// The block scanner (blockRun) is compiled for processors with AVX-512
// (with the byte permutes and compresses of VBMI and VBMI2, and the 64-bit
// population count) and runs where the processor has them
// (blocksAvailable); the rest of the program keeps to the baseline.
#define TARNWICK_AVX512                                                       \
  __attribute__((target(                                                      \
      "avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx512vpopcntdq,bmi," \
      "bmi2,popcnt,lzcnt")))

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
  }
  // Their one-byte forms; the mask of longer tokens tells the others.
  table.kinds['.'] = static_cast<std::uint8_t>(TokenKind::DOT);
  table.kinds['/'] = static_cast<std::uint8_t>(TokenKind::SLASH);
  table.kinds[':'] = static_cast<std::uint8_t>(TokenKind::COLON);
  table.kinds['<'] = static_cast<std::uint8_t>(TokenKind::LT);
  table.kinds['='] = static_cast<std::uint8_t>(TokenKind::EQUALS);
  table.kinds['>'] = static_cast<std::uint8_t>(TokenKind::GT);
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

// The tables hold for every byte: the classes are those of the scanner,
// and a pair begins a longer token exactly where the scanner reads one.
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
constexpr bool beginsLonger(int c, int next, bool elementwise) {
  switch (c) {
    case '.':
      return (next >= '0' && next <= '9') ||
             (elementwise && (next == '+' || next == '-' || next == '*' ||
                              next == '/' || next == '^'));
    case '/':
      return next == '/' || next == '*';
    case ':':
    case '=':
    case '>':
      return next == '=';
    case '<':
      return next == '=' || next == '>';
    default:
      return false;
  }
}
constexpr bool pairClassesHold() {
  for (int c = 0; c < 256; ++c) {
    const std::uint8_t first = nibbleClass(firstClasses, c);
    const bool candidate =
        c == '.' || c == '/' || c == ':' || c == '<' || c == '=' || c == '>';
    if (!candidate) {
      if (first != 0) return false;
      continue;
    }
    for (int next = 0; next < 256; ++next)
      for (const bool elementwise : {false, true}) {
        const std::uint8_t pairs = kxDigit | kxComment | kxEquals | kxGreater |
                                   (elementwise ? kxOperator | kxCaret : 0);
        if (((first & nibbleClass(nextClasses, next) & pairs) != 0) !=
            beginsLonger(c, next, elementwise))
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
#endif

#if TARNWICK_SSE2
// Bytes 0 to 15 set, 16 to 31 clear: sixteen bytes from 16 - n on keep the
// first n bytes of a block.
alignas(16) constexpr unsigned char kPrefixMask[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The kind of the word of `size` bytes (one or more) at word, keyword or
// IDENT, with sixteen bytes readable from word: the keyword of the word's
// slot (that of keywords::classify) is compared with the word in one vector
// compare, and the kind chosen without a branch on the word, which the
// scanner could not predict.
TARNWICK_ALWAYS_INLINE inline TokenKind keywordOrIdentifier(
    const unsigned char* word, std::uint32_t size, int version) {
  const keywords::Slot& slot = keywords::slotTable[keywords::slotIndex(
      reinterpret_cast<const char*>(word), size)];
  const std::uint32_t kept = size < 16 ? size : 16;
  const __m128i bytes = _mm_and_si128(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(word)),
      _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(kPrefixMask + 16 - kept)));
  const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(
      bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(slot.spelling))));
  const bool keyword =
      (same == 0xFFFF) & (size == slot.size) & (version >= slot.since);
  // The choice made by masking, which compilers keep free of branches.
  using Code = std::underlying_type_t<TokenKind>;
  const auto identifier = static_cast<Code>(TokenKind::IDENT);
  return static_cast<TokenKind>(
      identifier ^ ((identifier ^ static_cast<Code>(slot.kind)) &
                    static_cast<Code>(0 - static_cast<Code>(keyword))));
}
#endif

// A word's kind, from the keyword table: by one compare where sixteen bytes
// can be read, else byte by byte.
template <bool kVector>
TARNWICK_ALWAYS_INLINE inline TokenKind wordKind(
    const unsigned char* word, const unsigned char* wordEnd,
    [[maybe_unused]] const unsigned char* end, bool standardModelica,
    int version) {
#if TARNWICK_SSE2
  if constexpr (kVector) {
    if (end - word >= 16 && standardModelica) [[likely]]
      return keywordOrIdentifier(
          word, static_cast<std::uint32_t>(wordEnd - word), version);
  }
#endif
  return keywords::classify(
      std::string_view(reinterpret_cast<const char*>(word), wordEnd - word),
      standardModelica, version);
}

}  // namespace

#if TARNWICK_BLOCKS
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
TARNWICK_AVX512 const unsigned char* ModelicaTokenizer::blockRun(
    const unsigned char* p, const unsigned char* end,
    const unsigned char* begin, std::uint32_t& lineNow, TokenList& list,
    int version) {
  static_assert(
      sizeof(TokenList::Entry) == 16 && offsetof(TokenList::Entry, size) == 8 &&
      offsetof(TokenList::Entry, line) == 12 && TokenList::kKindShift == 56);
  TokenList::Appender out(list);
  const std::uint8_t pairs =
      kxDigit | kxComment | kxEquals | kxGreater |
      (has(version, Feature::ElementwiseOperators) ? kxOperator | kxCaret : 0);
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
  while (end - p >= 128) {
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
      q = t + 2;
      switch (c) {
        case '.':
          if (isDigit(t[1])) {
            q = realEnd(t + 1);
            kind = TokenKind::UNSIGNED_REAL;
          } else {
            kind = dotted[t[1]];
          }
          break;
        case ':':
          kind = TokenKind::ASSIGN;
          break;
        case '<':
          kind = t[1] == '=' ? TokenKind::LE : TokenKind::NE;
          break;
        case '=':
          kind = TokenKind::EQEQ;
          break;
        default:  // '>'
          kind = TokenKind::GE;
          break;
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
#endif

ModelicaTokenizer::ModelicaTokenizer(bool standardModelica, int version,
                                     bool annotationsEverywhere,
                                     bool extendsForConstrainedby)
    : standardModelica(standardModelica),
      version(version),
      annotationsEverywhere(annotationsEverywhere),
      extendsForConstrainedby(extendsForConstrainedby) {}

void ModelicaTokenizer::reset() {
  line = 0;
  errorOffset = errorLength = 0;
  tokens.clear();
}

bool ModelicaTokenizer::tokenize(const unsigned char* data, std::size_t size,
                                 std::string& message) {
  reset();
  source().assign(reinterpret_cast<const char*>(data), size);
  return scan(message);
}

bool ModelicaTokenizer::tokenize(std::string&& input, std::string& message) {
  reset();
  source() = std::move(input);
  return scan(message);
}

bool ModelicaTokenizer::scan(std::string& message) {
  // The line feed that ends every input, as if it were its last byte.
  source() += '\n';
  // Real libraries hold one token per six bytes on average, but files of
  // graphical annotations up to one per three (four in ten files of
  // msl-4.1.0 hold more than one per five); reserving for one per three
  // saves the copies of a growing list. The room left over is given back
  // once the input is scanned, and pages never touched cost no memory.
  tokens.reserve(source().size() / 3 + 16);
  // A text shorter than 4 GiB is all that an input shorter than that can
  // hold (an unescaped text is shorter than its bytes in the input), and it
  // has fewer line feeds than a line number can count. Only larger inputs
  // need the tests for long tokens and for the last line number.
  const bool shortInput = source().size() < TokenList::kLongSize &&
                          firstLine + source().size() <= kMaxLine;
  // The blocks of 64 bytes where the processor has their instructions, for
  // standard Modelica (their word classes are its own) below 4 GiB; a
  // scanner of its own, so that the others test nothing for them.
  bool blocks = false;
#if TARNWICK_BLOCKS
  blocks = shortInput && !byteAtATime && useBlocks && standardModelica &&
           blocksAvailable();
#endif
  bool scanned;
  if (byteAtATime)
    scanned = shortInput ? scanBytes<false, false>(message)
                         : scanBytes<true, false>(message);
  else if (blocks)
    scanned = scanBytes<false, true, true>(message);
  else
    scanned = shortInput ? scanBytes<false, true>(message)
                         : scanBytes<true, true>(message);
  // The room a dense input's list grew into and does not use goes to the
  // tree's nodes.
  if (scanned) tokens.fit();
  // The parser compares the names of quoted identifiers; string texts only
  // a tree or a reader of the tokens needs.
  tokens.unescapeTexts(stringTextsOnRequest ? TokenList::Unescape::identifiers
                                            : TokenList::Unescape::all);
  return scanned;
}

// The machine's states are places in this function: each token is scanned
// from its first byte to its last by the code for its kind, and the next
// token starts over at the top of the loop. A byte that ends a token is
// looked at again from there, as in a machine fed one byte at a time; the
// line feed after the input stops every loop that runs to a byte of a given
// class, so only strings, quoted identifiers and block comments test for
// the end of the input.
template <bool kLarge, bool kVector, bool kBlocks>
bool ModelicaTokenizer::scanBytes(std::string& message) {
  static_assert(!kBlocks || (kVector && !kLarge));
  // Line numbers of 64 bits where they could pass the largest one a token
  // carries, else of 32 bits, which cannot overflow on a smaller input.
  using Line = std::conditional_t<kLarge, std::uint64_t, std::uint32_t>;
  const auto* const begin =
      reinterpret_cast<const unsigned char*>(source().data());
  const unsigned char* const end = begin + source().size();
  const unsigned char* p = begin;
  // Read once: the stores of the entries could alias the members.
  const bool modelica = standardModelica;
  const int scanVersion = version;

  // The UTF-8 byte order mark is skipped at the very start: the first byte
  // if it is EF, the second if the first was skipped and it is BB, the third
  // if both were skipped and it is BF.
  if (p < end && *p == 0xEF) {
    ++p;
    if (p < end && *p == 0xBB) {
      ++p;
      if (p < end && *p == 0xBF) ++p;
    }
  }

  Line lineNow = static_cast<Line>(firstLine);  // the line of the byte at p
  const unsigned char* tokenStart = p;
  Line tokenLine = lineNow;
  TokenList::Appender out(tokens);

  // Inlined everywhere: a call per token would cost more than the push.
  auto emit = [&](TokenKind kind,
                  const unsigned char* tokenEnd) TARNWICK_ALWAYS_INLINE {
    out.push<kLarge>(static_cast<std::uint64_t>(tokenStart - begin),
                     static_cast<std::size_t>(tokenEnd - tokenStart), kind,
                     static_cast<std::uint32_t>(tokenLine));
  };
  // The errors take what they report as arguments, so that the scanner's
  // position and line stay in registers.
  auto unexpected = [&](unsigned char c, Line at, const unsigned char* after) {
    line = at;
    errorOffset = static_cast<std::size_t>(after - begin) - 1;  // c
    errorLength = 1;
    message.assign(1, '"');
    message += static_cast<char>(c);
    message += "\" unexpected";
    return false;
  };
  // The input ended inside a string, a quoted identifier or a block
  // comment: reported on the line of the final line feed.
  auto endedInside = [&](Line lineAfterEnd, const unsigned char* from) {
    line = lineAfterEnd - 1;
    message = "`<EOF>` unexpected";
    // From the unfinished token to the end of the input.
    errorOffset = static_cast<std::size_t>(from - begin);
    errorLength = source().size() - 1 - errorOffset;
    return false;
  };

  while (p < end) {
#if TARNWICK_BLOCKS
    if constexpr (kBlocks) {
      if (end - p >= 128) {
        std::uint32_t blockLine = lineNow;
        out.flush();
        p = blockRun(p, end, begin, blockLine, tokens, scanVersion);
        out.reload();
        lineNow = blockLine;
      }
    }
#endif
    unsigned char c = *p;
    std::uint8_t cls = classes[c];
    if (cls & kSpace) {
      lineNow += (c == '\n');
      // Indentation comes in runs, most other spaces alone, which then need
      // no compare of the sixteen bytes after them. The byte after the
      // input's final line feed is the string's terminating zero.
      if (*++p == ' ') p = skip::untilNotSpace<kVector>(p + 1, end);
      continue;
    }
    tokenStart = p;
    tokenLine = lineNow;
    if (kLarge && lineNow > kMaxLine) [[unlikely]] {
      line = lineNow;
      errorOffset = static_cast<std::size_t>(p - begin);
      errorLength = 0;
      message = "more than 4294967295 lines";
      return false;
    }
    ++p;
    if (cls & kLetter) {
      p = modelica ? skip::untilNotWord<kVector, false>(p, end)
                   : skip::untilNotWord<kVector, true>(p, end);
      emit(wordKind<kVector>(tokenStart, p, end, modelica, scanVersion), p);
      continue;
    }
    if (cls & kDigit) {
      p = skip::untilNotDigit<kVector>(p, end);
      if (*p == '.' || *p == 'E' || *p == 'e') {
        p = realEnd(p);
        emit(TokenKind::UNSIGNED_REAL, p);
      } else {
        emit(TokenKind::UNSIGNED_INTEGER, p);
      }
      continue;
    }
    if (TokenKind single = singles[c]; single != TokenKind::NONE) {
      emit(single, p);
      continue;
    }
    switch (c) {
      case '"':
      case '\'': {
        bool escaped = false;
        p = quotedEnd(p, end, c, lineNow, escaped,
                      [](const unsigned char* from, const unsigned char* to,
                         unsigned char quote, Line& feeds) {
                        return skip::untilEither<kVector>(from, to, quote, '\\',
                                                          feeds);
                      });
        if (p == end) return endedInside(lineNow, tokenStart);
        if (escaped) [[unlikely]]
          out.noteEscaped(static_cast<std::uint64_t>(tokenStart - begin),
                          static_cast<std::uint64_t>(p - tokenStart));
        emit(c == '"' ? TokenKind::STRING : TokenKind::IDENT, p);
        continue;
      }
      case '.':
        if (isDigit(*p)) {
          p = realEnd(p);
          emit(TokenKind::UNSIGNED_REAL, p);
          continue;
        }
        if (has(scanVersion, Feature::ElementwiseOperators) &&
            dotted[*p] != TokenKind::NONE) {
          emit(dotted[*p], p + 1);
          ++p;
          continue;
        }
        emit(TokenKind::DOT, p);
        continue;
      case '/':
        if (*p == '/') {
          // The final line feed guarantees the end of the comment.
          p = static_cast<const unsigned char*>(std::memchr(p, '\n', end - p)) +
              1;
          ++lineNow;
          emit(TokenKind::COMMENT, p);
        } else if (*p == '*') {
          ++p;
          for (;;) {
            p = skip::untilEither<kVector>(p, end, '*', '*', lineNow);
            if (p == end) return endedInside(lineNow, tokenStart);
            while (*++p == '*') {
            }
            if (*p == '/') break;
          }
          emit(TokenKind::COMMENT, ++p);
        } else {
          emit(TokenKind::SLASH, p);
        }
        continue;
      case ':':
        if (*p == '=')
          emit(TokenKind::ASSIGN, ++p);
        else
          emit(TokenKind::COLON, p);
        continue;
      case '<':
        if (*p == '=')
          emit(TokenKind::LE, ++p);
        else if (*p == '>')
          emit(TokenKind::NE, ++p);
        else
          emit(TokenKind::LT, p);
        continue;
      case '=':
        if (*p == '=')
          emit(TokenKind::EQEQ, ++p);
        else
          emit(TokenKind::EQUALS, p);
        continue;
      case '>':
        if (*p == '=')
          emit(TokenKind::GE, ++p);
        else
          emit(TokenKind::GT, p);
        continue;
      default:
        return unexpected(c, lineNow, p);
    }
  }
  line = lineNow - 1;
  out.terminate();
  return true;
}

}  // namespace tarnwick
