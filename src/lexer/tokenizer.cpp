#include "lexer/tokenizer.h"

#include <array>
#include <cstring>

namespace tarnwick {
namespace {

// Character classes. Letters are ASCII only; bytes from 0x80 up belong to no
// class.
enum : std::uint8_t {
  kLetter = 1,
  kDigit = 2,
  kSpace = 4,
  kFlatWord = 8,  // . [ ] continue a word in Flat Modelica
};

constexpr std::array<std::uint8_t, 256> makeClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = kLetter;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] = kLetter;
  classes['_'] = kLetter;  // '_' acts as a letter everywhere it is allowed
  for (int c = '0'; c <= '9'; ++c) classes[c] = kDigit;
  for (int c : {' ', '\t', '\n', '\v', '\f', '\r'}) classes[c] = kSpace;
  for (int c : {'.', '[', ']'}) classes[c] = kFlatWord;
  return classes;
}
constexpr std::array<std::uint8_t, 256> classes = makeClasses();

inline bool isDigit(unsigned char c) { return classes[c] & kDigit; }

unsigned char unescape(unsigned char c) {
  switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    default: return c;
  }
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
  previousChar_ = '\n';
  line = 0;
  state_ = ScanState::START;
  escapePending_ = false;
  tokens.clear();
  current_ = ModelicaToken();
  bytesFed_ = 0;
  bomSkipped_ = 0;
}

bool ModelicaTokenizer::feed(unsigned char c, std::string& message) {
  return scan(&c, &c + 1, message);
}

bool ModelicaTokenizer::tokenize(std::FILE* input, std::string& message) {
  reset();
  // Real libraries hold about one token per six bytes; reserving for that
  // saves the copies of a growing list. Only a hint: pipes give no size.
  long start = std::ftell(input);
  if (start >= 0 && std::fseek(input, 0, SEEK_END) == 0) {
    long size = std::ftell(input) - start;
    std::fseek(input, start, SEEK_SET);
    if (size > 0) tokens.reserve(static_cast<std::size_t>(size) / 6 + 16);
  }
  // Read in large blocks; the machine sees the same bytes in the same order
  // as it would one at a time.
  std::vector<unsigned char> block(1 << 16);
  std::size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), input)) > 0)
    if (!scan(block.data(), block.data() + got, message)) return false;
  return finish(message);
}

bool ModelicaTokenizer::tokenize(const unsigned char* data, std::size_t size,
                                 std::string& message) {
  reset();
  return scan(data, data + size, message) && finish(message);
}

bool ModelicaTokenizer::finish(std::string& message) {
  const unsigned char lineFeed = '\n';
  if (!scan(&lineFeed, &lineFeed + 1, message)) return false;
  if (state_ != ScanState::START) {
    // line is that of the line feed just fed.
    message = "`<EOF>` unexpected";
    return false;
  }
  return true;
}

void ModelicaTokenizer::emit(TokenKind kind) {
  current_.kind = kind;
  tokens.push_back(std::move(current_));
  current_.text.clear();
  state_ = ScanState::START;
}

bool ModelicaTokenizer::unexpected(unsigned char c, std::string& message) {
  message.assign(1, '"');
  message += static_cast<char>(c);
  message += "\" unexpected";
  return false;
}

