// The scanner runs over string and comment bodies, words and spaces
// sixteen bytes at a time where the target has the vector instructions, and
// one byte at a time elsewhere; where the processor has AVX-512 it takes
// most tokens 64 bytes at a time. These tests hold the runs and the blocks
// to the results of the scan a byte at a time, and a scan in pieces to the
// scan in one; on a processor without AVX-512 the tests of the blocks are
// skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lexer/scanner.h"
#include "lexer/skip.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

TEST(ScannerPaths, RunsStopAtTheSameByteWithTheSameLineFeeds) {
  // Every start and end over buffers dense in the bytes that stop a run and
  // in line feeds, so that stops fall at every place of a sixteen-byte
  // block and past its end.
  std::mt19937 random(14);
  const std::string alphabet = "ab \n\n\"'\\*/x";
  for (int round = 0; round < 40; ++round) {
    std::string text(80, ' ');
    const int stops = round % 5;  // from none to many
    for (char& c : text) {
      c = alphabet[random() % alphabet.size()];
      if (stops == 0 && (c == '"' || c == '\'' || c == '\\' || c == '*'))
        c = 'y';
    }
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t from = 0; from <= text.size(); ++from)
      for (std::size_t to = from; to <= text.size(); to += 1 + to % 3)
        for (auto [a, b] : {std::pair<unsigned char, unsigned char>{'"', '\\'},
                            {'\'', '\\'},
                            {'*', '*'}}) {
          std::uint32_t plainFeeds = 0, fastFeeds = 0;
          const unsigned char* plain =
              skip::untilEitherPlain(data + from, data + to, a, b, plainFeeds);
          const unsigned char* fast =
              skip::untilEither<true>(data + from, data + to, a, b, fastFeeds);
          ASSERT_EQ(fast - data, plain - data) << from << ' ' << to << ' ' << a;
          ASSERT_EQ(fastFeeds, plainFeeds) << from << ' ' << to << ' ' << a;
        }
  }
}

TEST(ScannerPaths, WordsDigitsAndSpacesEndAtTheSameByte) {
  // Every byte value, alone and in runs of word bytes, digits and spaces
  // that end at every place of a block.
  for (int c = 0; c < 256; ++c)
    for (std::size_t run = 0; run < 40; ++run) {
      std::string text = std::string(run, run % 2 ? 'a' : '_') + "Z9";
      text += static_cast<char>(c);
      text += "b[.]";
      const auto* data = reinterpret_cast<const unsigned char*>(text.data());
      const unsigned char* end = data + text.size();
      ASSERT_EQ((skip::untilNotWord<true, false>(data, end) - data),
                (skip::untilNotWord<false, false>(data, end) - data))
          << c << ' ' << run;
      ASSERT_EQ((skip::untilNotWord<true, true>(data, end) - data),
                (skip::untilNotWord<false, true>(data, end) - data))
          << c << ' ' << run << " flat";
      std::string digits = std::string(run, '7') + "09";
      digits += static_cast<char>(c);
      digits += "1.";
      const auto* number =
          reinterpret_cast<const unsigned char*>(digits.data());
      const unsigned char* numberEnd = number + digits.size();
      ASSERT_EQ(skip::untilNotDigit<true>(number, numberEnd) - number,
                skip::untilNotDigit<false>(number, numberEnd) - number)
          << c << ' ' << run;
      {
        std::string spaces = std::string(run, ' ');
        spaces += static_cast<char>(c);
        spaces += "    ";
        const auto* blank =
            reinterpret_cast<const unsigned char*>(spaces.data());
        const unsigned char* blankEnd = blank + spaces.size();
        ASSERT_EQ(skip::untilNotSpace<true>(blank, blankEnd) - blank,
                  skip::untilNotSpace<false>(blank, blankEnd) - blank)
            << c << ' ' << run;
      }
    }
  // The plain forms are what they say, by the byte's character class.
  for (int c = 0; c < 256; ++c) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '_';
    EXPECT_EQ(skip::inWord<false>(static_cast<unsigned char>(c)), word) << c;
    EXPECT_EQ(skip::inWord<true>(static_cast<unsigned char>(c)),
              word || c == '.' || c == '[' || c == ']')
        << c;
  }
}

