// The semantic tokens of a text: a walk over its tree that classes each leaf
// by its token and the rule it stands in, the tokens between the leaves
// (comments) classed by their kind, and the positions of them all counted
// in one pass over the text.
#include "lsp/semantic_tokens.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

namespace tarnwick::lsp {
namespace {

constexpr std::uint32_t bit(SemanticModifier modifier) {
  return std::uint32_t{1} << static_cast<std::uint32_t>(modifier);
}

struct Class {
  SemanticType type;
  std::uint32_t modifiers = 0;
};

bool isKeyword(TokenKind kind) {
  switch (kind) {
#define KEYWORD(Name, spelling, since) case TokenKind::Name:
#define ADDED_KEYWORD(Name, spelling, since) case TokenKind::Name:
#include "tarnwick/token_kinds.def"
    return true;
    default:
      return false;
  }
}

bool isOperator(TokenKind kind) {
  switch (kind) {
    case TokenKind::PLUS:
    case TokenKind::MINUS:
    case TokenKind::STAR:
    case TokenKind::SLASH:
    case TokenKind::CARET:
    case TokenKind::DOT_PLUS:
    case TokenKind::DOT_MINUS:
    case TokenKind::DOT_STAR:
    case TokenKind::DOT_SLASH:
    case TokenKind::DOT_CARET:
    case TokenKind::EQEQ:
    case TokenKind::NE:
    case TokenKind::LT:
    case TokenKind::LE:
    case TokenKind::GT:
    case TokenKind::GE:
    case TokenKind::EQUALS:
    case TokenKind::ASSIGN:
      return true;
    default:
      return false;
  }
}

// What a token is by its kind alone: for the tokens between leaves, those
// that recovery passed over and every leaf no rule below says more of.
// Punctuation and identifiers are nothing; a token of kind COMMENT that is
// no comment is a character the scan did not expect (kept so after an
// error).
std::optional<Class> lexicalClass(const Token& token) {
  if (isKeyword(token.kind)) return Class{SemanticType::keyword};
  if (isOperator(token.kind)) return Class{SemanticType::operator_};
  switch (token.kind) {
    case TokenKind::STRING:
      return Class{SemanticType::string};
    case TokenKind::UNSIGNED_INTEGER:
    case TokenKind::UNSIGNED_REAL:
      return Class{SemanticType::number};
    case TokenKind::COMMENT:
      if (token.text.starts_with("//") || token.text.starts_with("/*"))
        return Class{SemanticType::comment};
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// The type a class's name is shown with, by the last word of its
// restriction ("operator function" is a function, "operator record" a
// class).
std::optional<SemanticType> restrictionType(TokenKind kind) {
  switch (kind) {
    case TokenKind::PACKAGE_:
      return SemanticType::namespace_;
    case TokenKind::FUNCTION:
      return SemanticType::function;
    case TokenKind::TYPE:
      return SemanticType::type;
    case TokenKind::CLASS:
    case TokenKind::MODEL:
    case TokenKind::BLOCK:
    case TokenKind::CONNECTOR:
    case TokenKind::RECORD:
    case TokenKind::OPERATOR:
      return SemanticType::class_;
    default:
      return std::nullopt;
  }
}

// The predefined types, shown with defaultLibrary where an unqualified name
// uses them.
bool isPredefinedType(std::string_view name) {
  return name == "Real" || name == "Integer" || name == "Boolean" ||
         name == "String";
}

// Positions and the protocol's relative form. Tokens come in input order,
// so one cursor moves forward over the text once: a token's line and
// character come from the bytes since the one before it.
class Encoder {
 public:
  Encoder(std::string_view text, const LineIndex& lines,
          const SemanticRequest& request, std::vector<std::uint32_t>& data)
      : text_(text), lines_(lines), request_(request), data_(data) {}

  void add(std::size_t offset, std::size_t length, Class what) {
    if (!started_) {
      // The first token: from the start of its line.
      line_ = static_cast<std::uint32_t>(lines_.line(offset));
      at_ = lines_.offset(Position{line_, 0}, Encoding::utf8);
      started_ = true;
    }
    advance(offset, nullptr);
    const std::size_t end = std::min(offset + length, text_.size());
    if (request_.multiline) {
      const std::uint32_t line = line_, character = character_;
      std::uint32_t units = 0;
      advance(end, &units);
      push(line, character, units, what);
      return;
    }
    // One token per line of it: each piece from where it starts to the
    // line break, which is in no piece.
    while (at_ < end) {
      const std::uint32_t line = line_, character = character_;
      const std::size_t breakAt = nextBreak(end);
      advance(breakAt, nullptr);
      if (character_ > character)
        push(line, character, character_ - character, what);
      if (at_ < end) advance(std::min(end, at_ + breakLength()), nullptr);
    }
  }

 private:
  // The offset of the next line break before end, or end.
  std::size_t nextBreak(std::size_t end) const {
    for (std::size_t i = at_; i < end; ++i)
      if (text_[i] == '\n' || text_[i] == '\r') return i;
    return end;
  }
  std::size_t breakLength() const {
    return text_[at_] == '\r' && at_ + 1 < text_.size() &&
                   text_[at_ + 1] == '\n'
               ? 2
               : 1;
  }

  // Moves the cursor to offset, adding to units (when given) the units of
  // every character passed over, line breaks included.
  void advance(std::size_t offset, std::uint32_t* units) {
    while (at_ < offset) {
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (byte == '\n' || byte == '\r') {
        const std::size_t length = breakLength();
        if (units) *units += static_cast<std::uint32_t>(length);
        at_ += length;
        ++line_;
        character_ = 0;
        continue;
      }
      std::size_t step = 1;
      std::uint32_t width = 1;
      if (byte >= 0x80) {
        const std::size_t length = utf8SequenceLength(text_, at_);
        if (length > 0) step = length;
        if (request_.encoding == Encoding::utf8)
          width = static_cast<std::uint32_t>(step);
        else if (length == 4)
          width = 2;  // a surrogate pair
        // A byte that is not UTF-8 is one unit in both, as LineIndex has it.
      }
      at_ += step;
      character_ += width;
      if (units) *units += width;
    }
  }

  void push(std::uint32_t line, std::uint32_t character, std::uint32_t length,
            Class what) {
    const std::uint32_t deltaLine = line - lastLine_;
    const std::uint32_t deltaStart =
        deltaLine == 0 ? character - lastCharacter_ : character;
    data_.insert(data_.end(),
                 {deltaLine, deltaStart, length,
                  static_cast<std::uint32_t>(what.type), what.modifiers});
    lastLine_ = line;
    lastCharacter_ = character;
  }

  std::string_view text_;
  const LineIndex& lines_;
  const SemanticRequest& request_;
  std::vector<std::uint32_t>& data_;
  bool started_ = false;
  std::size_t at_ = 0;  // the cursor, at line_ and character_
  std::uint32_t line_ = 0, character_ = 0;
  std::uint32_t lastLine_ = 0, lastCharacter_ = 0;  // the last token's start
};

class Walk {
 public:
  Walk(const SyntaxTree& tree, std::string_view text, const LineIndex& lines,
       const SemanticRequest& request, std::vector<std::uint32_t>& data)
      : tree_(tree), request_(request), encoder_(text, lines, request, data) {}

  void run() {
    if (const Node root = tree_.root()) walk(root);
    // The tokens after the last leaf, and all of them without a tree.
    between(tree_.tokenCount(), 0);
    if (!done_) unclosed();
  }

 private:
  struct Frame {
    Node node;
    Node next;  // the next child to visit
    NodeKind kind;
    // What the node lies in: the annotation (by number, 0 for none), an
    // error node, the component clause of a parameter or constant.
    std::uint32_t annotation = 0;
    bool error = false;
    bool readonly = false;
    // Of a class: the type its name is shown with.
    SemanticType classType = SemanticType::class_;
    bool named = false;     // the name the node declares is passed
    bool afterEnd = false;  // the last leaf was `end`
  };

  void walk(Node root) {
    stack_.push_back(Frame{root, root.firstChild(), root.kind()});
    while (!stack_.empty() && !done_) {
      Frame& frame = stack_.back();
      const Node child = frame.next;
      if (!child) {
        stack_.pop_back();
        continue;
      }
      frame.next = child.nextSibling();
      if (child.isLeaf()) {
        leaf(child);
        continue;
      }
      if (before(child, frame.next)) continue;
      Frame inner{
          child,       child.firstChild(), child.kind(),   frame.annotation,
          frame.error, frame.readonly,     frame.classType};
      switch (inner.kind) {
        case NodeKind::annotation:
          if (inner.annotation == 0) inner.annotation = ++annotations_;
          break;
        case NodeKind::error:
          inner.error = true;
          break;
        case NodeKind::class_definition:
          inner.classType = SemanticType::class_;
          break;
        case NodeKind::component_clause:
        case NodeKind::component_clause1:
          inner.readonly = false;
          break;
        default:
          break;
      }
      stack_.push_back(inner);
    }
  }

  // Whether a range leaves out the node, whose tokens all end before the
  // first leaf after it begins, with that leaf at or before the range's
  // start: then it is passed over, and the walk to a range goes down one
  // path, past the nodes beside it. A type_prefix is always walked, for
  // the clause it makes read-only.
  bool before(Node node, Node after) {
    if (reached_ || node.kind() == NodeKind::type_prefix) return false;
    const Node next = firstLeafFrom(after);
    if (!next) return false;
    const std::size_t index = next.tokenIndex();
    if (tree_.token(index).offset > request_.begin) return false;
    next_ = std::max(next_, index);
    return true;
  }

  // The first leaf of node, its siblings after it and all below them, or
  // null.
  Node firstLeafFrom(Node node) {
    scratch_.clear();
    for (;;) {
      if (!node) {
        if (scratch_.empty()) return Node();
        node = scratch_.back();
        scratch_.pop_back();
        continue;
      }
      if (node.isLeaf()) return node;
      scratch_.push_back(node.nextSibling());
      node = node.firstChild();
    }
  }

  // The tokens before index that are in no leaf: comments, a `;` that
  // repeats the one before, the commas of an enumeration. A comment between
  // two leaves of one annotation is in it.
  void between(std::size_t index, std::uint32_t annotation) {
    for (; next_ < index && next_ < tree_.tokenCount(); ++next_) {
      const Token token = tree_.token(next_);
      if (token.offset >= request_.end) {
        done_ = true;
        return;
      }
      if (std::optional<Class> what = lexicalClass(token)) {
        if (annotation != 0 && annotation == lastAnnotation_)
          what->modifiers |= bit(SemanticModifier::annotation);
        emit(token, *what);
      }
    }
  }

  void leaf(Node node) {
    const std::size_t index = node.tokenIndex();
    Frame& parent = stack_.back();
    if (index < next_) return;  // the second leaf of a `.*`
    between(index, parent.annotation);
    if (done_) return;
    next_ = index + 1;
    lastAnnotation_ = parent.annotation;
    const Token token = tree_.token(index);
    if (token.offset >= request_.end) {
      done_ = true;
      return;
    }
    reached_ = reached_ || token.offset + token.length > request_.begin;
    std::optional<Class> what = classOf(node, token, parent);
    if (!what) return;
    if (parent.annotation != 0)
      what->modifiers |= bit(SemanticModifier::annotation);
    emit(token, *what);
  }

  // What a leaf is, from its token and the rule it is a leaf of.
  std::optional<Class> classOf(Node node, const Token& token, Frame& parent) {
    if (parent.error) return lexicalClass(token);
    const bool ident = token.kind == TokenKind::IDENT;
    const bool afterEnd = std::exchange(parent.afterEnd, false);
    switch (parent.kind) {
      case NodeKind::class_definition:
        if (std::optional<SemanticType> type = restrictionType(token.kind))
          parent.classType = *type;
        break;
      case NodeKind::class_specifier:
        // The class's name, also after "extends", and the name after `end`.
        if (ident && !parent.named) {
          parent.named = true;
          return Class{parent.classType, bit(SemanticModifier::declaration)};
        }
        if (ident && afterEnd) return Class{parent.classType};
        parent.afterEnd = token.kind == TokenKind::END;
        break;
      case NodeKind::type_prefix:
        // A parameter or a constant: its components are read-only.
        if ((token.kind == TokenKind::PARAMETER ||
             token.kind == TokenKind::CONSTANT) &&
            stack_.size() >= 2) {
          Frame& clause = stack_[stack_.size() - 2];
          if (clause.kind == NodeKind::component_clause ||
              clause.kind == NodeKind::component_clause1)
            clause.readonly = true;
        }
        break;
      case NodeKind::declaration:
        if (ident && !parent.named) {
          parent.named = true;
          return Class{
              SemanticType::variable,
              bit(SemanticModifier::declaration) |
                  (parent.readonly ? bit(SemanticModifier::readonly) : 0)};
        }
        break;
      case NodeKind::for_index:
        if (ident && !parent.named) {
          parent.named = true;
          return Class{SemanticType::variable,
                       bit(SemanticModifier::declaration)};
        }
        break;
      case NodeKind::enumeration_literal:
        if (ident && !parent.named) {
          parent.named = true;
          return Class{SemanticType::enumMember,
                       bit(SemanticModifier::declaration)};
        }
        break;
      case NodeKind::name:
        if (ident && usedAsType()) {
          const bool predefined =
              parent.node.childCount() == 1 && isPredefinedType(token.text);
          return Class{SemanticType::type,
                       predefined ? bit(SemanticModifier::defaultLibrary) : 0};
        }
        break;
      case NodeKind::string_comment:
        if (token.kind == TokenKind::STRING)
          return Class{SemanticType::string,
                       bit(SemanticModifier::documentation)};
        break;
      default:
        break;
    }
    // The ".", "*" of an import's `.*` are punctuation.
    if (token.kind == TokenKind::DOT_STAR && node.tokenKind() != token.kind)
      return std::nullopt;
    if (ident && parent.annotation != 0) return Class{SemanticType::property};
    return lexicalClass(token);
  }

  // Whether the name being walked stands for a type: that of a component,
  // one extended or constraining, the base of a short class.
  bool usedAsType() const {
    if (stack_.size() < 2) return false;
    switch (stack_[stack_.size() - 2].kind) {
      case NodeKind::type_specifier:
      case NodeKind::extends_clause:
      case NodeKind::constraining_clause:
      case NodeKind::class_specifier:
        return true;
      default:
        return false;
    }
  }

  // A block comment or a string left open ends the scan, and its tokens
  // with it: it runs to the end of the text, and is shown so, as the text
  // after it would be were it closed at the end.
  void unclosed() {
    const std::string_view text = tree_.source();
    for (const Diagnostic& diagnostic : tree_.diagnostics()) {
      if (diagnostic.kind != DiagnosticKind::lexical ||
          diagnostic.offset >= text.size() ||
          diagnostic.offset + diagnostic.length != text.size())
        continue;
      const std::string_view rest = text.substr(diagnostic.offset);
      Token token{TokenKind::NONE, rest, 0, diagnostic.offset, rest.size()};
      if (rest.starts_with("/*"))
        token.kind = TokenKind::COMMENT;
      else if (rest.starts_with('"'))
        token.kind = TokenKind::STRING;
      else
        continue;
      if (token.offset < request_.end) emit(token, *lexicalClass(token));
    }
  }

  void emit(const Token& token, Class what) {
    if (token.offset + token.length <= request_.begin) return;
    encoder_.add(token.offset, token.length, what);
  }

  const SyntaxTree& tree_;
  const SemanticRequest& request_;
  Encoder encoder_;
  std::vector<Frame> stack_;
  std::size_t next_ = 0;  // the first token not yet looked at
  std::uint32_t annotations_ = 0;
  std::uint32_t lastAnnotation_ = 0;  // the annotation of the last leaf
  bool done_ = false;                 // past the end of the range
  bool reached_ = false;              // a leaf in the range or after it
  std::vector<Node> scratch_;         // for firstLeafFrom
};

std::vector<std::string_view> names(bool types) {
  std::vector<std::string_view> list;
  if (types) {
#define SEMANTIC_TYPE(Name, wire) list.push_back(wire);
#include "lsp/semantic_legend.def"
  } else {
#define SEMANTIC_MODIFIER(Name, wire) list.push_back(wire);
#include "lsp/semantic_legend.def"
  }
  return list;
}

}  // namespace

const std::vector<std::string_view>& semanticTypeNames() {
  static const std::vector<std::string_view> list = names(true);
  return list;
}

const std::vector<std::string_view>& semanticModifierNames() {
  static const std::vector<std::string_view> list = names(false);
  return list;
}

std::vector<std::uint32_t> semanticTokens(const SyntaxTree& tree,
                                          std::string_view text,
                                          const LineIndex& lines,
                                          const SemanticRequest& request) {
  std::vector<std::uint32_t> data;
  Walk(tree, text, lines, request, data).run();
  return data;
}

void appendIntegers(std::string& out, const std::uint32_t* data,
                    std::size_t count) {
  out.reserve(out.size() + 2 + count * 3);
  out += '[';
  char digits[16];
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    const auto written = std::to_chars(digits, digits + sizeof digits, data[i]);
    out.append(digits, written.ptr);
  }
  out += ']';
}

SemanticEdit semanticEdit(const std::vector<std::uint32_t>& before,
                          const std::vector<std::uint32_t>& after) {
  const std::size_t shorter = std::min(before.size(), after.size());
  std::size_t prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < shorter - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  return SemanticEdit{prefix, before.size() - prefix - suffix,
                      after.size() - suffix};
}

}  // namespace tarnwick::lsp
