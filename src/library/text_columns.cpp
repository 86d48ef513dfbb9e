// The public calls on the characters of a text, which the lexer layer
// counts (lexer/text_columns.h).
#include "lexer/text_columns.h"

#include "tarnwick/syntax.h"

namespace tarnwick {
inline namespace v1 {

std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  return text::sequenceLength(text, at);
}

char32_t utf8CodePoint(std::string_view text, std::size_t at) {
  const std::size_t length = text::sequenceLength(text, at);
  return length == 0 ? U'\uFFFD' : text::codePoint(text, at, length);
}

std::size_t characterColumn(std::string_view text, std::size_t offset) {
  return text::characterColumn(text, offset);
}

std::size_t SyntaxTree::characterColumn(std::size_t offset) const {
  const std::string_view bytes = source();
  return offset > bytes.size() ? 0 : text::characterColumn(bytes, offset);
}

}  // namespace v1
}  // namespace tarnwick
