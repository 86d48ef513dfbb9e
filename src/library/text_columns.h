// Columns of an input as the messages count them: characters from 1, where a
// character is a Unicode code point written in valid UTF-8 or else one byte
// (a byte that is not part of valid UTF-8, such as a byte of a truncated,
// overlong or surrogate sequence, counts as one), a tab counts as one and a
// byte order mark at the very start of the input is not counted. Lines end
// at a line feed; a carriage return before it is a character of its line.
//
// Each call reads the bytes of one line (from the line feed before the
// offset on) and nothing else of the input; none allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnwick {

// The length of the valid UTF-8 sequence that begins at text[at], 1 to 4, or
// 0 when none begins there (a continuation byte, a lead byte without its
// continuation bytes, an overlong form, a surrogate or a code point above
// U+10FFFF; also at or past the end of the text).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

// The code point of the valid sequence of `length` bytes at text[at], as
// utf8SequenceLength found it.
char32_t utf8CodePoint(std::string_view text, std::size_t at,
                       std::size_t length);

// The offset of the first byte of the line that holds `offset`: just after
// the line feed before it, or 0. An offset past the end is taken as the end.
std::size_t lineStart(std::string_view text, std::size_t offset);

// The column of the character at `offset`: 1 plus the number of characters
// that begin between the line's start and it. An offset inside a character
// (or inside the byte order mark) counts the part before it as that whole
// character (or as nothing). An offset past the end is taken as the end.
std::size_t characterColumn(std::string_view text, std::size_t offset);

struct TextPosition {
  std::uint64_t line = 0;
  std::size_t column = 0;
};

// Where the range of `length` bytes at `offset` ends, the range beginning
// on line `line`: the line of its last byte, and one past the column of the
// character that holds that byte (a range that ends with a line feed ends on
// that line, one past the line feed's column). An empty range ends where it
// begins. A range reaching past the end of the text is cut at its end.
TextPosition rangeEnd(std::string_view text, std::size_t offset,
                      std::size_t length, std::uint64_t line);

}  // namespace tarnwick
