#include "lexer/token_list.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <type_traits>

namespace tarnwick {

std::uint64_t TokenList::pushLongRecord(std::uint64_t offset,
                                        std::uint64_t size) {
  const std::uint64_t record = appendixEnd();
  char bytes[sizeof offset + sizeof size];
  std::memcpy(bytes, &offset, sizeof offset);
  std::memcpy(bytes + sizeof offset, &size, sizeof size);
  texts_->appendix.append(bytes, sizeof bytes);
  return record;
}

void TokenList::grow(std::size_t count) {
  const auto used = static_cast<std::size_t>(end_ - entries_);
  if (count > SIZE_MAX / sizeof(Entry)) throw std::bad_alloc();
  static_assert(std::is_trivially_copyable_v<Entry>);
  void* grown = std::realloc(entries_, count * sizeof(Entry));
  if (!grown) throw std::bad_alloc();
  entries_ = static_cast<Entry*>(grown);
  end_ = entries_ + used;
  limit_ = entries_ + count;
}

void TokenList::shrink(std::size_t count) noexcept {
  const auto used = static_cast<std::size_t>(end_ - entries_);
  if (void* cut = std::realloc(entries_, count * sizeof(Entry))) {
    entries_ = static_cast<Entry*>(cut);
    end_ = entries_ + used;
    limit_ = entries_ + count;
  }
}

void TokenList::clear() {
  end_ = entries_;
  moved_.clear();
  made_ = 0;
  std::string& appendix = texts_->appendix;
  // What one long text needed is not kept for the rest of the input.
  if (appendix.capacity() > (std::size_t{1} << 20))
    std::string().swap(appendix);
  else
    appendix.clear();
  terminate();
}

std::string TokenList::takeSource() {
  std::string source = std::move(texts_->source);
  texts_->source.clear();
  texts_->appendix.clear();
  std::free(entries_);
  entries_ = end_ = limit_ = nullptr;
  moved_.clear();
  made_ = 0;
  if (!source.empty()) source.pop_back();
  return source;
}

void TokenList::rebase(std::uint64_t bytes) {
  for (Entry* entry = entries_; entry != end_; ++entry)
    if ((entry->offsetAndKind & kOffsetMask) < split_)
      entry->offsetAndKind -= bytes;
  for (Moved& moved : moved_) moved.offset -= bytes;
  base_ += bytes;
}

void TokenList::sourceRange(std::size_t i, std::uint64_t& offset,
                            std::uint64_t& size) const {
  resolve(entries_[i], offset, size);
  if (offset >= split_) {
    const auto moved = std::lower_bound(
        moved_.begin(), moved_.end(), i,
        [](const Moved& m, std::size_t index) { return m.index < index; });
    offset = moved->offset;
    size = moved->size;
  }
  offset += base_;
}

namespace {

unsigned char unescape(unsigned char c) {
  switch (c) {
    case 'a':
      return 7;
    case 'b':
      return 8;
    case 'f':
      return 12;
    case 'n':
      return 10;
    case 'r':
      return 13;
    case 't':
      return 9;
    case 'v':
      return 11;
    default:
      return c;
  }
}

// Appends the text of a token with escapes: its bytes, each backslash and
// the byte after it replaced by what they stand for. The scanner has seen
// that a byte follows every backslash.
void appendUnescaped(std::string& to, std::string_view bytes) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t backslash = bytes.find('\\', from);
    if (backslash == std::string_view::npos) break;
    to.append(bytes, from, backslash - from);
    to += static_cast<char>(
        unescape(static_cast<unsigned char>(bytes[backslash + 1])));
    from = backslash + 2;
  }
  to.append(bytes, from);
}

}  // namespace

void TokenList::unescapeTexts(Unescape which) {
  const std::uint64_t sourceSize = split_;
  for (std::size_t m = made_; m < moved_.size(); ++m) {
    Entry& entry = entries_[moved_[m].index];
    const auto kind = static_cast<TokenKind>(entry.offsetAndKind >> kKindShift);
    std::uint64_t offset;
    std::uint64_t size;
    resolve(entry, offset, size);
    if (offset >= sourceSize) continue;  // made before
    if (which != Unescape::all && kind != TokenKind::IDENT) continue;
    std::uint64_t textOffset = appendixEnd();
    appendUnescaped(texts_->appendix,
                    std::string_view(texts_->source.data() + offset, size));
    std::uint64_t textSize = appendixEnd() - textOffset;
    if (textSize >= kLongSize) {
      textOffset = pushLongRecord(textOffset, textSize);
      textSize = kLongSize;
    }
    entry.offsetAndKind =
        textOffset | (static_cast<std::uint64_t>(kind) << kKindShift);
    entry.size = static_cast<std::uint32_t>(textSize);
  }
  if (which == Unescape::all) {
    made_ = moved_.size();
    return;
  }
  if (which == Unescape::namesOnly) return;
  // Room for the texts left to make, so that making them later (when a
  // reader of the tokens first asks) allocates nothing and cannot fail:
  // a text is no longer than its bytes, plus the record of a long one.
  std::size_t room = 0;
  for (std::size_t m = made_; m < moved_.size(); ++m)
    room += moved_[m].size + 2 * sizeof(std::uint64_t);
  texts_->appendix.reserve(texts_->appendix.size() + room);
}

std::string_view TokenList::text(std::size_t i, std::string& scratch) const {
  std::uint64_t offset;
  std::uint64_t size;
  resolve(entries_[i], offset, size);
  const std::string_view bytes(at(offset), size);
  // In the input, only a string or a quoted identifier with escapes holds
  // a backslash (a comment may too, and is its bytes).
  if (offset >= split_ ||
      (kind(i) != TokenKind::STRING && kind(i) != TokenKind::IDENT) ||
      bytes.find('\\') == std::string_view::npos)
    return bytes;
  scratch.clear();
  appendUnescaped(scratch, bytes);
  return scratch;
}

}  // namespace tarnwick
