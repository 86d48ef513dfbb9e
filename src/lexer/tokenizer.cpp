#include "lexer/tokenizer.h"

#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

#include "lexer/features.h"
#include "lexer/keywords.h"
#include "lexer/skip.h"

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
  bool scanned;
  if (byteAtATime)
    scanned = shortInput ? scanBytes<false, false>(message)
                         : scanBytes<true, false>(message);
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
template <bool kLarge, bool kVector>
bool ModelicaTokenizer::scanBytes(std::string& message) {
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
        const unsigned char quote = c;
        p = skip::untilEither<kVector>(p, end, quote, '\\', lineNow);
        if (p == end) return endedInside(lineNow, tokenStart);
        if (*p == quote) [[likely]] {
          ++p;
          emit(quote == '"' ? TokenKind::STRING : TokenKind::IDENT, p);
          continue;
        }
        // A backslash: the text differs from the input, and is made after
        // the scan (TokenList::unescapeTexts).
        for (;;) {
          ++p;  // the backslash
          if (p == end) return endedInside(lineNow, tokenStart);
          lineNow += (*p == '\n');
          ++p;
          p = skip::untilEither<kVector>(p, end, quote, '\\', lineNow);
          if (p == end) return endedInside(lineNow, tokenStart);
          if (*p == quote) break;
        }
        ++p;
        out.noteEscaped(static_cast<std::uint64_t>(tokenStart - begin),
                        static_cast<std::uint64_t>(p - tokenStart));
        emit(quote == '"' ? TokenKind::STRING : TokenKind::IDENT, p);
        continue;
      }
      case '.':
        if (isDigit(*p)) {
          p = realEnd(p);
          emit(TokenKind::UNSIGNED_REAL, p);
          continue;
        }
        if (has(scanVersion, Feature::ElementwiseOperators)) {
          TokenKind dotted = TokenKind::NONE;
          switch (*p) {
            case '+':
              dotted = TokenKind::DOT_PLUS;
              break;
            case '-':
              dotted = TokenKind::DOT_MINUS;
              break;
            case '*':
              dotted = TokenKind::DOT_STAR;
              break;
            case '/':
              dotted = TokenKind::DOT_SLASH;
              break;
            case '^':
              dotted = TokenKind::DOT_CARET;
              break;
            default:
              break;
          }
          if (dotted != TokenKind::NONE) {
            emit(dotted, ++p);
            continue;
          }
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
