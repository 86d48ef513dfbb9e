// Parsed trees give their memory back in one go; these cases mix trees,
// copies and nodes made elsewhere, and are meant to be run under valgrind
// as well (the sanitizer build gives every node its own heap block).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "lexer/tokenizer.h"
#include "parser/parser.h"

namespace tarnwick {
namespace {

std::unique_ptr<ModelicaInternalNode> parse(const std::string& source) {
  ModelicaTokenizer tokenizer(true, 32, false, false);
  std::string message;
  EXPECT_TRUE(
      tokenizer.tokenize(reinterpret_cast<const unsigned char*>(source.data()),
                         source.size(), message));
  ModelicaParser parser(tokenizer);
  auto tree = parser.parse(message);
  EXPECT_NE(tree, nullptr) << message;
  return tree;
}

std::string written(const ModelicaNode& node) {
  std::ostringstream out;
  node.writeMFormat(out, 0);
  return out.str();
}

const std::string longText(300, 'x');  // a text kept in a block of its own
const std::string model =
    "model M \"" + longText + "\" Real x = f(1, 2); end M;";

TEST(Regions, TreesOutliveTheirParserAndEachOther) {
  auto first = parse(model);
  auto second = parse("within a.b;");
  const std::string before = written(*first);
  NodePtr copy = first->clone();
  first.reset();
  EXPECT_EQ(written(*copy), before);
  EXPECT_EQ(written(*second), written(*parse("within a.b;")));
  second.reset();
  copy.reset();
}

TEST(Regions, TreesThatTakeInOtherNodes) {
  // A node made outside the parse inside a parsed tree, and a parsed tree
  // inside a node made outside: both are freed node by node where needed.
  auto tree = parse(model);
  auto outside = std::make_unique<ModelicaInternalNode>(NodeKind::comment);
  outside->addToken({longText, TokenKind::STRING, 1});
  tree->addChild(std::move(outside));
  EXPECT_NE(written(*tree).find("-%(commentG6#"), std::string::npos);

  ModelicaInternalNode holder(NodeKind::element_list);
  holder.addChild(parse(model));
  holder.addChild(std::move(tree));
  auto heapHolder =
      std::make_unique<ModelicaInternalNode>(NodeKind::composition);
  heapHolder->addChild(parse("within;"));
  heapHolder.reset();
}

TEST(Regions, AFailedParseLeavesNothingBehind) {
  ModelicaTokenizer tokenizer(true, 32, false, false);
  std::string message;
  const std::string source = "model M Real x = {" + std::string(200, '(') + ";";
  ASSERT_TRUE(
      tokenizer.tokenize(reinterpret_cast<const unsigned char*>(source.data()),
                         source.size(), message));
  ModelicaParser parser(tokenizer);
  EXPECT_EQ(parser.parse(message), nullptr);
  EXPECT_EQ(message, "expected identifier but received `;`");
  EXPECT_NE(parse(model), nullptr);
}

}  // namespace
}  // namespace tarnwick
