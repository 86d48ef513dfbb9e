#include "lexer/scanner.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "lexer/block_scanner.h"
#include "lexer/byte_classes.h"
#include "lexer/features.h"
#include "lexer/keywords.h"
#include "lexer/skip.h"
#include "lexer/text_columns.h"

namespace tarnwick {
namespace {

using namespace lexical;

#if defined(__GNUC__)
#define TARNWICK_COLD __attribute__((cold, noinline))
#define TARNWICK_NOINLINE __attribute__((noinline))
#else
#define TARNWICK_COLD
#define TARNWICK_NOINLINE
#endif

// Ends a scan at a lexical error, reported on line, about the token at
// offset on fromLine. The errors are out of line and apart from the
// scanner's loop, which keeps only their calls, with what they report as
// arguments: a lambda that captured the scanner's position or line would
// keep them out of registers.
TARNWICK_COLD void stop(ScanResult& result, std::string_view message,
                        std::uint64_t line, std::size_t offset,
                        std::size_t length, std::uint64_t fromLine) {
  result.errors.push_back(
      ScanError{std::string(message), line, offset, length});
  result.state = ScanState{offset, fromLine, ScanMode::failed};
}

// The byte c at offset, on line, begins no token.
TARNWICK_COLD void unexpected(ScanResult& result, unsigned char c,
                              std::uint64_t line, std::ptrdiff_t offset) {
  const char message[] = {'"', static_cast<char>(c),
                          '"', ' ',
                          'u', 'n',
                          'e', 'x',
                          'p', 'e',
                          'c', 't',
                          'e', 'd'};
  // A character of several bytes is all of them, an invalid byte itself.
  const std::size_t length =
      c < 0x80 ? 1
               : std::max<std::size_t>(
                     1, text::sequenceLength(result.tokens.source(),
                                             static_cast<std::size_t>(offset)));
  stop(result, std::string_view(message, sizeof message), line,
       static_cast<std::size_t>(offset), length, line);
  result.errors.back().resumable = true;
}

// After an unexpected character under ScanSettings::goOn: the character
// becomes a COMMENT token (a run of bytes that are not UTF-8 one token and
// one error), and the scan goes on after it.
TARNWICK_COLD void passOver(ScanResult& result) {
  ScanError& error = result.errors.back();
  const std::string& source = result.tokens.source();
  if (static_cast<unsigned char>(source[error.offset]) >= 0x80 &&
      text::sequenceLength(source, error.offset) == 0) {
    std::size_t end = error.offset + error.length;
    while (end + 1 < source.size() &&
           static_cast<unsigned char>(source[end]) >= 0x80 &&
           text::sequenceLength(source, end) == 0)
      ++end;
    error.length = end - error.offset;
  }
  {
    TokenList::Appender out(result.tokens);
    out.push<true>(error.offset, error.length, TokenKind::COMMENT,
                   static_cast<std::uint32_t>(error.line));
  }
  result.state =
      ScanState{error.offset + error.length, error.line, ScanMode::between};
}

// The input ended inside a string, a quoted identifier or a block comment
// that begins at offset on fromLine and runs for length bytes to the end
// of the input: reported on the line of the final line feed, the one
// before lineAfterEnd.
TARNWICK_COLD void endedInside(ScanResult& result, std::uint64_t lineAfterEnd,
                               std::ptrdiff_t offset, std::ptrdiff_t length,
                               std::uint64_t fromLine) {
  stop(result, "`<EOF>` unexpected", lineAfterEnd - 1,
       static_cast<std::size_t>(offset), static_cast<std::size_t>(length),
       fromLine);
}

// A word's kind, from the keyword table: by one compare where sixteen bytes
// can be read, else byte by byte.
template <bool kVector>
TARNWICK_ALWAYS_INLINE inline TokenKind wordKind(
    const unsigned char* word, const unsigned char* wordEnd,
    [[maybe_unused]] const unsigned char* end, bool modelica, int version) {
#if TARNWICK_SSE2
  if constexpr (kVector) {
    if (end - word >= 16 && modelica) [[likely]]
      return keywordOrIdentifier(
          word, static_cast<std::uint32_t>(wordEnd - word), version);
  }
#endif
  return keywords::classify(
      std::string_view(reinterpret_cast<const char*>(word), wordEnd - word),
      modelica ? Dialect::modelica : Dialect::flatModelica, version);
}

// The machine's states are places in this function: each token is scanned
// from its first byte to its last by the code for its kind, and the next
// token starts over at the top of the loop. A byte that ends a token is
// looked at again from there, as in a machine fed one byte at a time; the
// line feed after the input stops every loop that runs to a byte of a given
// class, so only strings, quoted identifiers and block comments test for
// the end of the input.
//
// The scan goes on from result.state, which it leaves where it stopped:
// past the input, between two tokens at the first token boundary at or
// after the offset stopAt (a piece of a PiecewiseScan), or at the token of an
// error, which it adds to result.errors. The list then ends in its
// END_OF_INPUT entry, unless the scan failed.
//
// kLarge: an input of 4 GiB or more, or whose lines could pass kMaxLine.
// kVector: the runs sixteen bytes at a time. kBlocks: the input handed to
// blockRun wherever 128 bytes or more are left. Each form is a function
// of its own, not inlined into scan(), so that its loop has the registers
// to itself.
template <bool kLarge, bool kVector, bool kBlocks = false>
TARNWICK_NOINLINE void scanBytes(ScanResult& result, LanguageOptions language,
                                 std::size_t stopAt) {
  static_assert(!kBlocks || (kVector && !kLarge));
  // Line numbers of 64 bits where they could pass the largest one a token
  // carries, else of 32 bits, which cannot overflow on a smaller input.
  using Line = std::conditional_t<kLarge, std::uint64_t, std::uint32_t>;
  // One reference to all that the scan changes, so that the loop keeps
  // one register for it.
  TokenList& tokens = result.tokens;
  const std::string& source = tokens.source();
  const auto* const begin =
      reinterpret_cast<const unsigned char*>(source.data());
  const unsigned char* const end = begin + source.size();
  const unsigned char* p = begin + result.state.offset;
  const unsigned char* const until = begin + std::min(stopAt, source.size());
  // Read once into locals: the stores of the entries could alias them.
  const bool modelica = language.dialect == Dialect::modelica;
  const int scanVersion = language.version;
  const bool elementwise = has(scanVersion, Feature::ElementwiseOperators);

  // The UTF-8 byte order mark is skipped at the very start: the first byte
  // if it is EF, the second if the first was skipped and it is BB, the third
  // if both were skipped and it is BF.
  if (result.state.mode == ScanMode::start && p < end && *p == 0xEF) {
    ++p;
    if (p < end && *p == 0xBB) {
      ++p;
      if (p < end && *p == 0xBF) ++p;
    }
  }

  Line lineNow =
      static_cast<Line>(result.state.line);  // the line of the byte at p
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
  // An operator of two bytes that begins with c, whose second byte would be
  // at next, else c alone; returns the operator's end. (The position is an
  // argument, not captured, for the same reason as the errors'.)
  auto emitOperator = [&](unsigned char c, const unsigned char* next)
                          TARNWICK_ALWAYS_INLINE -> const unsigned char* {
    if (const TokenKind pair = twoByteOperator(c, *next, elementwise);
        pair != TokenKind::NONE) {
      emit(pair, next + 1);
      return next + 1;
    }
    emit(alone[c], next);
    return next;
  };

  while (p < until) {
#if TARNWICK_BLOCKS
    if constexpr (kBlocks) {
      if (end - p >= 128) {
        std::uint32_t blockLine = lineNow;
        out.flush();
        p = blockRun(p, end, until, begin, blockLine, tokens, scanVersion);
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
      stop(result, "more than 4294967295 lines", lineNow,
           static_cast<std::size_t>(p - begin), 0, lineNow);
      return;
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
        if (p == end)
          return endedInside(result, lineNow, tokenStart - begin,
                             end - 1 - tokenStart, tokenLine);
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
        p = emitOperator('.', p);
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
            if (p == end)
              return endedInside(result, lineNow, tokenStart - begin,
                                 end - 1 - tokenStart, tokenLine);
            while (*++p == '*') {
            }
            if (*p == '/') break;
          }
          emit(TokenKind::COMMENT, ++p);
        } else {
          emit(TokenKind::SLASH, p);
        }
        continue;
      // Each with its byte as a constant, so that the operator's test
      // becomes a compare or two.
      case ':':
        p = emitOperator(':', p);
        continue;
      case '<':
        p = emitOperator('<', p);
        continue;
      case '=':
        p = emitOperator('=', p);
        continue;
      case '>':
        p = emitOperator('>', p);
        continue;
      default:
        return unexpected(result, c, lineNow, p - 1 - begin);
    }
  }
  result.state = p == end
                     ? ScanState{source.size(), lineNow, ScanMode::finished}
                     : ScanState{static_cast<std::size_t>(p - begin), lineNow,
                                 ScanMode::between};
  out.terminate();
}

// The encoding error of ScanSettings::requireUtf8, once the scan is done:
// the first run of invalid bytes (or the byte order mark), unless the
// scan's error comes before it; false when there is none to report.
TARNWICK_COLD bool encodingError(const ScanResult& result,
                                 std::uint64_t firstLine, ScanError& error) {
  const std::string& source = result.tokens.source();
  // Without the line feed the scan added.
  const std::string_view input(source.data(), source.size() - 1);
  text::InvalidRun bad{0, text::kByteOrderMark.size()};
  std::string message = "byte order mark";
  if (!input.starts_with(text::kByteOrderMark)) {
    bad = text::firstInvalidUtf8(input);
    if (bad.length == 0) return false;
    constexpr char kHex[] = "0123456789ABCDEF";
    const auto first = static_cast<unsigned char>(input[bad.offset]);
    message = "byte 0x";
    message += kHex[first >> 4];
    message += kHex[first & 0xF];
    message += " is not valid UTF-8";
  }
  if (!result.ok() && result.errors.front().offset < bad.offset) return false;
  const std::uint64_t line =
      firstLine +
      static_cast<std::uint64_t>(std::count(
          input.begin(),
          input.begin() + static_cast<std::ptrdiff_t>(bad.offset), '\n'));
  error = ScanError{std::move(message), line, bad.offset, bad.length,
                    DiagnosticKind::encoding};
  return true;
}

// Puts the encoding error in place of the scan's error (or of none).
void replaceError(ScanResult& result, ScanError&& error) {
  result.state = ScanState{error.offset, error.line, ScanMode::failed};
  result.errors.clear();
  result.errors.push_back(std::move(error));
}

// The encoding check of ScanSettings::requireUtf8, after the scan: the
// first run of invalid bytes (or the byte order mark) replaces the scan's
// error unless that comes first, and the list keeps the tokens before it.
TARNWICK_COLD void checkEncoding(ScanResult& result, std::uint64_t firstLine) {
  ScanError error;
  if (!encodingError(result, firstLine, error)) return;
  TokenList& tokens = result.tokens;
  // The tokens that end before the run: those that begin before it, less
  // the one it lies in.
  std::size_t low = 0;
  std::size_t high = tokens.size();
  std::uint64_t offset;
  std::uint64_t size;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    tokens.sourceRange(middle, offset, size);
    if (offset < error.offset)
      low = middle + 1;
    else
      high = middle;
  }
  if (low > 0) {
    tokens.sourceRange(low - 1, offset, size);
    if (offset + size > error.offset) --low;
  }
  tokens.truncate(low);
  replaceError(result, std::move(error));
}

