/*
 * Runs short Modelica texts through ModelicaTokenizer and compares the tokens, error messages and
 * line numbers with written-out results. The first two tests turn a run into one string through
 * scan, so a success and a failure fit the same table, and Lines keeps just the line numbers
 * through lines. The last two tests drive a tokenizer directly, as they need what the helpers
 * hide: one object used for several inputs in turn, and a line count that starts late.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lexer/tokenizer.h"

namespace tarnwick {
namespace {

// The defaults are standard mode at version 32. A case sets its own where the result depends on
// them: with standard false, a.b[1].c is one identifier instead of a chain of names, dots and
// brackets.
struct Options {
  bool standard = true;
  int version = 32;
};

// The tokens as "KIND text" lines, or the error as "error LINE: MSG".
std::string scan(const std::string& source, Options options = {}) {
  ModelicaTokenizer tokenizer(options.standard, options.version, false, false);
  std::string message;
  auto data = reinterpret_cast<const unsigned char*>(source.data());
  if (!tokenizer.tokenize(data, source.size(), message))
    return "error " + std::to_string(tokenizer.line) + ": " + message;
  std::string out;
  for (const ModelicaToken& token : tokenizer.tokens) {
    if (!out.empty()) out += ' ';
    // The text goes in raw, so a string that contains spaces or parentheses is not set apart: the
    // token ( reads LPAREN(().
    out += std::string(tokenKindName(token.kind)) + "(" +
           std::string(token.text) + ")";
  }
  return out;
}

// The line of each token.
std::vector<int> lines(const std::string& source) {
  ModelicaTokenizer tokenizer(true, 32, false, false);
  std::string message;
  // EXPECT_TRUE and not ASSERT_TRUE, since the latter returns without a value and so cannot be
  // used in a function with a result.
  EXPECT_TRUE(
      tokenizer.tokenize(reinterpret_cast<const unsigned char*>(source.data()),
                         source.size(), message));
  std::vector<int> result;
  // The lines are narrowed to int, which does for short sources; the test of late line numbers
  // prints token.line directly instead.
  for (const ModelicaToken& token : tokenizer.tokens)
    result.push_back(token.line);
  return result;
}

// The source and the expected text are std::string so that they can hold zero bytes. The options
// come last and have a default, so most rows leave them out.
struct Case {
  std::string source;
  std::string expected;
  Options options = {};
};

// Where two readings are possible, the rows fix which one wins. The longest operator is taken
// first, so === is == and then =. A sign right after the e belongs to the number even with no
// digits behind it: 1e+-2 gives 1e+, a minus and 2. In 1..2 each number takes one dot.
TEST(Scanner, Tokens) {
  // Escapes are already resolved in the token text, and an unknown one just loses its backslash,
  // so \q becomes q. A line comment ends in a line feed even when the input has none. A byte order
  // mark, or the first part of one, is skipped at the start of the input but is an error later on.
  // Literals such as "\xEF" "a" are split because the hex escape would otherwise take in the a.
  const Case cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"model M end M;",
       "MODEL(model) IDENT(M) END(end) IDENT(M) SEMICOLON(;)"},
      {"a.b", "IDENT(a) DOT(.) IDENT(b)"},
      {"a.b", "IDENT(a.b)", {false, 32}},
      {"a.b[1].c", "IDENT(a.b[1].c)", {false, 32}},
      {"x.1", "IDENT(x) UNSIGNED_REAL(.1)"},
      {"x.1", "IDENT(x.1)", {false, 32}},
      {"fclass", "CLASS(fclass)", {false, 32}},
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
      {"a.*b", "IDENT(a) DOT_STAR(.*) IDENT(b)", {true, 30}},
      {"a.*b", "IDENT(a) DOT(.) STAR(*) IDENT(b)", {true, 29}},
      {".+.-./.^", "DOT_PLUS(.+) DOT_MINUS(.-) DOT_SLASH(./) DOT_CARET(.^)"},
      {".+.-./.^",
       "DOT(.) PLUS(+) DOT(.) MINUS(-) DOT(.) SLASH(/) DOT(.) "
       "CARET(^)",
       {true, 22}},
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
      {"stream operator", "IDENT(stream) IDENT(operator)", {true, 30}},
      {"stream operator", "STREAM(stream) OPERATOR(operator)", {true, 31}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scan(c.source, c.options), c.expected) << c.source;
}

TEST(Scanner, Errors) {
  // Rows with a zero byte give the length, as a plain literal would be cut there. The 23 counts
  // the whole expected text, the zero byte included.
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
    EXPECT_EQ(scan(c.source, c.options), c.expected) << c.source;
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

TEST(Scanner, TheListReadsBackTheSameTokensEveryWay) {
  // Texts from the input and unescaped texts interleave (the escaped ones
  // live after the input in the list's storage); indexing, iterating, the
  // kind alone and back() agree, and a new input starts a fresh list.
  std::string source;
  // Each pass writes one line of five tokens: a name, an escaped string, an escaped quoted
  // identifier, a plain string and a comment that takes the line feed.
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    source += 'x';
    source += n;
    source += " \"a\\tb" + n + "\" 'q\\'" + n + "' \"plain\" // c\n";
  }
  ModelicaTokenizer tokenizer(true, 32, false, false);
  std::string message;
  ASSERT_TRUE(
      tokenizer.tokenize(reinterpret_cast<const unsigned char*>(source.data()),
                         source.size(), message));
  ASSERT_EQ(tokenizer.tokens.size(), 3000u * 5);
  std::size_t i = 0;
  for (const ModelicaToken& token : tokenizer.tokens) {
    const ModelicaToken indexed = tokenizer.tokens[i];
    ASSERT_EQ(token.text, indexed.text) << i;
    ASSERT_EQ(token.kind, indexed.kind) << i;
    ASSERT_EQ(token.line, indexed.line) << i;
    ASSERT_EQ(tokenizer.tokens.kind(i), token.kind) << i;
    ASSERT_EQ(token.line, static_cast<int>(i / 5) + 1) << i;
    ++i;
  }
  ASSERT_EQ(i, tokenizer.tokens.size());
  // Token 5 * 2999 + 1 is the second one of the last line, with its \t now a tab.
  EXPECT_EQ(tokenizer.tokens[5 * 2999 + 1].text, "\"a\tb2999\"");
  EXPECT_EQ(tokenizer.tokens[5 * 2999 + 2].text, "'q'2999'");
  EXPECT_EQ(tokenizer.tokens[5 * 2999 + 3].text, "\"plain\"");
  EXPECT_EQ(tokenizer.tokens.back().text, "// c\n");
  EXPECT_EQ(tokenizer.tokens.back().kind, TokenKind::COMMENT);

  // The same tokenizer is used again, so tokens left from the long input would show in the size.
  const std::string next = "\"\\n\" y";
  ASSERT_TRUE(
      tokenizer.tokenize(reinterpret_cast<const unsigned char*>(next.data()),
                         next.size(), message));
  ASSERT_EQ(tokenizer.tokens.size(), 2u);
  EXPECT_EQ(tokenizer.tokens[0].text, "\"\n\"");
  EXPECT_EQ(tokenizer.tokens.back().text, "y");

  ASSERT_TRUE(tokenizer.tokenize(reinterpret_cast<const unsigned char*>(""), 0,
                                 message));
  EXPECT_TRUE(tokenizer.tokens.empty());
  EXPECT_TRUE(tokenizer.tokens.begin() == tokenizer.tokens.end());

  // An input of one-byte tokens outgrows the first estimate of the list,
  // which is then cut back to its size: every token and the end entry stay.
  const std::string dense = std::string(50000, '(') + std::string(50000, ')');
  ASSERT_TRUE(
      tokenizer.tokenize(reinterpret_cast<const unsigned char*>(dense.data()),
                         dense.size(), message));
  ASSERT_EQ(tokenizer.tokens.size(), dense.size());
  EXPECT_EQ(tokenizer.tokens.kind(0), TokenKind::LPAREN);
  EXPECT_EQ(tokenizer.tokens.back().kind, TokenKind::RPAREN);
  // The end entry sits just past the last token: kind may be asked for at size(), though size()
  // does not count it.
  EXPECT_EQ(tokenizer.tokens.kind(dense.size()), TokenKind::END_OF_INPUT);
}

TEST(Scanner, LineNumbersPastTwoToTheThirtyFirst) {
  // A line number counts to 4294967295 exactly; a token on a later line
  // fails the scan. Instead of inputs of gigabytes, the input is taken to
  // begin on a late line.
  struct Case {
    // 64 bits wide, like the tokenizer's own count, which goes on past the largest line a token
    // can have: the last row ends two lines beyond it.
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
  for (const Case& c : cases) {
    ModelicaTokenizer tokenizer(true, 32, false, false);
    // Has to be set before tokenize, which starts counting from it.
    tokenizer.firstLine = c.firstLine;
    std::string message;
    std::string got;
    // Passes a copy, so that c.source is still there for the failure text below.
    if (!tokenizer.tokenize(std::string(c.source), message)) {
      got = "error ";
      got += std::to_string(tokenizer.line) + ": " + message;
    } else {
      for (const ModelicaToken& token : tokenizer.tokens) {
        if (!got.empty()) got += ' ';
        got += std::to_string(token.line);
      }
    }
    EXPECT_EQ(got, c.expected) << c.firstLine << " " << c.source;
  }
}

}  // namespace
}  // namespace tarnwick
