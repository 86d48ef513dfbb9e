// The scanner: a function from an input, the language it is read in and the
// settings of the scan to its token list and its lexical errors, in a
// single pass over the bytes in memory. The first lexical error stops the
// scan, so the list of errors holds one at most; it is a list so that a
// scan may later go on after an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/token_list.h"
#include "tarnwick/syntax.h"

namespace tarnwick {

// The language an input is read in: its dialect, and its version as ten
// times the major plus the minor number, from 22 to 36 (features.def; one
// above the newest behaves as the newest).
struct LanguageOptions {
  Dialect dialect = Dialect::modelica;
  int version = 32;
};

// How the scanner walks the bytes. The three forms give the same tokens,
// errors and lines (the tests and the fuzzer compare them).
enum class ScanForm : std::uint8_t {
  // The tokens of 64 bytes at once, with AVX-512 (VBMI2, VPOPCNTDQ) on
  // x86-64, for Modelica below 4 GiB; runs elsewhere (Flat Modelica, larger
  // inputs, processors without the instructions).
  blocks,
  // Strings, comments, words and spaces sixteen bytes at a time where the
  // target has SSE2 (every x86-64), a byte at a time elsewhere.
  runs,
  // Every byte one at a time.
  bytes,
};

// Whether the processor runs the form as itself: all but blocks always.
bool scanFormAvailable(ScanForm form);
// The fastest form the processor has: blocks where it has their
// instructions, else runs (asked once).
ScanForm defaultScanForm();

// The settings of a scan, apart from the language.
struct ScanSettings {
  ScanForm form = defaultScanForm();
  // The number of the input's first line: 1, unless the input is known to
  // continue a larger text.
  std::uint64_t firstLine = 1;
  // Leaves the texts of strings with escapes as their input bytes until
  // TokenList::unescapeTexts makes them: a check that builds no tree and
  // lists no tokens never reads them, and the documentation strings of real
  // libraries are full of escapes. A message about such a string is made
  // with TokenList::text. (The texts of quoted identifiers, which the parser
  // compares, are always made.)
  bool stringTextsOnRequest = false;
  // The input must be UTF-8 without a byte order mark: the first run of
  // bytes that is not valid UTF-8, or a byte order mark at the start, is an
  // error of kind DiagnosticKind::encoding, which takes the place of the
  // scan's own error when it comes before it or at the same byte (the
  // tokens kept are then those that end before the run). Checked in a pass
  // of its own, which reads the ASCII bytes sixteen at a time.
  bool requireUtf8 = false;
  // Goes on after an unexpected character, for a parse that recovers from
  // errors: the character (all its bytes when it is valid UTF-8, else the
  // run of bytes that are not) is one error and becomes a COMMENT token,
  // which the parser passes over. An input that ends inside a string,
  // quoted identifier or comment, and the encoding error, still end the
  // scan; the list then ends in its END_OF_INPUT entry all the same.
  bool goOn = false;
};

// The largest line number a token can carry. A token that begins on a later
// line fails the scan with the message "more than 4294967295 lines".
inline constexpr std::uint64_t kMaxLine = 0xFFFFFFFF;

// A lexical error: its message ("\"@\" unexpected", "`<EOF>` unexpected"),
// the line it is reported on, and the bytes of the input it covers (the
// unexpected character: its bytes when they are valid UTF-8, else the one
// byte; the unfinished token to the end of the input; nothing at the first
// token past the last line). Or, under ScanSettings::requireUtf8, an
// encoding error: "byte 0xC3 is not valid UTF-8" over the run of invalid
// bytes, or "byte order mark" over the mark, reported on its line.
struct ScanError {
  std::string message;
  std::uint64_t line = 0;
  std::size_t offset = 0;
  std::size_t length = 0;
  DiagnosticKind kind = DiagnosticKind::lexical;
  // An unexpected character, after which a scan may go on.
  bool resumable = false;
};

// Where the scanner stands in its input. Everything it carries from one
// token to the next is here (the tokens so far are in the list), so that a
// scan stopped at a token's end can go on from it.
enum class ScanMode : std::uint8_t {
  start,     // at the first byte, before a byte order mark
  between,   // between two tokens
  finished,  // past the last byte; the list ends in its END_OF_INPUT entry
  failed,    // at the first byte of the token of the last error
};
struct ScanState {
  std::size_t offset = 0;  // of the next byte, in the input
  std::uint64_t line = 1;  // of that byte
  ScanMode mode = ScanMode::start;
};

// What a scan gives: the tokens (with the input, which their texts view),
// the errors, and where the scan stopped. After an error the list holds the
// tokens before it.
struct ScanResult {
  TokenList tokens;
  std::vector<ScanError> errors;
  ScanState state;

