// Recovery through the public API: the diagnostics of a text with several
// errors, the limit, and the tree of a broken text with its error nodes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lexer/scanner.h"
#include "parser/parser.h"
#include "tarnwick/syntax.h"

namespace tarnwick {
namespace {

// Every leaf and every error node under a node, in order, without
// recursion.
void walk(Node top, std::vector<Node>& leaves, std::vector<Node>& errors) {
  std::vector<Node> pending{top};
  while (!pending.empty()) {
    Node node = pending.back();
    pending.pop_back();
    if (node.isLeaf()) {
      leaves.push_back(node);
      continue;
    }
    if (node.kind() == NodeKind::error) errors.push_back(node);
    std::vector<Node> children(node.children().begin(), node.children().end());
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      pending.push_back(*child);
  }
}

constexpr const char* kBroken =
    "model M\n"           // 1
    "  Real a\n"          // 2
    "  Real b;\n"         // 3: `;` expected before `Real`
    "  Real c;\n"         // 4
    "  Real d = (1 +;\n"  // 5: an operand expected before `;`
    "  Real e;\n"         // 6
    "equation\n"          // 7
    "  a = b c;\n"        // 8: `;` expected before `c`
    "  b = 1;\n"          // 9
    "end M;\n";

ParseOptions recovering(std::size_t limit) {
  ParseOptions options;
  options.maxErrors = limit;
  return options;
}

TEST(Recovery, EveryErrorInInputOrder) {
  const SyntaxTree tree = parse(kBroken, recovering(0));
  ASSERT_FALSE(tree.ok());
  const std::vector<Diagnostic>& all = tree.diagnostics();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].line, 3u);
  EXPECT_EQ(all[0].message, "expected `;` but received `Real`");
  EXPECT_EQ(all[1].line, 5u);
  EXPECT_EQ(all[1].message, "expected identifier but received `;`");
  EXPECT_EQ(all[2].line, 8u);
  EXPECT_EQ(all[2].message, "expected `;` but received `c`");
  EXPECT_EQ(all[2].column, 9u);
  ASSERT_NE(tree.diagnostic(), nullptr);
  EXPECT_EQ(tree.diagnostic()->offset, all[0].offset);
  EXPECT_EQ(tree.diagnostic()->message, all[0].message);
}

TEST(Recovery, TheDefaultIsTheFirstErrorAndNoTree) {
  const SyntaxTree strict = parse(kBroken);
  ASSERT_EQ(strict.diagnostics().size(), 1u);
  EXPECT_EQ(strict.diagnostic()->line, 3u);
  EXPECT_FALSE(strict.root());
  const SyntaxTree first = parse(kBroken, recovering(1));
  EXPECT_FALSE(first.root());
}

TEST(Recovery, TheLimitKeepsTheEarliest) {
  const SyntaxTree tree = parse(kBroken, recovering(2));
  ASSERT_EQ(tree.diagnostics().size(), 2u);
  EXPECT_EQ(tree.diagnostics()[1].line, 5u);
}

TEST(Recovery, TheLimitKeepsTheLexicalErrorOfAStrictCheck) {
  // A strict check reports the lexical error of line 5 alone: it stays
  // among two, with the earliest other.
  const std::string text =
      "model M\n  Real a\n  Real b;\n  Real c;\n  Real d = 1 | 2;\n"
      "  Real e;\n  Real f;\n  Real g\n  Real h;\nend M;\n";
  EXPECT_EQ(parse(text).diagnostic()->kind, DiagnosticKind::lexical);
  const SyntaxTree tree = parse(text, recovering(2));
  ASSERT_EQ(tree.diagnostics().size(), 2u);
  EXPECT_EQ(tree.diagnostics()[0].kind, DiagnosticKind::syntax);
  EXPECT_EQ(tree.diagnostics()[0].line, 3u);
  EXPECT_EQ(tree.diagnostics()[1].kind, DiagnosticKind::lexical);
  EXPECT_EQ(tree.diagnostics()[1].line, 5u);
  EXPECT_EQ(parse(text, recovering(0)).diagnostics().size(), 3u);
}

