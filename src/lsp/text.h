// The text of an open document as the editor changes it: a gap buffer, with
// the index of its lines split at the gap in the same way (the line starts
// before the gap as offsets from the start, those after it as distances from
// the end, which an edit at the gap leaves as they are). An edit costs time
// in proportion to its size, the lines it replaces and how far it is from
// the last edit, never the size of the whole text; a flat copy for a check
// costs the text's size once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/positions.h"

namespace tarnwick::lsp {

class EditableText {
 public:
  EditableText() = default;
  explicit EditableText(std::string text);

  std::size_t size() const { return buffer_.size() - (gapEnd_ - gapBegin_); }
  std::size_t lineCount() const { return head_.size() + tail_.size(); }

  // The byte offset of a position, clamped as LineIndex::offset clamps it.
  std::size_t offset(Position position, Encoding encoding) const;
  // Replaces the bytes from begin to end (clamped to the text) with those
  // of replacement.
  void replace(std::size_t begin, std::size_t end,
               std::string_view replacement);
  // The whole text in one piece.
  std::string flat() const;

 private:
  char at(std::size_t offset) const {
    return buffer_[offset < gapBegin_ ? offset : offset + gapEnd_ - gapBegin_];
  }
  std::size_t sequenceLength(std::size_t offset) const;
  std::size_t lineStart(std::size_t line) const;
  bool startsLine(std::size_t offset) const;
  void moveGap(std::size_t to);

  std::string buffer_;  // the text before the gap, the gap, the rest
  std::size_t gapBegin_ = 0, gapEnd_ = 0;
  std::vector<std::size_t> head_{0};  // line starts up to the gap
  std::vector<std::size_t> tail_;     // the others, nearest the gap last
};

}  // namespace tarnwick::lsp
