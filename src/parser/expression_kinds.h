// What the expression rules ask of a token kind: whether it is a literal,
// or an operator of which precedence level. Each question is one look-up in
// a table made from the lists below when the program is compiled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "lexer/token.h"

namespace tarnwick::expression_kinds {

enum Class : std::uint8_t {
  literal = 1 << 0,         // a number, a string, false, true
  additive = 1 << 1,        // + - .+ .-
  multiplicative = 1 << 2,  // * / .* ./
  power = 1 << 3,           // ^ .^
  comparison = 1 << 4,      // < <= > >= == <>
  logical = 1 << 5,         // and or
  range = 1 << 6,           // :
};

constexpr std::uint8_t classOf(TokenKind k) {
  switch (k) {
    case TokenKind::UNSIGNED_INTEGER:
    case TokenKind::UNSIGNED_REAL:
    case TokenKind::STRING:
    case TokenKind::FALSE_:
    case TokenKind::TRUE_:
      return literal;
    case TokenKind::PLUS:
    case TokenKind::MINUS:
    case TokenKind::DOT_PLUS:
    case TokenKind::DOT_MINUS:
      return additive;
    case TokenKind::STAR:
    case TokenKind::SLASH:
    case TokenKind::DOT_STAR:
    case TokenKind::DOT_SLASH:
      return multiplicative;
    case TokenKind::CARET:
    case TokenKind::DOT_CARET:
      return power;
    case TokenKind::LT:
    case TokenKind::LE:
    case TokenKind::GT:
    case TokenKind::GE:
    case TokenKind::EQEQ:
    case TokenKind::NE:
      return comparison;
    case TokenKind::AND:
    case TokenKind::OR:
      return logical;
    case TokenKind::COLON:
      return range;
    default:
      return 0;
  }
}

// The class of every kind (kinds are below 256, see lexer/token_list.h).
inline constexpr std::array<std::uint8_t, 256> classes = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = classOf(static_cast<TokenKind>(i));
  return table;
}();

// Whether k is in one of the classes of mask.
inline bool is(TokenKind k, std::uint8_t mask) {
  return (classes[static_cast<std::uint8_t>(k)] & mask) != 0;
}

// The operators that continue an expression after an operand at some level.
inline constexpr std::uint8_t infix =
    additive | multiplicative | power | comparison | logical | range;
// Those that continue it after a whole arithmetic_expression.
inline constexpr std::uint8_t afterArithmetic = comparison | logical | range;

}  // namespace tarnwick::expression_kinds
