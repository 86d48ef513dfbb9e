// Equation sections, the forms of an equation, and the for, if and when
// bodies that equations and statements share.
#include <string>

#include "parser/parser.h"

namespace tarnwick {

// equation_section: [initial] equation {(equation | annotation) ";"}
// continued: the section goes on after an error, without its keyword.
ModelicaParser::Branch ModelicaParser::equation_section(bool continued) {
  Branch node = make(NodeKind::equation_section);
  if (!continued) {
    eat(node, TokenKind::INITIAL);
    take(node, TokenKind::EQUATION);
  }
  while (beginsEquation() && !leavesSection(Section::equations)) {
    std::size_t start = here();
    try {
      if (at(TokenKind::ANNOTATION))
        attach(node, annotation());
      else
        attach(node, equation());
      start = here();
      expectSemicolons(node);
    } catch (const Recover& recover) {
      recoverItem(node, start, recover);
      if (recover.closeTo != SIZE_MAX) throw;
    }
  }
  return node;
}

// Whether the current token begins an item of an equation section.
bool ModelicaParser::beginsEquation() const {
  switch (kind()) {
    case TokenKind::PLUS:
    case TokenKind::MINUS:
    case TokenKind::UNSIGNED_INTEGER:
    case TokenKind::UNSIGNED_REAL:
    case TokenKind::STRING:
    case TokenKind::TRUE_:
    case TokenKind::FALSE_:
    case TokenKind::IDENT:
    case TokenKind::LPAREN:
    case TokenKind::LBRACKET:
    case TokenKind::LBRACE:
    case TokenKind::DER:
    case TokenKind::IF:
    case TokenKind::FOR:
    case TokenKind::CONNECT:
    case TokenKind::WHEN:
      return true;
    case TokenKind::DOT:
      return has(Feature::LeadingDot);
    case TokenKind::PURE_:
      return has(Feature::PureOperator);
    case TokenKind::INITIAL:
      return peekKind() == TokenKind::LPAREN;
    case TokenKind::ANNOTATION:
      return annotationsAsItems();
    default:
      return false;
  }
}

// equation: (if_equation | for_equation | connect_clause | when_equation
//           | (name | component_reference) function_call_args
//           | simple_expression "=" expression) comment
ModelicaParser::Branch ModelicaParser::equation() {
  NestingGuard guard(*this);
  Branch node = make(NodeKind::equation);
  switch (kind()) {
    case TokenKind::IF:
      attach(node, if_equation());
      break;
    case TokenKind::FOR:
      attach(node, for_equation());
      break;
    case TokenKind::CONNECT:
      attach(node, connect_clause());
      break;
    case TokenKind::WHEN:
      attach(node, when_equation());
      break;
    default:
      switch (functionCallEquation()) {
        case CallEquation::byName:
          attach(node, name());
          attach(node, function_call_args());
          break;
        case CallEquation::byReference:
          attach(node, component_reference());
          attach(node, function_call_args());
          break;
        case CallEquation::none:
          attach(node, simple_expression());
          expect(node, TokenKind::EQUALS);
          attach(node, expression());
          break;
      }
      break;
  }
  attach(node, comment());
  return node;
}

// Whether the equation at the current token is a call: a dotted name, its
// parenthesised arguments, then a `;`, a string or an annotation; from 3.4
// each identifier of the name may carry one subscript list, and the call is
// then through a component reference. Looks ahead over the token list
// without consuming anything.
ModelicaParser::CallEquation ModelicaParser::functionCallEquation() const {
  const bool dotted = at(TokenKind::DOT) && has(Feature::LeadingDot);
  if (!at(TokenKind::IDENT) && !dotted) return CallEquation::none;
  const LookAhead guard(*this);
  std::size_t i = cursor_;
  // The next token at or after i that is not a comment, or false at the end.
  auto reach = [this, &i] {
    i = ahead(i);
    return tokens_.kind(i) != TokenKind::END_OF_INPUT;
  };
  auto reachedIs = [&](TokenKind k) { return reach() && tokens_.kind(i) == k; };
  // Steps past a balanced bracket group where subscripts are allowed; false
  // when the list ends inside it.
  const bool subscriptsAllowed = has(Feature::SubscriptedCallEquations);
  bool subscripted = false;
  auto skipSubscripts = [&] {
    if (!subscriptsAllowed || !reachedIs(TokenKind::LBRACKET)) return true;
    subscripted = true;
    int depth = 0;
    do {
      if (!reach()) return false;
      if (tokens_.kind(i) == TokenKind::LBRACKET) ++depth;
      if (tokens_.kind(i) == TokenKind::RBRACKET) --depth;
      ++i;
    } while (depth > 0);
    return true;
  };
  if (dotted && reachedIs(TokenKind::IDENT)) ++i;
  if (!skipSubscripts()) return CallEquation::none;
  while (reachedIs(TokenKind::DOT)) {
    std::size_t dot = i++;
    if (!reachedIs(TokenKind::IDENT)) {
      i = dot;
      break;
    }
    ++i;
    if (!skipSubscripts()) return CallEquation::none;
  }
  if (!reachedIs(TokenKind::LPAREN)) return CallEquation::none;
  ++i;
  int depth = 1;
  while (depth > 0 && reach()) {
    if (tokens_.kind(i) == TokenKind::LPAREN) ++depth;
    if (tokens_.kind(i) == TokenKind::RPAREN) --depth;
    ++i;
  }
  if (depth > 0 || !reach()) return CallEquation::none;
  TokenKind after = tokens_.kind(i);
  if (after != TokenKind::SEMICOLON && after != TokenKind::STRING &&
      after != TokenKind::ANNOTATION)
    return CallEquation::none;
  return subscripted ? CallEquation::byReference : CallEquation::byName;
}

// connect_clause: connect "(" component_reference "," component_reference ")"
ModelicaParser::Branch ModelicaParser::connect_clause() {
  Branch node = make(NodeKind::connect_clause);
  take(node, TokenKind::CONNECT);
  expect(node, TokenKind::LPAREN);
  attach(node, component_reference());
  expect(node, TokenKind::COMMA);
  attach(node, component_reference());
  expect(node, TokenKind::RPAREN);
  return node;
}

// if_equation: if-body with equations
ModelicaParser::Branch ModelicaParser::if_equation() {
  return ifBody(make(NodeKind::if_equation), ItemKind::equations, "equation");
}

// for_equation: for-body with equations
ModelicaParser::Branch ModelicaParser::for_equation() {
  return forBody(make(NodeKind::for_equation), ItemKind::equations, "equation");
}

// when_equation: when-body with equations
ModelicaParser::Branch ModelicaParser::when_equation() {
  return whenBody(make(NodeKind::when_equation), ItemKind::equations,
                  "equation");
}

// An equation or a statement, as the body's item kind says.
ModelicaParser::Subtree ModelicaParser::bodyItem(ItemKind items) {
  if (items == ItemKind::equations) return equation();
  return statement();
}

// for for_indices loop {item ";"} end for
ModelicaParser::Branch ModelicaParser::forBody(Branch node, ItemKind items,
                                               std::string_view noun) {
  const std::size_t serial = serial_;
  take(node, TokenKind::FOR);
  attach(node, for_indices());
  headerEnd(node, TokenKind::LOOP);
  do {
    while (!at(TokenKind::END)) {
      if (at(TokenKind::END_OF_INPUT))
        unclosed(std::string(noun) + " or `end for`", serial);
      if (endsAfterError(serial))
        unclosed(std::string(noun) + " or `end for`", serial);
      std::size_t start = here();
      try {
        attach(node, bodyItem(items));
        start = here();
        expectSemicolons(node);
      } catch (const Recover& recover) {
        recoverBlockItem(node, start, recover);
      }
    }
  } while (!blockEnd(node, TokenKind::FOR, "`end for`", serial));
  return node;
}

// if expression then {item ";" | elseif expression then | else} end if
ModelicaParser::Branch ModelicaParser::ifBody(Branch node, ItemKind items,
                                              std::string_view noun) {
  const std::size_t serial = serial_;
  take(node, TokenKind::IF);
  attach(node, expression());
  headerEnd(node, TokenKind::THEN);
  do {
    while (!at(TokenKind::END)) {
      if (at(TokenKind::END_OF_INPUT))
        unclosed(std::string(noun) + ", `elseif`, `else`, or `end if`", serial);
      if (endsAfterError(serial))
        unclosed(std::string(noun) + ", `elseif`, `else`, or `end if`", serial);
      std::size_t start = here();
      try {
        if (eat(node, TokenKind::ELSEIF)) {
          start = here();
          attach(node, expression());
          start = here();
          expect(node, TokenKind::THEN);
        } else if (!eat(node, TokenKind::ELSE)) {
          attach(node, bodyItem(items));
          start = here();
          expectSemicolons(node);
        }
      } catch (const Recover& recover) {
        recoverBlockItem(node, start, recover);
      }
    }
  } while (!blockEnd(node, TokenKind::IF, "`end if`", serial));
  return node;
}

// when expression then {item ";" | elsewhen expression then} end when
ModelicaParser::Branch ModelicaParser::whenBody(Branch node, ItemKind items,
                                                std::string_view noun) {
  const std::size_t serial = serial_;
  take(node, TokenKind::WHEN);
  attach(node, expression());
  headerEnd(node, TokenKind::THEN);
  do {
    while (!at(TokenKind::END)) {
      if (at(TokenKind::END_OF_INPUT))
        unclosed(std::string(noun) + ", `elsewhen`, or `end when`", serial);
      if (endsAfterError(serial))
        unclosed(std::string(noun) + ", `elsewhen`, or `end when`", serial);
      std::size_t start = here();
      try {
        if (eat(node, TokenKind::ELSEWHEN)) {
          start = here();
          attach(node, expression());
          start = here();
          expect(node, TokenKind::THEN);
        } else {
          attach(node, bodyItem(items));
          start = here();
          expectSemicolons(node);
        }
      } catch (const Recover& recover) {
        recoverBlockItem(node, start, recover);
      }
    }
  } while (!blockEnd(node, TokenKind::WHEN, "`end when`", serial));
  return node;
}

}  // namespace tarnwick
