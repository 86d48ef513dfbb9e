// The server's pieces that work on bytes: positions in both encodings, the
// escaping of messages, file URIs and the framing of messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/positions.h"
#include "lsp/transport.h"
#include "lsp/uri.h"

namespace tarnwick::lsp {
namespace {

struct PositionCase {
  const char* text;
  std::size_t offset;
  Position utf16, utf8;
};

TEST(LineIndex, PositionsOfOffsetsInBothEncodings) {
  // "ä" is 2 bytes and 1 UTF-16 unit, "😀" 4 bytes and 2 units; lines end
  // at "\n", "\r\n" and a lone "\r".
  const PositionCase cases[] = {
      {"ab\ncd", 4, {1, 1}, {1, 1}},
      {"\xC3\xA4x", 2, {0, 1}, {0, 2}},
      {"\xF0\x9F\x98\x80x", 4, {0, 2}, {0, 4}},
      {"a\r\nb", 3, {1, 0}, {1, 0}},
      {"a\rb\rc", 4, {2, 0}, {2, 0}},
      {"a\r\n", 3, {1, 0}, {1, 0}},
      {"\xC3x", 1, {0, 1}, {0, 1}},  // a byte that is not UTF-8: one unit
      {"abc", 99, {0, 3}, {0, 3}},   // past the end: the end
  };
  for (const PositionCase& c : cases) {
    const LineIndex lines(c.text);
    const Position utf16 = lines.position(c.offset, Encoding::utf16);
    const Position utf8 = lines.position(c.offset, Encoding::utf8);
    EXPECT_EQ(utf16.line, c.utf16.line) << c.text;
    EXPECT_EQ(utf16.character, c.utf16.character) << c.text;
    EXPECT_EQ(utf8.line, c.utf8.line) << c.text;
    EXPECT_EQ(utf8.character, c.utf8.character) << c.text;
    EXPECT_EQ(lines.offset(utf16, Encoding::utf16),
              std::min<std::size_t>(c.offset, std::string(c.text).size()))
        << c.text;
  }
}

TEST(LineIndex, OffsetsOfPositionsAreClampedAndNeverSplitACharacter) {
  const LineIndex lines("\xF0\x9F\x98\x80z\r\nend");
  // Inside the surrogate pair: the start of the character.
  EXPECT_EQ(lines.offset({0, 1}, Encoding::utf16), 0u);
  EXPECT_EQ(lines.offset({0, 2}, Encoding::utf16), 4u);
  // Past the end of a line: the end of that line, before its line break.
  EXPECT_EQ(lines.offset({0, 50}, Encoding::utf16), 5u);
  EXPECT_EQ(lines.offset({0, 50}, Encoding::utf8), 5u);
  // Inside a UTF-8 sequence: its start.
  EXPECT_EQ(lines.offset({0, 2}, Encoding::utf8), 0u);
  // A line past the end, or before the start.
  EXPECT_EQ(lines.offset({9, 0}, Encoding::utf16), 10u);
  EXPECT_EQ(lines.offset({-1, 3}, Encoding::utf16), 0u);
  EXPECT_EQ(lines.offset({1, -4}, Encoding::utf16), 7u);
  // An end inside a character rounds up to the character's end.
  EXPECT_EQ(lines.position(1, Encoding::utf16, true).character, 2);
  EXPECT_EQ(lines.position(1, Encoding::utf16).character, 0);
}

TEST(Printable, BytesThatAreNotUtf8AreEscaped) {
  EXPECT_EQ(printable("\"\xC3\" unexpected"), "\"\\xC3\" unexpected");
  EXPECT_EQ(printable("\xC3\xA4 \xF0\x9F\x98\x80"),
            "\xC3\xA4 \xF0\x9F\x98\x80");
  // Overlong forms, surrogates and a cut sequence are not UTF-8.
  EXPECT_EQ(printable("\xC0\xAF"), "\\xC0\\xAF");
  EXPECT_EQ(printable("\xED\xA0\x80"), "\\xED\\xA0\\x80");
  EXPECT_EQ(printable("\xE2\x82"), "\\xE2\\x82");
}

TEST(Uri, PathsAndKeys) {
  EXPECT_EQ(pathOfUri("file:///models/a%20b/M.mo").value(), "/models/a b/M.mo");
  EXPECT_EQ(pathOfUri("file://host/x.mo").value(), "/x.mo");
  EXPECT_FALSE(pathOfUri("untitled:Untitled-1").has_value());
  EXPECT_EQ(uriOfPath("/a b/\xC3\xA4.mo"), "file:///a%20b/%C3%A4.mo");
  // Escaped differently, the same file.
  EXPECT_EQ(keyOfUri("file:///a%20b/M.mo"), keyOfUri("file:///a b/M.mo"));
  EXPECT_EQ(keyOfUri("untitled:1"), "untitled:1");
}

// Reads every message of the bytes; "!" stands for a malformed one.
std::vector<std::string> readAll(const std::string& bytes) {
  std::size_t at = 0;
  MessageReader reader([&](char* data, std::size_t size) {
    const std::size_t take = std::min(size, bytes.size() - at);
    bytes.copy(data, take, at);
    at += take;
    return take;
  });
  std::vector<std::string> messages;
  std::string body;
  for (;;) {
    const MessageReader::Result result = reader.next(body);
    if (result == MessageReader::Result::end) return messages;
    messages.push_back(result == MessageReader::Result::message ? body : "!");
  }
}

TEST(MessageReader, FramesAndMalformedHeaders) {
  using Messages = std::vector<std::string>;
  EXPECT_EQ(readAll("Content-Length: 2\r\n\r\n{}Content-Length: 1\r\n\r\n1"),
            (Messages{"{}", "1"}));
  // Other headers, any case, line feeds alone.
  EXPECT_EQ(readAll("content-type: x\ncontent-LENGTH:3\n\nabc"),
            (Messages{"abc"}));
  // No length, a length that is no number: malformed, and the next message
  // is still read.
  EXPECT_EQ(readAll("Content-Type: x\r\n\r\nContent-Length: 2\r\n\r\n[]"),
            (Messages{"!", "[]"}));
  EXPECT_EQ(readAll("Content-Length: 1x\r\n\r\nContent-Length: 1\r\n\r\n7"),
            (Messages{"!", "7"}));
  // A body cut short by the end of the input, and a length far beyond any
  // memory: the end, without allocating.
  EXPECT_EQ(readAll("Content-Length: 10\r\n\r\nabc"), Messages{});
  EXPECT_EQ(readAll("Content-Length: 99999999999999999999\r\n\r\n{}"),
            (Messages{"!"}));
}

}  // namespace
}  // namespace tarnwick::lsp
