// The check that keeps no tokens (tarnwick::check), held to the parse that
// keeps them: the same diagnostic, every field, on inputs made to put
// the errors, the look-ahead and the texts the parser keeps across the
// ends of the pieces it reads, and on every golden input, in pieces of a
// token, of a few bytes and of the default size; the same for every error
// (tarnwick::checkAll). And what it holds: a piece and the look-ahead, not
// the input.
#include "library/check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "lexer/scanner.h"
#include "parser/parser.h"
#include "tarnwick/syntax.h"
#include "tree/arena.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

std::string repeat(std::string_view text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

void expectSameDiagnostic(const Diagnostic* expected,
                          const std::optional<Diagnostic>& found,
                          const std::string& name) {
  ASSERT_EQ(expected != nullptr, found.has_value()) << name;
  if (!expected) return;
  EXPECT_EQ(found->kind, expected->kind) << name;
  EXPECT_EQ(found->message, expected->message) << name;
  EXPECT_EQ(found->expected, expected->expected) << name;
  EXPECT_EQ(found->received, expected->received) << name;
  EXPECT_EQ(found->line, expected->line) << name;
  EXPECT_EQ(found->column, expected->column) << name;
  EXPECT_EQ(found->endLine, expected->endLine) << name;
  EXPECT_EQ(found->endColumn, expected->endColumn) << name;
  EXPECT_EQ(found->reportedLine, expected->reportedLine) << name;
  EXPECT_EQ(found->offset, expected->offset) << name;
  EXPECT_EQ(found->length, expected->length) << name;
}

// Hands an input over as a file would, in reads of at most `reads` bytes,
// and fails instead of the read that would go past `failAt` bytes.
class ChunkedSource final : public InputSource {
 public:
  ChunkedSource(std::string_view bytes, std::size_t reads,
                std::size_t failAt = SIZE_MAX)
      : bytes_(bytes), reads_(reads), failAt_(failAt) {}
  bool read(char* to, std::size_t size, std::size_t& got) override {
    got = std::min({size, reads_, bytes_.size() - at_});
    if (got > 0 && at_ + got > failAt_) return false;
    bytes_.copy(to, got, at_);
    at_ += got;
    return true;
  }
  bool readToEnd() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t reads_, failAt_;
  std::size_t at_ = 0;
};

// check of input read through a window in reads of `reads` bytes, blocks
// of `block` and pieces of `piece`.
std::optional<Diagnostic> checkRead(const std::string& input,
                                    const ParseOptions& options,
                                    std::size_t piece, std::size_t reads,
                                    std::size_t block) {
  ChunkedSource source(input, reads);
  std::optional<Diagnostic> found =
      checkInPieces(source, options, piece, block);
  EXPECT_TRUE(source.readToEnd()) << "the input is read to its end";
  return found;
}

// check in pieces of every size given against parse, checking and
// scanning, the input held whole and read through a window.
void expectSameAsParse(const std::string& input, ParseOptions options,
                       const std::string& name) {
  for (const bool scanOnly : {false, true}) {
    options.scanOnly = scanOnly;
    const SyntaxTree tree = parse(input, options);
    const std::string what = name + (scanOnly ? " (tokens only)" : "");
    expectSameDiagnostic(tree.diagnostic(), check(input, options), what);
    for (const std::size_t bytes : {1, 2, 5, 64})
      expectSameDiagnostic(tree.diagnostic(),
                           checkInPieces(input, options, bytes),
                           what + " in pieces of " + std::to_string(bytes));
    struct Reading {
      std::size_t piece, reads, block;
    };
    for (const Reading r : {Reading{1, 1, 1}, Reading{5, 3, 64},
                            Reading{64, 1000, 300}, Reading{16384, 4096, 4096}})
      expectSameDiagnostic(tree.diagnostic(),
                           checkRead(input, options, r.piece, r.reads, r.block),
                           what + " read in pieces of " +
                               std::to_string(r.piece) + ", reads of " +
                               std::to_string(r.reads) + ", blocks of " +
                               std::to_string(r.block));
    ChunkedSource source(input, 1 << 20);
    expectSameDiagnostic(tree.diagnostic(), check(source, options),
                         what + " read at the default sizes");
  }
}

TEST(Check, AgreesWithParseWhereverThePiecesEnd) {
  const std::string model =
      "model M \"doc\"\n  parameter Real x(start = -1.5) = 2;\n"
      "equation\n  der(x) = -x;\nend M;\n";
  struct Case {
    const char* name;
    std::string input;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"comments alone", "// one\n/* two */\n"},
      {"valid", model + model},
      {"a syntax error after many tokens",
       repeat(model, 40) + "model N\n  Real x = ;\nend N;\n"},
      {"the end of the input after a trailing comment",
       "model M\n  Real x;\n// last\n"},
      {"the end after a block comment of several lines",
       "model M\n  Real x;\n/* a\n b\n*/"},
      {"a lexical error after a syntax error: the lexical one",
       "model M\n  Real x = ;\nend M;\n" + repeat(model, 20) + "#"},
      {"a string not closed, after a syntax error",
       "model M Real x = ; end M;\n\"open"},
      {"a lexical error in the middle", repeat(model, 10) + "@" + model},
      {"the name after end, a quoted identifier with escapes",
       repeat(model, 5) + "model 'a\\'b' Real x; end 'a\\'b';\n" + model},
      {"a quoted name that end does not repeat",
       "model 'a\\'b' Real x; end 'a\\'c';\n"},
      {"a call equation whose look-ahead spans pieces",
       "model M equation f(" + repeat("1, ", 200) +
           "2) /* c */ ; g(1) = 2; h(x[" + repeat("1, ", 30) +
           "2]) annotation(); end M;\n"},
      {"a call equation cut short by the end", "model M equation f(1, 2"},
      {"signed and lone operands with comments between",
       "model M Real x = - /* a */ 1 /* b */ + 2; Real y = a /**/ . /**/ b "
       "/**/ . c; Real z = {-1, 2, -3.5e2}; end M;\n"},
      {"nesting past the limit", "model M Real x = " + repeat("(", 1200) + "1" +
                                     repeat(")", 1200) + "; end M;\n"},
      {"an error at a string with escapes",
       repeat(model, 3) + "model M \"a\\\"b\" \"c\\\"d\" end M;"},
  };
  for (const Case& c : cases) {
    expectSameAsParse(c.input, {}, c.name);
    if (HasFailure()) return;
  }
  // The language's options and the UTF-8 requirement: an encoding error
  // late in the input comes before a syntax error early.
  ParseOptions utf8;
  utf8.requireUtf8 = true;
  expectSameAsParse("model M Real x = ; end M;\n" + model + "// \xC3\n", utf8,
                    "an encoding error after a syntax error");
  expectSameAsParse("\xEF\xBB\xBFmodel M end M;", utf8, "a byte order mark");
  ParseOptions flat;
  flat.dialect = Dialect::flatModelica;
  flat.version = 36;
  expectSameAsParse(model, flat, "Flat Modelica");
}

