/*
 * Names token kinds through a table indexed by the kind's number, puts token texts in backticks
 * and forwards keyword lookup to the inline classifier.
 */
#include "lexer/token.h"

#include <array>

#include "lexer/keywords.h"

namespace tarnwick {
namespace {

struct KindInfo {
  std::string_view name;
  std::string_view spelling;
};

// Rows must follow the numbering of TokenKind, which tokenKindName uses as index; the empty rows
// keep the later ones in place.
constexpr KindInfo kindTable[] = {
    {"", ""},
#define KEYWORD(Name, spelling, since) {#Name, spelling},
#include "tarnwick/token_kinds.def"
    {"", ""},
#define TOKEN(Name, spelling) {#Name, spelling},
#include "tarnwick/token_kinds.def"
#define ADDED_KEYWORD(Name, spelling, since) {#Name, spelling},
#include "tarnwick/token_kinds.def"
};

}  // namespace

std::string_view tokenKindName(TokenKind kind) {
  if (kind == TokenKind::END_OF_INPUT) return "EOF";
  auto index = static_cast<std::size_t>(kind);
  // A number past the table gives an empty name, not a read out of bounds.
  return index < std::size(kindTable) ? kindTable[index].name
                                      : std::string_view();
}

std::string ModelicaToken::quotedText() const {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '`';
  quoted.append(text);
  quoted += '`';
  return quoted;
}

TokenKind lookupKeyword(std::string_view word, bool standardModelica,
                        int version) {
  return keywords::classify(word, standardModelica, version);
}

}  // namespace tarnwick
