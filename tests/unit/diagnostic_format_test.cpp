// formatDiagnostic: the line the program prints for each kind of diagnostic,
// with a name and for standard input.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tarnwick/syntax.h"

namespace tarnwick {
namespace {

TEST(FormatDiagnostic, TheLinesTheProgramPrints) {
  ParseOptions deep;
  deep.nestingLimit = 2;
  const struct {
    const char* input;
    ParseOptions options;
    const char* named;    // as the input M.mo
    const char* unnamed;  // as standard input
  } cases[] = {
      {"model M\n  Real x = 1 # 2;\nend M;\n",
       {},
       "lexical error on line 2 of M.mo: \"#\" unexpected",
       "lexical error on line 2: \"#\" unexpected"},
      {"model M\nequation\n  x := 1;\nend M;\n",
       {},
       "syntax error on line 3 of M.mo: expected `=` but received `:=`",
       "syntax error on line 3: expected `=` but received `:=`"},
      {"model M\n  Real x = (((1)));\nend M;\n", deep,
       "syntax error on line 2 of M.mo: nesting too deep: more than 2 levels",
       "syntax error on line 2: nesting too deep: more than 2 levels"},
  };
  for (const auto& c : cases) {
    const SyntaxTree tree = parse(c.input, c.options);
    ASSERT_NE(tree.diagnostic(), nullptr) << c.input;
    EXPECT_EQ(formatDiagnostic(*tree.diagnostic(), "M.mo"), c.named);
    EXPECT_EQ(formatDiagnostic(*tree.diagnostic()), c.unnamed);
  }
}

TEST(FormatDiagnostic, InputsWithoutAVerdict) {
  // An empty tree (made by default, moved from).
  const SyntaxTree empty;
  ASSERT_NE(empty.diagnostic(), nullptr);
  EXPECT_EQ(formatDiagnostic(*empty.diagnostic(), "M.mo"),
            "could not check \"M.mo\": internal error");
  EXPECT_EQ(formatDiagnostic(*empty.diagnostic()),
            "could not check \"<stdin>\": internal error");
  // Out of memory.
  Diagnostic memory;
  memory.kind = DiagnosticKind::memory;
  EXPECT_EQ(formatDiagnostic(memory, "M.mo"),
            "could not check \"M.mo\": out of memory");
  EXPECT_EQ(formatDiagnostic(memory),
            "could not check \"<stdin>\": out of memory");
  // A file that could not be opened.
  const SyntaxTree missing = parseFile("no such directory/M.mo");
  ASSERT_NE(missing.diagnostic(), nullptr);
  EXPECT_EQ(missing.diagnostic()->kind, DiagnosticKind::open);
  EXPECT_EQ(formatDiagnostic(*missing.diagnostic(), "M.mo"),
            "could not open \"M.mo\"");
  // The kinds without a place, as any program may report them.
  Diagnostic other;
  const std::pair<DiagnosticKind, const char*> kinds[] = {
      {DiagnosticKind::open, "could not open \"<stdin>\""},
      {DiagnosticKind::read, "could not read \"<stdin>\""},
      {DiagnosticKind::memory, "could not check \"<stdin>\": out of memory"},
      {DiagnosticKind::internal, "could not check \"<stdin>\": internal error"},
  };
  for (const auto& [kind, line] : kinds) {
    other.kind = kind;
    EXPECT_EQ(formatDiagnostic(other), line);
  }
}

}  // namespace
}  // namespace tarnwick
