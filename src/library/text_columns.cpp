#include "library/text_columns.h"

#include <algorithm>
#include <cstring>

namespace tarnwick {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The number of characters that begin in text[from, to), to <= text.size().
std::size_t countCharacters(std::string_view text, std::size_t from,
                            std::size_t to) {
  std::size_t count = 0;
  std::size_t at = from;
  while (at < to) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
    } else {
      const std::size_t length = utf8SequenceLength(text, at);
      at += length == 0 ? 1 : length;
    }
    ++count;
  }
  return count;
}

// Where the characters of the line that begins at `start` begin to count.
std::size_t firstCounted(std::string_view text, std::size_t start) {
  return start == 0 && text.starts_with(kByteOrderMark) ? kByteOrderMark.size()
                                                        : start;
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[at + i]);
  };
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

char32_t utf8CodePoint(std::string_view text, std::size_t at,
                       std::size_t length) {
  const auto byte = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(text[at + i]));
  };
  switch (length) {
    case 1:
      return byte(0);
    case 2:
      return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
      return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
      return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 |
             (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
  }
}

std::size_t lineStart(std::string_view text, std::size_t offset) {
  std::size_t at = std::min(offset, text.size());
  while (at > 0 && text[at - 1] != '\n') --at;
  return at;
}

std::size_t characterColumn(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::size_t from = firstCounted(text, lineStart(text, offset));
  return 1 + (offset > from ? countCharacters(text, from, offset) : 0);
}

TextPosition rangeEnd(std::string_view text, std::size_t offset,
                      std::size_t length, std::uint64_t line) {
  offset = std::min(offset, text.size());
  length = std::min(length, text.size() - offset);
  if (length == 0) return {line, characterColumn(text, offset)};
  const std::size_t last = offset + length - 1;
  // The line feeds before the last byte, each of which begins a line.
  for (const char* at = text.data() + offset;;) {
    const void* found = std::memchr(at, '\n', text.data() + last - at);
    if (found == nullptr) break;
    ++line;
    at = static_cast<const char*>(found) + 1;
  }
  const std::size_t from = firstCounted(text, lineStart(text, last));
  const std::size_t end = offset + length;
  return {line, 1 + (end > from ? countCharacters(text, from, end) : 0)};
}

}  // namespace tarnwick
