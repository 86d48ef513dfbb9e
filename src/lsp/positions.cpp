/*
 * Converts between byte offsets and line/character positions, and decides which bytes form
 * well-formed UTF-8. The constructor scans the text once and records where each line starts; line
 * and position search that table, while offset indexes it directly. Both conversions then walk a
 * single line, taking their steps from utf8SequenceLength, as printable does over a whole string.
 * A malformed byte counts as one step of one unit in both directions, so the two must change
 * together.
 */
#include "lsp/positions.h"

#include <algorithm>
#include <string>

namespace tarnwick::lsp {

std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  const unsigned char lead = byte(at);
  // Past the end, byte yields 0, which lands here too; the size test tells that from a real NUL
  // byte, whose length is 1.
  if (lead < 0x80) return at < text.size() ? 1 : 0;
  // The second byte's range depends on the lead byte (no overlong forms,
  // no surrogates, nothing above U+10FFFF); the others are 80-BF.
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text fails here or in the loop below, since the 0 read
  // there is under every lower bound.
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

std::string printable(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8SequenceLength(text, i);
    if (length > 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // Only one byte is escaped before decoding is tried again, so valid text right after a bad
      // byte survives: E2 82 41 becomes \xE2\x82A.
      const auto c = static_cast<unsigned char>(text[i]);
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
      ++i;
    }
  }
  return out;
}

// Only a view is kept, so the text must outlive the index. The leading 0 gives even an empty text
// one line.
LineIndex::LineIndex(std::string_view text) : text_(text) {
  starts_.push_back(0);
  if (text.find('\r') == std::string_view::npos) {
    // Line feeds only, as most texts have: found by the library's search.
    for (std::size_t at = text.find('\n'); at != std::string_view::npos;
         at = text.find('\n', at + 1))
      starts_.push_back(at + 1);
    return;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      starts_.push_back(i + 1);
    } else if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      starts_.push_back(i + 1);
    }
  }
}

std::int64_t LineIndex::line(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::int64_t>(after - starts_.begin()) - 1;
}

Position LineIndex::position(std::size_t offset, Encoding encoding,
                             bool roundUp) const {
  offset = std::min(offset, text_.size());
  const std::int64_t lineNumber = line(offset);
  const std::size_t start = starts_[static_cast<std::size_t>(lineNumber)];
  if (encoding == Encoding::utf8)
    return Position{lineNumber, static_cast<std::int64_t>(offset - start)};
  std::int64_t units = 0;
  for (std::size_t i = start; i < offset;) {
    const std::size_t length = utf8SequenceLength(text_, i);
    // A byte that is not UTF-8 shows as one replacement character.
    const std::size_t step = length ? length : 1;
    // For a four-byte character at the line's start and an offset 2 bytes in, this stops at 0
    // units; with roundUp the character is counted whole, giving 2.
    if (i + step > offset && !roundUp) break;
    units += length == 4 ? 2 : 1;
    i += step;
  }
  return Position{lineNumber, units};
}

std::size_t LineIndex::offset(Position position, Encoding encoding) const {
  if (position.line < 0) return 0;
  if (static_cast<std::size_t>(position.line) >= starts_.size())
    return text_.size();
  const std::size_t start = starts_[static_cast<std::size_t>(position.line)];
  // The line's end, its line break left out.
  std::size_t end = static_cast<std::size_t>(position.line) + 1 < starts_.size()
                        ? starts_[static_cast<std::size_t>(position.line) + 1]
                        : text_.size();
  if (end > start && text_[end - 1] == '\n') --end;
  if (end > start && text_[end - 1] == '\r') --end;
  if (position.character <= 0) return start;
  const auto wanted = static_cast<std::size_t>(position.character);
  if (encoding == Encoding::utf8) {
    std::size_t at = std::min(start + wanted, end);
    // Never inside a character.
    while (at > start && at < end &&
           (static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80 &&
           utf8SequenceLength(text_, at) == 0) {
      std::size_t lead = at;
      while (lead > start &&
             (static_cast<unsigned char>(text_[lead]) & 0xC0) == 0x80)
        --lead;
      const std::size_t length = utf8SequenceLength(text_, lead);
      // With C3 A9 at the line's start and character 1, the lead at 0 spans 2 bytes, so the result
      // moves back to 0. A stray continuation byte that no sequence covers keeps its own offset.
      if (length && lead + length > at) at = lead;
      break;
    }
    return at;
  }
  std::size_t units = 0;
  std::size_t i = start;
  while (i < end && units < wanted) {
    const std::size_t length = utf8SequenceLength(text_, i);
    const std::size_t width = length == 4 ? 2 : 1;
    if (units + width > wanted) break;  // inside a surrogate pair
    units += width;
    i += length ? length : 1;
  }
  return i;
}

}  // namespace tarnwick::lsp
