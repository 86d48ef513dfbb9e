#include "lexer/token.h"

#include <iterator>
#include <string_view>

namespace tarnwick {
namespace {

// A kind's name is its enumerator's without the underscore that some end
// in (TRUE_: a name that common headers define as a macro).
constexpr std::string_view kindName(std::string_view enumerator) {
  return enumerator.ends_with('_') ? enumerator.substr(0, enumerator.size() - 1)
                                   : enumerator;
}

constexpr std::string_view kindNames[] = {
    "",
#define KEYWORD(Name, spelling, since) kindName(#Name),
#include "tarnwick/token_kinds.def"
    "",
#define TOKEN(Name, spelling) kindName(#Name),
#include "tarnwick/token_kinds.def"
#define ADDED_KEYWORD(Name, spelling, since) kindName(#Name),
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