TEST(Check, ReadThroughAWindowAgreesWithTheWholeInputWhereverItEnds) {
  // Each case is moved along the input by spaces before it (after its
  // head, on the same line), so that the ends of the window and of the
  // pieces fall at every byte of it, past the bytes the window keeps
  // beyond a piece's end.
  struct Case {
    const char* name;
    std::string head, tail;
  };
  const std::string eAcute = "\xC3\xA9";
  const std::vector<Case> cases = {
      {"a long string of two-byte characters, then an error on its line",
       "model M String s = ", "\"" + repeat(eAcute, 300) + "\"; Real x = ;\n"},
      {"lines ended by CR LF", "",
       "model M\r\n  Real x;\r\n" + repeat("  Real y;\r\n", 30) +
           "  Real z = ;\r\nend M;\r\n"},
      {"a three-byte character where no token may begin", "",
       "model M Real x = 1; end M;\n" + repeat("// c\n", 60) + "\xE2\x82\xAC"},
      {"a sequence cut short by the end of the input", "",
       "model M end M;\n" + repeat("// c\n", 60) + "\xE2\x82"},
      {"a string never closed, longer than a window",
       "model M String s = ", "\"" + repeat("x\n" + eAcute, 300)},
      {"a comment never closed", "model M Real x = 1;\n",
       "/* " + repeat(eAcute, 400)},
      {"the end of the input after long spaces", "model M Real x = 1",
       repeat(" ", 700) + "\n\n"},
      {"spaces and line ends alone", "", repeat(" \n  ", 200)},
      {"the end of the input after a line comment", "model M Real x = 1;",
       " // last " + eAcute + "\r\n" + repeat(" ", 500)},
      {"quoted class names with escapes repeated after many windows", "",
       "model 'q\\'n' " + repeat("Real x; ", 100) + "end 'q\\'n';\n" +
           "model N " + repeat("Real y; ", 100) + "end N2;\n"},
      {"an error far along a long line",
       "model M Real x = ", repeat("1 + ", 300) + ";\n"},
      {"an error far along a long line of characters", "model M String s = ",
       repeat("\"" + eAcute + "\" + ", 200) + "; end M;\n"},
      {"a call equation whose look-ahead crosses the window",
       "model M equation ",
       "f(" + repeat("1, ", 150) + "2) = 3; g(" + repeat("x, ", 150) +
           "y); end M;\n"},
      {"the bytes of a byte order mark at the start of a later line",
       "model M end M;", "\n\xEF\xBB\xBFmodel N end N;\n"},
      {"a byte order mark at the start", "\xEF\xBB\xBF",
       "model M Real x = ; end M;\n"},
  };
  for (const Case& c : cases) {
    for (std::size_t spaces = 0; spaces <= 300; spaces += 1 + spaces / 40) {
      const std::string input = c.head + std::string(spaces, ' ') + c.tail;
      const std::string name =
          std::string(c.name) + " after " + std::to_string(spaces) + " spaces";
      for (const bool scanOnly : {false, true}) {
        ParseOptions options;
        options.scanOnly = scanOnly;
        const SyntaxTree tree = parse(input, options);
        for (const std::size_t piece : {1, 7, 64})
          for (const std::size_t reads : {1, 5})
            expectSameDiagnostic(tree.diagnostic(),
                                 checkRead(input, options, piece, reads, reads),
                                 name + (scanOnly ? " (tokens only)" : "") +
                                     ", pieces of " + std::to_string(piece) +
                                     ", reads of " + std::to_string(reads));
      }
      if (HasFailure()) return;
    }
  }
}

