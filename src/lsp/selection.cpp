// The selection ranges of places in a tree, and their JSON.
#include "lsp/selection.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>

namespace tarnwick::lsp {
namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

// An internal node met in the walk: the one around it, how deep it is, and
// the bytes from its first leaf to its last (begin npos without leaves).
struct Span {
  std::size_t parent;
  std::size_t depth;
  std::size_t begin = npos, end = 0;
};

// A leaf, by its bytes and the node it is a child of.
struct Leaf {
  ByteRange range;
  std::size_t parent = npos;  // npos: no such leaf
  bool word = false;          // a name, number, string or keyword
};

bool isWord(const Token& token) {
  switch (token.kind) {
    case TokenKind::IDENT:
    case TokenKind::UNSIGNED_INTEGER:
    case TokenKind::UNSIGNED_REAL:
    case TokenKind::STRING:
      return true;
    default: {
      const char first = token.text.empty() ? ' ' : token.text.front();
      return (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    }
  }
}

// What the walk found for one offset.
struct Around {
  Leaf holding;  // the leaf whose bytes hold the offset
  Leaf before;   // the last leaf that ends at or before it
  Leaf after;    // the first leaf that begins after it
};

std::size_t commonAncestor(const std::vector<Span>& spans, std::size_t a,
                           std::size_t b) {
  while (spans[a].depth > spans[b].depth) a = spans[a].parent;
  while (spans[b].depth > spans[a].depth) b = spans[b].parent;
  while (a != b) {
    a = spans[a].parent;
    b = spans[b].parent;
  }
  return a;
}

// The comment whose bytes hold the offset, or that ends right before it,
// if any: of a line comment, the bytes before its line break.
bool inComment(const SyntaxTree& tree, std::size_t offset, ByteRange& out) {
  // The last token that begins at or before the offset.
  std::size_t low = 0, high = tree.tokenCount();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (tree.token(middle).offset <= offset)
      low = middle + 1;
    else
      high = middle;
  }
  if (low == 0) return false;
  const Token token = tree.token(low - 1);
  if (token.kind != TokenKind::COMMENT) return false;
  const std::string_view source = tree.source();
  std::size_t end = std::min(token.offset + token.length, source.size());
  while (end > token.offset &&
         (source[end - 1] == '\n' || source[end - 1] == '\r'))
    --end;
  if (offset > end) return false;
  out = ByteRange{token.offset, end};
  return true;
}

void appendPosition(std::string& out, const Position& p) {
  out += "{\"line\":";
  out += std::to_string(p.line);
  out += ",\"character\":";
  out += std::to_string(p.character);
  out += '}';
}

}  // namespace

std::vector<std::vector<ByteRange>> selectionChains(
    const SyntaxTree& tree, const std::vector<std::size_t>& offsets) {
  // The offsets in increasing order, met by the leaves in input order.
  std::vector<std::size_t> order(offsets.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(
      order.begin(), order.end(),
      [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
  std::vector<Around> found(offsets.size());
  std::vector<Span> spans;
  std::size_t next = 0;  // the first offset in order not yet passed
  Leaf last;             // the last leaf walked
  if (const Node root = tree.root()) {
    struct Frame {
      Node child;  // the next child to walk
      std::size_t span;
    };
    std::vector<Frame> stack;
    spans.push_back(Span{npos, 0});
    stack.push_back(Frame{root.firstChild(), 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const std::size_t at = frame.span;
      if (const Node child = frame.child) {
        frame.child = child.nextSibling();
        if (!child.isLeaf()) {
          spans.push_back(Span{at, spans[at].depth + 1});
          stack.push_back(Frame{child.firstChild(), spans.size() - 1});
          continue;
        }
        const Token token = child.token();
        if (token.length == 0) continue;  // holds no place
        const Leaf leaf{ByteRange{token.offset, token.offset + token.length},
                        at, isWord(token)};
        if (spans[at].begin == npos) spans[at].begin = leaf.range.begin;
        spans[at].end = leaf.range.end;
        for (; next < order.size(); ++next) {
          Around& around = found[order[next]];
          const std::size_t offset = offsets[order[next]];
          if (offset >= leaf.range.end) break;
          around.before = last.range.end <= offset ? last : Leaf{};
          if (offset < leaf.range.begin)
            around.after = leaf;
          else
            around.holding = leaf;
        }
        last = leaf;
        continue;
      }
      // Done with the node: its bytes widen its parent's.
      stack.pop_back();
      const Span& done = spans[at];
      if (done.parent != npos && done.begin != npos) {
        Span& parent = spans[done.parent];
        if (parent.begin == npos) parent.begin = done.begin;
        parent.end = done.end;
      }
    }
  }
  for (; next < order.size(); ++next) found[order[next]].before = last;

  const ByteRange whole{0, tree.source().size()};
  std::vector<std::vector<ByteRange>> chains(offsets.size());
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const Around& around = found[i];
    std::vector<ByteRange>& chain = chains[i];
    std::size_t from = npos;  // the innermost node of the chain
    ByteRange comment;
    // Between two tokens that touch ("x;", "f(") a word before a sign.
    const bool touching = around.holding.parent != npos &&
                          around.before.parent != npos &&
                          around.before.range.end == offsets[i] &&
                          around.holding.range.begin == offsets[i];
    if (touching && around.before.word && !around.holding.word) {
      chain.push_back(around.before.range);
      from = around.before.parent;
    } else if (around.holding.parent != npos) {
      chain.push_back(around.holding.range);
      from = around.holding.parent;
    } else {
      const bool commented = inComment(tree, offsets[i], comment);
      if (commented) chain.push_back(comment);
      if (!commented && around.before.parent != npos &&
          around.before.range.end == offsets[i]) {
        // Right after a token, as after typing it: that token.
        chain.push_back(around.before.range);
        from = around.before.parent;
      } else if (around.before.parent != npos && around.after.parent != npos) {
        from = commonAncestor(spans, around.before.parent, around.after.parent);
      }
    }
    for (std::size_t at = from; at != npos; at = spans[at].parent) {
      const ByteRange range{spans[at].begin, spans[at].end};
      if (spans[at].begin != npos && (chain.empty() || chain.back() != range))
        chain.push_back(range);
    }
    if (chain.empty() || chain.back() != whole) chain.push_back(whole);
  }
  return chains;
}

std::string selectionRangesJson(
    const std::vector<std::vector<ByteRange>>& chains, const LineIndex& lines,
    Encoding encoding) {
  std::string out = "[";
  for (std::size_t i = 0; i < chains.size(); ++i) {
    if (i > 0) out += ',';
    const std::vector<ByteRange>& chain = chains[i];
    for (std::size_t j = 0; j < chain.size(); ++j) {
      out += "{\"range\":{\"start\":";
      appendPosition(out, lines.position(chain[j].begin, encoding));
      out += ",\"end\":";
      appendPosition(out, lines.position(chain[j].end, encoding, true));
      out += '}';
      if (j + 1 < chain.size()) out += ",\"parent\":";
    }
    out.append(chain.size(), '}');
  }
  out += ']';
  return out;
}

}  // namespace tarnwick::lsp
