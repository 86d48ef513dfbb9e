// The public face of the checker: one SyntaxTree per input, owning the
// token list (with the input's bytes) and the arena of the nodes.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <vector>

#include "lexer/scanner.h"
#include "lexer/text_columns.h"
#include "library/check.h"
#include "parser/parser.h"
#include "tarnwick/syntax.h"
#include "tree/arena.h"
#include "tree/node.h"

namespace tarnwick {
inline namespace v1 {

struct SyntaxTree::State {
  State() = default;
  // Over the list of a scan that was read, for a tree without tokens.
  explicit State(TokenList&& list) noexcept : tokens(std::move(list)) {}

  // The tokens, and the input their texts view; after a lexical error those
  // before it.
  TokenList tokens;
  // Makes the texts once, whichever thread asks first.
  mutable std::once_flag textsMade;
  Arena arena;
  const ModelicaInternalNode* root = nullptr;
  std::size_t inputSize = 0;
  bool ok = false;
  Diagnostic diagnostic;
  // Every diagnostic in input order, diagnostic the first: one, or with
  // recovery up to the limit.
  std::vector<Diagnostic> diagnostics;

  // The bytes of the input, without the line feed the scan adds.
  std::string_view source() const {
    return std::string_view(tokens.source().data(), inputSize);
  }

  // Token index, the end of the input at the size of the list, an empty
  // token past it.
  Token token(std::size_t index) const {
    std::call_once(textsMade, [this] {
      // The state is never made const; only its readers are. The room for
      // the texts was made by the parse, so this allocates nothing.
      const_cast<TokenList&>(tokens).unescapeTexts(TokenList::Unescape::all);
    });
    if (index >= tokens.size())
      return index == tokens.size() ? endOfInput() : Token{};
    const ModelicaToken token = tokens[index];
    std::uint64_t offset;
    std::uint64_t size;
    tokens.sourceRange(index, offset, size);
    return Token{token.kind, token.text, token.line,
                 static_cast<std::size_t>(offset),
                 static_cast<std::size_t>(size)};
  }

  // The end of the input: a token of length 0 at the input's size, on the
  // line errors at the end are reported on (that of the last token).
  Token endOfInput() const {
    return Token{TokenKind::END_OF_INPUT, "<EOF>",
                 tokens.empty() ? 0 : tokens.back().line, inputSize, 0};
  }
};

namespace {

const ModelicaNode* node(const void* raw) {
  return static_cast<const ModelicaNode*>(raw);
}

// A diagnostic of a kind without a place: every position 0, the kind's
// own message.
Diagnostic withoutPlace(DiagnosticKind kind) {
  Diagnostic diagnostic;
  diagnostic.kind = kind;
  switch (kind) {
#define DIAGNOSTIC_KIND(Name, jsonKind, ruleId, title, text, description) \
  case DiagnosticKind::Name:                                              \
    diagnostic.message = text;                                            \
    break;
#include "tarnwick/diagnostic_kinds.def"
  }
  return diagnostic;
}

Diagnostic outOfMemory() { return withoutPlace(DiagnosticKind::memory); }

// The diagnostic of a tree that holds nothing: made by default, moved from,
// or what is left when not even the tree could be made.
const Diagnostic& emptyTree() {
  static const Diagnostic diagnostic = [] {
    Diagnostic made = withoutPlace(DiagnosticKind::internal);
    made.message = "empty tree";
    return made;
  }();
  return diagnostic;
}

void run(SyntaxTree::State& state, std::string&& input,
         const ParseOptions& options);

// The first and the last leaf of a subtree, in the order of the input.
const ModelicaLeafNode* firstLeaf(const ModelicaNode* top) {
  std::vector<const ModelicaNode*> pending{top};
  while (!pending.empty()) {
    const ModelicaNode* at = pending.back();
    pending.pop_back();
    if (const ModelicaLeafNode* leaf = at->asLeaf()) return leaf;
    const std::size_t mark = pending.size();
    for (const ModelicaNode* child = at->asInternal()->firstChild(); child;
         child = child->nextSibling())
      pending.push_back(child);
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark),
                 pending.end());
  }
  return nullptr;
}

const ModelicaLeafNode* lastLeaf(const ModelicaNode* top) {
  // The same walk from the end: the children are pushed in order, so the
  // last one is looked into first, and an empty one leads back to the
  // children before it, at whatever depth.
  std::vector<const ModelicaNode*> pending{top};
  while (!pending.empty()) {
    const ModelicaNode* at = pending.back();
    pending.pop_back();
    if (const ModelicaLeafNode* leaf = at->asLeaf()) return leaf;
    for (const ModelicaNode* child = at->asInternal()->firstChild(); child;
         child = child->nextSibling())
      pending.push_back(child);
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- Node
//
// A null Node answers as a node with no children and no bytes.

bool Node::isLeaf() const { return node_ && node(node_)->isLeaf(); }

NodeKind Node::kind() const {
  const ModelicaInternalNode* inner =
      node_ ? node(node_)->asInternal() : nullptr;
  return inner ? inner->kind() : NodeKind::leaf;
}

std::string_view Node::kindName() const {
  if (!node_) return {};
  const ModelicaNode* at = node(node_);
  return at->isLeaf() ? tokenKindName(at->asLeaf()->kind())
                      : nodeKindName(at->asInternal()->kind());
}

namespace {

const ModelicaInternalNode* internal(const void* raw) {
  return raw ? node(raw)->asInternal() : nullptr;
}

const ModelicaLeafNode* leafOf(const void* raw) {
  return raw ? node(raw)->asLeaf() : nullptr;
}

}  // namespace

std::size_t Node::childCount() const {
  const ModelicaInternalNode* inner = internal(node_);
  return inner ? inner->childCount() : 0;
}

Node Node::firstChild() const {
  const ModelicaInternalNode* inner = internal(node_);
  const ModelicaNode* child = inner ? inner->firstChild() : nullptr;
  return child ? Node(child, state_) : Node();
}

Node Node::lastChild() const {
  const ModelicaInternalNode* inner = internal(node_);
  const ModelicaNode* child = inner ? inner->lastChild() : nullptr;
  return child ? Node(child, state_) : Node();
}

Node Node::nextSibling() const {
  const ModelicaNode* next = node_ ? node(node_)->nextSibling() : nullptr;
  return next ? Node(next, state_) : Node();
}

TokenKind Node::tokenKind() const {
  const ModelicaLeafNode* leaf = leafOf(node_);
  return leaf ? leaf->kind() : TokenKind::NONE;
}

std::string_view Node::text() const {
  const ModelicaLeafNode* leaf = leafOf(node_);
  return leaf ? leaf->text() : std::string_view();
}

std::size_t Node::tokenIndex() const {
  const ModelicaLeafNode* leaf = leafOf(node_);
  return leaf ? leaf->tokenIndex() : 0;
}

Token Node::token() const {
  const ModelicaLeafNode* leaf = leafOf(node_);
  if (!leaf) return Token{};
  Token token =
      static_cast<const SyntaxTree::State*>(state_)->token(leaf->tokenIndex());
  if (token.kind == TokenKind::DOT_STAR && leaf->kind() != token.kind) {
    // One of the two leaves of ".*".
    if (leaf->kind() == TokenKind::STAR) ++token.offset;
    token.length = 1;
  }
  token.kind = leaf->kind();
  token.text = leaf->text();
  return token;
}

SourceRange Node::range() const {
  const ModelicaLeafNode* first = node_ ? firstLeaf(node(node_)) : nullptr;
  if (!first) return SourceRange{};
  const Token begin = Node(first, state_).token();
  const Token end = Node(lastLeaf(node(node_)), state_).token();
  return SourceRange{begin.offset, end.offset + end.length - begin.offset};
}

std::string_view Node::source() const {
  if (!node_) return {};
  const SourceRange bytes = range();
  return static_cast<const SyntaxTree::State*>(state_)->source().substr(
      bytes.offset, bytes.length);
}

std::uint32_t Node::line() const {
  const ModelicaLeafNode* first = node_ ? firstLeaf(node(node_)) : nullptr;
  return first ? Node(first, state_).token().line : 0;
}

std::size_t Node::column() const {
  const ModelicaLeafNode* first = node_ ? firstLeaf(node(node_)) : nullptr;
  if (!first) return 0;
  return text::characterColumn(
      static_cast<const SyntaxTree::State*>(state_)->source(),
      Node(first, state_).token().offset);
}

bool Node::span(std::size_t& offset, std::size_t& length) const {
  if (!node_ || !firstLeaf(node(node_))) return false;
  const SourceRange bytes = range();
  offset = bytes.offset;
  length = bytes.length;
  return true;
}

// ---------------------------------------------------------------- SyntaxTree

SyntaxTree::SyntaxTree() noexcept = default;
SyntaxTree::SyntaxTree(std::unique_ptr<State> state) noexcept
    : state_(std::move(state)) {
  // A tree that failed without recovery has its one diagnostic in the list
  // too (should there be no memory even for that, the list stays empty).
  if (state_ && !state_->ok && state_->diagnostics.empty()) {
    try {
      state_->diagnostics.push_back(state_->diagnostic);
    } catch (...) {
    }
  }
}
SyntaxTree::SyntaxTree(SyntaxTree&&) noexcept = default;
SyntaxTree& SyntaxTree::operator=(SyntaxTree&&) noexcept = default;
SyntaxTree::~SyntaxTree() = default;

bool SyntaxTree::ok() const { return state_ && state_->ok; }

const Diagnostic* SyntaxTree::diagnostic() const {
  if (!state_) return &emptyTree();
  return state_->ok ? nullptr : &state_->diagnostic;
}

const std::vector<Diagnostic>& SyntaxTree::diagnostics() const {
  static const std::vector<Diagnostic> empty{emptyTree()};
  if (!state_) return empty;
  return state_->diagnostics;
}

Node SyntaxTree::root() const {
  return state_ && state_->root ? Node(state_->root, state_.get()) : Node();
}

std::size_t SyntaxTree::tokenCount() const {
  return state_ ? state_->tokens.size() : 0;
}

Token SyntaxTree::token(std::size_t index) const {
  return state_ ? state_->token(index) : Token{};
}

TokenKind SyntaxTree::tokenKind(std::size_t index) const {
  if (!state_) return TokenKind::NONE;
  const TokenList& tokens = state_->tokens;
  if (index < tokens.size()) return tokens.kind(index);
  return index == tokens.size() ? TokenKind::END_OF_INPUT : TokenKind::NONE;
}

std::string_view SyntaxTree::source() const {
  if (!state_) return {};
  return state_->source();
}

std::size_t SyntaxTree::column(std::size_t offset) const {
  const std::string_view bytes = source();
  if (offset > bytes.size()) return 0;
  if (offset == 0) return 1;
  const std::size_t lineFeed = bytes.rfind('\n', offset - 1);
  return lineFeed == std::string_view::npos ? offset + 1 : offset - lineFeed;
}

void SyntaxTree::write(std::ostream& out, TreeFormat format) const {
  if (!state_ || !state_->root) return;
  switch (format) {
    case TreeFormat::functionCall:
      state_->root->writeFunctionCall(out, 0);
      return;
    case TreeFormat::mFormat:
      state_->root->writeMFormat(out, 0);
      return;
  }
}

// ---------------------------------------------------------------- parsing

namespace {

// The columns and the end of a diagnostic's range, from its line, offset
// and length; source holds the input from offset base on, and the lines of
// the range.
void placeRange(std::string_view source, Diagnostic& diagnostic,
                std::uint64_t base = 0, std::uint64_t lineCarry = 0) {
  const auto offset = static_cast<std::size_t>(diagnostic.offset - base);
  // On the window's first line, after the characters before the window.
  const auto carried = [&](std::size_t at) {
    return lineCarry != 0 && text::lineStart(source, at) == 1
               ? static_cast<std::size_t>(lineCarry)
               : 0;
  };
  diagnostic.column = text::characterColumn(source, offset) + carried(offset);
  text::TextPosition end =
      text::rangeEnd(source, offset, diagnostic.length, diagnostic.line);
  const std::size_t length = std::min(
      diagnostic.length, source.size() - std::min(offset, source.size()));
  end.column += carried(length == 0 ? offset : offset + length - 1);
  diagnostic.endLine = end.line;
  diagnostic.endColumn = end.column;
}

// The range of an error at the end of the input: empty, right after the
// last token (before the line feed that ends a line comment), on the line
// where that token ends.
void endOfInputRange(std::string_view source,
                     const PiecewiseScan::LastToken& last,
                     Diagnostic& diagnostic) {
  const EndOfInput end = endOfInputAfter(source, 0, last);
  diagnostic.length = 0;
  diagnostic.line = end.line;
  diagnostic.offset = static_cast<std::size_t>(end.offset);
}

// The last token of a list that holds every token of its input.
PiecewiseScan::LastToken lastOf(const TokenList& tokens) {
  PiecewiseScan::LastToken last;
  if (tokens.empty()) return last;
  const std::size_t index = tokens.size() - 1;
  last.any = true;
  last.kind = tokens.kind(index);
  last.line = tokens.line(index);
  tokens.sourceRange(index, last.offset, last.size);
  return last;
}

// The diagnostic of the scan's error (the first; the scan stops at it),
// whose token begins on fromLine; source holds the input from base on.
void scanDiagnostic(std::string_view source, ScanError& error,
                    std::uint64_t fromLine, Diagnostic& diagnostic,
                    std::uint64_t base = 0, std::uint64_t lineCarry = 0) {
  diagnostic.kind = error.kind;
  diagnostic.line = fromLine;
  diagnostic.reportedLine = error.line;
  diagnostic.offset = error.offset;
  diagnostic.length = error.length;
  diagnostic.message = std::move(error.message);
  placeRange(source, diagnostic, base, lineCarry);
}

// The diagnostic of an error of a parse that recovered.
Diagnostic recoveredDiagnostic(std::string_view source,
                               const SyntaxError& error,
                               const TokenList& tokens,
                               const PiecewiseScan::LastToken& last) {
  Diagnostic diagnostic;
  diagnostic.kind =
      error.nesting ? DiagnosticKind::nesting : DiagnosticKind::syntax;
  diagnostic.reportedLine = error.line;
  if (error.token < tokens.size()) {
    std::uint64_t offset;
    std::uint64_t size;
    tokens.sourceRange(error.token, offset, size);
    diagnostic.line = tokens.line(error.token);
    diagnostic.offset = static_cast<std::size_t>(offset);
    diagnostic.length = static_cast<std::size_t>(size);
  } else {
    endOfInputRange(source, last, diagnostic);
  }
  placeRange(source, diagnostic);
  diagnostic.expected = error.error.expected;
  diagnostic.received = error.error.received;
  diagnostic.message = error.message;
  return diagnostic;
}

// With recovery: the scan's and the parse's diagnostics in input order, at
// most limit of them (0: all), the first of the strict parse always among
// them (the lexical error, if any, is it), with the earliest others.
void gather(std::vector<Diagnostic>& all, std::vector<Diagnostic>&& lexical,
            std::vector<Diagnostic>&& syntax, std::size_t limit) {
  all.clear();
  const bool scanFirst = !lexical.empty();
  all.reserve(lexical.size() + syntax.size());
  // Both lists are in input order: merged, a lexical error first of two at
  // one byte.
  std::size_t l = 0;
  std::size_t y = 0;
  std::size_t strict = SIZE_MAX;  // the index of the strict parse's error
  while (l < lexical.size() || y < syntax.size()) {
    const bool takeLexical =
        y == syntax.size() ||
        (l < lexical.size() && lexical[l].offset <= syntax[y].offset);
    if (takeLexical && l == 0 && scanFirst) strict = all.size();
    if (!takeLexical && y == 0 && !scanFirst) strict = all.size();
    all.push_back(std::move(takeLexical ? lexical[l++] : syntax[y++]));
  }
  if (limit == 0 || all.size() <= limit) return;
  // The earliest limit - 1 others, and the strict one.
  std::vector<Diagnostic> kept;
  kept.reserve(limit);
  for (std::size_t i = 0; i < all.size() && kept.size() < limit; ++i) {
    if (i == strict || kept.size() + (i < strict ? 1 : 0) < limit)
      kept.push_back(std::move(all[i]));
  }
  all = std::move(kept);
}

// The diagnostic of a parse that failed at its current token in tokens,
// or at the end of the input, after last (or at endPlace where given);
// source holds the input from base on.
void parseDiagnostic(std::string_view source, const ModelicaParser& parser,
                     const TokenList& tokens,
                     const PiecewiseScan::LastToken& last,
                     Diagnostic& diagnostic, std::uint64_t base = 0,
                     std::uint64_t lineCarry = 0,
                     const PiecewiseScan::EndPlace* endPlace = nullptr) {
  diagnostic.kind = parser.nestedTooDeeply() ? DiagnosticKind::nesting
                                             : DiagnosticKind::syntax;
  diagnostic.reportedLine = parser.errorLine();
  if (const std::size_t index = parser.errorToken(); index < tokens.size()) {
    std::uint64_t offset;
    std::uint64_t size;
    tokens.sourceRange(index, offset, size);
    diagnostic.line = tokens.line(index);
    diagnostic.offset = static_cast<std::size_t>(offset);
    diagnostic.length = static_cast<std::size_t>(size);
    placeRange(source, diagnostic, base, lineCarry);
  } else if (endPlace) {
    diagnostic.line = diagnostic.endLine = endPlace->line;
    diagnostic.offset = static_cast<std::size_t>(endPlace->offset);
    diagnostic.length = 0;
    diagnostic.column = diagnostic.endColumn = endPlace->column;
  } else {
    endOfInputRange(source, last, diagnostic);
    placeRange(source, diagnostic);
  }
  diagnostic.expected = parser.error().expected;
  diagnostic.received = parser.error().received;
  diagnostic.message = parser.message();
}

// The language an input is read in, from the options. Below 2.2 (negative
// ones too) the oldest version, as the program checks one below 3.0 as 2.2:
// a keyword's first version is 0 or later, so a negative version would
// make every keyword an identifier.
LanguageOptions languageOf(const ParseOptions& options) {
  return LanguageOptions{options.dialect, std::max(options.version, 22)};
}

ParserOptions parserOptionsOf(const ParseOptions& options, int version) {
  ParserOptions parsing;
  parsing.version = version;
  parsing.annotationsEverywhere = options.annotationsEverywhere;
  parsing.extendsForConstrainedby = options.extendsForConstrainedby;
  parsing.nestingLimit = options.nestingLimit;
  parsing.buildTree = !options.checkOnly;
  return parsing;
}

void run(SyntaxTree::State& state, std::string&& input,
         const ParseOptions& options) {
  state.inputSize = input.size();
  Diagnostic& diagnostic = state.diagnostic;
  const LanguageOptions language = languageOf(options);
  ScanSettings settings;
  // Without a tree the texts of strings with escapes are made when a token
  // is first asked for: a check alone never asks.
  settings.stringTextsOnRequest = options.checkOnly || options.scanOnly;
  settings.requireUtf8 = options.requireUtf8;
  const bool recover = options.maxErrors != 1;
  settings.goOn = recover;
  ScanResult scanned = scan(std::move(input), language, settings);
  state.tokens = std::move(scanned.tokens);
  if (recover) {
    std::vector<Diagnostic> lexical(scanned.errors.size());
    for (std::size_t i = 0; i < scanned.errors.size(); ++i)
      scanDiagnostic(state.source(), scanned.errors[i],
                     i + 1 == scanned.errors.size() &&
                             scanned.state.mode == ScanMode::failed
                         ? scanned.state.line
                         : scanned.errors[i].line,
                     lexical[i]);
    std::vector<Diagnostic> syntax;
    if (!options.scanOnly) {
      ParserOptions parsing = parserOptionsOf(options, language.version);
      parsing.recover = true;
      parsing.maxErrors = options.maxErrors;
      parsing.endCutShort = scanned.state.mode != ScanMode::finished;
      ModelicaParser parser(state.tokens, state.arena, parsing);
      state.root = parser.parse();
      if (options.checkOnly) state.root = nullptr;  // stands for no tree
      const PiecewiseScan::LastToken last = lastOf(state.tokens);
      syntax.reserve(parser.errors().size());
      for (const SyntaxError& error : parser.errors())
        syntax.push_back(
            recoveredDiagnostic(state.source(), error, state.tokens, last));
    }
    gather(state.diagnostics, std::move(lexical), std::move(syntax),
           options.maxErrors);
    state.ok = state.diagnostics.empty();
    if (!state.ok) state.diagnostic = state.diagnostics.front();
    return;
  }
  if (!scanned.ok()) {
    scanDiagnostic(state.source(), scanned.errors.front(), scanned.state.line,
                   diagnostic);
    return;
  }
  if (options.scanOnly) {
    state.ok = true;
    return;
  }
  ModelicaParser parser(state.tokens, state.arena,
                        parserOptionsOf(options, language.version));
  state.root = parser.parse();
  if (state.root) {
    if (options.checkOnly) state.root = nullptr;  // stands for no tree
    state.ok = true;
    return;
  }
  parseDiagnostic(state.source(), parser, state.tokens, lastOf(state.tokens),
                  diagnostic);
}

// What check finds in input: the scan in pieces, the parse reading them
// unless options.scanOnly. A lexical or encoding error anywhere in the
// input comes before any error of the parse, as in parse(), where the
// whole input is scanned first: after a parse that fails, the scan goes on
// to the end.
std::optional<Diagnostic> checkScan(PiecewiseScan& scan,
                                    const ParseOptions& options,
                                    std::size_t pieceBytes) {
  const LanguageOptions language = languageOf(options);
  std::optional<Diagnostic> found;
  if (!options.scanOnly) {
    Arena arena;
    ParseOptions checking = options;
    checking.checkOnly = true;
    ModelicaParser parser(
        scan, arena, parserOptionsOf(checking, language.version), pieceBytes);
    if (!parser.parse() && !parser.scanFailed()) {
      found.emplace();
      const PiecewiseScan::EndPlace end = scan.endPlace();
      parseDiagnostic(scan.window(), parser, scan.tokens(), scan.lastToken(),
                      *found, scan.windowBase(), scan.lineCarry(), &end);
    }
  }
  while (!scan.done()) {
    scan.dropTokens();
    scan.scanOn(pieceBytes);
  }
  scan.checkEncoding();
  if (!scan.errors().empty()) {
    ScanError error = scan.errors().front();
    found.emplace();
    scanDiagnostic(scan.window(), error, scan.state().line, *found,
                   scan.windowBase(), scan.lineCarry());
  }
  // Whether the input could be read to its end decides first, as where it
  // is read whole before it is checked.
  scan.readToEnd();
  if (scan.readFailed()) return withoutPlace(DiagnosticKind::read);
  return found;
}

// Whether the input of scan is valid, read as checkPieces reads it but no
// further than its first error, of the scan or of the parse: only the
// verdict is wanted, and the scan keeps the bytes for a parse that reports
// the errors.
bool validInPieces(PiecewiseScan& scan, const ParseOptions& options,
                   int version, std::size_t pieceBytes) {
  bool valid = true;
  if (!options.scanOnly) {
    Arena arena;
    ModelicaParser parser(scan, arena, parserOptionsOf(options, version),
                          pieceBytes);
    valid = parser.parse() != nullptr;
  }
  while (valid && !scan.done()) {
    scan.dropTokens();
    scan.scanOn(pieceBytes);
  }
  if (valid) {
    scan.checkEncoding();
    valid = scan.errors().empty();
  }
  return valid;
}

std::optional<Diagnostic> checkPieces(std::string&& input,
                                      const ParseOptions& options,
                                      std::size_t pieceBytes) {
  ScanSettings settings;
  settings.requireUtf8 = options.requireUtf8;
  PiecewiseScan scan(std::move(input), languageOf(options), settings);
  return checkScan(scan, options, pieceBytes);
}

// The scan's feed, from the caller's source.
class SourceFeed final : public ByteFeed {
 public:
  explicit SourceFeed(InputSource& input) : input_(input) {}
  bool read(char* to, std::size_t size, std::size_t& got) override {
    return input_.read(to, size, got);
  }

 private:
  InputSource& input_;
};

// Reads the whole of input into bytes, a block at a time; false when
// reading fails.
bool readWhole(InputSource& input, std::string& bytes, std::size_t blockBytes) {
  for (;;) {
    const std::size_t held = bytes.size();
    bytes.resize(held + std::max(held, blockBytes));
    std::size_t got = 0;
    const bool read = input.read(bytes.data() + held, bytes.size() - held, got);
    bytes.resize(held + (read ? std::min(got, bytes.size() - held) : 0));
    if (!read) return false;
    if (got == 0) return true;
  }
}

}  // namespace

namespace {

// Either form of strerror_r: the POSIX one returns 0 and fills the buffer,
// the GNU one returns the text.
[[maybe_unused]] const char* errorText(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* errorText(const char* result, const char*) {
  return result;
}

// The system's text for an error number, without the static buffer of
// strerror, which another thread may be writing.
std::string systemReason(int error) {
  char buffer[256] = "";
  const char* text = nullptr;
#if defined(_WIN32)
  if (strerror_s(buffer, sizeof buffer, error) == 0) text = buffer;
#else
  text = errorText(strerror_r(error, buffer, sizeof buffer), buffer);
#endif
  return text && *text ? std::string(text) : "error " + std::to_string(error);
}

// What a tree that holds only a diagnostic holds; null (an empty tree)
// when not even that could be made.
std::unique_ptr<SyntaxTree::State> failed(
    const std::function<Diagnostic()>& make) {
  try {
    auto state = std::make_unique<SyntaxTree::State>();
    state->diagnostic = make();
    return state;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

SyntaxTree parse(std::string input, const ParseOptions& options) {
  std::unique_ptr<SyntaxTree::State> state;
  try {
    state = std::make_unique<SyntaxTree::State>();
    run(*state, std::move(input), options);
  } catch (const std::bad_alloc&) {
    // Everything made for the input goes; what stays is the diagnostic.
    state.reset();
    return SyntaxTree(failed(outOfMemory));
  }
  return SyntaxTree(std::move(state));
}

std::optional<Diagnostic> check(std::string input,
                                const ParseOptions& options) {
  return checkInPieces(std::move(input), options, ModelicaParser::kPieceBytes);
}

std::optional<Diagnostic> checkInPieces(std::string input,
                                        const ParseOptions& options,
                                        std::size_t pieceBytes) {
  try {
    return checkPieces(std::move(input), options, pieceBytes);
  } catch (const std::bad_alloc&) {
    // Everything made for the input goes; the diagnostic's copy allocates
    // nothing (its message is short).
    return outOfMemory();
  }
}

SyntaxTree checkAll(std::string input, const ParseOptions& options) {
  return checkAllInPieces(std::move(input), options,
                          ModelicaParser::kPieceBytes);
}

SyntaxTree checkAllInPieces(std::string input, const ParseOptions& options,
                            std::size_t pieceBytes) {
  ParseOptions checking = options;
  checking.checkOnly = true;
  std::unique_ptr<SyntaxTree::State> state;
  try {
    const std::size_t inputSize = input.size();
    const LanguageOptions language = languageOf(checking);
    ScanSettings settings;
    settings.requireUtf8 = checking.requireUtf8;
    PiecewiseScan scan(std::move(input), language, settings);
    if (validInPieces(scan, checking, language.version, pieceBytes)) {
      // A valid input keeps its bytes in the scan's list, and no token.
      state = std::make_unique<SyntaxTree::State>(scan.takeTokens());
      state->inputSize = inputSize;
      state->ok = true;
    } else {
      state = std::make_unique<SyntaxTree::State>();
      run(*state, scan.takeInput(), checking);
    }
  } catch (const std::bad_alloc&) {
    // Everything made for the input goes; what stays is the diagnostic.
    state.reset();
    return SyntaxTree(failed(outOfMemory));
  }
  return SyntaxTree(std::move(state));
}

InputSource::~InputSource() = default;

std::optional<Diagnostic> check(InputSource& input,
                                const ParseOptions& options) {
  return checkInPieces(input, options, ModelicaParser::kPieceBytes,
                       kCheckBlockBytes);
}

std::optional<Diagnostic> checkInPieces(InputSource& input,
                                        const ParseOptions& options,
                                        std::size_t pieceBytes,
                                        std::size_t blockBytes) {
  try {
    if (options.requireUtf8) {
      std::string bytes;
      if (!readWhole(input, bytes, blockBytes))
        return withoutPlace(DiagnosticKind::read);
      return checkPieces(std::move(bytes), options, pieceBytes);
    }
    SourceFeed feed(input);
    PiecewiseScan scan(feed, blockBytes, languageOf(options));
    return checkScan(scan, options, pieceBytes);
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  }
}

SyntaxTree parseFile(const std::string& path, const ParseOptions& options) {
  return readFile(path, options, parse);
}

SyntaxTree readFile(const std::string& path, const ParseOptions& options,
                    SyntaxTree (*read)(std::string, const ParseOptions&)) {
  std::string bytes;
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  int error = errno;
  if (file) {
    errno = 0;
    try {
      char block[1 << 16];
      std::size_t got;
      while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.append(block, got);
    } catch (const std::bad_alloc&) {
      std::fclose(file);
      std::string().swap(bytes);
      return SyntaxTree(failed(outOfMemory));
    }
    const bool readWhole = !std::ferror(file);
    error = errno != 0 ? errno : EIO;
    std::fclose(file);
    if (readWhole) return read(std::move(bytes), options);
  }
  // Not opened, or not read to its end.
  const DiagnosticKind kind =
      file ? DiagnosticKind::read : DiagnosticKind::open;
  return SyntaxTree(failed([&] {
    Diagnostic diagnostic = withoutPlace(kind);
    diagnostic.reason = systemReason(error);
    return diagnostic;
  }));
}

}  // namespace v1
}  // namespace tarnwick
