// The token list: the tokens of one input in input order, 16 bytes each.
// A token's text is not stored as a view but as an offset into one range of
// text: the input, which the list keeps, followed by the list's appendix,
// which holds the texts whose escapes were replaced. Reading a token gives a
// ModelicaToken value whose text views that storage. The scanner fills the
// list through its Appender.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexer/token.h"

namespace tarnwick {

// The bytes the texts of one input's tokens are taken from. A parsed tree
// may share them, and then keeps them for as long as it lives.
struct TokenTexts {
  std::string source;    // the input and the line feed after it
  std::string appendix;  // unescaped texts, records of long tokens
};

class TokenList {
 public:
  // An empty list, of an empty input.
  TokenList() : texts_(std::make_shared<TokenTexts>()) {}
  // A list with no tokens yet of the input source, whose texts the tokens
  // will view.
  explicit TokenList(std::string source)
      : texts_(std::make_shared<TokenTexts>(TokenTexts{std::move(source), {}})),
        split_(texts_->source.size()) {}
  TokenList(const TokenList&) = delete;
  TokenList& operator=(const TokenList&) = delete;
  // A list moved from holds nothing and may only be assigned or destroyed.
  TokenList(TokenList&& other) noexcept
      : entries_(std::exchange(other.entries_, nullptr)),
        end_(std::exchange(other.end_, nullptr)),
        limit_(std::exchange(other.limit_, nullptr)),
        moved_(std::move(other.moved_)),
        made_(std::exchange(other.made_, 0)),
        texts_(std::move(other.texts_)),
        split_(other.split_),
        base_(other.base_) {}
  TokenList& operator=(TokenList&& other) noexcept {
    if (this != &other) {
      std::free(entries_);
      entries_ = std::exchange(other.entries_, nullptr);
      end_ = std::exchange(other.end_, nullptr);
      limit_ = std::exchange(other.limit_, nullptr);
      moved_ = std::move(other.moved_);
      made_ = std::exchange(other.made_, 0);
      texts_ = std::move(other.texts_);
      split_ = other.split_;
      base_ = other.base_;
    }
    return *this;
  }
  ~TokenList() { std::free(entries_); }

  std::size_t size() const { return static_cast<std::size_t>(end_ - entries_); }
  bool empty() const { return end_ == entries_; }

  // The line alone, without building the token.
  std::uint32_t line(std::size_t i) const { return entries_[i].line; }
  // The kind alone, without building the token: for skipping and look-ahead.
  // Once a scan has finished, the kind at size() is END_OF_INPUT, so that a
  // walk over the kinds stops without testing the index.
  TokenKind kind(std::size_t i) const {
    return static_cast<TokenKind>(entries_[i].offsetAndKind >> kKindShift);
  }

  // The token as a value; its text stays valid while the list (or a holder
  // of its texts) lives.
  ModelicaToken operator[](std::size_t i) const {
    std::uint64_t offset;
    std::uint64_t size;
    resolve(entries_[i], offset, size);
    return ModelicaToken{std::string_view(at(offset), size), kind(i),
                         entries_[i].line};
  }

  ModelicaToken back() const { return (*this)[size() - 1]; }

  // Where the token lies in the input: the offset of its first byte and its
  // length in bytes (which differ from its text's when escapes were
  // replaced). In a list over a window, the offset in the whole input.
  void sourceRange(std::size_t i, std::uint64_t& offset,
                   std::uint64_t& size) const;

  // The texts of strings and quoted identifiers with escapes are made after
  // the scan, into the appendix: a token's text is its input bytes until
  // then. Makes those of the quoted identifiers only (and the room for the
  // rest, so that making them later allocates nothing), or of every such
  // token, or of the quoted identifiers without room for the rest (for a
  // reader that never asks for them); what was made once is not made again.
  enum class Unescape { identifiers, all, namesOnly };
  void unescapeTexts(Unescape which);
  // The text of token i, made in scratch if it has escapes that were not
  // replaced yet: for a message about a token of a list whose string texts
  // are made on request.
  std::string_view text(std::size_t i, std::string& scratch) const;

  // Walks the list from first to last, yielding token values.
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = ModelicaToken;
    using difference_type = std::ptrdiff_t;
    using reference = ModelicaToken;
    using pointer = void;

