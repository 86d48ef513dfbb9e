// The checker behind the server's interface: the library's check and parse,
// a walk over a tree that collects the outline and the folds, and the
// quick fixes of errors.
#include "lsp/checker.h"

#include <tarnwick/syntax.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "lsp/symbols.h"

namespace tarnwick::lsp {
namespace {

// The walk over a tree, valid or recovered (its error nodes are passed
// through like any node not listed). The nodes the outline and the folds are
// made of are listed in document order, each with its nearest listed ancestor
// and its first and last token; the walk passes through the others.
class OutlineWalk {
 public:
  OutlineWalk(const SyntaxTree& tree, Outline& result)
      : tree_(tree), result_(result) {}

  void run() {
    if (!tree_.root()) return;
    collect(tree_.root());
    for (std::size_t i = 0; i < nodes_.size(); ++i) describe(i);
    for (std::size_t i = 0; i < tree_.tokenCount(); ++i)
      if (const Token token = tree_.token(i);
          token.kind == TokenKind::COMMENT && token.text.starts_with("/*"))
        result_.folds.push_back(
            Fold{FoldKind::comment, token.offset, token.offset + token.length});
  }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  struct Listed {
    NodeKind kind;
    std::size_t parent;        // npos at the top
    std::size_t first = npos;  // first token, npos when it has none
    std::size_t last = npos;   // last token
    int entry = -1;            // its outline entry
    int owner = -1;            // the entry that holds it
  };

  // The kinds of the nodes listed.
  static bool listed(NodeKind kind) {
    static constexpr NodeKind kinds[] = {
        NodeKind::stored_definition,   NodeKind::class_definition,
        NodeKind::class_specifier,     NodeKind::composition,
        NodeKind::element_list,        NodeKind::element,
        NodeKind::component_clause,    NodeKind::type_prefix,
        NodeKind::component_list,      NodeKind::component_declaration,
        NodeKind::declaration,         NodeKind::enum_list,
        NodeKind::enumeration_literal, NodeKind::equation_section,
        NodeKind::algorithm_section,   NodeKind::annotation,
    };
    return std::find(std::begin(kinds), std::end(kinds), kind) !=
           std::end(kinds);
  }

  void collect(Node root) {
    struct Frame {
      Node next;                              // the next child to visit
      std::size_t listedAs;                   // its index in nodes_, or npos
      std::size_t first = npos, last = npos;  // its first and last token
    };
    std::vector<Frame> stack;
    std::vector<std::size_t> openListed;  // the listed nodes being walked
    auto enter = [&](Node node) {
      std::size_t at = npos;
      if (listed(node.kind())) {
        at = nodes_.size();
        nodes_.push_back(
            Listed{node.kind(), openListed.empty() ? npos : openListed.back()});
        openListed.push_back(at);
      }
      stack.push_back(Frame{node.firstChild(), at});
    };
    enter(root);
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (const Node child = frame.next) {
        frame.next = child.nextSibling();
        if (!child.isLeaf()) {
          enter(child);
          continue;
        }
        const std::size_t token = child.tokenIndex();
        if (frame.first == npos) frame.first = token;
        frame.last = token;
        continue;
      }
      const Frame done = frame;
      if (done.listedAs != npos) {
        nodes_[done.listedAs].first = done.first;
        nodes_[done.listedAs].last = done.last;
        openListed.pop_back();
      }
      stack.pop_back();
      if (!stack.empty() && done.first != npos) {
        Frame& parent = stack.back();
        if (parent.first == npos) parent.first = done.first;
        parent.last = done.last;
      }
    }
  }

  TokenKind kindOfToken(std::size_t token) const {
    return tree_.token(token).kind;
  }
  std::size_t begin(std::size_t token) const {
    return tree_.token(token).offset;
  }
  std::size_t end(std::size_t token) const {
    const Token t = tree_.token(token);
    return t.offset + t.length;
  }
  NodeKind kindOf(std::size_t node) const {
    return node == npos ? NodeKind::stored_definition : nodes_[node].kind;
  }

