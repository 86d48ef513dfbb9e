#include "tree/writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <type_traits>

#include "tree/node.h"

namespace tarnwick {
namespace {

// Tokens view their text; the texts here are literals, which live on, and
// so do the nodes, made in one arena for the whole test program.
ModelicaToken token(TokenKind kind, std::string_view text) {
  return ModelicaToken{text, kind, 1};
}

Arena arena;

ModelicaLeafNode* leaf(const ModelicaToken& token) {
  return arena.make<ModelicaLeafNode>(arena, token, 0);
}

std::string functionCall(const ModelicaNode& node) {
  std::ostringstream out;
  node.writeFunctionCall(out, 0);
  return out.str();
}

std::string mFormat(const ModelicaNode& node) {
  std::ostringstream out;
  node.writeMFormat(out, 0);
  return out.str();
}

// What an encoder appends after a text already there, which it keeps.
template <typename Value>
std::string appended(void (*append)(std::string&, Value),
                     std::type_identity_t<Value> value) {
  const std::string before = "before";
  std::string out = before;
  append(out, value);
  EXPECT_EQ(out.substr(0, before.size()), before);
  return out.substr(before.size());
}

// The tree of "within a.b;".
ModelicaInternalNode* withinTree() {
  auto root = arena.make<ModelicaInternalNode>(NodeKind::stored_definition);
  root->addChild(leaf(token(TokenKind::WITHIN, "within")));
  auto name = arena.make<ModelicaInternalNode>(NodeKind::name);
  name->addChild(leaf(token(TokenKind::IDENT, "a")));
  name->addChild(leaf(token(TokenKind::DOT, ".")));
  name->addChild(leaf(token(TokenKind::IDENT, "b")));
  root->addChild(name);
  root->addChild(leaf(token(TokenKind::SEMICOLON, ";")));
  return root;
}

TEST(FunctionCallFormat, WorkedExample) {
  // A comma and line break separate siblings, and closing parentheses follow the last child
  // directly. The output has no final newline, unlike the .m form.
  EXPECT_EQ(functionCall(*withinTree()),
            "stored_definition(\n"
            "   \"within\",\n"
            "   name(\n"
            "      IDENT(\"a\"),\n"
            "      \".\",\n"
            "      IDENT(\"b\")),\n"
            "   \";\")");
}

TEST(FunctionCallFormat, Leaves) {
  const struct {
    ModelicaToken token;
    const char* expected;
  } cases[] = {
      {token(TokenKind::IDENT, "'my var'"), "IDENT(\"'my var'\")"},
      {token(TokenKind::STRING, "\"\""), "STRING(\"\")"},
      {token(TokenKind::STRING, "\"say \"hi\"\""),
       "STRING(\"say \\\"hi\\\"\")"},
      {token(TokenKind::STRING, "\"a\tb\""), "STRING(\"a\\tb\")"},
      {token(TokenKind::STRING, "\"\xC3\xA9\""),
       "STRING(convert([195,169],bytes))"},
      {token(TokenKind::CLASS, "fclass"), "\"fclass\""},
      {token(TokenKind::UNSIGNED_REAL, "1.5e3"), "1.5e3"},
      {token(TokenKind::UNSIGNED_INTEGER, "007"), "007"},
      {token(TokenKind::TRUE_, "true"), "true"},
      {token(TokenKind::ASSIGN, ":="), "\":=\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(functionCall(ModelicaLeafNode(arena, c.token, 0)), c.expected);
}

TEST(FunctionCallFormat, AppendQuoted) {
  const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {"", "\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"\a\b\t\n\v\f\r\x1B", "\"\\a\\b\\t\\n\\v\\f\\r\\e\""},
      {"\x7F", "convert([127],bytes)"},
      {"x\x01", "convert([120,1],bytes)"},
      {std::string("a\0b", 3), "convert([97,0,98],bytes)"},
      {"\xC3\xA9\t", "convert([195,169,9],bytes)"},
      {"\"\xFF", "convert([34,255],bytes)"},
      {" ~", "\" ~\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(appended(appendQuoted, c.text), c.expected);
}

// An empty node is its kind with empty parentheses, and the stream takes
// more after it.
TEST(FunctionCallFormat, EmptyNodeAndWhatFollows) {
  ModelicaInternalNode list(NodeKind::element_list);
  std::ostringstream out;
  list.writeFunctionCall(out, 0) << ":";
  EXPECT_EQ(out.str(), "element_list():");
}

TEST(MFormat, WorkedExample) {
  EXPECT_EQ(mFormat(*withinTree()),
            "-%2stored_definitionG6%\n"
            " Q'within6\"\n"
            " -%%nameG6%\n"
            "  -%&IDENTG6#Q\"a6\"\n"
            "  Q\".6\"\n"
            "  -%&IDENTG6#Q\"b6\"\n"
            " Q\";6\"\n");
}

TEST(MFormat, Leaves) {
  const struct {
    ModelicaToken token;
    const char* expected;
  } cases[] = {
      {token(TokenKind::IDENT, "x1"), "-%&IDENTG6#Q#x16\""},
      {token(TokenKind::IDENT, "'my var'"), "-%&IDENTG6#Q)'my~var'6\""},
      {token(TokenKind::STRING, "\"\""), "-%'STRINGG6#Q!6\""},
      {token(TokenKind::STRING, "\"a\tb\""), "-%'STRINGG6#Q$a|*b6\""},
      {token(TokenKind::STRING, "\"\xC3\xA9\""), "-%'STRINGG6#Q#|^w|du6\""},
      {token(TokenKind::UNSIGNED_INTEGER, "42"), "\"##%"},
      {token(TokenKind::UNSIGNED_INTEGER, "0"), "\"\"!"},
      {token(TokenKind::UNSIGNED_INTEGER, "99999999999"), "\"+(%'$)%(%\"#"},
      {token(TokenKind::UNSIGNED_INTEGER, "2147483647"), "\"+(%'$)%(%\"#"},
      {token(TokenKind::UNSIGNED_REAL, "1.5e3"), "]4097700000000000"},
      {token(TokenKind::UNSIGNED_REAL, "0.1"), "]3FB999999999999A"},
      {token(TokenKind::TRUE_, "true"), "%%trueG"},
      {token(TokenKind::FALSE_, "false"), "%&falseG"},
      {token(TokenKind::ASSIGN, ":="), "Q#:=6\""},
      {token(TokenKind::LBRACE, "{"), "Q\"|fr6\""},
      {token(TokenKind::CLASS, "fclass"), "Q'fclass6\""},
      {token(TokenKind::STRING, std::string_view("\"\0\"", 3)),
       "-%'STRINGG6#Q\"|!6\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mFormat(ModelicaLeafNode(arena, c.token, 0)),
              std::string(c.expected) + "\n");
}

TEST(MFormat, Encoders) {
  EXPECT_EQ(appended(appendUnsigned, 0), "!");
  EXPECT_EQ(appended(appendUnsigned, 1), "\"");
  EXPECT_EQ(appended(appendUnsigned, 57), "Z");
  EXPECT_EQ(appended(appendUnsigned, 58), "en");
  EXPECT_EQ(appended(appendUnsigned, 61), "hn");
  EXPECT_EQ(appended(appendUnsigned, 100), "_q");
  EXPECT_EQ(appended(appendUnsigned, 255), "jz");
  EXPECT_EQ(appended(appendUnsigned, 256), "[[l");
  EXPECT_EQ(appended(appendUnsigned, 1000), "cin");
  EXPECT_EQ(appended(appendUnsigned, 0xFFFFFFFFu), "jjjjjjjz");
  EXPECT_EQ(appended(appendChars, " \t\n{}|~\xC3"), "~|*|+|fr|hr|gr|ir|^w");
  EXPECT_EQ(appended(appendChars, "!z"), "!z");
  EXPECT_EQ(appended(appendInteger, -5), "!\"&");
  EXPECT_EQ(appended(appendInteger, std::numeric_limits<std::int32_t>::min()),
            "!+)%'$)%(%\"#");
  EXPECT_EQ(appended(appendReal, 1.0), "]3FF0000000000000");
}

TEST(MFormat, RealValues) {
  // An exponent without digits is read as far as it is a number.
  EXPECT_EQ(realValue("1e"), 1.0);
  EXPECT_EQ(realValue("1e+"), 1.0);
  EXPECT_EQ(realValue(".5e"), 0.5);
  EXPECT_EQ(realValue("1."), 1.0);
  // Beyond the range of a double: infinity; below it: zero or subnormal.
  EXPECT_EQ(appended(appendReal, realValue("1e999")), "]7FF0000000000000");
  EXPECT_EQ(appended(appendReal, realValue("1e-999")), "]0000000000000000");
  EXPECT_EQ(appended(appendReal, realValue("4.9406564584124654e-324")),
            "]0000000000000001");
  EXPECT_EQ(integerValue("00000000000000000000000000042"), 42);
  EXPECT_EQ(integerValue("2147483648"), 2147483647);
}

TEST(MFormat, ChildCounts) {
  ModelicaInternalNode list(NodeKind::element_list);
  // The number written after G6 is the child count plus one, so an empty node ends in the quote
  // character, which encodes 1.
  EXPECT_EQ(mFormat(list), "-%-element_listG6\"\n");
  // Sixty children make the written number 61, past the one-character limit of 57, hence the two
  // characters hn.
  for (int i = 0; i < 60; ++i)
    list.addChild(leaf(token(TokenKind::SEMICOLON, ";")));
  EXPECT_EQ(mFormat(list).substr(0, 19), "-%-element_listG6hn");
}

}  // namespace
}  // namespace tarnwick
