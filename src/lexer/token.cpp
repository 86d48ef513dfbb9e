#include "lexer/token.h"

#include <iterator>

namespace tarnwick {
namespace {

constexpr std::string_view kindNames[] = {
    "",
#define KEYWORD(Name, spelling, since) #Name,
#include "tarnwick/token_kinds.def"
    "",
#define TOKEN(Name, spelling) #Name,
#include "tarnwick/token_kinds.def"
#define ADDED_KEYWORD(Name, spelling, since) #Name,
#include "tarnwick/token_kinds.def"
};

}  // namespace

inline namespace v1 {

std::string_view tokenKindName(TokenKind kind) {
  if (kind == TokenKind::END_OF_INPUT) return "EOF";
  auto index = static_cast<std::size_t>(kind);
  return index < std::size(kindNames) ? kindNames[index] : std::string_view();
}

}  // namespace v1

std::string ModelicaToken::quotedText() const {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '`';
  quoted.append(text);
  quoted += '`';
  return quoted;
}

}  // namespace tarnwick
