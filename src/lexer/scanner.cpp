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

PiecewiseScan::PiecewiseScan(ByteFeed& feed, std::size_t blockBytes,
                             const LanguageOptions& language,
                             const ScanSettings& settings)
    : result_{TokenList::window(),
              {},
              ScanState{0, settings.firstLine, ScanMode::start}},
      language_(language),
      shortInput_(true),
      firstLine_(settings.firstLine),
      requireUtf8_(false),
      feed_(&feed),
      askedForm_(settings.form),
      blockBytes_(std::max<std::size_t>(blockBytes, 1)),
      fed_(false) {
  result_.tokens.windowSource().push_back('\n');  // an empty window
  windowChanged();
  result_.tokens.terminate();
}

namespace {

// Makes bytes size long without writing the bytes past what it held, which
// are to be read into.
void growForReading(std::string& bytes, std::size_t size) {
#if defined(__cpp_lib_string_resize_and_overwrite)
  bytes.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
#else
  bytes.resize(size);
#endif
}

}  // namespace

void PiecewiseScan::windowChanged() {
  // The lines counted over the window start from the line the scan is on.
  shortInput_ =
      isShortInput(result_.tokens.source().size(), result_.state.line);
  form_ = formFor(askedForm_, shortInput_, language_);
}

void PiecewiseScan::moveWindow() {
  // The window keeps the next byte and the tokens in the list (and the
  // last token, until the end place is taken from it), with the lines they
  // stand on: from the line feed before the
  // first of them (so that the line's start is seen as such and not as the
  // input's), or, where that line is long, from a character of it, whose
  // byte before it becomes a line feed that stands for the line's
  // characters before it (lineCarry).
  TokenList& tokens = result_.tokens;
  std::string& source = tokens.windowSource();
  const auto local = [&](std::uint64_t offset) {
    return static_cast<std::size_t>(offset - tokens.base());
  };
  std::size_t first = result_.state.offset;
  // The last token is needed only for the place of an error at the end of
  // the input: taken now, unless the list holds it.
  if (last_.any && tokens.empty() && !endPlaceKept_) {
    keptEndPlace_ = endPlace();
    endPlaceKept_ = true;
  }
  if (last_.any && !endPlaceKept_) first = std::min(first, local(last_.offset));
  if (!tokens.empty()) {
    std::uint64_t offset;
    std::uint64_t size;
    tokens.sourceRange(0, offset, size);
    first = std::min(first, local(offset));
  }
  // The last line feed before first, else 0 (the window's first byte: the
  // input's, or a line feed). A search that finds none notes how far the
  // window holds none, so that a long line is searched once.
  std::size_t keep = 0;
  if (first > noLineFeedTo_) {
    const std::size_t from = std::max<std::size_t>(noLineFeedTo_, 1);
    const std::size_t found =
        std::string_view(source.data() + from, first - from).rfind('\n');
    if (found != std::string_view::npos)
      keep = from + found;
    else
      noLineFeedTo_ = first;
  }
  std::uint64_t carry = 0;
  const bool midLine = first - keep > blockBytes_ / 4;
  if (midLine) {
    // The characters of the line from its start in the window to the last
    // that begins before first (counted as text::characterColumn does).
    std::size_t at = keep + 1;
    if (keep == 0) {
      if (tokens.base() == 0 && source[0] != '\n')
        at = source.starts_with(text::kByteOrderMark)
                 ? text::kByteOrderMark.size()
                 : 0;
      else
        carry = lineCarry_;
    }
    const std::string_view bytes(source);
    for (;;) {
      const auto c = static_cast<unsigned char>(bytes[at]);
      const std::size_t length =
          c < 0x80 ? 1
                   : std::max<std::size_t>(1, text::sequenceLength(bytes, at));
      if (at + length > first) break;
      at += length;
      ++carry;
    }
    if (at <= 1) return;
    keep = at - 1;
  }
  if (keep == 0) return;
  bool fresh = !tokens.empty();  // the texts of its tokens may be viewed
#if !defined(NDEBUG) || defined(TARNWICK_VERIFY_TREES)
  // Always a fresh buffer, so that a view kept into the old one past its
  // time is caught by the sanitizers rather than reading other bytes.
  fresh = true;
#endif
  if (fresh) {
    std::string moved;
    moved.reserve(source.capacity());
    moved.assign(source, keep);
    if (!tokens.empty()) retired_.push_back(std::move(source));
    source = std::move(moved);
  } else {
    source.erase(0, keep);
  }
  source[0] = '\n';
  lineCarry_ = midLine ? carry : 0;
  tokens.rebase(keep);
  result_.state.offset -= keep;
  noLineFeedTo_ = 0;
}

