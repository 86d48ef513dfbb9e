#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "tree/node.h"

namespace tarnwick {
namespace {

TEST(Tree, NodeKindTable) {
  EXPECT_EQ(nodeKindCount, 74);
  EXPECT_EQ(nodeKindName(NodeKind::algorithm_section), "algorithm_section");
  EXPECT_EQ(nodeKindName(NodeKind::enumeration_literal), "enumeration_literal");
  EXPECT_EQ(nodeKindName(NodeKind::enum_list), "enum_list");
  EXPECT_EQ(static_cast<int>(NodeKind::stored_definition), 63);
  EXPECT_EQ(static_cast<int>(NodeKind::while_statement), 71);
  EXPECT_EQ(static_cast<int>(NodeKind::error), 73);
  EXPECT_EQ(nodeKindName(NodeKind::error), "error");
  // The kinds of the first release, codes 0 to 71, sorted by name with the
  // underscores disregarded; later ones are appended.
  auto key = [](std::string_view name) {
    std::string k;
    for (char c : name)
      if (c != '_') k += c;
    return k;
  };
  for (int i = 1; i < 72; ++i)
    EXPECT_LT(key(nodeKindName(static_cast<NodeKind>(i - 1))),
              key(nodeKindName(static_cast<NodeKind>(i))))
        << i;
}

TEST(Tree, ChildrenKeepTheirOrderAndNullIsIgnored) {
  Arena arena;
  ModelicaInternalNode node(NodeKind::name);
  node.addChild(arena.make<ModelicaLeafNode>(
      arena, ModelicaToken{"a", TokenKind::IDENT, 3}, 0));
  node.addChild(nullptr);
  node.addChild(arena.make<ModelicaInternalNode>(NodeKind::comment));
  node.addChild(arena.make<ModelicaLeafNode>(
      arena, ModelicaToken{".", TokenKind::DOT, 3}, 1));
  ASSERT_EQ(node.childCount(), 3u);
  std::vector<const ModelicaNode*> children;
  for (const ModelicaNode* child = node.firstChild(); child;
       child = child->nextSibling())
    children.push_back(child);
  ASSERT_EQ(children.size(), 3u);
  ASSERT_NE(children[0]->asLeaf(), nullptr);
  EXPECT_EQ(children[0]->asLeaf()->text(), "a");
  EXPECT_EQ(children[1]->asInternal()->kind(), NodeKind::comment);
  EXPECT_EQ(children[2]->asLeaf()->text(), ".");
  EXPECT_EQ(children[2]->asLeaf()->tokenIndex(), 1u);
  EXPECT_EQ(node.firstChild(), children[0]);
  EXPECT_EQ(node.lastChild(), children[2]);
  EXPECT_EQ(children[2]->nextSibling(), nullptr);
}

// The last child links back to the first: none of that shows, with no
// child, one, or a parent that is itself a child.
TEST(Tree, FirstLastAndNextOfFewChildren) {
  Arena arena;
  auto leaf = [&](std::string_view text) {
    return arena.make<ModelicaLeafNode>(
        arena, ModelicaToken{text, TokenKind::IDENT, 1}, 0);
  };
  ModelicaInternalNode none(NodeKind::name);
  EXPECT_EQ(none.firstChild(), nullptr);
  EXPECT_EQ(none.lastChild(), nullptr);
  EXPECT_EQ(none.nextSibling(), nullptr);

  ModelicaInternalNode one(NodeKind::name);
  ModelicaLeafNode* only = leaf("a");
  one.addChild(only);
  EXPECT_EQ(one.firstChild(), only);
  EXPECT_EQ(one.lastChild(), only);
  EXPECT_EQ(only->nextSibling(), nullptr);

  ModelicaInternalNode parent(NodeKind::name);
  auto* inner = arena.make<ModelicaInternalNode>(NodeKind::comment);
  ModelicaLeafNode* x = leaf("x");
  ModelicaLeafNode* y = leaf("y");
  ModelicaLeafNode* after = leaf("b");
  inner->addChild(x);
  parent.addChild(inner);
  inner->addChild(y);  // a child may still grow once in its parent
  parent.addChild(after);
  EXPECT_EQ(parent.firstChild(), inner);
  EXPECT_EQ(parent.lastChild(), after);
  EXPECT_EQ(inner->nextSibling(), after);
  EXPECT_EQ(after->nextSibling(), nullptr);
  EXPECT_EQ(inner->firstChild(), x);
  EXPECT_EQ(inner->lastChild(), y);
  EXPECT_EQ(x->nextSibling(), y);
  EXPECT_EQ(y->nextSibling(), nullptr);
  EXPECT_EQ(inner->childCount(), 2u);
}

// A chain of n levels, as a right-nested argument list builds it.
ModelicaInternalNode* chain(Arena& arena, int n) {
  auto* root = arena.make<ModelicaInternalNode>(NodeKind::function_arguments);
  ModelicaInternalNode* last = root;
  for (int i = 1; i < n; ++i) {
    auto* next = arena.make<ModelicaInternalNode>(NodeKind::function_arguments);
    last->addChild(arena.make<ModelicaLeafNode>(
        arena, ModelicaToken{"1", TokenKind::UNSIGNED_INTEGER, 1}, 0));
    last->addChild(next);
    last = next;
  }
  return root;
}

// Deep trees are made and freed with their arena (a million levels) and
// written without recursion (ten thousand levels: the text grows with the
// square of the depth, since every line is indented by its depth).
TEST(Tree, DeepTreesAreFreedAndWritten) {
  {
    Arena arena;
    chain(arena, 1000000);
    EXPECT_GE(arena.reserved(), 1000000 * sizeof(ModelicaInternalNode));
  }
  Arena arena;
  ModelicaInternalNode* tall = chain(arena, 10000);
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