  bool ok() const { return errors.empty(); }
};

// Scans a whole input: every byte of it, then one line feed, which the
// list keeps after it. Throws std::bad_alloc when there is no memory.
ScanResult scan(std::string input, const LanguageOptions& language,
                const ScanSettings& settings = {});

// Where a scan that reads its input in blocks takes the bytes from.
class ByteFeed {
 public:
  virtual ~ByteFeed() = default;
  // Reads the next bytes of the input, up to size of them, into to, and
  // sets got to their number: 0 at the end of the input. False when
  // reading fails.
  virtual bool read(char* to, std::size_t size, std::size_t& got) = 0;
};

// A scan of an input in pieces, for a reader that takes the tokens as they
// are made and needs none of them once read (a check that builds no tree):
// each piece appends the tokens of the next bytes to the list, which then
// ends in its END_OF_INPUT entry (whether or not the input has ended), and
// the reader empties the list when it has read it. The tokens, errors and
// lines are those of scan(), which is the same scan in one piece; the
// texts of strings with escapes are never made (TokenList::text makes one
// for a message), those of quoted identifiers are. Throws std::bad_alloc
// when there is no memory.
class PiecewiseScan {
 public:
  PiecewiseScan(std::string input, const LanguageOptions& language,
                const ScanSettings& settings = {});
  // The same scan of an input read from feed as it goes, into a window
  // that holds the bytes of the pieces being read and what is needed
  // around them, refilled blockBytes at a time (one read of the feed per
  // refill): the tokens, errors and lines are those of the scan of the
  // whole input, and the offsets of tokens and errors are in the whole
  // input. ScanSettings::requireUtf8 is not taken (its check reads the
  // whole input).
  PiecewiseScan(ByteFeed& feed, std::size_t blockBytes,
                const LanguageOptions& language,
                const ScanSettings& settings = {});

  const TokenList& tokens() const { return result_.tokens; }
  const std::vector<ScanError>& errors() const { return result_.errors; }
  const ScanState& state() const { return result_.state; }
  // Past the last byte, or stopped at an error: no piece follows.
  bool done() const {
    return result_.state.mode == ScanMode::finished ||
           result_.state.mode == ScanMode::failed;
  }

  // Scans the next piece: from where the scan stands to the end of the
  // first token that reaches bytes further (at least one token, unless the
  // input ends first), or to the end of the input. Nothing once done().
  void scanOn(std::size_t bytes);
  // Empties the list, the texts made of its tokens too; the scan stays
  // where it stands. Counted, so that checked builds can tell whether a
  // reader held a token across it (drops()).
  void dropTokens();
  std::size_t drops() const { return drops_; }
  // The most tokens the list has held at once.
  std::size_t mostTokens() const { return mostTokens_; }

  // The last token scanned so far, dropped or not: whether there is one,
  // its kind, line and range in the input (for what is reported at the
  // end of the input, which comes after it).
  struct LastToken {
    bool any = false;
    TokenKind kind = TokenKind::NONE;
    std::uint32_t line = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
  };
  const LastToken& lastToken() const { return last_; }

  // The input as it was given, for another pass over the same bytes; the
  // scan is left empty, and nothing may be read of it afterwards.
  std::string takeInput() { return result_.tokens.takeSource(); }
  // The list emptied of its tokens, with the input, for a reader that keeps
  // the bytes; nothing may be read of the scan afterwards.
  TokenList takeTokens() {
    result_.tokens.clear();
    return std::move(result_.tokens);
  }

