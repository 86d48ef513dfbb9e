// Component references, subscripts, the lists inside parentheses, braces and
// brackets, function call arguments and for-indices.
//
// Argument lists are right-nested, one node per position. They are built by
// loops that keep the innermost node, so that a constructor with a million
// elements costs linear time and no stack depth.
#include "parser/parser.h"

namespace tarnwick {

// component_reference: ["."] IDENT [array_subscripts]
//                      {"." IDENT [array_subscripts]}
ModelicaParser::Branch ModelicaParser::component_reference() {
  Branch node = make(NodeKind::component_reference);
  if (has(Feature::LeadingDot)) eat(node, TokenKind::DOT);
  expect(node, TokenKind::IDENT, "identifier");
  for (;;) {
    if (at(TokenKind::LBRACKET)) attach(node, array_subscripts());
    if (!at(TokenKind::DOT) || peekKind() != TokenKind::IDENT) break;
    take(node, TokenKind::DOT);
    take(node, TokenKind::IDENT);
  }
  return node;
}

// array_subscripts: "[" subscript {"," subscript} "]"
ModelicaParser::Branch ModelicaParser::array_subscripts() {
  Branch node = make(NodeKind::array_subscripts);
  bracketedList(node, TokenKind::LBRACKET, TokenKind::RBRACKET, true,
                [&](std::size_t& start) {
                  attach(node, subscript());
                  start = here();
                  while (eat(node, TokenKind::COMMA)) {
                    start = here();
                    attach(node, subscript());
                    start = here();
                  }
                });
  return node;
}

// expression_list: expression {"," expression}
ModelicaParser::Branch ModelicaParser::expression_list() {
  Branch node = make(NodeKind::expression_list);
  attach(node, quickExpression());
  while (eat(node, TokenKind::COMMA)) attach(node, quickExpression());
  return node;
}

// output_expression_list: [expression] {"," [expression]}
ModelicaParser::Branch ModelicaParser::output_expression_list() {
  Branch node = make(NodeKind::output_expression_list);
  bool slotOpen = true;
  if (at(TokenKind::RPAREN)) return node;
  do {
    if (eat(node, TokenKind::COMMA)) {
      slotOpen = true;
    } else if (slotOpen) {
      attach(node, expression());
      slotOpen = false;
    } else {
      fail("an expression, `)`, or `,`");
    }
  } while (!at(TokenKind::RPAREN));
  return node;
}

// function_call_args: "(" [function_arguments] ")"
ModelicaParser::Branch ModelicaParser::function_call_args() {
  Branch node = make(NodeKind::function_call_args);
  bracketedList(node, TokenKind::LPAREN, TokenKind::RPAREN, true,
                [&](std::size_t&) {
                  if (!at(TokenKind::RPAREN))
                    attach(node, function_arguments(ArgumentsOf::call));
                });
  return node;
}

// function_arguments: named_arguments
//                   | function_argument ["," function_arguments
//                                        | for for_indices]
// From 3.4 an array constructor holds expressions only, and `for` follows
// only the first argument, and only when that is an expression.
ModelicaParser::Branch ModelicaParser::function_arguments(ArgumentsOf where) {
  const bool expressionsOnly = where == ArgumentsOf::arrayConstructor &&
                               has(Feature::ArrayConstructorExpressionsOnly);
  const bool forAfterFirstOnly = has(Feature::ComprehensionAfterFirstOnly);
  Branch list = make(NodeKind::function_arguments);
  Branch position = list;
  for (bool first = true;; first = false) {
    if (!expressionsOnly && at(TokenKind::IDENT) &&
        peekKind() == TokenKind::EQUALS) {
      attach(position, named_arguments());
      break;
    }
    bool isExpression = true;
    Subtree argument = loneOperand();
    if (!argument) {
      isExpression = expressionsOnly || !(has(Feature::PartialApplication) &&
                                          at(TokenKind::FUNCTION));
      // function_argument() of anything but a partial application is
      // expression().
      argument = isExpression ? expression() : function_argument();
    }
    attach(position, argument);
    if (eat(position, TokenKind::COMMA)) {
      // The rest of the list is the next position's node.
      Branch rest = make(NodeKind::function_arguments);
      attach(position, rest);
      position = rest;
      continue;
    }
    if (at(TokenKind::FOR) && (!forAfterFirstOnly || (first && isExpression))) {
      take(position, TokenKind::FOR);
      attach(position, for_indices());
    }
    break;
  }
  return list;
}

// function_argument: function name "(" [named_arguments] ")" | expression
ModelicaParser::Subtree ModelicaParser::function_argument() {
  if (!has(Feature::PartialApplication) || !at(TokenKind::FUNCTION))
    return expression();
  NestingGuard guard(*this);
  Branch node = make(NodeKind::function_argument);
  take(node, TokenKind::FUNCTION);
  attach(node, name());
  expect(node, TokenKind::LPAREN);
  if (!at(TokenKind::RPAREN)) attach(node, named_arguments());
  expect(node, TokenKind::RPAREN);
  return node;
}

// named_arguments: named_argument ["," named_arguments]
ModelicaParser::Branch ModelicaParser::named_arguments() {
  Branch list = make(NodeKind::named_arguments);
  Branch position = list;
  for (;;) {
    attach(position, named_argument());
    if (!eat(position, TokenKind::COMMA)) break;
    Branch rest = make(NodeKind::named_arguments);
    attach(position, rest);
    position = rest;
  }
  return list;
}

// named_argument: IDENT "=" function_argument
ModelicaParser::Branch ModelicaParser::named_argument() {
  Branch node = make(NodeKind::named_argument);
  expect(node, TokenKind::IDENT, "identifier");
  expect(node, TokenKind::EQUALS);
  Subtree operand = loneOperand();
  attach(node, operand ? operand : function_argument());
  return node;
}

// for_indices: for_index {"," for_index}
ModelicaParser::Branch ModelicaParser::for_indices() {
  Branch node = make(NodeKind::for_indices);
  attach(node, for_index());
  while (eat(node, TokenKind::COMMA)) attach(node, for_index());
  return node;
}

// for_index: IDENT [in expression]
ModelicaParser::Branch ModelicaParser::for_index() {
  Branch node = make(NodeKind::for_index);
  expect(node, TokenKind::IDENT, "identifier");
  if (eat(node, TokenKind::IN_)) attach(node, expression());
  return node;
}

}  // namespace tarnwick