TEST(Recovery, TheTreeOfABrokenTextHoldsEveryToken) {
  const SyntaxTree tree = parse(kBroken, recovering(0));
  const Node root = tree.root();
  ASSERT_TRUE(root);
  EXPECT_EQ(root.kind(), NodeKind::stored_definition);
  std::vector<Node> leaves;
  std::vector<Node> errors;
  walk(root, leaves, errors);
  // Every token in one leaf, in input order.
  ASSERT_EQ(leaves.size(), tree.tokenCount());
  for (std::size_t i = 0; i < leaves.size(); ++i)
    EXPECT_EQ(leaves[i].tokenIndex(), i);
  // What recovery passed over, each in an error node: the declaration
  // that broke, to its `;`, and the `c` before the `;` it expected.
  ASSERT_EQ(errors.size(), 2u);
  std::size_t offset = 0;
  std::size_t length = 0;
  ASSERT_TRUE(errors[0].span(offset, length));
  EXPECT_EQ(tree.source().substr(offset, length), "Real d = (1 +;");
  ASSERT_TRUE(errors[1].span(offset, length));
  EXPECT_EQ(tree.source().substr(offset, length), "c");
  EXPECT_EQ(errors[0].kindName(), "error");
}

TEST(Recovery, ClassesLeftOpenTakeMemoryInProportionToTheirTokens) {
  // Classes nested n deep, none of them ended, all closed by the end of
  // the class around them: what each passes over is not passed over again
  // at every class between (n * n leaves, gigabytes at n = 10,000). Within
  // the default nesting limit, for the stack of a sanitized build.
  const std::size_t n = 400;
  std::string text = "model D\n  Real x = ";
  for (std::size_t i = 0; i < n; ++i) text += "model M ";
  text += "1;\nend D;\n";
  const ScanResult scanned = scan(text, LanguageOptions{Dialect::modelica, 36});
  ASSERT_TRUE(scanned.ok());
  Arena arena;
  ParserOptions options;
  options.version = 36;
  options.recover = true;
  ModelicaParser parser(scanned.tokens, arena, options);
  ASSERT_NE(parser.parse(), nullptr);
  EXPECT_EQ(parser.errors().size(), 2u);
  EXPECT_LT(arena.reserved(), 1024 * scanned.tokens.size()) << arena.reserved();
}

// Texts with brackets too many or too few, each with the errors recovery
// reports: the strict error first, then those of other faults, none that
// only follows from one before; the tree holds every token once, in order.
TEST(Recovery, BracketsAreReadAsTheTextPairsThem) {
  struct Case {
    std::string text;
    std::vector<std::string> messages;
  };
  // Between two faults, enough tokens that the second does not follow
  // from the first.
  const std::string apart = "\n  Real p1;\n  Real p2;\n  Real p3;\n";
  const Case cases[] = {
      {"model M\n  Real a(start = 1));" + apart + "  Real b = ;\nend M;\n",
       {"expected `;` but received `)`",
        "expected identifier but received `;`"}},
      {"model M\n  Real a annotation (Line points = {{0, 0}}, color = 1));\n"
       "end M;\n",
       {"expected `)` but received `points`"}},
      {"model M\n  Real a annotation Line(points = {{0, 0}}));" + apart +
           "  Real b(x = 1 y = 2);\nend M;\n",
       {"expected `(` but received `Line`", "expected `)` but received `y`"}},
      {"model M\n  Real a = f({1, 2} }, 3, 4, 5, 6, 7, 8, 9, 10, 11,\n"
       "    (4 + ), 5);\nend M;\n",
       {"expected `)` but received `}`",
        "expected identifier but received `)`"}},
      {"model M\n  Real a = f(1 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,\n"
       "    g(3, 4 equation), 5);\nend M;\n",
       {"expected `)` but received `2`",
        "expected `)` but received `equation`"}},
      {"model M\n  Real a(x = {1, 2) = 3;" + apart +
           "  Real b = [1, 2; 3 4];\nend M;\n",
       {"expected `}` but received `)`", "expected `]` but received `4`"}},
  };
  for (const Case& c : cases) {
    const SyntaxTree tree = parse(c.text, recovering(0));
    std::vector<std::string> messages;
    for (const Diagnostic& d : tree.diagnostics())
      messages.push_back(d.message);
    EXPECT_EQ(messages, c.messages) << c.text;
    const SyntaxTree strict = parse(c.text);
    ASSERT_NE(strict.diagnostic(), nullptr) << c.text;
    EXPECT_EQ(strict.diagnostic()->message, c.messages.front()) << c.text;
    ASSERT_TRUE(tree.root()) << c.text;
    std::vector<Node> leaves;
    std::vector<Node> errors;
    walk(tree.root(), leaves, errors);
    ASSERT_EQ(leaves.size(), tree.tokenCount()) << c.text;
    for (std::size_t i = 0; i < leaves.size(); ++i)
      EXPECT_EQ(leaves[i].tokenIndex(), i) << c.text;
  }
}