    const_iterator() = default;
    ModelicaToken operator*() const { return (*list_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const const_iterator& other) const {
      return index_ == other.index_;
    }

   private:
    friend class TokenList;
    const_iterator(const TokenList* list, std::size_t index)
        : list_(list), index_(index) {}

    const TokenList* list_ = nullptr;
    std::size_t index_ = 0;
  };

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  // Keeps the first count tokens (count <= size()) and drops the others,
  // as a scan that stopped before them would have left the list.
  void truncate(std::size_t count) {
    end_ = entries_ + count;
    while (!moved_.empty() && moved_.back().index >= count) moved_.pop_back();
    if (made_ > moved_.size()) made_ = moved_.size();
  }

  // Puts the END_OF_INPUT entry after the last token, where a scan that
  // failed or has not begun left none.
  void terminate() { Appender(*this).terminate(); }
  // Drops every token and the texts made of them (the input stays), for a
  // reader that has read them all: the list of a PiecewiseScan.
  void clear();
  // Hands the input back, the line feed the scan put after it removed, to
  // a reader done with the list, which is left without input or tokens and
  // may only be assigned or destroyed: another pass over the same bytes
  // needs no copy of them.
  std::string takeSource();

  // The entries there is room for without growing.
  std::size_t capacity() const {
    return static_cast<std::size_t>(limit_ - entries_);
  }
  void reserve(std::size_t count) {
    if (count > static_cast<std::size_t>(limit_ - entries_)) grow(count);
  }
  // Gives back the room past the END_OF_INPUT entry when it is more than a
  // quarter of the list: the list of a file denser in tokens than the first
  // estimate grew by doubling, and what it does not use is left to the
  // nodes of the tree that the parser makes next.
  void fit() {
    const auto used = static_cast<std::size_t>(end_ - entries_) + 1;
    if (static_cast<std::size_t>(limit_ - entries_) - used > used / 4)
      shrink(used);
  }

  // The texts of the tokens lie in the source, and in the appendix at the
  // offsets from source.size() on (from kWindowSplit on in a list over a
  // window).
  std::shared_ptr<const TokenTexts> texts() const { return texts_; }
  const std::string& source() const { return texts_->source; }

  // A list over a window of a larger input, which a scan reading the input
  // in blocks moves along it: the source holds the bytes of the window
  // (and a line feed after them), the entries their offsets in it, and
  // base is where the window begins in the input. The source may be
  // replaced or its bytes moved while the list is empty (the window moved
  // on) and grown while it is not (bytes added after the window), so the
  // appendix begins at a fixed offset, past any window.
  static constexpr std::uint64_t kWindowSplit = std::uint64_t{1} << 55;
  static TokenList window() {
    TokenList list;
    list.split_ = kWindowSplit;
    return list;
  }
  std::string& windowSource() { return texts_->source; }
  std::uint64_t base() const { return base_; }
  // The window moved on by the first bytes of its source: the entries'
  // offsets in it shift back by as many (every token lies past them).
  void rebase(std::uint64_t bytes);

  // The writing side, for the scanner: the entries as they are stored, and
  // the appender that stores them.
  static constexpr int kKindShift = 56;
  static constexpr std::uint64_t kOffsetMask =
      (std::uint64_t{1} << kKindShift) - 1;
  // The size of a token of 4 GiB or more: its offset is that of a record in
  // the appendix that holds the real offset and size.
  static constexpr std::uint32_t kLongSize = 0xFFFFFFFF;

  struct Entry {
    std::uint64_t offsetAndKind;  // offset in the low 56 bits, kind on top
    std::uint32_t size;
    std::uint32_t line;
  };
  static_assert(sizeof(Entry) == 16);
  static_assert(static_cast<int>(TokenKind::END_OF_INPUT) < 256);

  // Appends tokens with the list's end and limit held by itself, so that
  // in the scanner's loop they stay in registers (the list's own members
  // would be read back from memory after every store of an entry); they go
  // back to the list when it is destroyed.
  class Appender {
   public:
    explicit Appender(TokenList& list)
        : list_(list), end_(list.end_), limit_(list.limit_) {}
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;
    ~Appender() { list_.end_ = end_; }

