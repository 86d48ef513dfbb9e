#include "lexer/scanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

constexpr LanguageOptions flat{Dialect::flatModelica, 32};

// The tokens as "KIND text" lines, or the error as "error LINE: MSG".
std::string scanned(const std::string& source, LanguageOptions language = {}) {
  const ScanResult result = scan(source, language);
  if (!result.ok()) {
    EXPECT_EQ(result.errors.size(), 1u);  // the first error stops the scan
    return "error " + std::to_string(result.errors[0].line) + ": " +
           result.errors[0].message;
  }
  std::string out;
  for (const ModelicaToken& token : result.tokens) {
    if (!out.empty()) out += ' ';
    out += std::string(tokenKindName(token.kind)) + "(" +
           std::string(token.text) + ")";
  }
  return out;
}

// The line of each token.
std::vector<int> lines(const std::string& source) {
  const ScanResult scanned = scan(source, {});
  EXPECT_TRUE(scanned.ok());
  std::vector<int> result;
  for (const ModelicaToken& token : scanned.tokens)
    result.push_back(token.line);
  return result;
}

struct Case {
  std::string source;
  std::string expected;
  LanguageOptions language = {};
};

TEST(Scanner, Tokens) {
  const Case cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"model M end M;",
       "MODEL(model) IDENT(M) END(end) IDENT(M) SEMICOLON(;)"},
      {"a.b", "IDENT(a) DOT(.) IDENT(b)"},
      {"a.b", "IDENT(a.b)", flat},
      {"a.b[1].c", "IDENT(a.b[1].c)", flat},
      {"x.1", "IDENT(x) UNSIGNED_REAL(.1)"},
      {"x.1", "IDENT(x.1)", flat},
      {"fclass", "CLASS(fclass)", flat},
      {"fclass", "IDENT(fclass)"},
      {"_a1 Model END", "IDENT(_a1) IDENT(Model) IDENT(END)"},
      {"1..2", "UNSIGNED_REAL(1.) UNSIGNED_REAL(.2)"},
      {"1e+5", "UNSIGNED_REAL(1e+5)"},
      {"1e5+2", "UNSIGNED_REAL(1e5) PLUS(+) UNSIGNED_INTEGER(2)"},
      {"1e+-2", "UNSIGNED_REAL(1e+) MINUS(-) UNSIGNED_INTEGER(2)"},
      {"1E5 1e 1.5e3 007",
       "UNSIGNED_REAL(1E5) UNSIGNED_REAL(1e) "
       "UNSIGNED_REAL(1.5e3) UNSIGNED_INTEGER(007)"},
      {".5e", "UNSIGNED_REAL(.5e)"},
      {"a.*b", "IDENT(a) DOT_STAR(.*) IDENT(b)", {Dialect::modelica, 30}},
      {"a.*b", "IDENT(a) DOT(.) STAR(*) IDENT(b)", {Dialect::modelica, 29}},
      {".+.-./.^", "DOT_PLUS(.+) DOT_MINUS(.-) DOT_SLASH(./) DOT_CARET(.^)"},
      {".+.-./.^",
       "DOT(.) PLUS(+) DOT(.) MINUS(-) DOT(.) SLASH(/) DOT(.) "
       "CARET(^)",
       {Dialect::modelica, 22}},
      {"<> < > := : = === ..",
       "NE(<>) LT(<) GT(>) ASSIGN(:=) COLON(:) EQUALS(=) EQEQ(==) EQUALS(=) "
       "DOT(.) DOT(.)"},
      {"<= >= ( ) [ ] { } , ; ^ * / + -",
       "LE(<=) GE(>=) LPAREN(() RPAREN()) LBRACKET([) RBRACKET(]) LBRACE({) "
       "RBRACE(}) COMMA(,) SEMICOLON(;) CARET(^) STAR(*) SLASH(/) PLUS(+) "
       "MINUS(-)"},
      {"\"a\\tb\" \"\\q\" \"say \\\"hi\\\"\"",
       "STRING(\"a\tb\") STRING(\"q\") STRING(\"say \"hi\"\")"},
      {"\"\\a\\b\\f\\n\\r\\v\\?\\\\\\'\"", "STRING(\"\a\b\f\n\r\v?\\'\")"},
      {"'my var' 'model' '\\''", "IDENT('my var') IDENT('model') IDENT(''')"},
      {"\"line\nbreak\xC3\xA9\"", "STRING(\"line\nbreak\xC3\xA9\")"},
      {"// note", "COMMENT(// note\n)"},
      {"a/* x\n* / */b/", "IDENT(a) COMMENT(/* x\n* / */) IDENT(b) SLASH(/)"},
      {"/***/ /* **/", "COMMENT(/***/) COMMENT(/* **/)"},
      {"\xEF\xBB\xBFmodel", "MODEL(model)"},
      {"\xEF"
       "a",
       "IDENT(a)"},
      {"\xEF\xBB"
       "a",
       "IDENT(a)"},
      {"a\xEF\xBB\xBF", "error 1: \"\xEF\" unexpected"},
      {"\"\xEF\xBB\xBF\"", "STRING(\"\xEF\xBB\xBF\")"},
      {"stream operator",
       "IDENT(stream) IDENT(operator)",
       {Dialect::modelica, 30}},
      {"stream operator",
       "STREAM(stream) OPERATOR(operator)",
       {Dialect::modelica, 31}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scanned(c.source, c.language), c.expected) << c.source;
}

