#include "lsp/received_text.h"

#include <cstddef>
#include <string_view>

#include "lsp/positions.h"

namespace tarnwick::lsp {
namespace {

// A raw byte b (0x80 to 0xFF) travels as the character U+10FF00 + b, of the
// private use plane: in UTF-8 F4 8F BE|BF xx. A character of that range
// that the message really holds travels as the markers of its four bytes,
// so that every text comes back exactly.
bool isMarker(std::string_view text, std::size_t at) {
  return at + 3 < text.size() && static_cast<unsigned char>(text[at]) == 0xF4 &&
         static_cast<unsigned char>(text[at + 1]) == 0x8F &&
         (static_cast<unsigned char>(text[at + 2]) & 0xFE) == 0xBE &&
         utf8SequenceLength(text, at) == 4;
}

void appendMarker(std::string& out, unsigned char byte) {
  out += static_cast<char>(0xF4);
  out += static_cast<char>(0x8F);
  out += static_cast<char>(0xBC | (byte >> 6));
  out += static_cast<char>(0x80 | (byte & 0x3F));
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a \uXXXX escape at text[at], or -1.
long escapedUnit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
    return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hexValue(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

}  // namespace

Mended mendMessage(std::string& message) {
  Mended mended;
  const std::string_view text = message;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const long unit = escapedUnit(text, i);
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      const long low = escapedUnit(text, i + 6);
      if (unit <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
        out.append(text.substr(i, 12));  // a pair: one character
        i += 12;
      } else {
        out += "\\ufffd";
        mended.changed = true;
        i += 6;
      }
      continue;
    }
    if (text[i] == '\\' && i + 1 < text.size()) {
      out.append(text.substr(i, 2));  // any other escape, "\\" among them
      i += 2;
      continue;
    }
    const std::size_t length = utf8SequenceLength(text, i);
    if (length == 0 || isMarker(text, i)) {
      const std::size_t bytes = length ? length : 1;
      for (std::size_t b = i; b < i + bytes; ++b)
        appendMarker(out, static_cast<unsigned char>(text[b]));
      mended.changed = mended.marked = true;
      i += bytes;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  if (mended.changed) message = std::move(out);
  return mended;
}

void unmarkBytes(std::string& text) {
  std::size_t to = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (isMarker(text, i)) {
      text[to++] = static_cast<char>(
          ((static_cast<unsigned char>(text[i + 2]) & 3) << 6) |
          (static_cast<unsigned char>(text[i + 3]) & 0x3F));
      i += 4;
    } else {
      text[to++] = text[i++];
    }
  }
  text.resize(to);
}

}  // namespace tarnwick::lsp