ScanResult scanIn(ScanForm form, const std::string& source,
                  LanguageOptions language) {
  ScanSettings settings;
  settings.form = form;
  return scan(source, language, settings);
}

void expectSame(const ScanResult& a, const ScanResult& b,
                const std::string& name) {
  ASSERT_EQ(a.errors.size(), b.errors.size()) << name;
  for (std::size_t i = 0; i < a.errors.size(); ++i) {
    ASSERT_EQ(a.errors[i].message, b.errors[i].message) << name;
    ASSERT_EQ(a.errors[i].line, b.errors[i].line) << name;
    ASSERT_EQ(a.errors[i].offset, b.errors[i].offset) << name;
    ASSERT_EQ(a.errors[i].length, b.errors[i].length) << name;
  }
  ASSERT_EQ(a.state.offset, b.state.offset) << name;
  ASSERT_EQ(a.state.line, b.state.line) << name;
  ASSERT_EQ(a.state.mode, b.state.mode) << name;
  ASSERT_EQ(a.tokens.size(), b.tokens.size()) << name;
  for (std::size_t i = 0; i < a.tokens.size(); ++i) {
    const ModelicaToken x = a.tokens[i];
    const ModelicaToken y = b.tokens[i];
    ASSERT_EQ(x.text, y.text) << name << ' ' << i;
    ASSERT_EQ(x.kind, y.kind) << name << ' ' << i;
    ASSERT_EQ(x.line, y.line) << name << ' ' << i;
  }
}

// A token as a reader sees it: its text (escapes replaced), kind, line and
// place in the input.
struct SeenToken {
  std::string text;
  TokenKind kind;
  std::uint32_t line;
  std::uint64_t offset;
  std::uint64_t size;
  bool operator==(const SeenToken&) const = default;
};
SeenToken seen(const TokenList& tokens, std::size_t i) {
  std::string scratch;
  SeenToken token{std::string(tokens.text(i, scratch)), tokens.kind(i),
                  tokens.line(i), 0, 0};
  tokens.sourceRange(i, token.offset, token.size);
  return token;
}

// Scans source in pieces of the given size and compares what they hold,
// one after the other, with the scan in one piece: the tokens, the errors,
// where it stopped and the last token; no piece holds more tokens than its
// bytes and the block that crosses its end.
void expectSameInPieces(const std::string& source, LanguageOptions language,
                        ScanForm form, std::size_t bytes,
                        const std::string& name) {
  ScanSettings settings;
  settings.form = form;
  const ScanResult whole = scan(source, language, settings);
  PiecewiseScan pieces(source, language, settings);
  std::size_t at = 0;
  while (!pieces.done()) {
    pieces.dropTokens();
    pieces.scanOn(bytes);
    const TokenList& tokens = pieces.tokens();
    ASSERT_LE(tokens.size(), bytes + 66) << name;
    // The END_OF_INPUT entry after the piece, whether or not it ends the
    // input.
    ASSERT_EQ(tokens.kind(tokens.size()), TokenKind::END_OF_INPUT) << name;
    for (std::size_t i = 0; i < tokens.size(); ++i, ++at) {
      ASSERT_LT(at, whole.tokens.size()) << name;
      ASSERT_EQ(seen(tokens, i), seen(whole.tokens, at)) << name << ' ' << at;
    }
  }
  ASSERT_EQ(at, whole.tokens.size()) << name;
  ASSERT_EQ(pieces.errors().size(), whole.errors.size()) << name;
  for (std::size_t i = 0; i < whole.errors.size(); ++i) {
    ASSERT_EQ(pieces.errors()[i].message, whole.errors[i].message) << name;
    ASSERT_EQ(pieces.errors()[i].line, whole.errors[i].line) << name;
    ASSERT_EQ(pieces.errors()[i].offset, whole.errors[i].offset) << name;
    ASSERT_EQ(pieces.errors()[i].length, whole.errors[i].length) << name;
  }
  ASSERT_EQ(pieces.state().offset, whole.state.offset) << name;
  ASSERT_EQ(pieces.state().line, whole.state.line) << name;
  ASSERT_EQ(pieces.state().mode, whole.state.mode) << name;
  const PiecewiseScan::LastToken& last = pieces.lastToken();
  ASSERT_EQ(last.any, !whole.tokens.empty()) << name;
  if (last.any) {
    const SeenToken end = seen(whole.tokens, whole.tokens.size() - 1);
    EXPECT_EQ(last.kind, end.kind) << name;
    EXPECT_EQ(last.line, end.line) << name;
    EXPECT_EQ(last.offset, end.offset) << name;
    EXPECT_EQ(last.size, end.size) << name;
  }
}

