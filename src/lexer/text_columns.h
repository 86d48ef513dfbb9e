// The characters of an input as the messages count them, and the test of
// its UTF-8.
//
// Columns: characters from 1, where a character is a Unicode code point
// written in valid UTF-8 or else one byte (a byte that is not part of valid
// UTF-8, such as a byte of a truncated, overlong or surrogate sequence,
// counts as one), a tab counts as one and a byte order mark at the very
// start of the input is not counted. Lines end at a line feed; a carriage
// return before it is a character of its line. Each call reads the bytes of
// one line (from the line feed before the offset on) and nothing else of
// the input; none allocates.
//
// The UTF-8 test (firstInvalidUtf8) reads the bytes below 0x80 sixteen at
// a time where the target has SSE2 and decodes only the others.
//
// The library's public utf8SequenceLength and characterColumn
// (tarnwick/syntax.h) are these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnwick::text {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The length of the valid UTF-8 sequence that begins at text[at], 1 to 4, or
// 0 when none begins there (a continuation byte, a lead byte without its
// continuation bytes, an overlong form, a surrogate or a code point above
// U+10FFFF; also at or past the end of the text).
inline std::size_t sequenceLength(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[at + i]);
  };
  const auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  const std::size_t left = text.size() - at;
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;  // a continuation byte, or an overlong lead
  if (lead < 0xE0) return left >= 2 && continuation(byte(1)) ? 2 : 0;
  if (lead < 0xF0) {
    if (left < 3 || !continuation(byte(1)) || !continuation(byte(2))) return 0;
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && byte(1) >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (lead < 0xF5) {
    if (left < 4 || !continuation(byte(1)) || !continuation(byte(2)) ||
        !continuation(byte(3)))
      return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// The code point of the valid sequence of `length` bytes at text[at], as
// sequenceLength found it.
char32_t codePoint(std::string_view text, std::size_t at, std::size_t length);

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

// The first run of bytes from `from` on that is not valid UTF-8: its offset
// and its length (the bytes at none of which a valid sequence begins, up to
// the first at which one does). Length 0, at the text's size, when every
// byte is valid.
struct InvalidRun {
  std::size_t offset = 0;
  std::size_t length = 0;
};
InvalidRun firstInvalidUtf8(std::string_view text, std::size_t from = 0);

}  // namespace tarnwick::text