// The form a scan runs in: the one asked for where it can run there. The
// blocks of 64 bytes take Modelica (their word classes are its own) below
// 4 GiB, where the processor has their instructions.
ScanForm formFor(ScanForm asked, bool shortInput,
                 const LanguageOptions& language) {
  if (asked == ScanForm::blocks &&
      !(shortInput && language.dialect == Dialect::modelica &&
        blocksAvailable()))
    return ScanForm::runs;
  return asked;
}

// A text shorter than 4 GiB is all that an input shorter than that can
// hold (an unescaped text is shorter than its bytes in the input), and it
// has fewer line feeds than a line number can count. Only larger inputs
// need the tests for long tokens and for the last line number. (size
// counts the line feed after the input.)
bool isShortInput(std::size_t size, std::uint64_t firstLine) {
  return size < TokenList::kLongSize && firstLine + size <= kMaxLine;
}

// Scans from result.state to the first token boundary at or after stop,
// in the form given (each a scanner of its own, so that the others test
// nothing for it).
void scanPart(ScanResult& result, const LanguageOptions& language,
              ScanForm form, bool shortInput, std::size_t stop) {
  switch (form) {
    case ScanForm::bytes:
      if (shortInput)
        scanBytes<false, false>(result, language, stop);
      else
        scanBytes<true, false>(result, language, stop);
      return;
    case ScanForm::blocks:
#if TARNWICK_BLOCKS
      scanBytes<false, true, true>(result, language, stop);
      return;
#endif
    case ScanForm::runs:
      if (shortInput)
        scanBytes<false, true>(result, language, stop);
      else
        scanBytes<true, true>(result, language, stop);
      return;
  }
}

}  // namespace

