#include "lsp/text.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tarnwick::lsp {

EditableText::EditableText(std::string text) : buffer_(std::move(text)) {
  gapBegin_ = gapEnd_ = buffer_.size();
  const std::string_view bytes = buffer_;
  if (bytes.find('\r') == std::string_view::npos) {
    // Line feeds only, as most texts have: found by the library's search.
    for (std::size_t at = bytes.find('\n'); at != std::string_view::npos;
         at = bytes.find('\n', at + 1))
      head_.push_back(at + 1);
    return;
  }
  for (std::size_t at = 1; at <= bytes.size(); ++at)
    if (startsLine(at)) head_.push_back(at);
}

bool EditableText::startsLine(std::size_t offset) const {
  if (offset == 0 || offset > size()) return offset == 0;
  const char before = at(offset - 1);
  return before == '\n' ||
         (before == '\r' && (offset == size() || at(offset) != '\n'));
}

std::size_t EditableText::sequenceLength(std::size_t offset) const {
  char bytes[4];
  std::size_t count = 0;
  for (; count < 4 && offset + count < size(); ++count)
    bytes[count] = at(offset + count);
  return utf8SequenceLength(std::string_view(bytes, count), 0);
}

std::size_t EditableText::lineStart(std::size_t line) const {
  if (line < head_.size()) return head_[line];
  return size() - tail_[tail_.size() - 1 - (line - head_.size())];
}

std::size_t EditableText::offset(Position position, Encoding encoding) const {
  if (position.line < 0) return 0;
  const auto line = static_cast<std::size_t>(position.line);
  if (line >= lineCount()) return size();
  const std::size_t start = lineStart(line);
  std::size_t end = line + 1 < lineCount() ? lineStart(line + 1) : size();
  if (end > start && at(end - 1) == '\n') --end;
  if (end > start && at(end - 1) == '\r') --end;
  if (position.character <= 0) return start;
  const auto wanted = static_cast<std::size_t>(position.character);
  std::size_t units = 0, i = start;
  // Character by character, so that an offset never falls inside one: a
  // byte count inside a UTF-8 sequence, or a unit count inside a surrogate
  // pair, stands for the character's start.
  while (i < end && units < wanted) {
    const std::size_t length = sequenceLength(i);
    const std::size_t width = encoding == Encoding::utf8 ? (length ? length : 1)
                              : length == 4              ? 2
                                                         : 1;
    if (units + width > wanted) break;
    units += width;
    i += length ? length : 1;
  }
  return i;
}

void EditableText::moveGap(std::size_t to) {
  if (to < gapBegin_) {
    const std::size_t count = gapBegin_ - to;
    std::memmove(buffer_.data() + gapEnd_ - count, buffer_.data() + to, count);
    gapBegin_ = to;
    gapEnd_ -= count;
    while (head_.back() > to) {
      tail_.push_back(size() - head_.back());
      head_.pop_back();
    }
  } else if (to > gapBegin_) {
    const std::size_t count = to - gapBegin_;
    std::memmove(buffer_.data() + gapBegin_, buffer_.data() + gapEnd_, count);
    gapBegin_ += count;
    gapEnd_ += count;
    while (!tail_.empty() && size() - tail_.back() <= to) {
      head_.push_back(size() - tail_.back());
      tail_.pop_back();
    }
  }
}

void EditableText::replace(std::size_t begin, std::size_t end,
                           std::string_view replacement) {
  end = std::min(end, size());
  begin = std::min(begin, end);
  moveGap(begin);
  // The line starts that the bytes around the edit decide go, and come
  // back as the new bytes decide.
  while (head_.size() > 1 && head_.back() >= begin) head_.pop_back();
  while (!tail_.empty() && size() - tail_.back() <= end) tail_.pop_back();
  gapEnd_ += end - begin;
  if (replacement.size() > gapEnd_ - gapBegin_) {
    // A new gap with room for the next edits too: a 64th of the text, so
    // that growing costs little both in copies and in memory.
    const std::size_t gap =
        replacement.size() + std::max<std::size_t>(4096, size() / 64);
    std::string grown(size() + gap, '\0');
    std::memcpy(grown.data(), buffer_.data(), gapBegin_);
    const std::size_t after = buffer_.size() - gapEnd_;
    std::memcpy(grown.data() + grown.size() - after, buffer_.data() + gapEnd_,
                after);
    gapEnd_ = grown.size() - after;
    buffer_ = std::move(grown);
  }
  std::memcpy(buffer_.data() + gapBegin_, replacement.data(),
              replacement.size());
  gapBegin_ += replacement.size();
  for (std::size_t at = std::max<std::size_t>(begin, 1); at <= gapBegin_; ++at)
    if (startsLine(at)) head_.push_back(at);
}

std::string EditableText::flat() const {
  std::string text;
  text.reserve(size());
  text.append(buffer_.data(), gapBegin_);
  text.append(buffer_.data() + gapEnd_, buffer_.size() - gapEnd_);
  return text;
}

}  // namespace tarnwick::lsp