    // Appends a token whose text is at offset. Only an input of 4 GiB or
    // more can hold a long token; the scanner of a smaller one saves the
    // test.
    template <bool kLongTokens>
    void push(std::uint64_t offset, std::size_t size, TokenKind kind,
              std::uint32_t line) {
      if (kLongTokens && size >= kLongSize) [[unlikely]] {
        offset = list_.pushLongRecord(offset, size);
        size = kLongSize;
      }
      if (end_ == limit_) [[unlikely]]
        grow(2 * static_cast<std::size_t>(limit_ - list_.entries_) + 16);
      *end_++ = Entry{offset | (static_cast<std::uint64_t>(kind) << kKindShift),
                      static_cast<std::uint32_t>(size), line};
    }
    // Notes the input range of the token about to be pushed, whose text
    // has escapes and will be made in the appendix (unescapeTexts).
    void noteEscaped(std::uint64_t offset, std::uint64_t size) {
      list_.moved_.push_back(Moved{
          static_cast<std::uint64_t>(end_ - list_.entries_), offset, size});
    }
    // For a writer of many entries at once (the block scanner): the place
    // of the next entry, room for n more entries past it, the count of
    // entries written there, and one entry written into room made before.
    Entry* position() const { return end_; }
    void advance(std::size_t n) { end_ += n; }
    void ensure(std::size_t n) {
      if (static_cast<std::size_t>(limit_ - end_) < n) [[unlikely]]
        grow(2 * static_cast<std::size_t>(limit_ - list_.entries_) + n);
    }
    void pushUnchecked(std::uint64_t offset, std::uint32_t size, TokenKind kind,
                       std::uint32_t line) {
      *end_++ = Entry{offset | (static_cast<std::uint64_t>(kind) << kKindShift),
                      size, line};
    }
    // Hands the end to the list, and takes it back, around the use of
    // another appender.
    void flush() { list_.end_ = end_; }
    void reload() {
      end_ = list_.end_;
      limit_ = list_.limit_;
    }
    // Puts the END_OF_INPUT entry after the last, not counted in size().
    void terminate() {
      if (end_ == limit_)
        grow(static_cast<std::size_t>(end_ - list_.entries_) + 1);
      *end_ = Entry{
          static_cast<std::uint64_t>(TokenKind::END_OF_INPUT) << kKindShift, 0,
          0};
    }

   private:
    void grow(std::size_t count) {
      list_.end_ = end_;
      list_.grow(count);
      end_ = list_.end_;
      limit_ = list_.limit_;
    }

    TokenList& list_;
    Entry* end_;
    Entry* limit_;
  };

 private:
  const char* at(std::uint64_t offset) const {
    return offset < split_ ? texts_->source.data() + offset
                           : texts_->appendix.data() + (offset - split_);
  }

  // The offset at which the appendix continues.
  std::uint64_t appendixEnd() const { return split_ + texts_->appendix.size(); }

  // Makes room for count entries in all (out of line: the push stays a
  // store and a compare). Throws std::bad_alloc when there is no memory.
  void grow(std::size_t count);
  // Cuts the room to count entries (at least the used ones and the end
  // entry); where the allocator cannot, the list stays as it is.
  void shrink(std::size_t count) noexcept;
  // Appends the record of a long token; returns the offset of the record.
  std::uint64_t pushLongRecord(std::uint64_t offset, std::uint64_t size);
  // The entries: a plain array of trivial values, grown like a vector (by
  // doubling) but in place where the allocator can.
  Entry* entries_ = nullptr;
  Entry* end_ = nullptr;
  Entry* limit_ = nullptr;
  // The offset and size an entry gives, through the record of a long token.
  void resolve(const Entry& entry, std::uint64_t& offset,
               std::uint64_t& size) const {
    offset = entry.offsetAndKind & kOffsetMask;
    size = entry.size;
    if (size == kLongSize) [[unlikely]] {
      // The entry leads to a record of the real offset and size.
      const char* record = at(offset);
      std::memcpy(&offset, record, sizeof offset);
      std::memcpy(&size, record + sizeof offset, sizeof size);
    }
  }
  // The input ranges of the tokens with escapes, in token order: few tokens
  // have them, so they cost no room in Entry. Once a token's text is made,
  // its entry leads into the appendix; until then, to its input bytes.
  struct Moved {
    std::uint64_t index;
    std::uint64_t offset;
    std::uint64_t size;
  };
  std::vector<Moved> moved_;
  // The tokens of moved_ before made_ have their texts made.
  std::size_t made_ = 0;
  std::shared_ptr<TokenTexts> texts_;
  // Where the appendix begins among the offsets: the size of the source,
  // or kWindowSplit in a list over a window.
  std::uint64_t split_ = 0;
  // Where the source begins in the input (a window's start, else 0).
  std::uint64_t base_ = 0;
};

static_assert(std::input_iterator<TokenList::const_iterator>);

}  // namespace tarnwick