bool scanFormAvailable(ScanForm form) {
  return form != ScanForm::blocks || blocksAvailable();
}

ScanForm defaultScanForm() {
  static const ScanForm form =
      blocksAvailable() ? ScanForm::blocks : ScanForm::runs;
  return form;
}

ScanResult scan(std::string input, const LanguageOptions& language,
                const ScanSettings& settings) {
  // The line feed that ends every input, as if it were its last byte.
  input += '\n';
  ScanResult result{TokenList(std::move(input)),
                    {},
                    ScanState{0, settings.firstLine, ScanMode::start}};
  TokenList& tokens = result.tokens;
  const std::size_t size = tokens.source().size();
  // Reserved for the densest inputs the scanner meets (files of graphical
  // annotations), which saves the copies of a growing list; the room left
  // over is given back once the input is scanned, and pages never touched
  // cost no memory.
  tokens.reserve(size / 3 + 16);
  const bool shortInput = isShortInput(size, settings.firstLine);
  const ScanForm form = formFor(settings.form, shortInput, language);
  for (;;) {
    scanPart(result, language, form, shortInput, size);
    if (!settings.goOn || result.state.mode != ScanMode::failed ||
        !result.errors.back().resumable)
      break;
    passOver(result);
  }
  if (settings.requireUtf8) checkEncoding(result, settings.firstLine);
  // A scan that goes on ends its list for the parser also where it stopped.
  if (settings.goOn && result.state.mode != ScanMode::finished)
    tokens.terminate();
  // The room a dense input's list grew into and does not use goes to the
  // tree's nodes.
  if (result.ok()) tokens.fit();
  // The parser compares the names of quoted identifiers; string texts only
  // a tree or a reader of the tokens needs.
  tokens.unescapeTexts(settings.stringTextsOnRequest
                           ? TokenList::Unescape::identifiers
                           : TokenList::Unescape::all);
  return result;
}