TEST(Recovery, ATextThatIsNothingButErrorsHasATree) {
  for (const char* text :
       {")))", "end ; end", "model", "model M", "(((", "model M Real x( end M;",
        "x = ;", "model M Real x = {(]}; end M;", "A.B; model", "model *",
        "within A B; X model M end M;", "model M equation Real x; end M;"}) {
    const SyntaxTree tree = parse(text, recovering(0));
    EXPECT_FALSE(tree.ok()) << text;
    ASSERT_TRUE(tree.root()) << text;
    std::vector<Node> leaves;
    std::vector<Node> errors;
    walk(tree.root(), leaves, errors);
    EXPECT_EQ(leaves.size(), tree.tokenCount()) << text;
    EXPECT_GE(tree.diagnostics().size(), 1u) << text;
  }
}

TEST(Recovery, ValidTextsAreAsWithoutIt) {
  const std::string text =
      "model M\n  Real x(start = 1);\nequation\n"
      "  der(x) = -x;\nend M;\n";
  const SyntaxTree strict = parse(text);
  const SyntaxTree recovered = parse(text, recovering(0));
  ASSERT_TRUE(recovered.ok());
  EXPECT_TRUE(recovered.diagnostics().empty());
  EXPECT_EQ(recovered.diagnostic(), nullptr);
  std::ostringstream a;
  std::ostringstream b;
  strict.write(a, TreeFormat::mFormat);
  recovered.write(b, TreeFormat::mFormat);
  EXPECT_EQ(a.str(), b.str());
}

TEST(Recovery, ANestingErrorEndsTheSyntaxErrors) {
  ParseOptions options = recovering(0);
  options.nestingLimit = 10;
  const std::string text =
      "model M\n  Real a\n  Real b = " + std::string(20, '(') + "1" +
      std::string(20, ')') + ";\n  Real c\n  Real d;\nend M;\n";
  const SyntaxTree tree = parse(text, options);
  ASSERT_EQ(tree.diagnostics().size(), 2u);
  EXPECT_EQ(tree.diagnostics()[0].kind, DiagnosticKind::syntax);
  EXPECT_EQ(tree.diagnostics()[1].kind, DiagnosticKind::nesting);
  ASSERT_TRUE(tree.root());
}

TEST(Recovery, ScanningGoesOnAfterAnUnexpectedCharacter) {
  ParseOptions options = recovering(0);
  options.scanOnly = true;
  const SyntaxTree tree = parse("x | y \xC3\xA9 z \xFF\xFE w \"open", options);
  const std::vector<Diagnostic>& all = tree.diagnostics();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].message, "\"|\" unexpected");
  EXPECT_EQ(all[1].length, 2u);  // one character of two bytes
  EXPECT_EQ(all[2].length, 2u);  // a run of two invalid bytes
  EXPECT_EQ(all[3].message, "`<EOF>` unexpected");
  // The characters are tokens the parser passes over, as comments.
  EXPECT_EQ(tree.token(1).kind, TokenKind::COMMENT);
  EXPECT_EQ(tree.token(2).text, "y");
}

}  // namespace
}  // namespace tarnwick