void PiecewiseScan::readMore(std::size_t want) {
  // Reads until the window holds want bytes, or the input ends: each read
  // into all the room there is, at least half a block (the buffer grows
  // when there is less).
  std::string& source = result_.tokens.windowSource();
  while (!fed_ && source.size() - 1 < want) {
    std::size_t held = source.size() - 1;
    const std::size_t least = std::max(want - held, blockBytes_ / 2);
    if (source.capacity() - held - 1 < least) {
      const std::size_t capacity = std::max(
          {2 * source.capacity(), held + least + 1, held + blockBytes_ + 1});
      std::string grown;
      grown.reserve(capacity);
      grown.assign(source);
      // Tokens in the list may view the old bytes until it is emptied.
      if (!result_.tokens.empty()) retired_.push_back(std::move(source));
      source = std::move(grown);
    }
    const std::size_t room = source.capacity() - held - 1;
    growForReading(source, held + room);
    std::size_t got = 0;
    if (!feed_->read(source.data() + held, room, got)) {
      // What was read is checked as the whole input, and the reader is
      // told that it is not (readFailed).
      readFailed_ = true;
      got = 0;
    }
    if (got > room) got = room;
    source.resize(held + got);
    source += '\n';
    if (got == 0) fed_ = true;
  }
  mostWindow_ = std::max(mostWindow_, source.capacity());
  windowChanged();
}

void PiecewiseScan::refill(std::size_t ahead) {
  const std::size_t want = result_.state.offset + ahead;
  if (fed_ || result_.tokens.source().size() - 1 >= want) return;
  moveWindow();
  readMore(result_.state.offset + ahead);
}

void PiecewiseScan::readToEnd() {
  if (!windowed() || fed_) return;
  std::string block;
  growForReading(block, blockBytes_);
  while (!fed_) {
    std::size_t got = 0;
    if (!feed_->read(block.data(), block.size(), got)) readFailed_ = true;
    if (readFailed_ || got == 0) fed_ = true;
  }
}

void PiecewiseScan::scanOn(std::size_t bytes) {
  if (done()) return;
  TokenList& tokens = result_.tokens;
  const std::size_t before = tokens.size();
  for (;;) {
    // Reading a feed: the window holds the piece and the margin past it,
    // unless the input ends first.
    if (!fed_)
      refill(std::clamp<std::size_t>(bytes, 1, SIZE_MAX / 4) + kWindowMargin +
             1);
    const std::size_t offset = result_.state.offset;
    const std::size_t size = tokens.source().size();
    const std::size_t end = fed_ ? size : size - 1 - kWindowMargin;
    const std::size_t stop = bytes < end - offset ? offset + bytes : end;
    // Room for the densest pieces (a token per three bytes, as scan()
    // reserves), and for the block that crosses the piece's end; grown by
    // doubling, as a look-ahead appends piece after piece.
    const std::size_t room = tokens.size() + (stop - offset) / 3 + 80;
    if (room > tokens.capacity())
      tokens.reserve(std::max(room, 2 * tokens.capacity()));
    const ScanState from = result_.state;
    scanPart(result_, language_, form_, shortInput_, stop);
    if (fed_) break;
    // Did the scan read into the margin, or reach the line feed after the
    // window, which may stand for bytes not read yet? Then what it made of
    // the last token may not be what the input holds: the piece is
    // scanned again over a larger window.
    const std::size_t held = tokens.source().size() - 1;
    bool beyond = result_.state.mode == ScanMode::finished;
    if (result_.state.mode == ScanMode::between)
      beyond = result_.state.offset + kWindowMargin > held;
    if (result_.state.mode == ScanMode::failed) {
      const ScanError& error = result_.errors.back();
      beyond = error.offset + error.length + kWindowMargin > held;
    }
    if (!beyond) break;
    tokens.truncate(before);
    result_.errors.clear();
    result_.state = from;
    moveWindow();
    readMore(tokens.source().size());
  }
  if (windowed())
    for (ScanError& error : result_.errors) error.offset += tokens.base();
  if (tokens.size() > before) {
    endPlaceKept_ = false;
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

EndOfInput endOfInputAfter(std::string_view source, std::uint64_t base,
                           const PiecewiseScan::LastToken& last) {
  if (!last.any) return EndOfInput{};
  const auto begin = static_cast<std::size_t>(last.offset - base);
  auto end = std::min(static_cast<std::size_t>(last.offset - base + last.size),
                      source.size());
  if (last.kind == TokenKind::COMMENT) {
    // A line comment ends with its line feed (that of the scan past the
    // input's end too), and the carriage return before it.
    while (end > begin && (source[end - 1] == '\n' || source[end - 1] == '\r'))
      --end;
  }
  return EndOfInput{
      base + end,
      last.line +
          static_cast<std::uint64_t>(std::count(
              source.begin() + static_cast<std::ptrdiff_t>(begin),
              source.begin() + static_cast<std::ptrdiff_t>(end), '\n'))};
}

PiecewiseScan::EndPlace PiecewiseScan::endPlace() const {
  if (endPlaceKept_) return keptEndPlace_;
  const std::string_view bytes = window();
  const EndOfInput end = endOfInputAfter(bytes, windowBase(), last_);
  const auto at = static_cast<std::size_t>(end.offset - windowBase());
  // On the window's first line, after the characters before the window.
  const std::uint64_t carried =
      lineCarry_ != 0 && text::lineStart(bytes, at) == 1 ? lineCarry_ : 0;
  return EndPlace{
      end.offset, end.line,
      text::characterColumn(bytes, at) + static_cast<std::size_t>(carried)};
}

void PiecewiseScan::dropTokens() {
  result_.tokens.clear();
  retired_.clear();
  ++drops_;
}

void PiecewiseScan::checkEncoding() {
  if (!requireUtf8_) return;
  ScanError error;
  if (encodingError(result_, firstLine_, error))
    replaceError(result_, std::move(error));
}

}  // namespace tarnwick