PiecewiseScan::PiecewiseScan(std::string input, const LanguageOptions& language,
                             const ScanSettings& settings)
    : result_{TokenList((input += '\n', std::move(input))),
              {},
              ScanState{0, settings.firstLine, ScanMode::start}},
      language_(language),
      shortInput_(
          isShortInput(result_.tokens.source().size(), settings.firstLine)),
      firstLine_(settings.firstLine),
      requireUtf8_(settings.requireUtf8) {
  form_ = formFor(settings.form, shortInput_, language);
  result_.tokens.terminate();
}

void PiecewiseScan::scanOn(std::size_t bytes) {
  if (done()) return;
  TokenList& tokens = result_.tokens;
  const std::size_t before = tokens.size();
  const std::size_t offset = result_.state.offset;
  const std::size_t size = tokens.source().size();
  const std::size_t stop = bytes < size - offset ? offset + bytes : size;
  // Room for the densest pieces (a token per three bytes, as scan()
  // reserves), and for the block that crosses the piece's end; grown by
  // doubling, as a look-ahead appends piece after piece.
  const std::size_t room = tokens.size() + (stop - offset) / 3 + 80;
  if (room > tokens.capacity())
    tokens.reserve(std::max(room, 2 * tokens.capacity()));
  scanPart(result_, language_, form_, shortInput_, stop);
  if (tokens.size() > before) {
    mostTokens_ = std::max(mostTokens_, tokens.size());
    const std::size_t index = tokens.size() - 1;
    last_.any = true;
    last_.kind = tokens.kind(index);
    last_.line = tokens.line(index);
    tokens.sourceRange(index, last_.offset, last_.size);
  }
  // A failed scan leaves the list without its END_OF_INPUT entry.
  if (result_.state.mode == ScanMode::failed) tokens.terminate();
  tokens.unescapeTexts(TokenList::Unescape::namesOnly);
}

void PiecewiseScan::dropTokens() {
  result_.tokens.clear();
  ++drops_;
}

void PiecewiseScan::checkEncoding() {
  if (!requireUtf8_) return;
  ScanError error;
  if (encodingError(result_, firstLine_, error))
    replaceError(result_, std::move(error));
}

}  // namespace tarnwick
