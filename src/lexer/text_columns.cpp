/*
 * Turns byte offsets into lines and character columns, decodes code points and finds runs of bytes
 * that are not valid UTF-8. A column is made in three steps: walk back to the line's start, step
 * over a byte order mark, then count characters forward. Counting and validation both advance by
 * sequenceLength, so they agree on where a character begins. Nothing is kept between calls, so
 * each column costs a walk over its line.
 */
#include "lexer/text_columns.h"

#include <algorithm>
#include <cstring>

#include "lexer/skip.h"

namespace tarnwick::text {
namespace {

// The number of characters that begin in text[from, to), to <= text.size().
std::size_t countCharacters(std::string_view text, std::size_t from,
                            std::size_t to) {
  std::size_t count = 0;
  std::size_t at = from;
  while (at < to) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
    } else {
      // The sequence is measured against the whole text, not against `to`, so a character that
      // `to` cuts through still counts as one and `at` may end past `to`.
      const std::size_t length = sequenceLength(text, at);
      at += length == 0 ? 1 : length;
    }
    ++count;
  }
  return count;
}

// Where the characters of the line that begins at `start` begin to count.
std::size_t firstCounted(std::string_view text, std::size_t start) {
  // The result can lie past an offset inside the mark, so callers compare before they count.
  return start == 0 && text.starts_with(kByteOrderMark) ? kByteOrderMark.size()
                                                        : start;
}

}  // namespace

// Does not validate: any length other than 1 to 3 reads four bytes. For C3 A9, 0x03 << 6 | 0x29
// gives 0xE9.
char32_t codePoint(std::string_view text, std::size_t at, std::size_t length) {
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
  // Comparing with what is left, after offset is clamped, avoids a sum that could overflow.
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

}  // namespace tarnwick::text

namespace tarnwick::text {
namespace {

// The first byte from p on (before end) that is not ASCII, or end: 64 bytes
// a test where the target has SSE2, else eight.
const unsigned char* untilNotAscii(const unsigned char* p,
                                   const unsigned char* end) {
#if TARNWICK_SSE2
  const auto load = [](const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  while (end - p >= 64) {
    const __m128i any = _mm_or_si128(_mm_or_si128(load(p), load(p + 16)),
                                     _mm_or_si128(load(p + 32), load(p + 48)));
    // Some byte has its high bit set; the next loop finds which.
    if (_mm_movemask_epi8(any) != 0) break;
    p += 64;
  }
  while (end - p >= 16) {
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(load(p)));
    if (high != 0) return p + std::countr_zero(high);
    p += 16;
  }
#else
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // The test holds in either byte order; the byte loop below finds the exact place.
    if ((word & 0x8080808080808080u) != 0) break;
    p += 8;
  }
#endif
  while (p < end && *p < 0x80) ++p;
  return p;
}

}  // namespace

// A `from` inside a character reports its remaining continuation bytes as invalid.
InvalidRun firstInvalidUtf8(std::string_view text, std::size_t from) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = begin + text.size();
  std::size_t at = std::min(from, text.size());
  for (;;) {
    at = static_cast<std::size_t>(untilNotAscii(begin + at, end) - begin);
    if (at >= text.size()) return InvalidRun{text.size(), 0};
    const std::size_t length = sequenceLength(text, at);
    if (length == 0) {
      // For E2 82 41 the run is two bytes, since a valid sequence begins at 41.
      std::size_t runEnd = at + 1;
      while (runEnd < text.size() && sequenceLength(text, runEnd) == 0)
        ++runEnd;
      return InvalidRun{at, runEnd - at};
    }
    at += length;
  }
}

}  // namespace tarnwick::text
