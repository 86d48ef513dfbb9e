// The check of every tree's invariants (tree/verify.h): the parser's trees
// of the cases that leave tokens without a leaf or share one pass it, and a
// tree that breaks an invariant aborts with a message that names it.
#include "tree/verify.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "lexer/scanner.h"
#include "parser/parser.h"

namespace tarnwick {
namespace {

// The tokens of source, scanned at 3.4.
struct Scanned {
  explicit Scanned(const std::string& source)
      : result(scan(source, LanguageOptions{Dialect::modelica, 34})) {
    EXPECT_TRUE(result.ok()) << result.errors.front().message;
  }
  ScanResult result;
  const TokenList& tokens() const { return result.tokens; }
};

TEST(VerifyTree, TreesOfTheParserPass) {
  const char* const sources[] = {
      "within;;\nmodel M import A.*; import B.{c, d};;\n"
      "type E = enumeration(a \"x\", b, c);; end M;;;",
      "model M // comment\n Real x(start = -1) = der(y) + initial();\n"
      "equation\n x = {i for i in 1:2} * [1, 2; 3, 4];;\n"
      "algorithm\n (a, , b) := f(x = 1, y = pure(2)); end M;",
  };
  for (const char* source : sources) {
    Scanned scanned(source);
    Arena arena;
    ParserOptions options;
    options.version = 34;
    options.nestingLimit = 100;
    ModelicaParser parser(scanned.tokens(), arena, options);
    const ModelicaInternalNode* root = parser.parse();
    ASSERT_NE(root, nullptr) << source << ": " << parser.message();
    verifyTree(*root, scanned.tokens());
  }
}

// Trees made by hand of leaves of the tokens of "a b c;;", each leaf of its
// token's kind unless given another.
class BrokenTree : public ::testing::Test {
 protected:
  ModelicaLeafNode* leaf(std::size_t index) {
    return leaf(index, scanned_.tokens().kind(index));
  }
  ModelicaLeafNode* leaf(std::size_t index, TokenKind kind) {
    ModelicaToken token = scanned_.tokens()[index];
    token.kind = kind;
    return arena_.make<ModelicaLeafNode>(arena_, token,
                                         static_cast<std::uint32_t>(index));
  }
  ModelicaInternalNode* node(NodeKind kind,
                             std::initializer_list<ModelicaNode*> children) {
    auto* made = arena_.make<ModelicaInternalNode>(kind);
    for (ModelicaNode* child : children) made->addChild(child);
    return made;
  }
  void verify(const ModelicaInternalNode* root) {
    verifyTree(*root, scanned_.tokens());
  }

  Scanned scanned_{"a b c;;"};
  Arena arena_;
};

TEST_F(BrokenTree, AWholeTreePasses) {
  verify(node(NodeKind::stored_definition,
              {node(NodeKind::name, {leaf(0), leaf(1)}), leaf(2), leaf(3)}));
}

TEST_F(BrokenTree, EachBrokenInvariantIsNamed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::pair<const char*, ModelicaInternalNode*> cases[] = {
      {"children in input order.*under stored_definition, token 0",
       node(NodeKind::stored_definition, {leaf(1), leaf(0), leaf(2), leaf(3)})},
      // The subtree that begins too early is the child out of order.
      {"children in input order.*under stored_definition, token 1",
       node(NodeKind::stored_definition,
            {node(NodeKind::name, {leaf(0), leaf(2)}),
             node(NodeKind::comment, {leaf(1)}), leaf(3)})},
      {"no token in two leaves.*token 1",
       node(NodeKind::stored_definition,
            {leaf(0), leaf(1), leaf(1), leaf(2), leaf(3)})},
      {"is in a leaf.*token 1 `b` on line 1 is in no leaf",
       node(NodeKind::stored_definition, {leaf(0), leaf(2), leaf(3)})},
      // A first `;` is no repeated one.
      {"is in a leaf.*token 3",
       node(NodeKind::stored_definition, {leaf(0), leaf(1), leaf(2)})},
      {"its token's kind",
       node(NodeKind::stored_definition,
            {leaf(0, TokenKind::STRING), leaf(1), leaf(2), leaf(3)})},
  };
  for (const auto& [message, root] : cases)
    EXPECT_DEATH(verify(root), message) << message;
}

// A comma leaves no leaf between the literals of an enumeration, and
// nowhere else.
TEST(VerifyTree, OnlyTheCommasOfAnEnumerationLeaveNoLeaf) {
  Scanned scanned("a, b");
  Arena arena;
  auto leaf = [&](std::size_t index) {
    return arena.make<ModelicaLeafNode>(arena, scanned.tokens()[index],
                                        static_cast<std::uint32_t>(index));
  };
  auto* list = arena.make<ModelicaInternalNode>(NodeKind::enum_list);
  for (std::size_t index : {0u, 2u}) {
    auto* literal =
        arena.make<ModelicaInternalNode>(NodeKind::enumeration_literal);
    literal->addChild(leaf(index));
    list->addChild(literal);
  }
  verifyTree(*list, scanned.tokens());
  auto* name = arena.make<ModelicaInternalNode>(NodeKind::import_list);
  name->addChild(leaf(0));
  name->addChild(leaf(2));
  EXPECT_DEATH(verifyTree(*name, scanned.tokens()),
               "token 1 `,` on line 1 is in no leaf");
}

}  // namespace
}  // namespace tarnwick