// The form of the scanner under test, held to the scan a byte at a time.
class ScannerForms : public testing::TestWithParam<ScanForm> {
 protected:
  void SetUp() override {
    if (!scanFormAvailable(GetParam()))
      GTEST_SKIP() << "this processor lacks the AVX-512 instructions of the "
                      "block scanner (VBMI2, VPOPCNTDQ)";
  }

  // Scans source in the form and a byte at a time, in Modelica and in Flat
  // Modelica, and compares.
  void expectSameAsBytes(const std::string& source, const std::string& name,
                         int version = 32) const {
    for (const Dialect dialect : {Dialect::modelica, Dialect::flatModelica}) {
      const LanguageOptions language{dialect, version};
      expectSame(scanIn(GetParam(), source, language),
                 scanIn(ScanForm::bytes, source, language),
                 name + (dialect == Dialect::modelica ? "" : " (flat)"));
    }
  }
  // The same in pieces of a token, of a few bytes, and of a few blocks.
  void expectSameInPiecesOf(const std::string& source,
                            const std::string& name) const {
    for (const std::size_t bytes : {1, 7, 300})
      expectSameInPieces(source, {}, GetParam(), bytes,
                         name + " in pieces of " + std::to_string(bytes));
  }
};

std::string formName(const testing::TestParamInfo<ScanForm>& info) {
  return info.param == ScanForm::blocks ? "blocks" : "runs";
}

}  // namespace

void PrintTo(ScanForm form, std::ostream* out) {
  *out << (form == ScanForm::blocks ? "blocks"
           : form == ScanForm::runs ? "runs"
                                    : "bytes");
}

