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

// check in pieces of every size given against parse, checking and
// scanning.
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
