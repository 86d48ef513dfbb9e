// Editor positions: a line and a character counted in UTF-16 code units (the
// protocol's default) or in bytes of UTF-8, and the byte offsets the checker
// works in. A line ends at "\n", "\r\n" or a lone "\r", as the protocol says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarnwick::lsp {

enum class Encoding { utf16, utf8 };

struct Position {
  std::int64_t line = 0;
  std::int64_t character = 0;
};

class LineIndex {
 public:
  explicit LineIndex(std::string_view text);

  // The position of a byte offset (clamped to the text). An offset inside a
  // multi-byte character stands for that character's start, or its end when
  // roundUp is set.
  Position position(std::size_t offset, Encoding encoding,
                    bool roundUp = false) const;
  // The byte offset of a position; a line past the end means the end of the
  // text, a character past the end of its line the end of that line, and a
  // character inside a UTF-16 surrogate pair the start of the pair.
  std::size_t offset(Position position, Encoding encoding) const;
  // The line of a byte offset.
  std::int64_t line(std::size_t offset) const;
  // The index of the same bytes at another place (a copy of its text),
  // without counting its lines again.
  void moveTo(std::string_view sameText) { text_ = sameText; }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;  // the offset of every line's first byte
};

// The length of the UTF-8 sequence that starts at text[at], or 0 when the
// bytes there are not well-formed UTF-8.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

// The text with every byte that is not part of well-formed UTF-8 written as
// \xHH (upper-case hexadecimal), so that it can go into JSON.
std::string printable(std::string_view text);

}  // namespace tarnwick::lsp