TEST(Check, AFailedReadComesBeforeWhatWasFound) {
  const std::string model = "model M Real x = ; end M;\n";
  const std::string input = model + repeat("// a comment\n", 2000) + "@";
  for (const std::size_t failAt :
       {std::size_t{0}, std::size_t{10}, input.size() - 1}) {
    ChunkedSource source(input, 64, failAt);
    const std::optional<Diagnostic> found = checkInPieces(source, {}, 16, 256);
    ASSERT_TRUE(found.has_value()) << failAt;
    EXPECT_EQ(found->kind, DiagnosticKind::read) << failAt;
  }
  // Read to its end, the input's own error.
  ChunkedSource whole(input, 64);
  const std::optional<Diagnostic> found = checkInPieces(whole, {}, 16, 256);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->kind, DiagnosticKind::lexical);
}

// Every .mo and .mof file below root.
std::vector<fs::path> sourceFiles(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end;
       !error && it != end; it.increment(error))
    if (it->is_regular_file() &&
        (it->path().extension() == ".mo" || it->path().extension() == ".mof"))
      files.push_back(it->path());
  return files;
}

TEST(Check, AgreesWithParseOnTheGoldenInputs) {
  std::size_t checked = 0;
  for (const fs::path& file :
       sourceFiles(fs::path(TARNWICK_SOURCE_DIR) / "tests" / "golden")) {
    std::ifstream in(file, std::ios::binary);
    const std::string input(std::istreambuf_iterator<char>(in), {});
    ParseOptions options;
    if (file.extension() == ".mof") options.dialect = Dialect::flatModelica;
    // The versions cases at the newest version, the others at the default.
    if (file.string().find("versions") != std::string::npos)
      options.version = 36;
    expectSameAsParse(input, options, file.string());
    if (HasFailure()) return;
    ++checked;
  }
  EXPECT_GT(checked, 0u);
}

// checkAll against the parse that keeps the tokens: the same diagnostics,
// every field, at each limit, wherever the pieces of its first reading
// end; the input's bytes kept, and the tokens of an invalid input only.
TEST(Check, AllErrorsAsTheParseThatKeepsTheTokens) {
  const std::string model =
      "model M\n  Real x = 1;\nequation\n  x = 2;\nend M;\n";
  struct Case {
    const char* name;
    std::string input;
    ParseOptions options;
  };
  ParseOptions utf8;
  utf8.requireUtf8 = true;
  ParseOptions tokensOnly;
  tokensOnly.scanOnly = true;
  ParseOptions flat;
  flat.dialect = Dialect::flatModelica;
  flat.version = 36;
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"valid", repeat(model, 30), {}},
      {"valid Flat Modelica", model, flat},
      {"syntax errors after many pieces",
       repeat(model, 30) +
           "model N\n  Real a\n  Real b;\n  Real ;\n"
           "equation\n  a = b c;\nend N;\n" +
           model,
       {}},
      {"a lexical error between syntax errors",
       "model M\n  Real a\n  Real b = 1 | 2;\n  Real c\n  Real d;\nend M;\n",
       {}},
      {"a string never closed",
       model + "model N Real a; String s = \"open",
       {}},
      {"an encoding error after a syntax error",
       "model M Real x = ; end M;\n" + model + "// \xC3\n", utf8},
      {"nesting past the limit",
       "model M Real x = " + repeat("(", 1200) + "1" + repeat(")", 1200) +
           "; end M; model N Real ; end N;\n",
       {}},
      {"lexical errors of the tokens alone", "x @ y # z\n", tokensOnly},
  };
  for (const Case& c : cases) {
    for (const std::size_t limit : {1, 0, 2}) {
      ParseOptions options = c.options;
      options.maxErrors = limit;
      options.checkOnly = true;
      const SyntaxTree parsed = parse(c.input, options);
      for (const std::size_t bytes : {1, 5, 64, 1 << 14}) {
        const std::string what = std::string(c.name) + ", limit " +
                                 std::to_string(limit) + ", pieces of " +
                                 std::to_string(bytes);
        const SyntaxTree checked = checkAllInPieces(c.input, options, bytes);
        EXPECT_EQ(checked.ok(), parsed.ok()) << what;
        EXPECT_FALSE(checked.root()) << what;
        EXPECT_EQ(checked.source(), c.input) << what;
        EXPECT_EQ(checked.tokenCount(), parsed.ok() ? 0 : parsed.tokenCount())
            << what;
        ASSERT_EQ(checked.diagnostics().size(), parsed.diagnostics().size())
            << what;
        for (std::size_t i = 0; i < parsed.diagnostics().size(); ++i)
          expectSameDiagnostic(&parsed.diagnostics()[i],
                               checked.diagnostics()[i],
                               what + ", diagnostic " + std::to_string(i));
        if (HasFailure()) return;
      }
    }
  }
}

