/*
 * Pins down the numeric codes, names and fixed texts of the token kinds, and checks how words are
 * classified as keywords by dialect and language version. The code, name and spelling functions
 * are tested against each other: the fixed text of a kind goes through the classifier and must
 * come back as the same kind. The tests share no state and can run in any order.
 */
#include "lexer/token.h"

#include <gtest/gtest.h>

#include "lexer/keywords.h"

namespace tarnwick {
namespace {

TEST(TokenKinds, CodesFollowTheList) {
  EXPECT_EQ(static_cast<int>(TokenKind::ALGORITHM), 1);
  EXPECT_EQ(static_cast<int>(TokenKind::WITHIN), 57);
  // The count is no bound on the keyword codes: 59 is also the code of PLUS, while the keywords
  // IMPURE and PURE_ have 93 and 94.
  EXPECT_EQ(keywordCount, 59);
  EXPECT_EQ(static_cast<int>(TokenKind::PLUS), 59);
  EXPECT_EQ(static_cast<int>(TokenKind::IDENT), 76);
  EXPECT_EQ(static_cast<int>(TokenKind::END_OF_INPUT), 92);
  // The keywords added later follow all other codes.
  EXPECT_EQ(static_cast<int>(TokenKind::IMPURE), 93);
  // The enumerator ends in an underscore, but the name and the spelling do not.
  EXPECT_EQ(static_cast<int>(TokenKind::PURE_), 94);
  EXPECT_EQ(tokenKindName(TokenKind::PURE_), "PURE");
  EXPECT_EQ(tokenKindSpelling(TokenKind::IMPURE), "impure");
  EXPECT_EQ(tokenKindName(TokenKind::DOT_STAR), "DOT_STAR");
  EXPECT_EQ(tokenKindName(TokenKind::END_OF_INPUT), "EOF");
  EXPECT_EQ(tokenKindSpelling(TokenKind::ASSIGN), ":=");
}

TEST(TokenKinds, EveryKeywordIsFoundAsItself) {
  // Every keyword of the table, by the fixed text of its kind, and no kind
  // that is not a keyword (its fixed text, where it has one, is no word).
  int found = 0;
  // PURE_ has the highest code here. A keyword appended after it needs this bound raised, or found
  // stays below keywordCount.
  for (int code = 1; code <= static_cast<int>(TokenKind::PURE_); ++code) {
    auto kind = static_cast<TokenKind>(code);
    const std::string_view spelling = tokenKindSpelling(kind);
    if (spelling.empty()) continue;
    // The version must be late enough for all keywords: at 32, pure and impure would come back as
    // IDENT and be skipped.
    const TokenKind classified =
        keywords::classify(spelling, Dialect::modelica, 36);
    if (classified == TokenKind::IDENT) continue;
    ++found;
    EXPECT_EQ(classified, kind) << spelling;
  }
  // The loop passes over a keyword wrongly classified as IDENT without a failure; this count is
  // what catches it.
  EXPECT_EQ(found, keywordCount);
  for (const keywords::Keyword& keyword : keywords::keywordTable)
    EXPECT_EQ(tokenKindSpelling(keyword.kind), keyword.spelling);
}

TEST(TokenKinds, LookupRules) {
  struct Case {
    const char* word;
    Dialect dialect;
    int version;
    TokenKind kind;
  };
  // Cases in pairs fix the first version of a keyword, as with pure, an identifier at 32 and a
  // keyword at 33. Others show that the whole word must match, in its exact case, so withins, i
  // and END are identifiers.
  const Case cases[] = {
      {"stream", Dialect::modelica, 30, TokenKind::IDENT},
      {"stream", Dialect::modelica, 31, TokenKind::STREAM},
      {"operator", Dialect::modelica, 30, TokenKind::IDENT},
      {"operator", Dialect::modelica, 31, TokenKind::OPERATOR},
      {"constrainedby", Dialect::modelica, 22, TokenKind::IDENT},
      {"constrainedby", Dialect::modelica, 29, TokenKind::IDENT},
      {"constrainedby", Dialect::modelica, 30, TokenKind::CONSTRAINEDBY},
      {"pure", Dialect::modelica, 32, TokenKind::IDENT},
      {"pure", Dialect::modelica, 33, TokenKind::PURE_},
      {"pure", Dialect::flatModelica, 99, TokenKind::PURE_},
      {"impure", Dialect::modelica, 32, TokenKind::IDENT},
      {"impure", Dialect::modelica, 33, TokenKind::IMPURE},
      {"impures", Dialect::modelica, 36, TokenKind::IDENT},
      {"import", Dialect::modelica, 36, TokenKind::IMPORT},
      {"fclass", Dialect::flatModelica, 0, TokenKind::CLASS},
      {"fclass", Dialect::flatModelica, 99, TokenKind::CLASS},
      {"fclass", Dialect::modelica, 32, TokenKind::IDENT},
      {"Model", Dialect::modelica, 32, TokenKind::IDENT},
      {"END", Dialect::modelica, 32, TokenKind::IDENT},
      {"'model'", Dialect::modelica, 32, TokenKind::IDENT},
      {"connect", Dialect::modelica, 32, TokenKind::CONNECT},
      {"connector", Dialect::modelica, 32, TokenKind::CONNECTOR},
      {"elsewhen", Dialect::modelica, 32, TokenKind::ELSEWHEN},
      {"in", Dialect::modelica, 32, TokenKind::IN_},
      {"inner", Dialect::modelica, 32, TokenKind::INNER},
      {"i", Dialect::modelica, 32, TokenKind::IDENT},
      {"withins", Dialect::modelica, 32, TokenKind::IDENT},
      {"", Dialect::modelica, 32, TokenKind::IDENT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keywords::classify(c.word, c.dialect, c.version), c.kind)
        << c.word << " at " << c.version;
}

TEST(TokenKinds, QuotedText) {
  // The backquotes go around the token's text as it stands, so a string keeps its own quotes
  // inside them.
  EXPECT_EQ((ModelicaToken{"\"hi\"", TokenKind::STRING, 1}).quotedText(),
            "`\"hi\"`");
  EXPECT_EQ((ModelicaToken{"<EOF>", TokenKind::END_OF_INPUT, 1}).quotedText(),
            "`<EOF>`");
}

}  // namespace
}  // namespace tarnwick
