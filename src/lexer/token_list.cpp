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

void TokenList::sourceRange(std::size_t i, std::uint64_t& offset,
                            std::uint64_t& size) const {
  const Entry& entry = entries_[i];
  offset = entry.offsetAndKind & kOffsetMask;
  size = entry.size;
  if (size == kLongSize) {
    const char* record = at(offset);
    std::memcpy(&offset, record, sizeof offset);
    std::memcpy(&size, record + sizeof offset, sizeof size);
  }
  if (offset < texts_->source.size()) return;
  const auto moved = std::lower_bound(
      moved_.begin(), moved_.end(), i,
      [](const Moved& m, std::size_t index) { return m.index < index; });
  offset = moved->offset;
  size = moved->size;
}

}  // namespace tarnwick