bool ModelicaTokenizer::scan(const unsigned char* p, const unsigned char* end,
                             std::string& message) {
  // nextLine is the line of the byte at p: the current line, plus one when
  // the byte before was a line feed. It is written back to line (the line of
  // the last byte fed) whenever scan returns.
  if (p == end) return true;
  std::int32_t nextLine = line + (previousChar_ == '\n' ? 1 : 0);
  std::string& text = current_.text;
  const std::uint8_t wordClasses =
      kLetter | kDigit | (standardModelica ? 0 : kFlatWord);

  // The byte order mark: the first three bytes of the input are examined
  // one at a time.
  while (bytesFed_ < 3 && p < end) {
    unsigned char c = *p;
    bool skip = (bytesFed_ == 0 && c == 0xEF) ||
                (bytesFed_ == 1 && bomSkipped_ == 1 && c == 0xBB) ||
                (bytesFed_ == 2 && bomSkipped_ == 2 && c == 0xBF);
    ++bytesFed_;
    if (!skip) {
      bytesFed_ = 3;  // the mark is over; the byte is scanned below
      break;
    }
    ++bomSkipped_;
    previousChar_ = c;
    line = nextLine;
    ++p;
  }

#define FAIL_AT(q, c)              \
  do {                             \
    line = nextLine;               \
    previousChar_ = *(q);          \
    return unexpected((c), message); \
  } while (0)

  while (p < end) {
    switch (state_) {
      case ScanState::START: {
        unsigned char c = *p;
        std::uint8_t cls = classes[c];
        if (cls & kSpace) {
          nextLine += (c == '\n');
          ++p;
          continue;
        }
        current_.line = nextLine;
        if (cls & kLetter) {
          state_ = ScanState::WORD;
          text.clear();
          continue;  // the word loop takes the letter
        }
        text.assign(1, static_cast<char>(c));
        ++p;
        if (cls & kDigit) {
          state_ = ScanState::INTEGER_PART;
          continue;
        }
        switch (c) {
          case '"': state_ = ScanState::IN_STRING; escapePending_ = false; break;
          case '\'': state_ = ScanState::IN_QIDENT; escapePending_ = false; break;
          case '(': emit(TokenKind::LPAREN); break;
          case ')': emit(TokenKind::RPAREN); break;
          case '*': emit(TokenKind::STAR); break;
          case '+': emit(TokenKind::PLUS); break;
          case ',': emit(TokenKind::COMMA); break;
          case '-': emit(TokenKind::MINUS); break;
          case ';': emit(TokenKind::SEMICOLON); break;
          case '[': emit(TokenKind::LBRACKET); break;
          case ']': emit(TokenKind::RBRACKET); break;
          case '^': emit(TokenKind::CARET); break;
          case '{': emit(TokenKind::LBRACE); break;
          case '}': emit(TokenKind::RBRACE); break;
          case '.': state_ = ScanState::AFTER_DOT; break;
          case '/': state_ = ScanState::AFTER_SLASH; break;
          case ':': state_ = ScanState::AFTER_COLON; break;
          case '<': state_ = ScanState::AFTER_LT; break;
          case '=': state_ = ScanState::AFTER_EQUALS; break;
          case '>': state_ = ScanState::AFTER_GT; break;
          default:
            FAIL_AT(p - 1, c);
        }
        continue;
      }

      case ScanState::WORD: {
        const unsigned char* q = p;
        while (q < end && (classes[*q] & wordClasses)) ++q;
        text.append(reinterpret_cast<const char*>(p), q - p);
        p = q;
        if (p == end) continue;  // the word may go on in the next block
        emit(lookupKeyword(text, standardModelica, version));
        continue;
      }

      case ScanState::INTEGER_PART: {
        const unsigned char* q = p;
        while (q < end && isDigit(*q)) ++q;
        text.append(reinterpret_cast<const char*>(p), q - p);
        p = q;
        if (p == end) continue;
        unsigned char c = *p;
        if (c == '.') {
          text += '.';
          state_ = ScanState::FRACTION_PART;
          ++p;
        } else if (c == 'E' || c == 'e') {
          text += static_cast<char>(c);
          state_ = ScanState::EXPONENT_PART;
          ++p;
        } else {
          emit(TokenKind::UNSIGNED_INTEGER);
        }
        continue;
      }

      case ScanState::FRACTION_PART: {
        const unsigned char* q = p;
        while (q < end && isDigit(*q)) ++q;
        text.append(reinterpret_cast<const char*>(p), q - p);
        p = q;
        if (p == end) continue;
        unsigned char c = *p;
        if (c == 'E' || c == 'e') {
          text += static_cast<char>(c);
          state_ = ScanState::EXPONENT_PART;
          ++p;
        } else {
          emit(TokenKind::UNSIGNED_REAL);
        }
        continue;
      }

      case ScanState::EXPONENT_PART: {
        unsigned char c = *p;
        // Every byte of the exponent part is in the text, so its last byte
        // is the byte fed before this one.
        char before = text.back();
        if (isDigit(c) ||
            ((c == '+' || c == '-') && (before == 'E' || before == 'e'))) {
          text += static_cast<char>(c);
          ++p;
        } else {
          emit(TokenKind::UNSIGNED_REAL);
        }
        continue;
      }

      case ScanState::AFTER_DOT: {
        unsigned char c = *p;
        TokenKind dotted = TokenKind::NONE;
        if (isDigit(c)) {
          text += static_cast<char>(c);
          state_ = ScanState::FRACTION_PART;
          ++p;
          continue;
        }
        if (version >= 30) {
          switch (c) {
            case '+': dotted = TokenKind::DOT_PLUS; break;
            case '-': dotted = TokenKind::DOT_MINUS; break;
            case '*': dotted = TokenKind::DOT_STAR; break;
            case '/': dotted = TokenKind::DOT_SLASH; break;
            case '^': dotted = TokenKind::DOT_CARET; break;
            default: break;
          }
        }
        if (dotted != TokenKind::NONE) {
          text += static_cast<char>(c);
          ++p;
          emit(dotted);
        } else {
          emit(TokenKind::DOT);
        }
        continue;
      }

      case ScanState::IN_STRING:
      case ScanState::IN_QIDENT: {
        const unsigned char quote =
            state_ == ScanState::IN_STRING ? '"' : '\'';
        if (escapePending_) {
          nextLine += (*p == '\n');
          text += static_cast<char>(unescape(*p));
          escapePending_ = false;
          ++p;
          continue;
        }
        const unsigned char* q = p;
        std::int32_t lineFeeds = 0;
        while (q < end && *q != quote && *q != '\\') {
          lineFeeds += (*q == '\n');
          ++q;
        }
        text.append(reinterpret_cast<const char*>(p), q - p);
        nextLine += lineFeeds;
        p = q;
        if (p == end) continue;
        ++p;
        if (*q == '\\') {
          escapePending_ = true;
        } else {
          text += static_cast<char>(quote);
          emit(quote == '"' ? TokenKind::STRING : TokenKind::IDENT);
        }
        continue;
      }

      case ScanState::AFTER_SLASH: {
        unsigned char c = *p;
        if (c == '/') {
          text += '/';
          state_ = ScanState::LINE_COMMENT;
          ++p;
        } else if (c == '*') {
          text += '*';
          state_ = ScanState::BLOCK_COMMENT;
          ++p;
        } else {
          emit(TokenKind::SLASH);
        }
        continue;
      }

      case ScanState::AFTER_COLON:
        if (*p == '=') {
          text += '=';
          ++p;
          emit(TokenKind::ASSIGN);
        } else {
          emit(TokenKind::COLON);
        }
        continue;

      case ScanState::AFTER_LT:
        if (*p == '=' || *p == '>') {
          text += static_cast<char>(*p);
          emit(*p == '=' ? TokenKind::LE : TokenKind::NE);
          ++p;
        } else {
          emit(TokenKind::LT);
        }
        continue;

      case ScanState::AFTER_EQUALS:
        if (*p == '=') {
          text += '=';
          ++p;
          emit(TokenKind::EQEQ);
        } else {
          emit(TokenKind::EQUALS);
        }
        continue;

      case ScanState::AFTER_GT:
        if (*p == '=') {
          text += '=';
          ++p;
          emit(TokenKind::GE);
        } else {
          emit(TokenKind::GT);
        }
        continue;

      case ScanState::LINE_COMMENT: {
        const void* found = std::memchr(p, '\n', end - p);
        const unsigned char* q =
            found ? static_cast<const unsigned char*>(found) + 1 : end;
        text.append(reinterpret_cast<const char*>(p), q - p);
        p = q;
        if (found) {
          ++nextLine;
          emit(TokenKind::COMMENT);
        }
        continue;
      }

      case ScanState::BLOCK_COMMENT: {
        const unsigned char* q = p;
        std::int32_t lineFeeds = 0;
        while (q < end && *q != '*') {
          lineFeeds += (*q == '\n');
          ++q;
        }
        if (q < end) {
          ++q;  // the star is taken too
          state_ = ScanState::BLOCK_COMMENT_STAR;
        }
        text.append(reinterpret_cast<const char*>(p), q - p);
        nextLine += lineFeeds;
        p = q;
        continue;
      }

      case ScanState::BLOCK_COMMENT_STAR: {
        unsigned char c = *p;
        text += static_cast<char>(c);
        nextLine += (c == '\n');
        ++p;
        if (c == '/')
          emit(TokenKind::COMMENT);
        else if (c != '*')
          state_ = ScanState::BLOCK_COMMENT;
        continue;
      }

      default:
        message = "tokenizer internal error";
        return false;
    }
  }
#undef FAIL_AT

  // Write back the line of the last byte fed and the byte itself.
  previousChar_ = end[-1];
  line = nextLine - (previousChar_ == '\n' ? 1 : 0);
  return true;
}

}  // namespace tarnwick