// The bytes moved into checkAll are read twice in place: the tree of a
// valid input and that of an invalid one keep the very buffer given (with
// room for the line feed the scan puts after it, as the program reads a
// file).
TEST(Check, AllErrorsReadsTheBytesGivenWithoutACopy) {
  for (const std::string tail : {"", "model N Real ; end N;\n"}) {
    std::string input = repeat("model M Real x; end M;\n", 2000) + tail;
    input.reserve(input.size() + 1);
    const char* const bytes = input.data();
    ParseOptions options;
    options.maxErrors = 0;
    const SyntaxTree tree = checkAll(std::move(input), options);
    EXPECT_EQ(tree.ok(), tail.empty());
    EXPECT_EQ(tree.source().data(), bytes) << tail;
  }
}

// The most tokens the list held in a check of input in pieces of bytes.
std::size_t mostTokensHeld(const std::string& input, std::size_t bytes,
                           bool& ok) {
  PiecewiseScan scan(input, {});
  Arena arena;
  ParserOptions options;
  options.buildTree = false;
  ModelicaParser parser(scan, arena, options, bytes);
  ok = parser.parse() != nullptr;
  return scan.mostTokens();
}

TEST(Check, ReadThroughAWindowHoldsABlockNotTheInput) {
  const std::string unit =
      "model M\n  parameter Real x(start = 1, min = 0) = 2 \"doc\";\n"
      "equation\n  f(x, 1, 2);\nend M;\n";
  const std::string input = repeat(unit, 20000);  // 1.7 MB
  // Valid, and cut short after its last token by a megabyte of spaces and
  // line ends, which the window need not keep for the place of the error.
  for (const std::string& text :
       {input, input + "model N" + repeat("  \n", 350000)}) {
    ChunkedSource source(text, 1 << 20);
    struct Feed final : ByteFeed {
      explicit Feed(InputSource& from) : from(from) {}
      bool read(char* to, std::size_t size, std::size_t& got) override {
        return from.read(to, size, got);
      }
      InputSource& from;
    } feed(source);
    PiecewiseScan scan(feed, 1 << 16, {});
    Arena arena;
    ParserOptions options;
    options.buildTree = false;
    ModelicaParser parser(scan, arena, options, 1024);
    EXPECT_EQ(parser.parse() != nullptr, text.size() == input.size());
    // A block, and the piece, margin and line that the window keeps over.
    EXPECT_LE(scan.mostWindowBytes(), (1u << 16) + 4096);
  }
}

TEST(Check, HoldsAPieceAndTheLookAheadNotTheInput) {
  const std::string unit =
      "model M\n  parameter Real x(start = 1, min = 0) = 2 \"doc\";\n"
      "equation\n  assert(x > 0, \"positive\");\n"
      "  annotation(Icon(graphics = {Line(points = {{-90, 0}, {90, 0}})}));\n"
      "end M;\n";
  const std::string input = repeat(unit, 4000);  // 600 KB, 250 k tokens
  bool ok = false;
  const std::size_t held = mostTokensHeld(input, 1024, ok);
  EXPECT_TRUE(ok);
  // A piece of 1 KB and one more that a look-ahead across its end adds,
  // each at most a token a byte and the block that crosses its end.
  EXPECT_LE(held, 2 * (1024 + 66));
  // A call equation's look-ahead keeps its arguments until the `;`.
  const std::string call =
      "model M equation f(" + repeat("1, ", 20000) + "2); end M;\n";
  const std::size_t heldForCall = mostTokensHeld(call, 1024, ok);
  EXPECT_TRUE(ok);
  EXPECT_GE(heldForCall, 40000u);
  EXPECT_LE(heldForCall, 40000u + 3 * (1024 + 66));
}

}  // namespace
}  // namespace tarnwick
