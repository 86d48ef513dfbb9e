#include "lexer/token.h"

#include <array>

namespace tarnwick {
namespace {

struct KindInfo {
  std::string_view name;
  std::string_view spelling;
};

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

struct Keyword {
  std::string_view spelling;
  TokenKind kind;
  int since;  // a keyword from this version on, an identifier below
};

// The keyword table, in the order of the list, which is ascending byte order.
constexpr Keyword keywordTable[] = {
#define KEYWORD(Name, spelling, since) {spelling, TokenKind::Name, since},
#define ADDED_KEYWORD(Name, spelling, since) {spelling, TokenKind::Name, since},
#include "tarnwick/token_kinds.def"
};
static_assert(std::size(keywordTable) == keywordCount);

// Sorted as unsigned bytes, as the binary search below requires; string_view
// compares with char_traits<char>, which orders as unsigned char.
constexpr bool keywordTableSorted() {
  for (std::size_t i = 1; i < std::size(keywordTable); ++i)
    if (!(keywordTable[i - 1].spelling < keywordTable[i].spelling))
      return false;
  return true;
}
static_assert(keywordTableSorted());

// For each first byte, the keywords that begin with it: entries first to
// last of the table (an empty range, first > last, when there are none).
struct Range {
  int first = 0;
  int last = -1;
};
constexpr std::array<Range, 256> makeFirstLetterRanges() {
  std::array<Range, 256> ranges{};
  for (int i = 0; i < keywordCount; ++i) {
    Range& range =
        ranges[static_cast<unsigned char>(keywordTable[i].spelling[0])];
    if (range.last < range.first) range.first = i;
    range.last = i;
  }
  return ranges;
}
constexpr std::array<Range, 256> firstLetterRanges = makeFirstLetterRanges();

}  // namespace

std::string_view tokenKindName(TokenKind kind) {
  if (kind == TokenKind::END_OF_INPUT) return "EOF";
  auto index = static_cast<std::size_t>(kind);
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
  // Flat Modelica writes "fclass" for the class of the flattened model.
  if (!standardModelica && word == "fclass") return TokenKind::CLASS;

  // Every keyword begins with a lower-case letter: most identifiers are
  // settled by their first byte, and the search only runs over the keywords
  // that share it.
  if (word.empty()) return TokenKind::IDENT;
  const auto& range = firstLetterRanges[static_cast<unsigned char>(word[0])];
  int low = range.first;
  int high = range.last;
  while (low <= high) {
    int middle = (low + high) / 2;
    int order = word.compare(keywordTable[middle].spelling);
    if (order == 0)
      return version >= keywordTable[middle].since ? keywordTable[middle].kind
                                                   : TokenKind::IDENT;
    if (order < 0)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return TokenKind::IDENT;
}

}  // namespace tarnwick
