// The keyword table and its lookup, inline for the scanner, which
// classifies every word it meets. Made from the keyword list at compile
// time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "lexer/token.h"

namespace tarnwick::keywords {

struct Keyword {
  std::string_view spelling;
  TokenKind kind;
  int since;  // a keyword from this version on, an identifier below
};

// The keyword table, in the order of the list.
inline constexpr Keyword keywordTable[] = {
#define KEYWORD(Name, spelling, since) {spelling, TokenKind::Name, since},
#define ADDED_KEYWORD(Name, spelling, since) {spelling, TokenKind::Name, since},
#include "tarnwick/token_kinds.def"
};
static_assert(std::size(keywordTable) == keywordCount);

// The list is kept sorted by the bytes of its spelling, the added keywords
// where they sort among the others.
constexpr bool keywordTableSorted() {
  for (std::size_t i = 1; i < std::size(keywordTable); ++i)
    if (!(keywordTable[i - 1].spelling < keywordTable[i].spelling))
      return false;
  return true;
}
static_assert(keywordTableSorted());

// Keyword recognition by a perfect hash: a word's length, first, second
// and last bytes, times a multiplier, give its slot in a table of 256, which
// holds the one keyword that may be there. The multiplier is searched for
// at compile time over the keyword list, so that every keyword has a slot
// of its own, whatever keywords the list holds.
inline constexpr std::size_t kLongestKeyword = [] {
  std::size_t longest = 0;
  for (const Keyword& keyword : keywordTable)
    longest =
        keyword.spelling.size() > longest ? keyword.spelling.size() : longest;
  return longest;
}();

// The key of the word of `size` bytes at bytes: its size and its first,
// second and last bytes. The second byte is read also in a word of one byte
// (the byte after it, which every scanned word has).
inline constexpr std::uint32_t hashKey(const char* bytes, std::size_t size) {
  return static_cast<std::uint32_t>(size) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[0])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[1]))
             << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[size - 1]))
             << 24;
}
inline constexpr std::uint32_t hashKey(std::string_view word) {
  return hashKey(word.data(), word.size());
}

inline constexpr unsigned slotOf(std::uint32_t key, std::uint32_t multiplier) {
  return static_cast<std::uint32_t>(key * multiplier) >> 24;
}

// The first odd multiplier of a fixed sequence under which no two keywords
// share a slot; 0 when there is none among the candidates tried.
inline constexpr std::uint32_t findMultiplier() {
  std::uint32_t candidate = 0x9E3779B9u;
  for (int attempt = 0; attempt < 100000; ++attempt) {
    candidate = candidate * 1664525u + 1013904223u;
    const std::uint32_t multiplier = candidate | 1;
    bool taken[256] = {};
    bool perfect = true;
    for (const Keyword& keyword : keywordTable) {
      unsigned slot = slotOf(hashKey(keyword.spelling), multiplier);
      if (taken[slot]) {
        perfect = false;
        break;
      }
      taken[slot] = true;
    }
    if (perfect) return multiplier;
  }
  return 0;
}
inline constexpr std::uint32_t kMultiplier = findMultiplier();
static_assert(kMultiplier != 0, "no perfect hash for the keyword list");

// Slot to keyword: its index in keywordTable plus one, 0 for an empty slot.
inline constexpr std::array<std::uint8_t, 256> makeSlots() {
  std::array<std::uint8_t, 256> slots{};
  for (std::size_t i = 0; i < std::size(keywordTable); ++i)
    slots[slotOf(hashKey(keywordTable[i].spelling), kMultiplier)] =
        static_cast<std::uint8_t>(i + 1);
  return slots;
}
inline constexpr std::array<std::uint8_t, 256> keywordSlots = makeSlots();
static_assert(keywordCount < 256);

// The keyword the word of `size` bytes at bytes may be: its index in
// keywordTable plus one, 0 for none (see hashKey for the bytes read).
inline unsigned slotIndex(const char* bytes, std::size_t size) {
  return keywordSlots[slotOf(hashKey(bytes, size), kMultiplier)];
}

// A scanned word's keyword kind, or IDENT for a word that is not a keyword
// in the given dialect and language version.
inline TokenKind classify(std::string_view word, Dialect dialect, int version) {
  // Flat Modelica writes "fclass" for the class of the flattened model.
  if (dialect == Dialect::flatModelica && word == "fclass")
    return TokenKind::CLASS;

  if (word.size() < 2 || word.size() > kLongestKeyword) return TokenKind::IDENT;
  const unsigned index = slotIndex(word.data(), word.size());
  if (index == 0) return TokenKind::IDENT;
  const Keyword& keyword = keywordTable[index - 1];
  if (keyword.spelling.size() != word.size()) return TokenKind::IDENT;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (word[i] != keyword.spelling[i]) return TokenKind::IDENT;
  return version >= keyword.since ? keyword.kind : TokenKind::IDENT;
}

// The slots of the same lookup for a word with sixteen bytes readable from
// its first (lexical::keywordOrIdentifier in byte_classes.h), without a
// branch on what the word is: the slot's keyword (index 0 is an
// empty slot, of length 0, which no word matches) is compared with the
// word's first sixteen bytes, masked to the word's length, in one compare.
struct Slot {
  alignas(16) unsigned char spelling[16];  // zero after the keyword
  std::uint32_t size;
  int since;
  TokenKind kind;
};
static_assert(kLongestKeyword <= 16);

inline constexpr std::array<Slot, keywordCount + 1> makeSlotTable() {
  std::array<Slot, keywordCount + 1> table{};
  table[0].kind = TokenKind::IDENT;
  for (std::size_t i = 0; i < std::size(keywordTable); ++i) {
    Slot& slot = table[i + 1];
    for (std::size_t j = 0; j < keywordTable[i].spelling.size(); ++j)
      slot.spelling[j] =
          static_cast<unsigned char>(keywordTable[i].spelling[j]);
    slot.size = static_cast<std::uint32_t>(keywordTable[i].spelling.size());
    slot.since = keywordTable[i].since;
    slot.kind = keywordTable[i].kind;
  }
  return table;
}
inline constexpr std::array<Slot, keywordCount + 1> slotTable = makeSlotTable();

}  // namespace tarnwick::keywords
