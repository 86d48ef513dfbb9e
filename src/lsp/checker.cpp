// The checker behind the server's interface: the scanner, the parser and a
// walk over the tree that collects the outline and the folds.
#include "lsp/checker.h"

#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "lexer/tokenizer.h"
#include "parser/parser.h"

namespace tarnwick::lsp {
namespace {

// The scanner and the parser share one node pool, which is not made for
// several threads: checks take turns.
std::mutex checkerTurn;

bool isSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
         c == '\v';
}

// Where each token lies in the text, in bytes. A token whose escapes were
// replaced has its text elsewhere; it is found again in the text after the
// token before it.
struct Span {
  std::size_t begin = 0, end = 0;
};

std::vector<Span> tokenSpans(const TokenList& tokens, std::string_view text) {
  const std::string& source = tokens.texts()->source;
  std::vector<Span> spans;
  spans.reserve(tokens.size());
  std::size_t after = 0;
  for (const ModelicaToken& token : tokens) {
    Span span;
    const char* data = token.text.data();
    if (data >= source.data() && data < source.data() + source.size()) {
      span.begin = static_cast<std::size_t>(data - source.data());
      span.end = span.begin + token.text.size();
    } else {
      std::size_t at = after;
      while (at < text.size() && isSpace(static_cast<unsigned char>(text[at])))
        ++at;
      span.begin = at;
      const char quote = at < text.size() ? text[at] : '"';
      for (++at; at < text.size() && text[at] != quote; ++at)
        if (text[at] == '\\') ++at;
      span.end = at < text.size() ? at + 1 : text.size();
    }
    span.begin = std::min(span.begin, text.size());
    span.end = std::min(span.end, text.size());
    after = span.end;
    spans.push_back(span);
  }
  return spans;
}

Problem lexicalProblem(const ModelicaTokenizer& tokenizer,
                       std::string_view text, std::string message) {
  Problem problem{ProblemKind::lexical, text.size(), 0, std::move(message)};
  // "<c>" unexpected: the byte c, the first one after the last token.
  if (problem.message.size() >= 3 && problem.message[0] == '"') {
    const std::vector<Span> spans = tokenSpans(tokenizer.tokens, text);
    const std::size_t after = spans.empty() ? 0 : spans.back().end;
    const std::size_t at = text.find(problem.message[1], after);
    if (at != std::string_view::npos) {
      problem.offset = at;
      problem.length = 1;
    }
  }
  return problem;
}

// The parser names the token it received and its line; the token is the
// first one of that line with that text.
Problem syntaxProblem(const ModelicaTokenizer& tokenizer,
                      std::string_view text, std::string message,
                      std::int32_t line, bool nesting) {
  Problem problem{nesting ? ProblemKind::nesting : ProblemKind::syntax,
                  text.size(), 0, std::move(message)};
  const std::vector<Span> spans = tokenSpans(tokenizer.tokens, text);
  const std::string_view marker = " but received ";
  const std::size_t at = problem.message.rfind(marker);
  std::string received;
  if (at != std::string::npos)
    received = problem.message.substr(at + marker.size());
  const TokenList& tokens = tokenizer.tokens;
  std::size_t fallback = text.size();
  bool found = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const ModelicaToken token = tokens[i];
    if (token.line < line || token.kind == TokenKind::COMMENT) continue;
    if (token.line > line) break;
    if (!found) fallback = spans[i].begin, found = true;
    if (nesting || token.quotedText() == received) {
      problem.offset = spans[i].begin;
      problem.length = spans[i].end - spans[i].begin;
      return problem;
    }
  }
  if (received != "`<EOF>`") problem.offset = fallback;
  return problem;
}

