// Algorithm sections and statements. The if, for and when statements share
// their bodies with the equations.
#include "parser/parser.h"

namespace tarnwick {

// algorithm_section: [initial] algorithm {(statement | annotation) ";"}
// continued: the section goes on after an error, without its keyword.
ModelicaParser::Branch ModelicaParser::algorithm_section(bool continued) {
  Branch node = make(NodeKind::algorithm_section);
  if (!continued) {
    eat(node, TokenKind::INITIAL);
    take(node, TokenKind::ALGORITHM);
  }
  while (beginsStatement() && !leavesSection(Section::algorithms)) {
    std::size_t start = here();
    try {
      if (at(TokenKind::ANNOTATION))
        attach(node, annotation());
      else
        attach(node, statement());
      start = here();
      expectSemicolons(node);
    } catch (const Recover& recover) {
      recoverItem(node, start, recover);
      if (recover.closeTo != SIZE_MAX) throw;
    }
  }
  return node;
}

// Whether the current token begins an item of an algorithm section.
bool ModelicaParser::beginsStatement() const {
  switch (kind()) {
    case TokenKind::IDENT:
    case TokenKind::LPAREN:
    case TokenKind::BREAK:
    case TokenKind::RETURN_:
    case TokenKind::IF:
    case TokenKind::FOR:
    case TokenKind::WHILE:
    case TokenKind::WHEN:
      return true;
    case TokenKind::DOT:
      return has(Feature::LeadingDot);
    case TokenKind::ANNOTATION:
      return annotationsAsItems();
    default:
      return false;
  }
}

// statement: ( "(" output_expression_list ")" ":=" component_reference
//              function_call_args
//            | break | return
//            | if_statement | for_statement | while_statement
//            | when_statement
//            | component_reference (":=" expression | function_call_args)
//            ) comment
ModelicaParser::Branch ModelicaParser::statement() {
  NestingGuard guard(*this);
  Branch node = make(NodeKind::statement);
  switch (kind()) {
    case TokenKind::LPAREN:
      take(node, TokenKind::LPAREN);
      attach(node, output_expression_list());
      expect(node, TokenKind::RPAREN);
      expect(node, TokenKind::ASSIGN);
      attach(node, component_reference());
      attach(node, function_call_args());
      break;
    case TokenKind::BREAK:
    case TokenKind::RETURN_:
      take(node);
      break;
    case TokenKind::IF:
      attach(node, if_statement());
      break;
    case TokenKind::FOR:
      attach(node, for_statement());
      break;
    case TokenKind::WHILE:
      attach(node, while_statement());
      break;
    case TokenKind::WHEN:
      attach(node, when_statement());
      break;
    default:
      attach(node, component_reference());
      if (eat(node, TokenKind::ASSIGN))
        attach(node, expression());
      else
        attach(node, function_call_args());
      break;
  }
  attach(node, comment());
  return node;
}

// if_statement: if-body with statements
ModelicaParser::Branch ModelicaParser::if_statement() {
  return ifBody(make(NodeKind::if_statement), ItemKind::statements,
                "statement");
}

// for_statement: for-body with statements
ModelicaParser::Branch ModelicaParser::for_statement() {
  return forBody(make(NodeKind::for_statement), ItemKind::statements,
                 "statement");
}

// while_statement: while expression loop {statement ";"} end while
ModelicaParser::Branch ModelicaParser::while_statement() {
  Branch node = make(NodeKind::while_statement);
  const std::size_t serial = serial_;
  take(node, TokenKind::WHILE);
  attach(node, expression());
  headerEnd(node, TokenKind::LOOP);
  do {
    while (!at(TokenKind::END)) {
      if (at(TokenKind::END_OF_INPUT))
        unclosed("a statement or `end while`", serial);
      if (endsAfterError(serial))
        unclosed("a statement or `end while`", serial);
      std::size_t start = here();
      try {
        attach(node, statement());
        start = here();
        expectSemicolons(node);
      } catch (const Recover& recover) {
        recoverBlockItem(node, start, recover);
      }
    }
  } while (!blockEnd(node, TokenKind::WHILE, "`end while`", serial));
  return node;
}

// when_statement: when-body with statements
ModelicaParser::Branch ModelicaParser::when_statement() {
  return whenBody(make(NodeKind::when_statement), ItemKind::statements,
                  "statement");
}

}  // namespace tarnwick
