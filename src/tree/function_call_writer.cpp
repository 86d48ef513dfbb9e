// The function-call format: every internal node is its kind name applied to
// its children, one child per line, indented by three spaces per level.
#include <algorithm>
#include <vector>

#include "tree/node.h"
#include "tree/output_buffer.h"
#include "tree/writers.h"

namespace tarnwick {
namespace {

// The two-character escapes; 0 where a byte has none.
char escapeLetter(unsigned char c) {
  switch (c) {
    case 7:
      return 'a';
    case 8:
      return 'b';
    case 9:
      return 't';
    case 10:
      return 'n';
    case 11:
      return 'v';
    case 12:
      return 'f';
    case 13:
      return 'r';
    case 27:
      return 'e';
    default:
      return 0;
  }
}

bool printable(unsigned char c) { return c >= 32 && c <= 126; }

void appendLeaf(std::string& out, const ModelicaLeafNode& leaf) {
  const ModelicaToken token{leaf.text(), leaf.kind(), 0};
  switch (token.kind) {
    case TokenKind::FALSE_:
    case TokenKind::TRUE_:
    case TokenKind::UNSIGNED_REAL:
    case TokenKind::UNSIGNED_INTEGER:
      out += token.text;
      break;
    case TokenKind::IDENT:
      out += "IDENT(";
      appendQuoted(out, token.text);
      out += ')';
      break;
    case TokenKind::STRING: {
      // The scanner keeps the enclosing double quotes in the text.
      std::string_view text = token.text;
      out += "STRING(";
      appendQuoted(out, text.size() >= 2 ? text.substr(1, text.size() - 2)
                                         : std::string_view());
      out += ')';
      break;
    }
    default:
      out += '"';
      out += token.text;
      out += '"';
      break;
  }
}

void write(OutputBuffer& buffer, const ModelicaNode& root, int rootDepth) {
  // An explicit stack of what is still to be written: nodes, each with its
  // depth and whether it is the first child of its parent, and the closing
  // parentheses of the internal nodes begun.
  struct Item {
    const ModelicaNode* node;  // null for a closing parenthesis
    std::uint32_t depth;
    bool first;
  };
  std::vector<Item> stack{
      {&root, static_cast<std::uint32_t>(rootDepth > 0 ? rootDepth : 0), true}};
  bool isRoot = true;
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    if (!item.node) {
      buffer.text += ')';
      continue;
    }
    if (!isRoot) {
      if (!item.first) buffer.text += ',';
      buffer.endLine();
    }
    isRoot = false;
    buffer.spaces(3 * static_cast<std::size_t>(item.depth));
    if (const ModelicaInternalNode* inner = item.node->asInternal()) {
      buffer.text += nodeKindName(inner->kind());
      buffer.text += '(';
      stack.push_back({nullptr, 0, false});
      // Pushed in order and then reversed, so that they pop in order.
      const std::size_t mark = stack.size();
      const ModelicaNode* first = inner->firstChild();
      for (const ModelicaNode* child = first; child;
           child = child->nextSibling())
        stack.push_back({child, item.depth + 1, child == first});
      std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark),
                   stack.end());
    } else {
      appendLeaf(buffer.text, *item.node->asLeaf());
      buffer.flushIfFull();
    }
  }
}

}  // namespace

void appendQuoted(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    if (!printable(c) && !escapeLetter(c)) {
      // A byte without an escape: the whole text goes out as its byte values.
      out += "convert([";
      bool first = true;
      for (unsigned char b : text) {
        if (!first) out += ',';
        first = false;
        out += std::to_string(static_cast<unsigned>(b));
      }
      out += "],bytes)";
      return;
    }
  }
  out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (printable(c)) {
      out += static_cast<char>(c);
    } else {
      out += '\\';
      out += escapeLetter(c);
    }
  }
  out += '"';
}

std::ostream& ModelicaNode::writeFunctionCall(std::ostream& out,
                                              int depth) const {
  OutputBuffer buffer(out);
  write(buffer, *this, depth);
  return out;
}

}  // namespace tarnwick
