/*
 * Checks the token kinds and the keyword lookup that the scanner builds on. The codes, names and
 * spellings are compared with fixed values, then every keyword is sent from its code to its
 * spelling and back through lookupKeyword. A table covers how mode and version change the answer,
 * and the last test covers the quoted form used in messages.
 */
#include "lexer/token.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(TokenKinds, CodesFollowTheList) {
  EXPECT_EQ(static_cast<int>(TokenKind::ALGORITHM), 1);
  EXPECT_EQ(static_cast<int>(TokenKind::WITHIN), 57);
  // Equal to the code of PLUS only by coincidence: the count includes PURE, whose code is 94, so
  // comparing a code with it does not tell whether a kind is a keyword.
  EXPECT_EQ(keywordCount, 59);
  EXPECT_EQ(static_cast<int>(TokenKind::PLUS), 59);
  EXPECT_EQ(static_cast<int>(TokenKind::IDENT), 76);
  EXPECT_EQ(static_cast<int>(TokenKind::END_OF_INPUT), 92);
  // The keywords added later follow all other codes.
  EXPECT_EQ(static_cast<int>(TokenKind::IMPURE), 93);
  EXPECT_EQ(static_cast<int>(TokenKind::PURE), 94);
  EXPECT_EQ(tokenKindName(TokenKind::PURE), "PURE");
  EXPECT_EQ(tokenKindSpelling(TokenKind::IMPURE), "impure");
  EXPECT_TRUE(isKeyword(TokenKind::PURE));
  EXPECT_FALSE(isKeyword(TokenKind::PLUS));
  EXPECT_EQ(tokenKindName(TokenKind::DOT_STAR), "DOT_STAR");
  EXPECT_EQ(tokenKindName(TokenKind::END_OF_INPUT), "EOF");
  EXPECT_EQ(tokenKindSpelling(TokenKind::ASSIGN), ":=");
}

TEST(TokenKinds, EveryKeywordIsFoundAsItself) {
  int found = 0;
  // PURE has the highest keyword code and so ends the loop; a keyword placed after it needs a new
  // bound here.
  for (int code = 1; code <= static_cast<int>(TokenKind::PURE); ++code) {
    auto kind = static_cast<TokenKind>(code);
    if (!isKeyword(kind)) continue;
    ++found;
    // Version 36 in standard mode is late enough for every keyword to be recognised.
    EXPECT_EQ(lookupKeyword(tokenKindSpelling(kind), true, 36), kind)
        << tokenKindSpelling(kind);
  }
  // Catches a keyword that isKeyword fails to report, which the loop would skip without a word.
  EXPECT_EQ(found, keywordCount);
}

TEST(TokenKinds, LookupRules) {
  struct Case {
    const char* word;
    bool standard;
    int version;
    TokenKind kind;
  };
  // Pairs of rows stand on both sides of a version step: pure is a name at 32 and a keyword at 33.
  // fclass depends on the mode alone. Case matters, and the whole word must match, so i and
  // withins stay identifiers beside in and within.
  const Case cases[] = {
      {"stream", true, 30, TokenKind::IDENT},
      {"stream", true, 31, TokenKind::STREAM},
      {"operator", true, 30, TokenKind::IDENT},
      {"operator", true, 31, TokenKind::OPERATOR},
      {"constrainedby", true, 22, TokenKind::IDENT},
      {"constrainedby", true, 29, TokenKind::IDENT},
      {"constrainedby", true, 30, TokenKind::CONSTRAINEDBY},
      {"pure", true, 32, TokenKind::IDENT},
      {"pure", true, 33, TokenKind::PURE},
      {"pure", false, 99, TokenKind::PURE},
      {"impure", true, 32, TokenKind::IDENT},
      {"impure", true, 33, TokenKind::IMPURE},
      {"impures", true, 36, TokenKind::IDENT},
      {"import", true, 36, TokenKind::IMPORT},
      {"fclass", false, 0, TokenKind::CLASS},
      {"fclass", false, 99, TokenKind::CLASS},
      {"fclass", true, 32, TokenKind::IDENT},
      {"Model", true, 32, TokenKind::IDENT},
      {"END", true, 32, TokenKind::IDENT},
      {"'model'", true, 32, TokenKind::IDENT},
      {"connect", true, 32, TokenKind::CONNECT},
      {"connector", true, 32, TokenKind::CONNECTOR},
      {"elsewhen", true, 32, TokenKind::ELSEWHEN},
      {"in", true, 32, TokenKind::IN},
      {"inner", true, 32, TokenKind::INNER},
      {"i", true, 32, TokenKind::IDENT},
      {"withins", true, 32, TokenKind::IDENT},
      {"", true, 32, TokenKind::IDENT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lookupKeyword(c.word, c.standard, c.version), c.kind)
        << c.word << " at " << c.version;
}

TEST(TokenKinds, QuotedText) {
  // The string keeps its own quotes inside the backquotes. The outer parentheses stop the macro
  // from splitting its arguments at the commas in the braces.
  EXPECT_EQ((ModelicaToken{"\"hi\"", TokenKind::STRING, 1}).quotedText(),
            "`\"hi\"`");
  EXPECT_EQ((ModelicaToken{"<EOF>", TokenKind::END_OF_INPUT, 1}).quotedText(),
            "`<EOF>`");
}

}  // namespace
}  // namespace tarnwick