  // The token after `token` that is not a comment, or npos.
  std::size_t nextToken(std::size_t token) const {
    for (++token; token < tree_.tokenCount(); ++token)
      if (kindOfToken(token) != TokenKind::COMMENT) return token;
    return npos;
  }
  std::size_t previousToken(std::size_t token) const {
    while (token-- > 0)
      if (kindOfToken(token) != TokenKind::COMMENT) return token;
    return npos;
  }
  // One past the last byte of a node, with the semicolon after it.
  std::size_t withSemicolon(const Listed& node) const {
    const std::size_t next = nextToken(node.last);
    return next != npos && kindOfToken(next) == TokenKind::SEMICOLON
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
    for (std::size_t t = first; t <= last && t < tree_.tokenCount(); ++t)
      if (kindOfToken(t) == kind) return t;
    return npos;
  }

  // Adds the entry named by the token nameToken.
  int add(const Listed& node, OutlineKind kind, std::size_t from,
          std::size_t to, std::size_t nameToken) {
    result_.entries.push_back(
        OutlineEntry{std::string(tree_.token(nameToken).text), kind, node.owner,
                     from, to, begin(nameToken), end(nameToken)});
    return static_cast<int>(result_.entries.size() - 1);
  }

  void describe(std::size_t i) {
    Listed& node = nodes_[i];
    if (node.parent != npos) {
      const Listed& parent = nodes_[node.parent];
      node.owner = parent.entry >= 0 ? parent.entry : parent.owner;
    }
    if (node.first == npos) return;
    const NodeKind kind = node.kind;
    if (kind == NodeKind::class_definition) {
      fold(begin(node.first), node);
      const NodeKind parent = kindOf(node.parent);
      if (parent == NodeKind::element || parent == NodeKind::stored_definition)
        node.entry = classEntry(i);
    } else if (kind == NodeKind::enumeration_literal) {
      node.entry = add(node, OutlineKind::enumerationLiteral, begin(node.first),
                       end(node.last), node.first);
    } else if (kind == NodeKind::component_declaration) {
      node.entry = componentEntry(node);
    } else if (kind == NodeKind::equation_section ||
               kind == NodeKind::algorithm_section ||
               kind == NodeKind::annotation) {
      fold(begin(node.first), node);
    } else if (kind == NodeKind::element_list) {
      // "public" and "protected" open a section that the list fills.
      const std::size_t keyword = previousToken(node.first);
      if (keyword != npos && (kindOfToken(keyword) == TokenKind::PUBLIC ||
                              kindOfToken(keyword) == TokenKind::PROTECTED))
        fold(begin(keyword), node);
    }
  }

  void fold(std::size_t from, const Listed& node) {
    result_.folds.push_back(Fold{FoldKind::region, from, end(node.last)});
  }

  // A class of an element or at the top: named by the first identifier of
  // its specifier ("model extends M" too); its range takes in the
  // element's prefixes (redeclare, final, replaceable) and the semicolon.
  int classEntry(std::size_t i) {
    const Listed& node = nodes_[i];
    const std::size_t specifier = child(i, NodeKind::class_specifier);
    if (specifier == npos || nodes_[specifier].first == npos) return -1;
    const std::size_t name =
        find(nodes_[specifier].first, nodes_[specifier].last, TokenKind::IDENT);
    if (name == npos) return -1;
    // The restriction among the class's prefixes: the last word of
    // "operator record", "expandable connector", "pure function" is the
    // one that counts.
    static constexpr std::pair<TokenKind, OutlineKind> restrictions[] = {
        {TokenKind::PACKAGE_, OutlineKind::package},
        {TokenKind::FUNCTION, OutlineKind::function},
        {TokenKind::RECORD, OutlineKind::record},
        {TokenKind::CONNECTOR, OutlineKind::connector},
        {TokenKind::TYPE, OutlineKind::type},
    };
    OutlineKind kind = OutlineKind::classLike;
    for (std::size_t t = node.first; t < nodes_[specifier].first; ++t)
      for (const auto& [token, restriction] : restrictions)
        if (kindOfToken(t) == token) kind = restriction;
    const Listed& whole =
        kindOf(node.parent) == NodeKind::element ? nodes_[node.parent] : node;
    return add(node, kind, begin(whole.first), withSemicolon(whole), name);
  }

