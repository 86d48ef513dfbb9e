#include "lexer/token_list.h"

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

}  // namespace tarnwick