// The walk over a valid tree. Every leaf is the next token that is not a
// comment (a run of semicolons makes one leaf), so each node's bytes follow
// from its first and last token. The nodes the outline and the folds are
// made of are listed in document order with their nearest listed ancestor;
// the others only move the token cursor.
class OutlineWalk {
 public:
  OutlineWalk(const TokenList& tokens, std::string_view text,
              CheckResult& result)
      : tokens_(tokens), spans_(tokenSpans(tokens, text)), result_(result) {}

  void run(const ModelicaInternalNode& root) {
    collect(root);
    for (std::size_t i = 0; i < nodes_.size(); ++i) describe(i);
    for (std::size_t i = 0; i < tokens_.size(); ++i)
      if (tokens_.kind(i) == TokenKind::COMMENT &&
          tokens_[i].text.starts_with("/*"))
        result_.folds.push_back(
            Fold{FoldKind::comment, spans_[i].begin, spans_[i].end});
  }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  struct Listed {
    NodeKind kind;
    std::size_t parent;              // npos at the top
    std::size_t first = npos;        // first token, npos when it has none
    std::size_t last = npos;         // last token
    int entry = -1;                  // its outline entry
    int owner = -1;                  // the entry that holds it
  };

  static bool listed(NodeKind kind) {
    switch (kind) {
      case NodeKind::stored_definition:
      case NodeKind::class_definition:
      case NodeKind::class_specifier:
      case NodeKind::composition:
      case NodeKind::element_list:
      case NodeKind::element:
      case NodeKind::component_clause:
      case NodeKind::type_prefix:
      case NodeKind::component_list:
      case NodeKind::component_declaration:
      case NodeKind::declaration:
      case NodeKind::enum_list:
      case NodeKind::enumeration_literal:
      case NodeKind::equation_section:
      case NodeKind::algorithm_section:
      case NodeKind::annotation:
        return true;
      default:
        return false;
    }
  }

  // Whether a leaf of the kind is made from a token of the other: the same
  // kind, the built-in operators der and initial written as identifiers,
  // and the "." and "*" of ".*". The tokens that leave no leaf (the commas
  // of an enumeration, the semicolons after the first) are passed over.
  static bool stands(TokenKind leaf, TokenKind token) {
    if (leaf == token) return true;
    if (leaf == TokenKind::IDENT)
      return token == TokenKind::DER || token == TokenKind::INITIAL;
    if (leaf == TokenKind::DOT || leaf == TokenKind::STAR)
      return token == TokenKind::DOT_STAR;
    return false;
  }

