// The codes of the kinds, which programs store and compare (a number in a
// file, an index over the C interface, a column of a database): each kind
// keeps its code for good, so that a new kind takes the next one and none
// is renumbered. Each table holds every kind, with its code and its name.
#include <gtest/gtest.h>

#include <string_view>

#include "tarnwick/syntax.h"

namespace tarnwick {
namespace {

// Holds hand-written tables that pair kinds with a literal number and a name, and tests that
// compare those rows with what the library compiles to. The check has two halves. The lists in the
// .def files are included again here only to be counted, and each count is matched against the
// length of its table, because the loops over the tables see only kinds that have a row. The loops
// then cast each row's enumerator to int and compare it with the literal; for tokens and nodes
// they also look up the name. Everything shared is constexpr, so the tests can run in any order.
template <typename Kind>
struct Pinned {
  // The enumerator as the library defines it, so its numeric value is the thing under test.
  // Removing or renaming an enumerator that has a row stops this file from compiling.
  Kind kind;
  // Written as a literal on purpose: a code computed from kind would compare the enum with itself
  // and pass after any renumbering.
  int code;
  // The text the name lookup has to return, which is not always the enumerator's spelling: FALSE_
  // gives "FALSE", END_OF_INPUT gives "EOF" and NONE gives the empty string.
  std::string_view name;
};

// Every kind in code order: the keywords of Modelica 3.2 (1 to 57), the
// other tokens (59 to 92), the keywords added later (93 on).
constexpr Pinned<TokenKind> kTokenKinds[] = {
    {TokenKind::NONE, 0, ""},
    {TokenKind::ALGORITHM, 1, "ALGORITHM"},
    {TokenKind::AND, 2, "AND"},
    {TokenKind::ANNOTATION, 3, "ANNOTATION"},
    {TokenKind::BLOCK, 4, "BLOCK"},
    {TokenKind::BREAK, 5, "BREAK"},
    {TokenKind::CLASS, 6, "CLASS"},
    {TokenKind::CONNECT, 7, "CONNECT"},
    {TokenKind::CONNECTOR, 8, "CONNECTOR"},
    {TokenKind::CONSTANT, 9, "CONSTANT"},
    {TokenKind::CONSTRAINEDBY, 10, "CONSTRAINEDBY"},
    {TokenKind::DER, 11, "DER"},
    {TokenKind::DISCRETE, 12, "DISCRETE"},
    {TokenKind::EACH, 13, "EACH"},
    {TokenKind::ELSE, 14, "ELSE"},
    {TokenKind::ELSEIF, 15, "ELSEIF"},
    {TokenKind::ELSEWHEN, 16, "ELSEWHEN"},
    {TokenKind::ENCAPSULATED, 17, "ENCAPSULATED"},
    {TokenKind::END, 18, "END"},
    {TokenKind::ENUMERATION, 19, "ENUMERATION"},
    {TokenKind::EQUATION, 20, "EQUATION"},
    {TokenKind::EXPANDABLE, 21, "EXPANDABLE"},
    {TokenKind::EXTENDS, 22, "EXTENDS"},
    {TokenKind::EXTERNAL, 23, "EXTERNAL"},
    {TokenKind::FALSE_, 24, "FALSE"},
    {TokenKind::FINAL, 25, "FINAL"},
    {TokenKind::FLOW, 26, "FLOW"},
    {TokenKind::FOR, 27, "FOR"},
    {TokenKind::FUNCTION, 28, "FUNCTION"},
    {TokenKind::IF, 29, "IF"},
    {TokenKind::IMPORT, 30, "IMPORT"},
    {TokenKind::IN_, 31, "IN"},
    {TokenKind::INITIAL, 32, "INITIAL"},
    {TokenKind::INNER, 33, "INNER"},
    {TokenKind::INPUT, 34, "INPUT"},
    {TokenKind::LOOP, 35, "LOOP"},
    {TokenKind::MODEL, 36, "MODEL"},
    {TokenKind::NOT, 37, "NOT"},
    {TokenKind::OPERATOR, 38, "OPERATOR"},
    {TokenKind::OR, 39, "OR"},
    {TokenKind::OUTER, 40, "OUTER"},
    {TokenKind::OUTPUT, 41, "OUTPUT"},
    {TokenKind::PACKAGE_, 42, "PACKAGE"},
    {TokenKind::PARAMETER, 43, "PARAMETER"},
    {TokenKind::PARTIAL, 44, "PARTIAL"},
    {TokenKind::PROTECTED, 45, "PROTECTED"},
    {TokenKind::PUBLIC, 46, "PUBLIC"},
    {TokenKind::RECORD, 47, "RECORD"},
    {TokenKind::REDECLARE, 48, "REDECLARE"},
    {TokenKind::REPLACEABLE, 49, "REPLACEABLE"},
    {TokenKind::RETURN_, 50, "RETURN"},
    {TokenKind::STREAM, 51, "STREAM"},
    {TokenKind::THEN, 52, "THEN"},
    {TokenKind::TRUE_, 53, "TRUE"},
    {TokenKind::TYPE, 54, "TYPE"},
    {TokenKind::WHEN, 55, "WHEN"},
    {TokenKind::WHILE, 56, "WHILE"},
    {TokenKind::WITHIN, 57, "WITHIN"},
    {TokenKind::PLUS, 59, "PLUS"},
    {TokenKind::ASSIGN, 60, "ASSIGN"},
    {TokenKind::COLON, 61, "COLON"},
    {TokenKind::COMMA, 62, "COMMA"},
    {TokenKind::COMMENT, 63, "COMMENT"},
    {TokenKind::SLASH, 64, "SLASH"},
    {TokenKind::DOT, 65, "DOT"},
    {TokenKind::DOT_PLUS, 66, "DOT_PLUS"},
    {TokenKind::DOT_SLASH, 67, "DOT_SLASH"},
    {TokenKind::DOT_STAR, 68, "DOT_STAR"},
    {TokenKind::DOT_CARET, 69, "DOT_CARET"},
    {TokenKind::DOT_MINUS, 70, "DOT_MINUS"},
    {TokenKind::EQEQ, 71, "EQEQ"},
    {TokenKind::EQUALS, 72, "EQUALS"},
    {TokenKind::UNSIGNED_REAL, 73, "UNSIGNED_REAL"},
    {TokenKind::GE, 74, "GE"},
    {TokenKind::GT, 75, "GT"},
    {TokenKind::IDENT, 76, "IDENT"},
    {TokenKind::UNSIGNED_INTEGER, 77, "UNSIGNED_INTEGER"},
    {TokenKind::LBRACE, 78, "LBRACE"},
    {TokenKind::LBRACKET, 79, "LBRACKET"},
    {TokenKind::LPAREN, 80, "LPAREN"},
    {TokenKind::LE, 81, "LE"},
    {TokenKind::LT, 82, "LT"},
    {TokenKind::STAR, 83, "STAR"},
    {TokenKind::NE, 84, "NE"},
    {TokenKind::CARET, 85, "CARET"},
    {TokenKind::RBRACE, 86, "RBRACE"},
    {TokenKind::RBRACKET, 87, "RBRACKET"},
    {TokenKind::RPAREN, 88, "RPAREN"},
    {TokenKind::SEMICOLON, 89, "SEMICOLON"},
    {TokenKind::STRING, 90, "STRING"},
    {TokenKind::MINUS, 91, "MINUS"},
    {TokenKind::END_OF_INPUT, 92, "EOF"},
    {TokenKind::IMPURE, 93, "IMPURE"},
    {TokenKind::PURE_, 94, "PURE"},
};

// The codes run from 0 to 73 without a gap, with leaf and error at the end. A new kind therefore
// goes after error as 74, even if its name would sort earlier: put in before leaf, it would push
// leaf to 73 and error to 74, and both of their rows would fail.
constexpr Pinned<NodeKind> kNodeKinds[] = {
    {NodeKind::algorithm_section, 0, "algorithm_section"},
    {NodeKind::annotation, 1, "annotation"},
    {NodeKind::annotation_modification, 2, "annotation_modification"},
    {NodeKind::argument, 3, "argument"},
    {NodeKind::argument_list, 4, "argument_list"},
    {NodeKind::arithmetic_expression, 5, "arithmetic_expression"},
    {NodeKind::array_subscripts, 6, "array_subscripts"},
    {NodeKind::base_prefix, 7, "base_prefix"},
    {NodeKind::class_definition, 8, "class_definition"},
    {NodeKind::class_modification, 9, "class_modification"},
    {NodeKind::class_specifier, 10, "class_specifier"},
    {NodeKind::comment, 11, "comment"},
    {NodeKind::component_clause, 12, "component_clause"},
    {NodeKind::component_clause1, 13, "component_clause1"},
    {NodeKind::component_declaration, 14, "component_declaration"},
    {NodeKind::component_declaration1, 15, "component_declaration1"},
    {NodeKind::component_list, 16, "component_list"},
    {NodeKind::component_reference, 17, "component_reference"},
    {NodeKind::composition, 18, "composition"},
    {NodeKind::condition_attribute, 19, "condition_attribute"},
    {NodeKind::connect_clause, 20, "connect_clause"},
    {NodeKind::constraining_clause, 21, "constraining_clause"},
    {NodeKind::declaration, 22, "declaration"},
    {NodeKind::element, 23, "element"},
    {NodeKind::element_list, 24, "element_list"},
    {NodeKind::element_modification, 25, "element_modification"},
    {NodeKind::element_modification_or_replaceable, 26,
     "element_modification_or_replaceable"},
    {NodeKind::element_redeclaration, 27, "element_redeclaration"},
    {NodeKind::element_replaceable, 28, "element_replaceable"},
    {NodeKind::enumeration_literal, 29, "enumeration_literal"},
    {NodeKind::enum_list, 30, "enum_list"},
    {NodeKind::equation, 31, "equation"},
    {NodeKind::equation_section, 32, "equation_section"},
    {NodeKind::expression, 33, "expression"},
    {NodeKind::expression_list, 34, "expression_list"},
    {NodeKind::extends_clause, 35, "extends_clause"},
    {NodeKind::external_function_call, 36, "external_function_call"},
    {NodeKind::factor, 37, "factor"},
    {NodeKind::for_equation, 38, "for_equation"},
    {NodeKind::for_index, 39, "for_index"},
    {NodeKind::for_indices, 40, "for_indices"},
    {NodeKind::for_statement, 41, "for_statement"},
    {NodeKind::function_argument, 42, "function_argument"},
    {NodeKind::function_arguments, 43, "function_arguments"},
    {NodeKind::function_call_args, 44, "function_call_args"},
    {NodeKind::if_equation, 45, "if_equation"},
    {NodeKind::if_statement, 46, "if_statement"},
    {NodeKind::import_clause, 47, "import_clause"},
    {NodeKind::import_list, 48, "import_list"},
    {NodeKind::inheritance_modification, 49, "inheritance_modification"},
    {NodeKind::language_specification, 50, "language_specification"},
    {NodeKind::logical_expression, 51, "logical_expression"},
    {NodeKind::logical_factor, 52, "logical_factor"},
    {NodeKind::logical_term, 53, "logical_term"},
    {NodeKind::modification, 54, "modification"},
    {NodeKind::name, 55, "name"},
    {NodeKind::named_argument, 56, "named_argument"},
    {NodeKind::named_arguments, 57, "named_arguments"},
    {NodeKind::output_expression_list, 58, "output_expression_list"},
    {NodeKind::primary, 59, "primary"},
    {NodeKind::relation, 60, "relation"},
    {NodeKind::simple_expression, 61, "simple_expression"},
    {NodeKind::statement, 62, "statement"},
    {NodeKind::stored_definition, 63, "stored_definition"},
    {NodeKind::string_comment, 64, "string_comment"},
    {NodeKind::subscript, 65, "subscript"},
    {NodeKind::term, 66, "term"},
    {NodeKind::type_prefix, 67, "type_prefix"},
    {NodeKind::type_specifier, 68, "type_specifier"},
    {NodeKind::when_equation, 69, "when_equation"},
    {NodeKind::when_statement, 70, "when_statement"},
    {NodeKind::while_statement, 71, "while_statement"},
    {NodeKind::leaf, 72, "leaf"},
    {NodeKind::error, 73, "error"},
};

// Code 0 is a real kind here, lexical, whereas in the token table 0 is NONE. A stored 0 therefore
// cannot double as a mark for "no diagnostic".
constexpr Pinned<DiagnosticKind> kDiagnosticKinds[] = {
    {DiagnosticKind::lexical, 0, "lexical"},
    {DiagnosticKind::syntax, 1, "syntax"},
    {DiagnosticKind::nesting, 2, "nesting"},
    {DiagnosticKind::encoding, 3, "encoding"},
    {DiagnosticKind::open, 4, "open"},
    {DiagnosticKind::read, 5, "read"},
    {DiagnosticKind::memory, 6, "memory"},
    {DiagnosticKind::internal, 7, "internal"},
};

// Each entry of the list expands to +1 whatever its arguments, so the included text continues this
// initializer as 2 +1 +1 and so on. The semicolon stands on its own line after the include because
// a directive takes up its whole line. With 57 first keywords, 34 other tokens and 2 added
// keywords the sum is 2 + 93 = 95.
constexpr int kTokenKindCount = 2  // NONE and UNASSIGNED_58
#define KEYWORD(...) +1
#define ADDED_KEYWORD(...) +1
#define TOKEN(...) +1
#include "tarnwick/token_kinds.def"
    ;
// Starts at 0 because the list itself has to supply all the kinds, leaf and error included: 74
// entries to match codes 0 to 73.
constexpr int kNodeKindCount = 0
#define NODE_KIND(...) +1
#include "tarnwick/node_kinds.def"
    ;
// Counted the same way from 0; the eight rows above call for eight entries in the list.
constexpr int kDiagnosticKindCount = 0
#define DIAGNOSTIC_KIND(...) +1
#include "tarnwick/diagnostic_kinds.def"
    ;

// A kind added to a list fails here until it has its row, at the end.
TEST(KindCodes, EveryKindHasItsRow) {
  // The added 1 stands for UNASSIGNED_58, which is counted above but has no row; NONE has one. The
  // table has 58 rows for codes 0 to 57 and 36 for 59 to 94, so 94 + 1 meets the count of 95.
  EXPECT_EQ(std::size(kTokenKinds) + 1, std::size_t{kTokenKindCount});
  // No correction is needed here, since no node code is held free.
  EXPECT_EQ(std::size(kNodeKinds), std::size_t{kNodeKindCount});
  // The braces turn the int count into the unsigned type of std::size, so both sides compare as
  // the same type. This compiles because the count is a constant known not to be negative; a count
  // that was not constexpr would be rejected as narrowing.
  EXPECT_EQ(std::size(kDiagnosticKinds), std::size_t{kDiagnosticKindCount});
}

// Passing this test shows only that the existing rows are right; a kind without a row is caught by
// the count above, so the two tests are needed together.
TEST(KindCodes, TokenKinds) {
  // The expectations do not stop the loop, so one run reports all the rows that moved. A keyword
  // inserted before BLOCK, for example, would show up as a failure for BLOCK and the kinds
  // numbered after it.
  for (const auto& pinned : kTokenKinds) {
    // A mismatch already prints both numbers, so the name is added to tell which kind moved.
    EXPECT_EQ(static_cast<int>(pinned.kind), pinned.code) << pinned.name;
    // Here the names are what is printed, so the code is added instead; it also identifies the
    // NONE row, whose expected name is empty.
    EXPECT_EQ(tokenKindName(pinned.kind), pinned.name) << pinned.code;
  }
  // 58 is kept free between the first keywords and the other tokens.
  EXPECT_EQ(static_cast<int>(TokenKind::UNASSIGNED_58), 58);
}

TEST(KindCodes, NodeKinds) {
  for (const auto& pinned : kNodeKinds) {
    // The code comes from the row and not from its position, so the order of the rows has no
    // effect on the result.
    EXPECT_EQ(static_cast<int>(pinned.kind), pinned.code) << pinned.name;
    // The name is pinned along with the code, so renaming a node kind's text fails here even when
    // its number stays the same.
    EXPECT_EQ(nodeKindName(pinned.kind), pinned.name) << pinned.code;
  }
}

// Only the numbers are compared for diagnostics; the name in the row serves to label a failure.
TEST(KindCodes, DiagnosticKinds) {
  for (const auto& pinned : kDiagnosticKinds)
    EXPECT_EQ(static_cast<int>(pinned.kind), pinned.code) << pinned.name;
}

}  // namespace
}  // namespace tarnwick