  // A component of an element's component clause (not those of
  // modifications and redeclarations). All the components of one clause
  // share its range, from its prefixes to its semicolon.
  int componentEntry(const Listed& node) {
    const std::size_t list = node.parent;
    if (kindOf(list) != NodeKind::component_list) return -1;
    const std::size_t clause = nodes_[list].parent;
    if (kindOf(clause) != NodeKind::component_clause) return -1;
    const std::size_t element = nodes_[clause].parent;
    if (kindOf(element) != NodeKind::element) return -1;
    OutlineKind kind = OutlineKind::field;
    const std::size_t prefix = child(clause, NodeKind::type_prefix);
    if (prefix != npos && nodes_[prefix].first != npos &&
        (find(nodes_[prefix].first, nodes_[prefix].last,
              TokenKind::PARAMETER) != npos ||
         find(nodes_[prefix].first, nodes_[prefix].last, TokenKind::CONSTANT) !=
             npos))
      kind = OutlineKind::constant;
    const Listed& whole = nodes_[element];
    return add(node, kind, begin(whole.first), withSemicolon(whole),
               node.first);
  }

  const SyntaxTree& tree_;
  Outline& result_;
  std::vector<Listed> nodes_;
};

// The bytes of a diagnostic's range the editor marks: a string, quoted
// identifier or comment that runs to the end of the text only by its
// opening characters, which say what was left open; all of any other.
std::size_t shownLength(std::string_view text, const Diagnostic& diagnostic) {
  if (diagnostic.kind != DiagnosticKind::lexical ||
      diagnostic.offset >= text.size())
    return diagnostic.length;
  const std::string_view from = text.substr(diagnostic.offset);
  std::size_t opening = 0;
  if (from.starts_with("/*"))
    opening = 2;
  else if (from.starts_with('"') || from.starts_with('\''))
    opening = 1;
  return opening != 0 && diagnostic.length > opening ? opening
                                                     : diagnostic.length;
}

ParseOptions optionsOf(const CheckSettings& settings) {
  ParseOptions options;
  options.dialect = settings.dialect;
  options.version = settings.version;
  options.annotationsEverywhere = settings.annotationsEverywhere;
  options.extendsForConstrainedby = settings.extendsForConstrainedby;
  options.nestingLimit = settings.nestingLimit;
  options.requireUtf8 = settings.requireUtf8;
  return options;
}

// The first token at or after offset (tokenCount() when none is), among
// tokens in input order.
std::size_t tokenAt(const SyntaxTree& tree, std::size_t offset) {
  std::size_t low = 0;
  std::size_t high = tree.tokenCount();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (tree.token(middle).offset < offset)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

constexpr std::size_t kNoToken = static_cast<std::size_t>(-1);

// The token before index that is not a comment, or kNoToken.
std::size_t tokenBefore(const SyntaxTree& tree, std::size_t index) {
  while (index-- > 0)
    if (tree.token(index).kind != TokenKind::COMMENT) return index;
  return kNoToken;
}

// The token after index that is not a comment; tokenCount() at the end.
std::size_t tokenAfter(const SyntaxTree& tree, std::size_t index) {
  while (++index < tree.tokenCount())
    if (tree.token(index).kind != TokenKind::COMMENT) return index;
  return tree.tokenCount();
}

// The problem of a diagnostic, with what a quick fix of it needs, read
// from the tokens of the text (tree holds them, with or without a root).
Problem problemOf(std::string_view text, const Diagnostic& diagnostic,
                  const SyntaxTree& tree) {
  Problem problem{diagnostic.kind, diagnostic.offset,
                  shownLength(text, diagnostic), diagnostic.message};
  if (diagnostic.kind != DiagnosticKind::syntax) return problem;
  const bool semicolon = diagnostic.expected == "`;`";
  const bool endName = diagnostic.expected.starts_with("identifier `");
  if (!semicolon && !endName) return problem;
  const std::size_t before =
      tokenBefore(tree, tokenAt(tree, diagnostic.offset));
  if (before == kNoToken) return problem;
  const Token previous = tree.token(before);
  if (semicolon) {
    problem.repair = Repair::semicolon;
    problem.repairAt = previous.offset + previous.length;
  } else if (previous.kind == TokenKind::END) {
    problem.repair = Repair::endName;
    problem.repairAt = previous.offset;
  }
  return problem;
}

// The class_specifier node that holds the `end` at offset as a child of
// its own, or a null node. Walks down from the root through the nodes
// whose bytes hold the offset, without recursion.
Node classEndingAt(const SyntaxTree& tree, std::size_t offset) {
  Node node = tree.root();
  while (node) {
    Node inside;
    for (Node child : node.children()) {
      const SourceRange range = child.range();
      if (offset < range.offset || offset >= range.offset + range.length)
        continue;
      if (child.isLeaf()) {
        return child.tokenKind() == TokenKind::END &&
                       node.kind() == NodeKind::class_specifier
                   ? node
                   : Node();
      }
      inside = child;
      break;
    }
    node = inside;
  }
  return Node();
}

}  // namespace

std::vector<Problem> diagnose(std::string_view text,
                              const CheckSettings& settings,
                              std::vector<ClassHeader>* classes) {
  ParseOptions options = optionsOf(settings);
  options.checkOnly = true;
  std::vector<Problem> problems;
  if (settings.maxErrors != 1) {
    // A valid text is checked as it is scanned, keeping no tokens; only one
    // with errors is parsed again, recovering. The classes come from the
    // tokens, which a parse that builds no tree keeps: for them a valid
    // text is parsed so, and is done with.
    if (classes) {
      const SyntaxTree tokens = parse(std::string(text), options);
      if (tokens.ok()) {
        *classes = classHeaders(tokens);
        return problems;
      }
    } else if (!check(std::string(text), options)) {
      return problems;
    }
    options.maxErrors = settings.maxErrors;
  }
  const SyntaxTree tokens = parse(std::string(text), options);
  // Those of a text with errors from the tokens of the parse that
  // recovered, which scanned past an unexpected character.
  if (classes) *classes = classHeaders(tokens);
  problems.reserve(tokens.diagnostics().size());
  for (const Diagnostic& diagnostic : tokens.diagnostics())
    problems.push_back(problemOf(text, diagnostic, tokens));
  return problems;
}

SyntaxTree treeOf(std::string text, const CheckSettings& settings, bool valid) {
  ParseOptions options = optionsOf(settings);
  // The tree is the same at every limit above 1; its diagnostics are not
  // read (those of diagnose are), so at the limit 1 it recovers all the
  // same.
  if (!valid)
    options.maxErrors = settings.maxErrors == 1 ? 2 : settings.maxErrors;
  return parse(std::move(text), options);
}

Outline outlineOf(const SyntaxTree& tree) {
  Outline outline;
  OutlineWalk(tree, outline).run();
  return outline;
}

std::optional<Fix> fixOf(const Problem& problem, const SyntaxTree& tree) {
  const std::string_view source = tree.source();
  if (problem.repair == Repair::semicolon && problem.repairAt <= source.size())
    return Fix{"Insert the missing `;`", problem.repairAt, problem.repairAt,
               ";"};
  if (problem.repair != Repair::endName) return std::nullopt;
  const Node specifier = classEndingAt(tree, problem.repairAt);
  if (!specifier) return std::nullopt;
  // The class's name as written: its first identifier ("model extends M"
  // too), quotes and escapes as they are in the text.
  Node nameLeaf;
  for (Node child : specifier.children())
    if (child.isLeaf() && child.tokenKind() == TokenKind::IDENT) {
      nameLeaf = child;
      break;
    }
  if (!nameLeaf) return std::nullopt;
  const SourceRange nameRange = nameLeaf.range();
  const std::string name(source.substr(nameRange.offset, nameRange.length));
  // What was received after the `end`: a name, which is replaced when it is
  // all there is before the `;` (not in "end Real u2;", an `end` too many),
  // or the `;` or the end of the text, before which the name goes.
  const std::size_t received = tokenAt(tree, problem.offset);
  const Token token = tree.token(received);
  if (token.kind == TokenKind::IDENT) {
    const TokenKind after = tree.token(tokenAfter(tree, received)).kind;
    if (after != TokenKind::SEMICOLON && after != TokenKind::END_OF_INPUT)
      return std::nullopt;
    const std::string_view old = source.substr(token.offset, token.length);
    if (old == name) return std::nullopt;
    return Fix{"Change `" + std::string(old) + "` to `" + name + "`",
               token.offset, token.offset + token.length, name};
  }
  if (received < tree.tokenCount() && token.kind != TokenKind::SEMICOLON)
    return std::nullopt;
  const std::size_t at = problem.offset;
  const bool spaced =
      at > 0 && (source[at - 1] == ' ' || source[at - 1] == '\t' ||
                 source[at - 1] == '\n' || source[at - 1] == '\r');
  return Fix{"Insert `" + name + "` after `end`", at, at,
             spaced ? name : " " + name};
}

}  // namespace tarnwick::lsp