  void collect(const ModelicaInternalNode& root) {
    struct Frame {
      std::vector<const ModelicaNode*> children;
      std::size_t next;
      std::size_t listedAs;  // its index in nodes_, or npos
      std::size_t first;     // its first token, npos until it has one
    };
    std::vector<Frame> stack;
    std::vector<std::size_t> openListed;  // the listed nodes being walked
    std::size_t cursor = 0;
    auto enter = [&](const ModelicaInternalNode& node) {
      std::size_t at = npos;
      if (listed(node.kind())) {
        at = nodes_.size();
        nodes_.push_back(Listed{node.kind(),
                                openListed.empty() ? npos : openListed.back()});
        openListed.push_back(at);
      }
      stack.push_back(Frame{node.children(), 0, at, npos});
    };
    enter(root);
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next < frame.children.size()) {
        const ModelicaNode* child = frame.children[frame.next++];
        if (const ModelicaInternalNode* inner = child->asInternal()) {
          enter(*inner);
          continue;
        }
        const TokenKind kind = child->asLeaf()->token().kind;
        while (cursor < tokens_.size() && !stands(kind, tokens_.kind(cursor)))
          ++cursor;
        if (frame.first == npos) frame.first = cursor;
        // ".*" is one token and two leaves.
        if (cursor < tokens_.size() &&
            !(kind == TokenKind::DOT &&
              tokens_.kind(cursor) == TokenKind::DOT_STAR))
          ++cursor;
        continue;
      }
      const std::size_t first = frame.first;
      if (frame.listedAs != npos) {
        Listed& node = nodes_[frame.listedAs];
        if (first != npos) node.first = first, node.last = cursor - 1;
        openListed.pop_back();
      }
      stack.pop_back();
      if (!stack.empty() && stack.back().first == npos)
        stack.back().first = first;
    }
  }

  std::size_t begin(std::size_t token) const { return spans_[token].begin; }
  std::size_t end(std::size_t token) const { return spans_[token].end; }
  NodeKind kindOf(std::size_t node) const {
    return node == npos ? NodeKind::stored_definition : nodes_[node].kind;
  }

  // The token after `token` that is not a comment, or npos.
  std::size_t nextToken(std::size_t token) const {
    for (++token; token < tokens_.size(); ++token)
      if (tokens_.kind(token) != TokenKind::COMMENT) return token;
    return npos;
  }
  std::size_t previousToken(std::size_t token) const {
    while (token-- > 0)
      if (tokens_.kind(token) != TokenKind::COMMENT) return token;
    return npos;
  }
  // One past the last byte of a node, with the semicolon after it.
  std::size_t withSemicolon(const Listed& node) const {
    const std::size_t next = nextToken(node.last);
    return next != npos && tokens_.kind(next) == TokenKind::SEMICOLON
               ? end(next)
               : end(node.last);
  }
  // The first listed child of node of the kind, or npos.
  std::size_t child(std::size_t node, NodeKind kind) const {
    // The subtree of a node follows it; it ends at the first node whose
    // parent comes before it.
    for (std::size_t i = node + 1;
         i < nodes_.size() && nodes_[i].parent != npos &&
         nodes_[i].parent >= node;
         ++i)
      if (nodes_[i].parent == node && nodes_[i].kind == kind) return i;
    return npos;
  }
  // The first token of the kind in tokens first to last, or npos.
  std::size_t find(std::size_t first, std::size_t last, TokenKind kind) const {
    for (std::size_t t = first; t <= last && t < tokens_.size(); ++t)
      if (tokens_.kind(t) == kind) return t;
    return npos;
  }

  int add(const Listed& node, std::string_view name, OutlineKind kind,
          std::size_t from, std::size_t to, std::size_t nameToken) {
    result_.outline.push_back(OutlineEntry{std::string(name), kind, node.owner,
                                           from, to, begin(nameToken),
                                           end(nameToken)});
    return static_cast<int>(result_.outline.size() - 1);
  }

  void describe(std::size_t i) {
    Listed& node = nodes_[i];
    if (node.parent != npos) {
      const Listed& parent = nodes_[node.parent];
      node.owner = parent.entry >= 0 ? parent.entry : parent.owner;
    }
    if (node.first == npos) return;
    const NodeKind parentKind = kindOf(node.parent);
    switch (node.kind) {
      case NodeKind::class_definition: {
        result_.folds.push_back(
            Fold{FoldKind::region, begin(node.first), end(node.last)});
        if (parentKind != NodeKind::element &&
            parentKind != NodeKind::stored_definition)
          break;
        const std::size_t specifier = child(i, NodeKind::class_specifier);
        if (specifier == npos || nodes_[specifier].first == npos) break;
        const std::size_t name =
            find(nodes_[specifier].first, nodes_[specifier].last,
                 TokenKind::IDENT);
        if (name == npos) break;
        OutlineKind kind = OutlineKind::classLike;
        for (std::size_t t = node.first; t < nodes_[specifier].first; ++t)
          switch (tokens_.kind(t)) {
            case TokenKind::PACKAGE:
              kind = OutlineKind::package;
              break;
            case TokenKind::FUNCTION:
              kind = OutlineKind::function;
              break;
            case TokenKind::RECORD:
              kind = OutlineKind::record;
              break;
            case TokenKind::CONNECTOR:
              kind = OutlineKind::connector;
              break;
            case TokenKind::TYPE:
              kind = OutlineKind::type;
              break;
            default:
              break;
          }
        // An element's prefixes (redeclare, final, replaceable) are part
        // of the class.
        const Listed& whole =
            parentKind == NodeKind::element ? nodes_[node.parent] : node;
        node.entry = add(node, tokens_[name].text, kind, begin(whole.first),
                         withSemicolon(whole), name);
        break;
      }
      case NodeKind::enumeration_literal:
        node.entry = add(node, tokens_[node.first].text,
                         OutlineKind::enumerationLiteral, begin(node.first),
                         end(node.last), node.first);
        break;
      case NodeKind::component_declaration: {
        const std::size_t list = node.parent;
        if (kindOf(list) != NodeKind::component_list) break;
        const std::size_t clause = nodes_[list].parent;
        if (kindOf(clause) != NodeKind::component_clause) break;
        const std::size_t element = nodes_[clause].parent;
        if (kindOf(element) != NodeKind::element) break;
        OutlineKind kind = OutlineKind::field;
        const std::size_t prefix = child(clause, NodeKind::type_prefix);
        if (prefix != npos && nodes_[prefix].first != npos &&
            (find(nodes_[prefix].first, nodes_[prefix].last,
                  TokenKind::PARAMETER) != npos ||
             find(nodes_[prefix].first, nodes_[prefix].last,
                  TokenKind::CONSTANT) != npos))
          kind = OutlineKind::constant;
        const Listed& whole = nodes_[element];
        node.entry = add(node, tokens_[node.first].text, kind,
                         begin(whole.first), withSemicolon(whole), node.first);
        break;
      }
      case NodeKind::equation_section:
      case NodeKind::algorithm_section:
      case NodeKind::annotation:
        result_.folds.push_back(
            Fold{FoldKind::region, begin(node.first), end(node.last)});
        break;
      case NodeKind::element_list: {
        // "public" and "protected" open a section that the list fills.
        const std::size_t keyword = previousToken(node.first);
        if (keyword != npos && (tokens_.kind(keyword) == TokenKind::PUBLIC ||
                                tokens_.kind(keyword) == TokenKind::PROTECTED))
          result_.folds.push_back(
              Fold{FoldKind::region, begin(keyword), end(node.last)});
        break;
      }
      default:
        break;
    }
  }

  const TokenList& tokens_;
  std::vector<Span> spans_;
  CheckResult& result_;
  std::vector<Listed> nodes_;
};

}  // namespace

