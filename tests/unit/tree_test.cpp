#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tree/node.h"

namespace tarnwick {
namespace {

TEST(Tree, NodeKindTable) {
  EXPECT_EQ(nodeKindCount, 70);
  EXPECT_EQ(nodeKindName(NodeKind::algorithm_section), "algorithm_section");
  EXPECT_EQ(nodeKindName(NodeKind::enumeration_literal), "enumeration_literal");
  EXPECT_EQ(nodeKindName(NodeKind::enum_list), "enum_list");
  EXPECT_EQ(static_cast<int>(NodeKind::stored_definition), 61);
  EXPECT_EQ(static_cast<int>(NodeKind::while_statement), 69);
  // Sorted by name with the underscores disregarded.
  auto key = [](std::string_view name) {
    std::string k;
    for (char c : name)
      if (c != '_') k += c;
    return k;
  };
  for (int i = 1; i < nodeKindCount; ++i)
    EXPECT_LT(key(nodeKindName(static_cast<NodeKind>(i - 1))),
              key(nodeKindName(static_cast<NodeKind>(i))))
        << i;
}

TEST(Tree, ChildrenKeepTheirOrderAndNullIsIgnored) {
  ModelicaInternalNode node(NodeKind::name);
  node.addToken({"a", TokenKind::IDENT, 3});
  node.addChild(nullptr);
  node.addChild(std::make_unique<ModelicaInternalNode>(NodeKind::comment));
  node.addToken({".", TokenKind::DOT, 3});
  ASSERT_EQ(node.childCount(), 3u);
  const auto children = node.children();
  ASSERT_EQ(children.size(), 3u);
  ASSERT_NE(children[0]->asLeaf(), nullptr);
  EXPECT_EQ(children[0]->asLeaf()->token().text, "a");
  EXPECT_EQ(children[1]->asInternal()->kind(), NodeKind::comment);
  EXPECT_EQ(children[2]->asLeaf()->token().text, ".");
  EXPECT_EQ(node.lastChild(), children[2]);
}

TEST(Tree, CloneIsDeepAndIndependent) {
  auto source = std::make_unique<ModelicaInternalNode>(NodeKind::name);
  source->addToken({"x\xC3\xA9", TokenKind::IDENT, 7});
  auto inner = std::make_unique<ModelicaInternalNode>(NodeKind::comment);
  inner->addToken({"\"s\"", TokenKind::STRING, 8});
  source->addChild(std::move(inner));
  NodePtr copy = source->clone();
  std::ostringstream before;
  source->writeMFormat(before, 0);
  source.reset();
  std::ostringstream after;
  copy->writeMFormat(after, 0);
  EXPECT_EQ(before.str(), after.str());
  const ModelicaLeafNode* leaf = copy->asInternal()->children()[0]->asLeaf();
  EXPECT_EQ(leaf->token().line, 7);
  EXPECT_EQ(leaf->token().kind, TokenKind::IDENT);
}

// A chain of n levels, as a right-nested argument list builds it.
std::unique_ptr<ModelicaInternalNode> chain(int n) {
  auto root =
      std::make_unique<ModelicaInternalNode>(NodeKind::function_arguments);
  ModelicaInternalNode* last = root.get();
  for (int i = 1; i < n; ++i) {
    auto next =
        std::make_unique<ModelicaInternalNode>(NodeKind::function_arguments);
    ModelicaInternalNode* raw = next.get();
    last->addToken({"1", TokenKind::UNSIGNED_INTEGER, 1});
    last->addChild(std::move(next));
    last = raw;
  }
  return root;
}

// Deep trees are copied and freed without recursion (a million levels) and
// written without it (ten thousand levels: the text grows with the square of
// the depth, since every line is indented by its depth).
TEST(Tree, DeepTreesAreCopiedFreedAndWritten) {
  auto deep = chain(1000000);
  NodePtr copy = deep->clone();
  deep.reset();
  copy.reset();

  auto tall = chain(10000);
  std::ostringstream m, s;
  tall->writeMFormat(m, 0);
  tall->writeFunctionCall(s, 0);
  // Two lines per level, indented by one (.m) or three spaces per level.
  const std::string text = m.str(), calls = s.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * 10000 - 1);
  std::size_t lastLine = text.rfind('\n', text.size() - 2) + 1;
  EXPECT_EQ(text.substr(lastLine),
            std::string(9999, ' ') + "-%3function_argumentsG6\"\n");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), ')'), 10000);
}

}  // namespace
}  // namespace tarnwick
