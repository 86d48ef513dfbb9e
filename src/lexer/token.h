// The token record that flows from the scanner to the parser and into the
// leaves of the syntax tree, the token kinds and the keyword lookup.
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

inline bool isKeyword(TokenKind kind) {
  switch (kind) {
#define KEYWORD(Name, spelling, since) case TokenKind::Name:
#define ADDED_KEYWORD(Name, spelling, since) case TokenKind::Name:
#include "tarnwick/token_kinds.def"
    return true;
    case TokenKind::NONE:
    case TokenKind::UNASSIGNED_58:
#define TOKEN(Name, spelling) case TokenKind::Name:
#include "tarnwick/token_kinds.def"
      return false;
  }
  return false;  // not a kind of the list
}

// A token is a small value: its text is a view of the bytes that the
// tokenizer keeps for the whole input (a leaf of the tree keeps a copy).
struct ModelicaToken {
  std::string_view text;
  TokenKind kind = TokenKind::NONE;
  std::uint32_t line = 0;

  // The text between two backticks, as syntax errors and the token listing
  // show it.
  std::string quotedText() const;
};

// Classifies a scanned word: its keyword kind, or IDENT for a word that is
// not a keyword under the given dialect and language version.
TokenKind lookupKeyword(std::string_view word, bool standardModelica,
                        int version);

}  // namespace tarnwick