TEST(Scanner, Errors) {
  const Case cases[] = {
      {"a\nb\n@", "error 3: \"@\" unexpected"},
      {"x \xC3", "error 1: \"\xC3\" unexpected"},
      {std::string("a\0", 2), std::string("error 1: \"\0\" unexpected", 23)},
      // A zero byte is no end of the input, first, last or before a line feed.
      {std::string("\0a", 2), std::string("error 1: \"\0\" unexpected", 23)},
      {std::string("a\n\0\n", 4),
       std::string("error 2: \"\0\" unexpected", 23)},
      {"#", "error 1: \"#\" unexpected"},
      {"\x7F", "error 1: \"\x7F\" unexpected"},
      {"\"abc\n\n\n", "error 4: `<EOF>` unexpected"},
      {"a\nb\n'q\n", "error 4: `<EOF>` unexpected"},
      {"/* a\nb", "error 2: `<EOF>` unexpected"},
      {"\"\\", "error 1: `<EOF>` unexpected"},
      {"a|b", "error 1: \"|\" unexpected"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scanned(c.source, c.language), c.expected) << c.source;
}

TEST(Scanner, Lines) {
  // A token keeps the line of its first byte; strings and comments that
  // span lines move the following tokens down.
  EXPECT_EQ(lines("a\nb\n\nc"), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(lines("\"x\ny\" z\n/* \n\n */ w // c\nv"),
            (std::vector<int>{1, 2, 3, 5, 5, 6}));
  // A line feed behind a backslash counts as well.
  EXPECT_EQ(lines("'q\\\n' r"), (std::vector<int>{1, 2}));
}

TEST(Scanner, ErrorsAndWhereTheScanStops) {
  // An error covers the unexpected byte, or the unfinished token to the end
  // of the input; the scan stops at the first byte of that token, and keeps
  // the tokens before it. A finished scan stops past the final line feed.
  struct Case {
    std::string source;
    std::size_t offset, length;  // of the error, if there is one
    ScanState state;
    std::size_t tokens;
  };
  const Case cases[] = {
      {"a|b", 1, 1, {1, 1, ScanMode::failed}, 1},
      {"a\n  b@", 5, 1, {5, 2, ScanMode::failed}, 2},
      {"x \"abc\n\n", 2, 6, {2, 1, ScanMode::failed}, 1},
      {"x\n/* a\nb", 2, 6, {2, 2, ScanMode::failed}, 1},
      {"a b", 0, 0, {4, 2, ScanMode::finished}, 2},
      {"a\nb\n", 0, 0, {5, 4, ScanMode::finished}, 2},
      {"", 0, 0, {1, 2, ScanMode::finished}, 0},
  };
  for (const Case& c : cases) {
    const ScanResult result = scan(c.source, {});
    const bool failed = c.state.mode == ScanMode::failed;
    ASSERT_EQ(result.errors.size(), failed ? 1u : 0u) << c.source;
    if (failed) {
      EXPECT_EQ(result.errors[0].offset, c.offset) << c.source;
      EXPECT_EQ(result.errors[0].length, c.length) << c.source;
    }
    EXPECT_EQ(result.state.offset, c.state.offset) << c.source;
    EXPECT_EQ(result.state.line, c.state.line) << c.source;
    EXPECT_EQ(result.state.mode, c.state.mode) << c.source;
    EXPECT_EQ(result.tokens.size(), c.tokens) << c.source;
  }
}

TEST(Scanner, TheListReadsBackTheSameTokensEveryWay) {
  // Texts from the input and unescaped texts interleave (the escaped ones
  // live after the input in the list's storage); indexing, iterating, the
  // kind alone and back() agree, and so do they after the list is moved.
  std::string source;
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    source += 'x';
    source += n;
    source += " \"a\\tb" + n + "\" 'q\\'" + n + "' \"plain\" // c\n";
  }
  ScanResult scanned = scan(source, {});
  ASSERT_TRUE(scanned.ok());
  const TokenList tokens = std::move(scanned.tokens);
  ASSERT_EQ(tokens.size(), 3000u * 5);
  std::size_t i = 0;
  for (const ModelicaToken& token : tokens) {
    const ModelicaToken indexed = tokens[i];
    ASSERT_EQ(token.text, indexed.text) << i;
    ASSERT_EQ(token.kind, indexed.kind) << i;
    ASSERT_EQ(token.line, indexed.line) << i;
    ASSERT_EQ(tokens.kind(i), token.kind) << i;
    ASSERT_EQ(token.line, static_cast<int>(i / 5) + 1) << i;
    ++i;
  }
  ASSERT_EQ(i, tokens.size());
  EXPECT_EQ(tokens[5 * 2999 + 1].text, "\"a\tb2999\"");
  EXPECT_EQ(tokens[5 * 2999 + 2].text, "'q'2999'");
  EXPECT_EQ(tokens[5 * 2999 + 3].text, "\"plain\"");
  EXPECT_EQ(tokens.back().text, "// c\n");
  EXPECT_EQ(tokens.back().kind, TokenKind::COMMENT);
  EXPECT_EQ(tokens.kind(tokens.size()), TokenKind::END_OF_INPUT);

  const ScanResult empty = scan("", {});
  EXPECT_TRUE(empty.tokens.empty());
  EXPECT_TRUE(empty.tokens.begin() == empty.tokens.end());
  EXPECT_EQ(empty.tokens.kind(0), TokenKind::END_OF_INPUT);

  // An input of one-byte tokens outgrows the first estimate of the list,
  // which is then cut back to its size: every token and the end entry stay.
  const std::string dense = std::string(50000, '(') + std::string(50000, ')');
  const ScanResult denseScan = scan(dense, {});
  ASSERT_TRUE(denseScan.ok());
  ASSERT_EQ(denseScan.tokens.size(), dense.size());
  EXPECT_EQ(denseScan.tokens.kind(0), TokenKind::LPAREN);
  EXPECT_EQ(denseScan.tokens.back().kind, TokenKind::RPAREN);
  EXPECT_EQ(denseScan.tokens.kind(dense.size()), TokenKind::END_OF_INPUT);
}

TEST(Scanner, LineNumbersPastTwoToTheThirtyFirst) {
  // A line number counts to 4294967295 exactly; a token on a later line
  // fails the scan. Instead of inputs of gigabytes, the input is taken to
  // begin on a late line.
  struct Case {
    std::uint64_t firstLine;
    std::string source;
    std::string expected;  // the lines of the tokens, or the error
  };
  const Case cases[] = {
      {2147483647, "a\nb\nc", "2147483647 2147483648 2147483649"},
      {2147483647, "\n\n@", "error 2147483649: \"@\" unexpected"},
      {4294967294, "a\nb", "4294967294 4294967295"},
      {4294967295, "a\n\n\n", "4294967295"},  // empty lines after it are fine
      {4294967294, "a\nb\nc", "error 4294967296: more than 4294967295 lines"},
      {4294967295, "a \"\n\n", "error 4294967297: `<EOF>` unexpected"},
  };
  for (const ScanForm form : {ScanForm::runs, ScanForm::bytes})
    for (const Case& c : cases) {
      ScanSettings settings;
      settings.form = form;
      settings.firstLine = c.firstLine;
      const ScanResult result = scan(c.source, {}, settings);
      std::string got;
      if (!result.ok()) {
        got = "error ";
        got += std::to_string(result.errors[0].line) + ": " +
               result.errors[0].message;
      } else {
        for (const ModelicaToken& token : result.tokens) {
          if (!got.empty()) got += ' ';
          got += std::to_string(token.line);
        }
      }
      EXPECT_EQ(got, c.expected) << c.firstLine << " " << c.source;
    }
}

}  // namespace
}  // namespace tarnwick
