// Character columns: code points, each invalid byte one, a tab one, the byte
// order mark at the start not counted; where ranges end; the first run of
// bytes that is not valid UTF-8. The library's public calls are the same.
#include "lexer/text_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tarnwick/syntax.h"

namespace tarnwick::text {
namespace {

// The offset counts bytes from 0, while the column counts characters from 1, so offset 0 gives
// column 1. The expected lineStart is the byte offset of the first byte of the line that holds the
// offset: in "ab\ncd@", offset 5 lies on the line starting at 3 and has c and d before it, which
// gives column 3.
struct ColumnCase {
  const char* name;
  std::string_view text;
  std::size_t offset;
  std::size_t lineStart;
  std::size_t column;
};

// Offsets mostly at a '@' placed after what is counted.
constexpr ColumnCase kColumnCases[] = {
    {"start", "@", 0, 0, 1},
    {"ascii", "abc@", 3, 0, 4},
    {"second line", "ab\ncd@", 5, 3, 3},
    {"at the line feed", "ab\ncd", 2, 0, 3},
    {"just after the line feed", "ab\ncd", 3, 3, 1},
    {"tab counts one", "\t\t@", 2, 0, 3},
    {"two-byte", "\xC3\xA9@", 2, 0, 2},
    {"three-byte", "\xE2\x82\xAC\xE2\x82\xAC@", 6, 0, 3},
    {"four-byte", "\xF0\x9F\x98\x80@", 4, 0, 2},
    {"invalid lead bytes", "\xFF\xFE@", 2, 0, 3},
    {"lone continuation bytes", "\x80\xBF@", 2, 0, 3},
    {"truncated two-byte", "\xC3@", 1, 0, 2},
    {"truncated three-byte", "\xE2\x82@", 2, 0, 3},
    {"truncated four-byte", "\xF0\x9F\x98@", 3, 0, 4},
    {"truncated at the end", "a\xF0\x9F", 3, 0, 4},
    {"overlong two-byte", "\xC0\xAF@", 2, 0, 3},
    {"overlong three-byte", "\xE0\x80\xAF@", 3, 0, 4},
    {"overlong four-byte", "\xF0\x80\x80\xAF@", 4, 0, 5},
    {"surrogate", "\xED\xA0\x80@", 3, 0, 4},
    {"above U+10FFFF", "\xF4\x90\x80\x80@", 4, 0, 5},
    {"highest code point", "\xF4\x8F\xBF\xBF@", 4, 0, 2},
    {"inside a character", "\xC3\xA9@", 1, 0, 2},
    {"byte order mark", "\xEF\xBB\xBF@", 3, 0, 1},
    {"inside the byte order mark", "\xEF\xBB\xBF@", 1, 0, 1},
    {"byte order mark only at the start", "a\n\xEF\xBB\xBF@", 5, 2, 2},
    {"byte order mark and text", "\xEF\xBB\xBF\xC3\xA9@", 5, 0, 2},
    {"after a CR LF line", "ab\r\ncd@", 6, 4, 3},
    {"lone carriage return counts", "a\rb@", 3, 0, 4},
    {"before the carriage return", "ab\r\ncd", 2, 0, 3},
    {"past the end", "ab", 9, 0, 3},
    {"empty text", "", 0, 0, 1},
};

TEST(TextColumns, Column) {
  for (const ColumnCase& c : kColumnCases) {
    SCOPED_TRACE(c.name);
    // A line feed belongs to the line it ends: in "ab\ncd", offset 2 still has line start 0, and
    // only offset 3 begins the next line. An offset past the end counts as the end, so 9 in "ab"
    // gives column 3.
    EXPECT_EQ(lineStart(c.text, c.offset), c.lineStart);
    EXPECT_EQ(characterColumn(c.text, c.offset), c.column);
    EXPECT_EQ(tarnwick::characterColumn(c.text, c.offset), c.column);
  }
}

// The expected end is exclusive, the position just after the last character of the range. In "x :=
// 1", offset 2 and length 2 cover columns 3 and 4, so the end column is 5. An empty range ends
// where it starts.
struct RangeCase {
  const char* name;
  std::string_view text;
  std::size_t offset;
  std::size_t length;
  std::uint64_t endLine;
  std::size_t endColumn;
};

constexpr RangeCase kRangeCases[] = {
    {"empty", "ab", 1, 0, 1, 2},
    {"empty at the end", "ab", 2, 0, 1, 3},
    {"one byte", "ab", 1, 1, 1, 3},
    {"token", "x := 1", 2, 2, 1, 5},
    {"two-byte character", "a\xC3\xA9", 1, 2, 1, 3},
    {"four-byte character", "\xF0\x9F\x98\x80", 0, 4, 1, 2},
    {"invalid byte", "a\xFF", 1, 1, 1, 3},
    {"ends inside a character", "\xC3\xA9", 0, 1, 1, 2},
    {"over a tab", "\"\t\"", 0, 3, 1, 4},
    {"over lines", "/* a\nbc\nd", 0, 9, 3, 2},
    {"ends with a line feed", "\"a\n", 0, 3, 1, 4},
    {"ends with CR LF", "ab\r\n", 0, 4, 1, 5},
    {"after CR LF lines", "\"\r\nab", 0, 5, 2, 3},
    {"byte order mark", "\xEF\xBB\xBFx", 0, 3, 1, 1},
    {"cut at the end", "abc", 1, 99, 1, 4},
};

TEST(TextColumns, RangeEnd) {
  for (const RangeCase& c : kRangeCases) {
    SCOPED_TRACE(c.name);
    // The last argument is the line on which the range starts, here 1 in each case, since no case
    // has a line feed before its offset.
    const TextPosition end = rangeEnd(c.text, c.offset, c.length, 1);
    EXPECT_EQ(end.line, c.endLine);
    EXPECT_EQ(end.column, c.endColumn);
  }
}

TEST(TextColumns, RangeEndCountsFromTheStartLine) {
  const TextPosition end = rangeEnd("a\nb\n\"c\nd", 4, 4, 3);
  EXPECT_EQ(end.line, 4u);
  EXPECT_EQ(end.column, 2u);
}

TEST(TextColumns, SequenceLengthAndCodePoint) {
  struct Case {
    std::string_view text;
    std::size_t length;
    char32_t codePoint;
  };
  // The valid cases sit at the limits of each length, the others just beyond. E0 A0 80 is 0x800,
  // the first code point that needs three bytes; E0 9F BF would be 0x7FF, which fits in two, so
  // its length is 0. ED BF BF would be a surrogate, and F5 80 80 80 would lie above 0x10FFFF.
  constexpr Case kCases[] = {
      {"A", 1, U'A'},
      {"\x7F", 1, 0x7F},
      {"\xC2\x80", 2, 0x80},
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xED\x9F\xBF", 3, 0xD7FF},
      {"\xEE\x80\x80", 3, 0xE000},
      {"\xEF\xBF\xBF", 3, 0xFFFF},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC1\xBF", 0, 0},
      {"\xE0\x9F\xBF", 0, 0},
      {"\xED\xBF\xBF", 0, 0},
      {"\xF0\x8F\xBF\xBF", 0, 0},
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xC3\x41", 0, 0},
      {"\xE2\x82\x41", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : kCases) {
    // PrintToString escapes bytes that are not printable, so a failure message stays readable for
    // these texts.
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(sequenceLength(c.text, 0), c.length);
    EXPECT_EQ(tarnwick::utf8SequenceLength(c.text, 0), c.length);
    // codePoint is given the length that sequenceLength found, so it is asked only where there is
    // a valid sequence. The public call takes no length and answers U+FFFD for an invalid or empty
    // text.
    if (c.length != 0) {
      EXPECT_EQ(codePoint(c.text, 0, c.length), c.codePoint);
    }
    EXPECT_EQ(tarnwick::utf8CodePoint(c.text, 0),
              c.length != 0 ? c.codePoint : U'\uFFFD');
  }
}

// Long runs of ASCII around the bytes, so that the sixteen- and 64-byte
// steps of the search meet them at every place in a block.
TEST(TextColumns, FirstInvalidUtf8) {
  struct Case {
    const char* name;
    std::string_view bytes;  // placed after `before` bytes of ASCII
    std::size_t offset;      // in bytes, -1 for none
    std::size_t length;
  };
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // A run goes on over adjacent invalid bytes and ends at the first valid character, be it ASCII
  // or longer: FF C3 A9 gives length 1, as C3 A9 is valid.
  constexpr Case kCases[] = {
      {"ASCII only", "abc", kNone, 0},
      {"valid characters", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", kNone, 0},
      {"lone continuation",
       "a\x80"
       "b",
       1, 1},
      {"truncated two-byte", "\xC3(", 0, 1},
      {"truncated three-byte run", "\xE2\x82x", 0, 2},
      {"run of invalid bytes", "\xFF\xFE\xFDz", 0, 3},
      {"run up to a valid character", "\xFF\xC3\xA9", 0, 1},
      {"after a valid character", "\xC3\xA9\xC0\xAF", 2, 2},
      {"surrogate", "\xED\xA0\x80", 0, 3},
      {"at the end", "ab\xC3", 2, 1},
      {"only the first run",
       "\xFF"
       "a\xFE",
       0, 1},
  };
  // With 15 or 63 bytes in front, a character of several bytes starts on the last byte of a block
  // and continues in the next one.
  for (const std::size_t before : {0, 5, 15, 16, 63, 64, 100}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(before));
      // The spaces fill more than one 64-byte step after the bytes. They also end a truncated
      // sequence, so "at the end" means the end of the case's bytes, not of the text.
      const std::string text = std::string(before, 'x') + std::string(c.bytes) +
                               std::string(70, ' ');
      const InvalidRun run = firstInvalidUtf8(text);
      if (c.offset == kNone) {
        // No invalid byte is reported as an empty run at the end of the text.
        EXPECT_EQ(run.offset, text.size());
        EXPECT_EQ(run.length, 0u);
      } else {
        EXPECT_EQ(run.offset, before + c.offset);
        EXPECT_EQ(run.length, c.length);
      }
    }
  }
  // From a given offset on.
  EXPECT_EQ(firstInvalidUtf8("\xFF"
                             "ab\xFE",
                             1)
                .offset,
            3u);
  EXPECT_EQ(firstInvalidUtf8("", 0).length, 0u);
}

}  // namespace
}  // namespace tarnwick::text