namespace {

INSTANTIATE_TEST_SUITE_P(, ScannerForms,
                         testing::Values(ScanForm::runs, ScanForm::blocks),
                         formName);

TEST_P(ScannerForms, TokensAndErrorsAgreeOnCraftedInputs) {
  std::vector<std::string> inputs = {
      "",
      "\"",
      "'",
      "/*",
      "\"\\",
      "/* * ** *",
      "\"a\\\"b\" x",
      "'q\\'r' /**/ /***/ /* a */ // c",
  };
  // Strings, quoted identifiers and comments whose ends and escapes fall
  // at every place of a block, with line feeds before and after.
  for (int n = 0; n < 40; ++n) {
    const std::string body(n, 'b');
    const std::string feeds = std::string(n % 3, '\n') + body;
    for (const std::string& text :
         {"\"" + feeds + "\" x", "'" + feeds + "\\'" + body + "' y",
          "\"" + body + "\\n" + feeds + "\\\\\" z", "/*" + feeds + "*/ w",
          "/*" + body + "**" + feeds + "***/ v", "\"" + feeds,
          "/*" + feeds + "*", "x /" + feeds + "\n*/"})
      inputs.push_back(text);
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    expectSameAsBytes(inputs[i], "input " + std::to_string(i));
    expectSameInPiecesOf(inputs[i], "input " + std::to_string(i));
  }
}

TEST_P(ScannerForms, TokensAgreeWhereverTheyFallInABlock) {
  // Texts of tokens of every kind and of the spaces between them, put
  // together at random after a prefix of every length, so that each kind
  // begins and ends at every place of a 64-byte block and across its end:
  // numbers with points and exponents, two-byte operators and the one-byte
  // tokens their first bytes make alone, strings with and without escapes
  // and line feeds, comments, words longer than a block, and bytes that
  // begin no token (which end the scan with an error).
  const std::vector<std::string> pieces = {"x",
                                           "abc",
                                           "_u9",
                                           "Real",
                                           "parameter",
                                           "pure",
                                           "impure",
                                           "end",
                                           "der",
                                           "initial",
                                           "constrainedby",
                                           "Modelica",
                                           "annotation",
                                           std::string(70, 'w'),
                                           "0",
                                           "12",
                                           "1.5",
                                           "1.",
                                           "1e5",
                                           "1.5E-3",
                                           "2e+",
                                           "6E",
                                           "3.4.5",
                                           ".5",
                                           "2x",
                                           "1ex",
                                           "07",
                                           "1.e7",
                                           ":=",
                                           "<=",
                                           ">=",
                                           "==",
                                           "<>",
                                           ".*",
                                           "./",
                                           ".^",
                                           ".+",
                                           ".-",
                                           "+",
                                           "-",
                                           "*",
                                           "/",
                                           "^",
                                           "(",
                                           ")",
                                           "[",
                                           "]",
                                           "{",
                                           "}",
                                           ",",
                                           ";",
                                           ".",
                                           ":",
                                           "<",
                                           ">",
                                           "=",
                                           "\"s\"",
                                           "\"two\nlines\"",
                                           "\"a\\\"b\"",
                                           "'q'",
                                           "'q\\'r'",
                                           "\"\"",
                                           "// note\n",
                                           "/* a\n * b */",
                                           "/**/",
                                           " ",
                                           "  ",
                                           "   ",
                                           "\t",
                                           "\r\n",
                                           "\n",
                                           "\n    ",
                                           "\f",
                                           "\v"};
  const std::vector<std::string> rare = {
      "#",      "\x80",   "\xC3\xA9", "@", "\\", std::string(1, '\0'),
      "\"open", "/* open"};
  std::mt19937 random(64);
  for (int round = 0; round < 600; ++round) {
    std::string text(static_cast<std::size_t>(round % 71), ' ');
    const std::size_t length = 200 + random() % 400;
    while (text.size() < length) {
      text += pieces[random() % pieces.size()];
      if (random() % 3 == 0) text += ' ';
    }
    if (round % 10 == 9) text += rare[random() % rare.size()] + " x y z";
    expectSameAsBytes(text, "round " + std::to_string(round),
                      round % 2 ? 36 : 22);
    if (round % 4 == 0)
      expectSameInPiecesOf(text, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

// Every .mo file below root, with its path.
std::vector<fs::path> modelicaFiles(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end;
       !error && it != end; it.increment(error))
    if (it->is_regular_file() && it->path().extension() == ".mo")
      files.push_back(it->path());
  return files;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_P(ScannerForms, TokensAgreeOnTheGoldenInputsAndTheLibraries) {
  std::vector<fs::path> roots = {fs::path(TARNWICK_SOURCE_DIR) / "tests"};
  const char* corpus = std::getenv("TARNWICK_CORPUS_DIR");
  roots.push_back(corpus ? fs::path(corpus)
                         : fs::path(TARNWICK_SOURCE_DIR) / ".." / "shared" /
                               "corpus");
  std::size_t scanned = 0;
  for (const fs::path& root : roots)
    for (const fs::path& file : modelicaFiles(root)) {
      expectSameAsBytes(readFile(file), file.string());
      if (HasFatalFailure()) return;
      ++scanned;
    }
  EXPECT_GT(scanned, 0u);
}

}  // namespace
}  // namespace tarnwick
