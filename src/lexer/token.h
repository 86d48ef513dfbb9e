// The token record that flows from the scanner to the parser and into the
// leaves of the syntax tree, and the token kinds' fixed texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "tarnwick/syntax.h"

namespace tarnwick {

// The number of keywords: the entries of the keyword table.
inline constexpr int keywordCount = 0
#define KEYWORD(Name, spelling, since) +1
#define ADDED_KEYWORD(Name, spelling, since) +1
#include "tarnwick/token_kinds.def"
    ;

namespace detail {
inline constexpr std::string_view kindSpellings[] = {
    "",
#define KEYWORD(Name, spelling, since) spelling,
#include "tarnwick/token_kinds.def"
    "",
#define TOKEN(Name, spelling) spelling,
#include "tarnwick/token_kinds.def"
#define ADDED_KEYWORD(Name, spelling, since) spelling,
#include "tarnwick/token_kinds.def"
};
}  // namespace detail

// The fixed text of a kind ("algorithm", ":="), empty where the text varies.
inline std::string_view tokenKindSpelling(TokenKind kind) {
  auto index = static_cast<std::size_t>(kind);
  return index < std::size(detail::kindSpellings) ? detail::kindSpellings[index]
                                                  : std::string_view();
}

// A token is a small value: its text is a view of the bytes that the token
// list keeps for the whole input (a leaf of the tree keeps a copy).
struct ModelicaToken {
  std::string_view text;
  TokenKind kind = TokenKind::NONE;
  std::uint32_t line = 0;

  // The text between two backticks, as syntax errors and the token listing
  // show it.
  std::string quotedText() const;
};

}  // namespace tarnwick
