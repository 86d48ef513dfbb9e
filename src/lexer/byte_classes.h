// What both forms of the scanner read, written once: the class of each
// byte, the tokens of one byte and of two, the ends of real numbers and of
// quoted tokens, and a word's keyword by one vector compare. The byte
// scanner (scanner.cpp) takes its tokens by these; the block scanner
// (block_scanner.cpp) builds its tables from them and checks at compile
// time that the tables agree with them.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "lexer/keywords.h"
#include "lexer/skip.h"
#include "lexer/token.h"

#if defined(__GNUC__)
#define TARNWICK_ALWAYS_INLINE __attribute__((always_inline))
#else
#define TARNWICK_ALWAYS_INLINE
#endif

namespace tarnwick::lexical {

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
inline constexpr std::array<std::uint8_t, 256> classes = makeClasses();

using skip::isDigit;

// The tokens of one byte that need no look at the byte after them.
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
inline constexpr std::array<TokenKind, 256> singles = makeSingles();

// The tokens of one byte that begin a longer token before some bytes: the
// kind of the byte alone.
constexpr std::array<TokenKind, 256> makeAlone() {
  std::array<TokenKind, 256> alone{};
  alone['.'] = TokenKind::DOT;
  alone['/'] = TokenKind::SLASH;
  alone[':'] = TokenKind::COLON;
  alone['<'] = TokenKind::LT;
  alone['='] = TokenKind::EQUALS;
  alone['>'] = TokenKind::GT;
  return alone;
}
inline constexpr std::array<TokenKind, 256> alone = makeAlone();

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
inline constexpr std::array<TokenKind, 256> dotted = makeDotted();

// The operator of two bytes that c and the byte after it (next) make:
// := <= <> == >= and, where elementwise (from 3.0 on), .+ .- .* ./ .^;
// NONE where they make none. A point before a digit begins a real number,
// a slash before a slash or a star a comment: those are not operators.
TARNWICK_ALWAYS_INLINE constexpr TokenKind twoByteOperator(unsigned char c,
                                                           unsigned char next,
                                                           bool elementwise) {
  switch (c) {
    case '.':
      return elementwise ? dotted[next] : TokenKind::NONE;
    case ':':
      return next == '=' ? TokenKind::ASSIGN : TokenKind::NONE;
    case '<':
      return next == '='   ? TokenKind::LE
             : next == '>' ? TokenKind::NE
                           : TokenKind::NONE;
    case '=':
      return next == '=' ? TokenKind::EQEQ : TokenKind::NONE;
    case '>':
      return next == '=' ? TokenKind::GE : TokenKind::NONE;
    default:
      return TokenKind::NONE;
  }
}

// Whether c before next begins a token of two bytes or more: a real
// number, a comment or an operator of two bytes.
constexpr bool beginsLonger(unsigned char c, unsigned char next,
                            bool elementwise) {
  return (c == '.' && isDigit(next)) ||
         (c == '/' && (next == '/' || next == '*')) ||
         twoByteOperator(c, next, elementwise) != TokenKind::NONE;
}

// The end of a real number from its first byte after the integer digits:
// a point (or the first digit after a leading point), then digits, then E
// or e, a sign only right after it, and digits.
inline const unsigned char* realEnd(const unsigned char* p) {
  if (*p == '.') ++p;
  while (isDigit(*p)) ++p;
  if (*p == 'E' || *p == 'e') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    while (isDigit(*p)) ++p;
  }
  return p;
}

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

#if TARNWICK_SSE2
// Bytes 0 to 15 set, 16 to 31 clear: sixteen bytes from 16 - n on keep the
// first n bytes of a block.
alignas(16) inline constexpr unsigned char kPrefixMask[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The kind of the word of `size` bytes (one or more) at word, keyword or
// IDENT, in Modelica (not Flat Modelica) with sixteen bytes readable from
// word: the keyword of the word's slot (that of keywords::classify) is
// compared with the word in one vector compare, and the kind chosen
// without a branch on the word, which the scanner could not predict.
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

}  // namespace tarnwick::lexical