namespace {
thread_local std::size_t threadStack = 0;
}  // namespace

void noteThreadStack(std::size_t stackBytes) { threadStack = stackBytes; }

CheckResult check(std::string_view text, const CheckSettings& settings,
                  bool wantOutline) {
  const std::lock_guard<std::mutex> turn(checkerTurn);
  ModelicaParser::fitNestingToStack(threadStack);
  CheckResult result;
  try {
    ModelicaTokenizer tokenizer(!settings.flat, settings.version,
                                settings.annotationsEverywhere,
                                settings.extendsForConstrainedby);
    std::string message;
    if (!tokenizer.tokenize(reinterpret_cast<const unsigned char*>(text.data()),
                            text.size(), message)) {
      result.problem = lexicalProblem(tokenizer, text, std::move(message));
      return result;
    }
    ModelicaParser parser(tokenizer);
    std::unique_ptr<ModelicaInternalNode> tree = parser.parse(message);
    if (!tree) {
      const bool nesting = message.starts_with("nesting too deep");
      result.problem = syntaxProblem(tokenizer, text, std::move(message),
                                     parser.errorLine(), nesting);
      return result;
    }
    if (wantOutline) OutlineWalk(tokenizer.tokens, text, result).run(*tree);
  } catch (const std::bad_alloc&) {
    result = CheckResult{};
    result.problem = Problem{ProblemKind::outOfMemory, 0, 0, "out of memory"};
  }
  return result;
}

}  // namespace tarnwick::lsp