  // Where an error at the end of the input is placed, for a reader that
  // meets the end: right after the last token (before the line feed that
  // ends a line comment), on the line where that token ends, with the
  // column of that byte as messages count it (text::characterColumn over
  // the input); at the first byte without a token. Reading from a feed it
  // is taken while the window still holds the last token, so that the
  // window need not keep it past the bytes that follow it.
  struct EndPlace {
    std::uint64_t offset = 0;
    std::uint64_t line = 1;
    std::size_t column = 1;
  };
  EndPlace endPlace() const;

  // Once done(), under ScanSettings::requireUtf8: the encoding error in
  // place of the scan's where scan() would report it (the tokens are left
  // as they are).
  void checkEncoding();

  // The bytes of the input the scan holds (without the line feed after
  // them) and the offset in the input of the first: the whole input, or
  // the window of a scan that reads its input in blocks. The window holds
  // the tokens in the list (and the last token scanned, until endPlace is
  // taken from it), and the bytes from the start of their lines on (from
  // the line feed before them, or from the
  // input's first byte; on a long line, see lineCarry), so that a message
  // about any of them can be placed from it alone. The offset in state()
  // is in the window.
  std::string_view window() const {
    const std::string& source = result_.tokens.source();
    return std::string_view(source.data(), source.size() - 1);
  }
  std::uint64_t windowBase() const { return result_.tokens.base(); }
  // Where the window begins inside a long line, its first byte is a line
  // feed in place of the bytes before, and this many characters of the
  // line lie before its second byte (else 0): add them to a column that
  // text::characterColumn counts over the window on its first line.
  std::uint64_t lineCarry() const { return lineCarry_; }
  // Whether the bytes of the input stay where they are while it is
  // scanned: false for a window, which moves on.
  bool holdsWholeInput() const { return !windowed(); }
  // Reading from a feed: reads the rest of the input and drops it, for a
  // reader that has what it needs before the end but must know whether the
  // input could be read to its end; whether reading the feed failed.
  void readToEnd();
  bool readFailed() const { return readFailed_; }
  // The most bytes the window's buffer has taken.
  std::size_t mostWindowBytes() const { return mostWindow_; }

  // The bytes the window keeps past the boundary where a piece stops:
  // what the scanner may read beyond the tokens it makes (the blocks of 64
  // bytes, a look at the byte after a token), which must be the input's
  // own bytes for the tokens to be those of the whole input.
  static constexpr std::size_t kWindowMargin = 256;

 private:
  // The window: whether bytes beyond it may be read, and its refills.
  bool windowed() const { return feed_ != nullptr; }
  void scanWindowPiece(std::size_t bytes);
  void refill(std::size_t want);
  void moveWindow();
  void readMore(std::size_t want);
  void windowChanged();

  ScanResult result_;
  LanguageOptions language_;
  ScanForm form_;
  bool shortInput_;
  std::uint64_t firstLine_;
  bool requireUtf8_;
  std::size_t drops_ = 0;
  std::size_t mostTokens_ = 0;
  LastToken last_;
  // Reading from a feed.
  ByteFeed* feed_ = nullptr;
  ScanForm askedForm_ = ScanForm::runs;
  std::size_t blockBytes_ = 0;
  bool fed_ = true;  // the window reaches the input's end
  bool readFailed_ = false;
  // The window holds no line feed in [1, noLineFeedTo_).
  std::size_t noLineFeedTo_ = 0;
  std::uint64_t lineCarry_ = 0;
  // The end place, taken before the window dropped the last token.
  bool endPlaceKept_ = false;
  EndPlace keptEndPlace_;
  std::size_t mostWindow_ = 0;
  // Sources replaced while tokens were held, whose texts may still be
  // viewed until the list is emptied.
  std::vector<std::string> retired_;
};

// The offset and line of an error at the end of the input after last
// (PiecewiseScan::endPlace), in source, which holds the input from its
// offset base on and the bytes of last.
struct EndOfInput {
  std::uint64_t offset = 0;
  std::uint64_t line = 1;
};
EndOfInput endOfInputAfter(std::string_view source, std::uint64_t base,
                           const PiecewiseScan::LastToken& last);

}  // namespace tarnwick
