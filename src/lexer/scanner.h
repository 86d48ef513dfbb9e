// The scanner: a function from an input, the language it is read in and the
// settings of the scan to its token list and its lexical errors, in a
// single pass over the bytes in memory. The first lexical error stops the
// scan, so the list of errors holds one at most; it is a list so that a
// scan may later go on after an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

  // Once done(), under ScanSettings::requireUtf8: the encoding error in
  // place of the scan's where scan() would report it (the tokens are left
  // as they are).
  void checkEncoding();

 private:
  ScanResult result_;
  LanguageOptions language_;
  ScanForm form_;
  bool shortInput_;
  std::uint64_t firstLine_;
  bool requireUtf8_;
  std::size_t drops_ = 0;
  std::size_t mostTokens_ = 0;
  LastToken last_;
};

}  // namespace tarnwick
