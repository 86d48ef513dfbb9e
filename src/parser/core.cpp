// The parser's machinery: the run of a parse with the check of its tree,
// the errors, and the topmost rule.
#include <string>

#include "parser/parser.h"
#include "tree/verify.h"

namespace tarnwick {
namespace {

// Raised when the input nests deeper than the parser allows.
struct NestingTooDeep {};
// Raised when the scan that makes the tokens stops at an error.
struct ScanStopped {};

}  // namespace

ModelicaParser::ModelicaParser(const TokenList& tokens, Arena& arena,
                               const ParserOptions& options)
    : tokens_(tokens),
      arena_(arena),
      nestingLimit_(options.nestingLimit > 0 ? options.nestingLimit : 1),
      buildTree_(options.buildTree),
      recover_(options.recover),
      maxErrors_(options.maxErrors),
      endCutShort_(options.endCutShort),
      version_(options.version),
      annotationsEverywhere_(options.annotationsEverywhere),
      extendsForConstrainedby_(options.extendsForConstrainedby) {
  // At the end of the list the current token is EOF, on the line of the
  // last token (a trailing comment included).
  endOfInput_.text = "<EOF>";
  endOfInput_.kind = TokenKind::END_OF_INPUT;
  endOfInput_.line = tokens_.empty() ? 0 : tokens_.back().line;
}

ModelicaParser::ModelicaParser(PiecewiseScan& scan, Arena& arena,
                               const ParserOptions& options,
                               std::size_t pieceBytes)
    : tokens_(scan.tokens()),
      scan_(&scan),
      pieceBytes_(pieceBytes),
      arena_(arena),
      nestingLimit_(options.nestingLimit > 0 ? options.nestingLimit : 1),
      buildTree_(false),
      recover_(false),
      maxErrors_(0),
      endCutShort_(false),
      version_(options.version),
      annotationsEverywhere_(options.annotationsEverywhere),
      extendsForConstrainedby_(options.extendsForConstrainedby) {
  // The line of the end is that of the last token, known once the scan is
  // done (nextPiece).
  endOfInput_.text = "<EOF>";
  endOfInput_.kind = TokenKind::END_OF_INPUT;
}

void ModelicaParser::reachEntry(std::size_t i) {
  i = nextPiece(i);
  currentKind_ = tokens_.kind(i);
  cursor_ = i + (currentKind_ != TokenKind::END_OF_INPUT ? 1 : 0);
}

std::size_t ModelicaParser::nextPiece(std::size_t i) {
  if (!scan_) return i;
  // Every token before i has been read and nothing ahead is held: the
  // list is emptied, and the pieces scanned until one holds a token that
  // is not a comment, or the input ends.
  while (!scan_->done()) {
#if defined(TARNWICK_CHECKED_BUILD)
    if (i != tokens_.size())
      brokenInvariant("a piece is dropped only once it has been read",
                      std::to_string(tokens_.size() - i) + " tokens unread");
#endif
    scan_->dropTokens();
    scan_->scanOn(pieceBytes_);
    if (!scan_->errors().empty()) throw ScanStopped{};
    i = skipComments(0);
    if (tokens_.kind(i) != TokenKind::END_OF_INPUT) return i;
  }
  endOfInput_.line = scan_->lastToken().line;
  return i;
}

std::size_t ModelicaParser::morePieces(std::size_t i) const {
  // The look-ahead holds indices into the list: the pieces are appended.
  while (scan_ && !scan_->done()) {
    scan_->scanOn(pieceBytes_);
    if (!scan_->errors().empty()) throw ScanStopped{};
    i = skipComments(i);
    if (tokens_.kind(i) != TokenKind::END_OF_INPUT) break;
  }
  return i;
}

void ModelicaParser::droppedAhead() const {
  brokenInvariant("the look-ahead keeps the tokens it reads",
                  "the list was emptied during a look-ahead");
}

void ModelicaParser::nestedTooDeep() const { throw NestingTooDeep{}; }

ModelicaInternalNode* ModelicaParser::parse() {
  cursor_ = 0;
  currentKind_ = TokenKind::NONE;
  annotationDepth_ = 0;
  nesting_ = 0;
  tooDeep_ = false;
  scanFailed_ = false;
  errors_.clear();
  classes_.clear();
  serial_ = quietUntil_ = 0;
  quietLine_ = 0;
  lastError_ = lastNoted_ = bracketNoted_ = SIZE_MAX;
  partner_.clear();
  segment_.clear();
  classEnds_.clear();
  openByName_.clear();
  Branch root = nullptr;
  try {
    nextToken();
    root = stored_definition();
  } catch (const ParseError& error) {
    error_ = error;
    message_ = "expected " + error.expected + " but received " + error.received;
    return nullptr;
  } catch (const ScanStopped&) {
    scanFailed_ = true;
    return nullptr;
  } catch (const NestingTooDeep&) {
    tooDeep_ = true;
    message_ = "nesting too deep: more than " + std::to_string(nestingLimit_) +
               " levels";
    if (!recover_) return nullptr;
    // The end of the syntax errors of the input: noted like another, and
    // the tree is one error node of all its tokens.
    ++serial_;
    const std::size_t at = here();
    if (at >= quietUntil_ && (lastError_ == SIZE_MAX || at > lastError_) &&
        (maxErrors_ == 0 || errors_.size() < maxErrors_))
      errors_.push_back(SyntaxError{{}, true, message_, at, currentLine()});
    root = make(NodeKind::stored_definition);
    passedOver(root, 0, tokens_.size());
  } catch (const Recover&) {
    // Every rule that throws it has a catcher above; should one not, the
    // input is still all in the tree.
    root = make(NodeKind::stored_definition);
    passedOver(root, 0, tokens_.size());
  }
#if defined(TARNWICK_CHECKED_BUILD)
  if (buildTree_) verifyTree(*root, tokens_);
#endif
  return root;
}

ParseError ModelicaParser::errorHere(std::string_view expected) const {
  ModelicaToken received = current();
  std::string text;  // the received string's, where it is made on request
  if (currentKind_ != TokenKind::END_OF_INPUT)
    received.text = tokens_.text(cursor_ - 1, text);
  return ParseError{std::string(expected), received.quotedText()};
}

void ModelicaParser::fail(std::string_view expected) {
  if (!recover_) throw errorHere(expected);
  noteHere(expected);
  throw Recover{};
}

void ModelicaParser::failExpecting(TokenKind k) {
  fail(ModelicaToken{tokenKindSpelling(k), k, 0}.quotedText());
}

void ModelicaParser::untested(TokenKind k) const {
  brokenInvariant(
      "take is given the kind its caller tested",
      current().quotedText() + " taken as " + std::string(tokenKindName(k)));
}

// stored_definition: [within [name] ";"] {[final] class_definition ";"}
ModelicaParser::Branch ModelicaParser::stored_definition() {
  Branch node = make(NodeKind::stored_definition);
  if (eat(node, TokenKind::WITHIN)) {
    if (at(TokenKind::IDENT) ||
        (leadingDotAllowed(NameRole::other) && at(TokenKind::DOT)))
      attach(node, name(NameRole::other));
    if (recover_ && !at(TokenKind::SEMICOLON) && !inClassStartSet() &&
        !at(TokenKind::FINAL)) {
      // The rest of a broken name, passed over to its `;` unless a class
      // comes first.
      if (!noteHere("`;`")) fail("`;`");
      const std::size_t extra = here();
      while (!at(TokenKind::SEMICOLON) && !at(TokenKind::END_OF_INPUT) &&
             !inClassStartSet() && !at(TokenKind::FINAL))
        nextToken();
      passedOver(node, extra, here());
    }
    expectSemicolons(node);
  }
  while (!at(TokenKind::END_OF_INPUT)) {
    eat(node, TokenKind::FINAL);
    std::size_t start = here();
    try {
      attach(node, class_definition(false));
      start = here();
      expectSemicolons(node);
    } catch (const Recover&) {
      // To the next class definition after a `;`, or the end.
      if (here() == start || !(inClassStartSet() || at(TokenKind::FINAL)))
        skipItem(here() == start);
      while (!at(TokenKind::END_OF_INPUT) && !inClassStartSet() &&
             !at(TokenKind::FINAL))
        skipItem(true);
      passedOver(node, start, here());
    }
  }
  return node;
}

}  // namespace tarnwick
