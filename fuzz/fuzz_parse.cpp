// libFuzzer target: arbitrary bytes through the scanner, the parser and both
// tree writers, then freed, and through the check that builds no tree and
// the check that keeps no tokens (tarnwick::check, also in pieces of one
// and of a few bytes, so that every token is read across a piece's end,
// and read through its window a few bytes at a time),
// which must agree with it, as must the tokens-only check with the scan;
// and through the scanner's three forms (64-byte blocks
// where the processor has them, sixteen-byte runs, one byte at a time),
// which must agree with each other. The first byte chooses the dialect, so that
// every version gate and both leniencies are exercised: bits 0, 1 and 5 the
// version, bit 2 flat mode, bits 3 and 4 the options -a and -x, bit 6 the
// UTF-8 requirement. A text that passes the requirement must be UTF-8
// throughout, and every diagnostic's range must lie in the input. Every
// input also goes through recovery (all errors), which must end, report the
// first error of the strict parse among its own, in input order, and give a
// tree that holds every token (the checked build verifies its shape); the
// check that reports every error without keeping a valid input's tokens
// (tarnwick::checkAll) must report what the parse does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "lexer/scanner.h"
#include "library/check.h"
#include "platform/platform.h"
#include "tarnwick/syntax.h"

namespace {

// Hands a text over in reads of a few bytes, as a file read into the
// check's window.
class Reads final : public tarnwick::InputSource {
 public:
  Reads(const std::string& text, std::size_t most) : text_(text), most_(most) {}
  bool read(char* to, std::size_t size, std::size_t& got) override {
    got = text_.copy(to, std::min(size, most_), at_);
    at_ += got;
    return true;
  }

 private:
  const std::string& text_;
  std::size_t most_;
  std::size_t at_ = 0;
};

// Counts what is written and throws it away.
class NullBuffer : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

struct Input {
  const std::uint8_t* data;
  std::size_t size;
};

// Deep nesting needs a large stack, as the program itself has, and a
// nesting limit that fits it.
constexpr std::size_t kStackBytes = std::size_t{256} << 20;
constexpr int kNestingLimit = static_cast<int>(kStackBytes / 8192);

// The same tokens, errors and end from every form of the scanner (the
// blocks where the processor has them, else the runs a second time).
void compareScanners(const std::string& text,
                     const tarnwick::LanguageOptions& language) {
  const auto scanIn = [&](tarnwick::ScanForm form) {
    tarnwick::ScanSettings settings;
    settings.form = form;
    return tarnwick::scan(text, language, settings);
  };
  const tarnwick::ScanResult plain = scanIn(tarnwick::ScanForm::bytes);
  for (const tarnwick::ScanForm form :
       {tarnwick::ScanForm::blocks, tarnwick::ScanForm::runs}) {
    const tarnwick::ScanResult other = scanIn(form);
    if (other.errors.size() != plain.errors.size() ||
        other.state.offset != plain.state.offset ||
        other.state.line != plain.state.line ||
        other.state.mode != plain.state.mode ||
        other.tokens.size() != plain.tokens.size())
      __builtin_trap();
    for (std::size_t i = 0; i < plain.errors.size(); ++i) {
      const tarnwick::ScanError& a = other.errors[i];
      const tarnwick::ScanError& b = plain.errors[i];
      if (a.message != b.message || a.line != b.line || a.offset != b.offset ||
          a.length != b.length)
        __builtin_trap();
    }
    for (std::size_t i = 0; i < plain.tokens.size(); ++i) {
      const tarnwick::ModelicaToken a = other.tokens[i];
      const tarnwick::ModelicaToken b = plain.tokens[i];
      if (a.text != b.text || a.kind != b.kind || a.line != b.line)
        __builtin_trap();
    }
  }
}

// Every field of two diagnostics the same.
bool same(const tarnwick::Diagnostic& a, const tarnwick::Diagnostic& b) {
  return a.kind == b.kind && a.message == b.message && a.line == b.line &&
         a.column == b.column && a.endLine == b.endLine &&
         a.endColumn == b.endColumn && a.reportedLine == b.reportedLine &&
         a.offset == b.offset && a.length == b.length &&
         a.expected == b.expected && a.received == b.received;
}

// Recovery over the same input: the strict error among its diagnostics, in
// input order, and a root whose leaves are the tokens in order. The check
// that reads a valid input in pieces (checkAll, in pieces of one byte)
// reports what the parse without a tree does.
void recover(const std::string& text, tarnwick::ParseOptions options,
             const tarnwick::Diagnostic* strict) {
  options.checkOnly = false;
  options.maxErrors = 0;
  const tarnwick::SyntaxTree tree = tarnwick::parse(text, options);
  const std::vector<tarnwick::Diagnostic>& all = tree.diagnostics();
  if (tree.ok() != (strict == nullptr)) __builtin_trap();
  bool found = strict == nullptr;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i > 0 && all[i].offset < all[i - 1].offset) __builtin_trap();
    if (all[i].offset > text.size()) __builtin_trap();
    if (strict && all[i].message == strict->message &&
        all[i].offset == strict->offset)
      found = true;
  }
  if (!found) __builtin_trap();
  if (!tree.root()) __builtin_trap();
  options.checkOnly = true;
  const tarnwick::SyntaxTree checked = tarnwick::parse(text, options);
  const tarnwick::SyntaxTree pieces =
      tarnwick::checkAllInPieces(text, options, 1);
  const std::vector<tarnwick::Diagnostic>& expected = checked.diagnostics();
  const std::vector<tarnwick::Diagnostic>& reported = pieces.diagnostics();
  if (reported.size() != expected.size() ||
      !std::equal(reported.begin(), reported.end(), expected.begin(), same) ||
      pieces.source() != text)
    __builtin_trap();
  // The leaves in order, without recursion: each token once, but for the
  // two leaves of a `.*`.
  std::vector<tarnwick::Node> pending{tree.root()};
  std::size_t next = 0;
  while (!pending.empty()) {
    const tarnwick::Node node = pending.back();
    pending.pop_back();
    if (node.isLeaf()) {
      if (node.tokenIndex() + 1 < next ||
          (node.tokenIndex() + 1 == next &&
           tree.token(node.tokenIndex()).kind != tarnwick::TokenKind::DOT_STAR))
        __builtin_trap();
      next = node.tokenIndex() + 1;
      continue;
    }
    const std::size_t mark = pending.size();
    for (const tarnwick::Node child : node.children()) pending.push_back(child);
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark),
                 pending.end());
  }
}

