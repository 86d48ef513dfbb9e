// The expression grammar: the precedence levels from primary up to the
// conditional expression, and the subscript. A level builds its node only
// where its operator occurs; otherwise it hands its operand up unchanged.
//
// Most operands in real libraries are a single primary with no operator
// around it, or a signed one (the coordinates of graphical annotations).
// expression() therefore parses a primary that no prefix operator stands
// before first, and hands it up at once when no operator follows; otherwise
// it passes it down the levels as `first`, the leftmost operand, which the
// lowest level takes instead of parsing one. A sign begins an
// arithmetic_expression, which expression() parses directly and hands up
// when no operator of a level above it follows; else it passes that down as
// `first`: the levels from arithmetic_expression down find none of their
// operators after it (it consumed them all) and hand it back up unchanged.
// The levels consume the same tokens in the same order either way, with the
// same nesting, so trees and errors are those of the plain descent.
// term and factor are inline in this file, their only user.
#include "parser/parser.h"

namespace tarnwick {
namespace {

using namespace expression_kinds;

bool isAdditive(TokenKind k) { return is(k, additive); }
bool isMultiplicative(TokenKind k) { return is(k, multiplicative); }
bool isComparison(TokenKind k) { return is(k, comparison); }
bool isInfix(TokenKind k) { return is(k, infix); }
bool isLiteral(TokenKind k) { return is(k, literal); }

}  // namespace

// expression: simple_expression
//           | if expression then expression
//             {elseif expression then expression} else expression
ModelicaParser::Subtree ModelicaParser::expression() {
  NestingGuard guard(*this);
  if (!at(TokenKind::IF)) {
    if (isAdditive(kind())) {
      Subtree signed_ = arithmetic_expression();
      if (!is(kind(), afterArithmetic)) return signed_;
      return simple_expression(signed_);
    }
    if (at(TokenKind::NOT)) return simple_expression();
    Subtree first = primary();
    if (!isInfix(kind())) return first;
    return simple_expression(first);
  }
  Branch node = make(NodeKind::expression);
  take(node, TokenKind::IF);
  attach(node, expression());
  expect(node, TokenKind::THEN);
  attach(node, expression());
  while (eat(node, TokenKind::ELSEIF)) {
    attach(node, expression());
    expect(node, TokenKind::THEN);
    attach(node, expression());
  }
  expect(node, TokenKind::ELSE);
  attach(node, expression());
  return node;
}

// simple_expression: logical_expression [":" logical_expression
//                    [":" logical_expression]]
ModelicaParser::Subtree ModelicaParser::simple_expression(Subtree first) {
  Subtree start = logical_expression(first);
  if (!at(TokenKind::COLON)) return start;
  Branch node = make(NodeKind::simple_expression);
  attach(node, start);
  take(node, TokenKind::COLON);
  attach(node, logical_expression());
  if (eat(node, TokenKind::COLON)) attach(node, logical_expression());
  return node;
}

// logical_expression: logical_term {or logical_term}
ModelicaParser::Subtree ModelicaParser::logical_expression(Subtree first) {
  Subtree operand = logical_term(first);
  if (!at(TokenKind::OR)) return operand;
  Branch node = make(NodeKind::logical_expression);
  attach(node, operand);
  while (eat(node, TokenKind::OR)) attach(node, logical_term());
  return node;
}

// logical_term: logical_factor {and logical_factor}
ModelicaParser::Subtree ModelicaParser::logical_term(Subtree first) {
  Subtree operand = logical_factor(first);
  if (!at(TokenKind::AND)) return operand;
  Branch node = make(NodeKind::logical_term);
  attach(node, operand);
  while (eat(node, TokenKind::AND)) attach(node, logical_factor());
  return node;
}

// logical_factor: [not] relation
ModelicaParser::Subtree ModelicaParser::logical_factor(Subtree first) {
  if (first || !at(TokenKind::NOT)) return relation(first);
  Branch node = make(NodeKind::logical_factor);
  take(node, TokenKind::NOT);
  attach(node, relation());
  return node;
}

// relation: arithmetic_expression [rel_op arithmetic_expression]
ModelicaParser::Subtree ModelicaParser::relation(Subtree first) {
  Subtree left = arithmetic_expression(first);
  if (!isComparison(kind())) return left;
  Branch node = make(NodeKind::relation);
  attach(node, left);
  take(node);
  attach(node, arithmetic_expression());
  return node;
}

// arithmetic_expression: [add_op] term {add_op term}
ModelicaParser::Subtree ModelicaParser::arithmetic_expression(Subtree first) {
  Branch node = nullptr;
  if (!first && isAdditive(kind())) {
    node = make(NodeKind::arithmetic_expression);
    take(node);
  }
  Subtree operand = term(first);
  if (!node) {
    if (!isAdditive(kind())) return operand;
    node = make(NodeKind::arithmetic_expression);
  }
  attach(node, operand);
  while (isAdditive(kind())) {
    take(node);
    attach(node, term());
  }
  return node;
}

// term: factor {mul_op factor}
inline ModelicaParser::Subtree ModelicaParser::term(Subtree first) {
  Subtree operand = factor(first);
  if (!isMultiplicative(kind())) return operand;
  Branch node = make(NodeKind::term);
  attach(node, operand);
  while (isMultiplicative(kind())) {
    take(node);
    attach(node, factor());
  }
  return node;
}

// factor: primary [("^" | ".^") primary]
inline ModelicaParser::Subtree ModelicaParser::factor(Subtree first) {
  Subtree base = first ? first : primary();
  if (!is(kind(), power)) return base;
  Branch node = make(NodeKind::factor);
  attach(node, base);
  take(node);
  attach(node, primary());
  return node;
}

// primary: literal | end | (der | initial | pure) function_call_args
//        | "(" output_expression_list ")"
//        | "[" expression_list {";" expression_list} "]"
//        | "{" function_arguments "}"
//        | component_reference [function_call_args]
ModelicaParser::Subtree ModelicaParser::primary() {
  if (isLiteral(kind())) return literalLeaf();
  Branch node = make(NodeKind::primary);
  switch (kind()) {
    case TokenKind::END:
      take(node, TokenKind::END);
      if (at(TokenKind::FOR)) fail("a separator or continued expression");
      break;
    case TokenKind::DER:
    case TokenKind::INITIAL:
      addAsIdentifier(node);
      attach(node, function_call_args());
      break;
    case TokenKind::LPAREN:
      take(node, TokenKind::LPAREN);
      attach(node, output_expression_list());
      expect(node, TokenKind::RPAREN);
      break;
    case TokenKind::LBRACKET: {
      bracketedList(node, TokenKind::LBRACKET, TokenKind::RBRACKET, true,
                    [&](std::size_t& start) {
                      attach(node, expression_list());
                      start = here();
                      while (eat(node, TokenKind::SEMICOLON)) {
                        start = here();
                        attach(node, expression_list());
                        start = here();
                      }
                    });
      break;
    }
    case TokenKind::LBRACE: {
      bracketedList(
          node, TokenKind::LBRACE, TokenKind::RBRACE, true, [&](std::size_t&) {
            attach(node, function_arguments(ArgumentsOf::arrayConstructor));
          });
      break;
    }
    case TokenKind::PURE_:
      if (has(Feature::PureOperator)) {
        // The tree of a call of a function named pure, which is what older
        // versions read in the same text.
        Branch reference = make(NodeKind::component_reference);
        addAsIdentifier(reference);
        attach(node, reference);
        attach(node, function_call_args());
        break;
      }
      [[fallthrough]];  // before 3.4 no operand: fails as a reference
    default:
      attach(node, component_reference());
      if (at(TokenKind::LPAREN)) attach(node, function_call_args());
      break;
  }
  return node;
}

// A name IDENT {"." IDENT} followed by none of "[", "(" and the operators
// is the primary of a component_reference without subscripts, which
// primary() and component_reference() would make of it.
ModelicaParser::Subtree ModelicaParser::loneName() {
  {
    const LookAhead guard(*this);
    std::size_t next = ahead(cursor_);
    for (;;) {
      const TokenKind after = tokens_.kind(next);
      if (after == TokenKind::LBRACKET) return nullptr;
      if (after != TokenKind::DOT) {
        if (after == TokenKind::LPAREN || isInfix(after)) return nullptr;
        break;
      }
      const std::size_t component = ahead(next + 1);
      if (tokens_.kind(component) != TokenKind::IDENT) break;
      next = ahead(component + 1);
    }
  }
  allowOneLevelMore();
  Branch node = make(NodeKind::primary);
  Branch reference = make(NodeKind::component_reference);
  take(reference, TokenKind::IDENT);
  while (at(TokenKind::DOT) && peekKind() == TokenKind::IDENT) {
    take(reference, TokenKind::DOT);
    take(reference, TokenKind::IDENT);
  }
  attach(node, reference);
  return node;
}

// A sign and a literal that no operator follows: the
// arithmetic_expression that expression() would make of them.
ModelicaParser::Subtree ModelicaParser::loneSignedLiteral() {
  namespace kinds = expression_kinds;
  {
    const LookAhead guard(*this);
    const std::size_t operand = ahead(cursor_);
    if (!kinds::is(tokens_.kind(operand), kinds::literal) ||
        kinds::is(tokens_.kind(ahead(operand + 1)), kinds::infix))
      return nullptr;
  }
  allowOneLevelMore();
  Branch node = make(NodeKind::arithmetic_expression);
  take(node);  // the sign
  attach(node, literalLeaf());
  return node;
}

void ModelicaParser::addAsIdentifier(Branch node) {
  if (buildTree_) {
    ModelicaToken token = current();
    token.kind = TokenKind::IDENT;
    node->addChild(leaf(token));
  }
  nextToken();
}

// subscript: ":" | expression
ModelicaParser::Branch ModelicaParser::subscript() {
  Branch node = make(NodeKind::subscript);
  if (!eat(node, TokenKind::COLON)) attach(node, quickExpression());
  return node;
}

}  // namespace tarnwick
