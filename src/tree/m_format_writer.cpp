// The .m format: one line per node in pre-order, indented by one space per
// level, each line one item of the format's printable encoding.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tree/node.h"
#include "tree/output_buffer.h"
#include "tree/writers.h"

namespace tarnwick {
namespace {

void appendLeaf(std::string& out, const ModelicaLeafNode& leaf) {
  const ModelicaToken token{leaf.text(), leaf.kind(), 0};
  std::string_view text = token.text;
  switch (token.kind) {
    case TokenKind::FALSE_:
      out += "%&falseG";
      return;
    case TokenKind::TRUE_:
      out += "%%trueG";
      return;
    case TokenKind::UNSIGNED_REAL:
      appendReal(out, realValue(text));
      return;
    case TokenKind::UNSIGNED_INTEGER:
      appendInteger(out, integerValue(text));
      return;
    case TokenKind::IDENT:
      out += "-%&IDENTG6#";
      break;
    case TokenKind::STRING:
      // The scanner keeps the enclosing double quotes in the text.
      out += "-%'STRINGG6#";
      text = text.size() >= 2 ? text.substr(1, text.size() - 2)
                              : std::string_view();
      break;
    default:
      break;
  }
  out += 'Q';
  appendUnsigned(out, static_cast<std::uint32_t>(text.size()));
  appendChars(out, text);
  out += "6\"";
}

void write(OutputBuffer& buffer, const ModelicaNode& root, int rootDepth) {
  // Pre-order with an explicit stack of the nodes still to be written.
  struct Item {
    const ModelicaNode* node;
    std::size_t depth;
  };
  std::vector<Item> stack{
      {&root, static_cast<std::size_t>(rootDepth > 0 ? rootDepth : 0)}};
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    buffer.spaces(item.depth);
    if (const ModelicaInternalNode* inner = item.node->asInternal()) {
      std::string_view name = nodeKindName(inner->kind());
      buffer.text += "-%";
      appendUnsigned(buffer.text, static_cast<std::uint32_t>(name.size()));
      buffer.text += name;  // node kind names need no encoding
      buffer.text += "G6";
      appendUnsigned(buffer.text, inner->childCount() + 1);
      // Pushed in order and then reversed, so that they pop in order.
      const std::size_t mark = stack.size();
      for (const ModelicaNode* child = inner->firstChild(); child;
           child = child->nextSibling())
        stack.push_back({child, item.depth + 1});
      std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark),
                   stack.end());
    } else {
      appendLeaf(buffer.text, *item.node->asLeaf());
    }
    buffer.endLine();
  }
}

}  // namespace

void appendUnsigned(std::string& out, std::uint32_t n) {
  if (n <= 57) {
    out += static_cast<char>(33 + n);
    return;
  }
  // Hexadecimal digits, least significant first; the most significant one
  // is marked by a letter of its own range.
  while (n >= 16) {
    out += static_cast<char>(91 + (n & 15));
    n >>= 4;
  }
  out += static_cast<char>(107 + n);
}

void appendChars(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 33 && c <= 122) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '~';
    } else {
      out += '|';
      appendUnsigned(out, c);
    }
  }
}

void appendInteger(std::string& out, std::int32_t value) {
  std::uint32_t magnitude = static_cast<std::uint32_t>(value);
  if (value < 0) {
    out += '!';
    magnitude = 0u - magnitude;
  } else {
    out += '"';
  }
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>(33 + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  appendUnsigned(out, static_cast<std::uint32_t>(count));
  out.append(digits, count);
}

void appendReal(std::string& out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  static const char hex[] = "0123456789ABCDEF";
  out += ']';
  for (int shift = 60; shift >= 0; shift -= 4) out += hex[(bits >> shift) & 15];
}

std::int32_t integerValue(std::string_view digits) {
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > 2147483647) return 2147483647;
  }
  return static_cast<std::int32_t>(value);
}

double realValue(std::string_view text) {
  // strtod in the C locale (the program never changes it) reads the longest
  // decimal prefix: "1e" and "1e+" are 1, ".5e" is 0.5. It rounds to the
  // nearest double, gives infinity beyond the largest one and the nearest
  // subnormal or zero below the smallest normal one.
  std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);
}

std::ostream& ModelicaNode::writeMFormat(std::ostream& out, int depth) const {
  OutputBuffer buffer(out);
  write(buffer, *this, depth);
  return out;
}

}  // namespace tarnwick