int checkOne(void* raw) {
  const Input& input = *static_cast<const Input*>(raw);
  if (input.size == 0) return 0;
  const std::uint8_t settings = input.data[0];
  static const int versions[] = {22, 30, 31, 32, 33, 34, 35, 36};
  tarnwick::ParseOptions options;
  options.dialect = (settings & 4) == 0 ? tarnwick::Dialect::modelica
                                        : tarnwick::Dialect::flatModelica;
  options.version = versions[(settings & 3) | ((settings & 32) >> 3)];
  options.annotationsEverywhere = (settings & 8) != 0;
  options.extendsForConstrainedby = (settings & 16) != 0;
  options.requireUtf8 = (settings & 64) != 0;
  options.nestingLimit = kNestingLimit;
  const std::string text(reinterpret_cast<const char*>(input.data) + 1,
                         input.size - 1);
  compareScanners(text, {options.dialect, options.version});
  const tarnwick::SyntaxTree tree = tarnwick::parse(text, options);
  // A check that builds no tree must agree with the parse that does: the
  // same error, at the same place, and the same tokens (whose texts it
  // makes only when asked).
  options.checkOnly = true;
  const tarnwick::SyntaxTree checked = tarnwick::parse(text, options);
  const tarnwick::Diagnostic* diagnostic = tree.diagnostic();
  const tarnwick::Diagnostic* checkedDiagnostic = checked.diagnostic();
  // Every field of a diagnostic, or its absence, the same.
  const auto agrees = [&](const tarnwick::Diagnostic* a,
                          const std::optional<tarnwick::Diagnostic>& b) {
    return a ? b && same(*a, *b) : !b;
  };
  if ((diagnostic == nullptr) != (checkedDiagnostic == nullptr) ||
      (diagnostic && !same(*diagnostic, *checkedDiagnostic)) ||
      tree.tokenCount() != checked.tokenCount())
    __builtin_trap();
  // Without tokens kept: read in the default pieces, in pieces of one byte
  // (a token each) and of a few bytes, and read through a window refilled
  // a few bytes at a time; and the tokens alone.
  const std::size_t reads = 1 + settings % 7;
  Reads read(text, reads);
  Reads readAgain(text, reads);
  if (!agrees(diagnostic, tarnwick::check(text, options)) ||
      !agrees(diagnostic, tarnwick::checkInPieces(text, options, 1)) ||
      !agrees(diagnostic,
              tarnwick::checkInPieces(text, options, 2 + settings % 61)) ||
      !agrees(diagnostic,
              tarnwick::checkInPieces(read, options, 2 + settings % 61, reads)))
    __builtin_trap();
  options.scanOnly = true;
  const tarnwick::SyntaxTree scanned = tarnwick::parse(text, options);
  if (!agrees(scanned.diagnostic(), tarnwick::check(text, options)) ||
      !agrees(scanned.diagnostic(),
              tarnwick::checkInPieces(text, options, 1)) ||
      !agrees(scanned.diagnostic(),
              tarnwick::checkInPieces(readAgain, options, 1, reads)))
    __builtin_trap();
  options.scanOnly = false;
  for (std::size_t i = 0; i < tree.tokenCount(); ++i) {
    const tarnwick::Token a = tree.token(i);
    const tarnwick::Token b = checked.token(i);
    if (a.text != b.text || a.kind != b.kind || a.line != b.line ||
        a.offset != b.offset || a.length != b.length)
      __builtin_trap();
  }
  recover(text, options, diagnostic);
  if (diagnostic) {
    if (diagnostic->offset > text.size() ||
        diagnostic->length > text.size() - diagnostic->offset ||
        diagnostic->column < 1 || diagnostic->endLine < diagnostic->line ||
        (diagnostic->endLine == diagnostic->line &&
         diagnostic->endColumn < diagnostic->column) ||
        tree.characterColumn(diagnostic->offset) != diagnostic->column)
      __builtin_trap();
    return 0;
  }
  if (options.requireUtf8) {
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
      __builtin_trap();
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t length = tarnwick::utf8SequenceLength(text, at);
      if (length == 0) __builtin_trap();
      at += length;
    }
  }
  NullBuffer sink;
  std::ostream out(&sink);
  tree.write(out, tarnwick::TreeFormat::functionCall);
  tree.write(out, tarnwick::TreeFormat::mFormat);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  Input input{data, size};
  return tarnwick::platform::runWithStack(kStackBytes, checkOne, &input,
                                          nullptr);
}
