// The scanner runs over string and comment bodies, words and spaces
// sixteen bytes at a time where the target has the vector instructions, and
// one byte at a time elsewhere; where the processor has AVX-512 it takes
// most tokens 64 bytes at a time. These tests hold the three forms to the
// same results (on a processor without AVX-512 the first two are the same).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lexer/skip.h"
#include "lexer/tokenizer.h"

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

struct Scan {
  bool ok;
  std::string message;
  std::uint64_t line;
  std::vector<ModelicaToken> tokens;
};

Scan scan(ModelicaTokenizer& tokenizer, const std::string& source) {
  std::string message;
  bool ok =
      tokenizer.tokenize(reinterpret_cast<const unsigned char*>(source.data()),
                         source.size(), message);
  return Scan{ok, message, tokenizer.line,
              std::vector<ModelicaToken>(tokenizer.tokens.begin(),
                                         tokenizer.tokens.end())};
}

void expectSame(const Scan& a, const Scan& b, const std::string& name) {
  ASSERT_EQ(a.ok, b.ok) << name;
  ASSERT_EQ(a.message, b.message) << name;
  ASSERT_EQ(a.line, b.line) << name;
  ASSERT_EQ(a.tokens.size(), b.tokens.size()) << name;
  for (std::size_t i = 0; i < a.tokens.size(); ++i) {
    ASSERT_EQ(a.tokens[i].text, b.tokens[i].text) << name << ' ' << i;
    ASSERT_EQ(a.tokens[i].kind, b.tokens[i].kind) << name << ' ' << i;
    ASSERT_EQ(a.tokens[i].line, b.tokens[i].line) << name << ' ' << i;
  }
}

// Scans source every way, in standard and in flat mode, and compares.
void expectSameEveryWay(const std::string& source, const std::string& name,
                        int version = 32) {
  for (bool standard : {true, false}) {
    ModelicaTokenizer blocks(standard, version, false, false);
    ModelicaTokenizer runs(standard, version, false, false);
    runs.useBlocks = false;
    ModelicaTokenizer plain(standard, version, false, false);
    plain.byteAtATime = true;
    const Scan expected = scan(plain, source);
    expectSame(scan(runs, source), expected, name + " (runs)");
    expectSame(scan(blocks, source), expected, name + " (blocks)");
  }
}

TEST(ScannerPaths, TokensAndErrorsAgreeOnCraftedInputs) {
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
  for (std::size_t i = 0; i < inputs.size(); ++i)
    expectSameEveryWay(inputs[i], "input " + std::to_string(i));
}

TEST(ScannerPaths, TokensAgreeWhereverTheyFallInABlock) {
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
    expectSameEveryWay(text, "round " + std::to_string(round),
                       round % 2 ? 36 : 22);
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

TEST(ScannerPaths, TokensAgreeOnTheGoldenInputsAndTheLibraries) {
  std::vector<fs::path> roots = {fs::path(TARNWICK_SOURCE_DIR) / "tests"};
  const char* corpus = std::getenv("TARNWICK_CORPUS_DIR");
  roots.push_back(corpus ? fs::path(corpus)
                         : fs::path(TARNWICK_SOURCE_DIR) / ".." / "shared" /
                               "corpus");
  std::size_t scanned = 0;
  for (const fs::path& root : roots)
    for (const fs::path& file : modelicaFiles(root)) {
      expectSameEveryWay(readFile(file), file.string());
      ++scanned;
    }
  EXPECT_GT(scanned, 0u);
}

}  // namespace
}  // namespace tarnwick
