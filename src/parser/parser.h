// The recursive-descent parser: one member function per grammar rule, named
// after the node kind it builds. The rules live in one unit per grammar area:
//   core.cpp           cursor, errors, stored_definition
//   classes.cpp        class definitions and compositions
//   elements.cpp       elements, component clauses, names, comments
//   modifications.cpp  modifications and redeclarations
//   expressions.cpp    the precedence levels, primary, subscript
//   references.cpp     component references, arguments, for-indices
//   equations.cpp      equation sections and the shared block bodies
//   statements.cpp     algorithm sections and statements
//   recovery.cpp       going on after a syntax error
//
// Every rule starts at the current token, creates its node before it looks
// at any token, consumes only its own tokens and returns its node. Nodes are
// made in one place (make and leaf below), in the arena of the tree being
// built, and are never freed one by one. The first syntax error throws a
// ParseError; the partial tree stays in the arena, which its owner frees.
// With recovery (ParserOptions::recover) an error is noted instead, and the
// parse goes on from where it can (recovery.cpp): the tokens it passes over
// go into nodes of kind error, so that the tree still holds every token.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lexer/features.h"
#include "lexer/scanner.h"

// A function the compiler is not to inline: the recovering forms of the
// parser's rules, so that the strict parse keeps its fast paths small.
#if defined(__GNUC__)
#define TARNWICK_OUT_OF_LINE __attribute__((noinline))
#else
#define TARNWICK_OUT_OF_LINE
#endif
#include "lexer/token.h"
#include "lexer/token_list.h"
#include "parser/expression_kinds.h"
#include "tree/node.h"

namespace tarnwick {

// A syntax error: what the rule required, and the quoted current token.
struct ParseError {
  std::string expected;
  std::string received;
};

// What the parser reads the tokens by.
struct ParserOptions {
  // The language version (features.def).
  int version = 32;
  // Annotations allowed everywhere an element may stand.
  bool annotationsEverywhere = false;
  // "extends" accepted in place of "constrainedby".
  bool extendsForConstrainedby = false;
  // Nested rules (parentheses, calls, classes, modifications, statements)
  // recurse; past this many levels (at least 1) the parse fails instead of
  // overflowing the stack, so the limit must suit the stack of the thread
  // that parses.
  int nestingLimit = kDefaultNestingLimit;
  // Without a tree the parser only checks: it makes no node, and takes
  // every decision and reports every error as it would when building.
  bool buildTree = true;
  // Goes on after a syntax error, noting it, and returns the tree of the
  // whole input with what recovery passed over in error nodes. Errors that
  // only follow from one before are not noted (recovery.cpp).
  bool recover = false;
  // With recover: the errors noted at most (0: all).
  std::size_t maxErrors = 0;
  // With recover: the scan stopped before the end of the input (an
  // unterminated token), so that an error at its end is not noted.
  bool endCutShort = false;
};

// An error noted by a parse that recovers: what was expected and received,
// whether it is the nesting error, its message, the token it is about (the
// size of the token list at the end of the input) and that token's line.
struct SyntaxError {
  ParseError error;
  bool nesting = false;
  std::string message;
  std::size_t token = 0;
  std::uint32_t line = 0;
};

class ModelicaParser {
 public:
  // A parser of the tokens of a finished scan, which makes its nodes in
  // arena.
  ModelicaParser(const TokenList& tokens, Arena& arena,
                 const ParserOptions& options);
  // A parser that only checks (it builds no tree, whatever options say)
  // and reads the tokens as scan makes them: a piece of pieceBytes of the
  // input at a time, the list emptied once every token in it has been
  // read, so that it holds a piece and what the look-ahead needs past it.
  ModelicaParser(PiecewiseScan& scan, Arena& arena,
                 const ParserOptions& options,
                 std::size_t pieceBytes = kPieceBytes);
  static constexpr std::size_t kPieceBytes = std::size_t{1} << 14;

  // The tree of the whole token list, or null after an error. Without
  // buildTree, a node that stands for the tree on success, with nothing in
  // it to read. Reading from a PiecewiseScan, null too when the scan stops
  // at an error before the parse is done (scanFailed()): what the parse
  // had found then does not count.
  ModelicaInternalNode* parse();
  bool scanFailed() const { return scanFailed_; }

  // After a failed parse: what was expected and received, whether the
  // input nested too deeply, the message ("expected X but received `Y`" or
  // "nesting too deep: ..."), and the token the parser stopped at (the size
  // of the token list at the end of the input) with its line.
  const ParseError& error() const { return error_; }
  bool nestedTooDeeply() const { return tooDeep_; }
  const std::string& message() const { return message_; }
  std::size_t errorToken() const {
    return currentKind_ == TokenKind::END_OF_INPUT ? tokens_.size()
                                                   : cursor_ - 1;
  }
  std::uint32_t errorLine() const { return currentLine(); }
  // With recovery: the errors noted, in input order.
  const std::vector<SyntaxError>& errors() const { return errors_; }

 private:
  // What the rules make: a node with children (one per applied rule), and
  // what a rule may return, such a node or a leaf (the levels of the
  // expression grammar hand up their operand unchanged).
  using Branch = ModelicaInternalNode*;
  using Subtree = ModelicaNode*;
  enum class ItemKind { equations, statements };
  // Which names may begin with ".": from 3.4 only the names of classes.
  enum class NameRole { className, other };
  // Where an argument list stands: the array constructor narrows it from 3.4.
  enum class ArgumentsOf { call, arrayConstructor };
  // What the function-call test of an equation found.
  enum class CallEquation { none, byName, byReference };
  // The sections of a class body, which a parse that recovers goes on in.
  enum class Section : std::uint8_t { elements, equations, algorithms };

  // --- cursor (core.cpp) ---
  // The current token's kind is kept at hand; its line and text are read
  // from the list only where a rule, a leaf or an error needs them.
  // The list ends in an END_OF_INPUT entry past its last token, on which
  // the cursor stays at the end. Reading from a PiecewiseScan the entry
  // may end a piece instead, and the next piece is scanned there.
  //
  // Every token the parser reads other than the current one is ahead of
  // it: the look-ahead (ahead, peekKind) and nothing behind. The list is
  // emptied only when the cursor moves past its last token, when nothing
  // ahead is held; the look-ahead appends pieces and keeps every token.
  // What outlives its token is copied: the class name that end repeats
  // (class_specifier), the line of the last token for the end of the input
  // (endOfInput_).
  void nextToken() {
    const std::size_t i = skipComments(cursor_);
    const TokenKind k = tokens_.kind(i);
    if (k == TokenKind::END_OF_INPUT) [[unlikely]]
      return reachEntry(i);
    currentKind_ = k;
    cursor_ = i + 1;
  }
  // The cursor at the END_OF_INPUT entry i (out of line, so that the
  // inlined cursor stays small): at the end of a piece the list emptied
  // and the next scanned, to the first token that is not a comment; at the
  // end of the input the entry.
  void reachEntry(std::size_t i);
  std::size_t nextPiece(std::size_t i);
  // The index of the first token at or after i that is not a comment, for
  // the look-ahead: where a piece ends before one, the next is scanned onto
  // the list, which keeps its tokens. At the end of the input the index of
  // the END_OF_INPUT entry.
  std::size_t ahead(std::size_t i) const {
    i = skipComments(i);
    if (tokens_.kind(i) == TokenKind::END_OF_INPUT) [[unlikely]]
      i = morePieces(i);
    return i;
  }
  std::size_t morePieces(std::size_t i) const;
  // Checked builds: a look-ahead's indices stay valid while it runs, which
  // holds if the list is not emptied meanwhile (the guard aborts if it
  // was). Reading a finished list, nothing is ever emptied.
  class LookAhead {
   public:
    explicit LookAhead([[maybe_unused]] const ModelicaParser& parser)
#if defined(TARNWICK_CHECKED_BUILD)
        : parser_(parser),
          drops_(parser.drops())
#endif
    {
    }
#if defined(TARNWICK_CHECKED_BUILD)
    ~LookAhead() {
      if (parser_.drops() != drops_) parser_.droppedAhead();
    }

   private:
    const ModelicaParser& parser_;
    std::size_t drops_;
#endif
  };
  std::size_t drops() const { return scan_ ? scan_->drops() : 0; }
  [[noreturn]] void droppedAhead() const;
  // The current token's line (0 before the first).
  std::uint32_t currentLine() const {
    if (currentKind_ == TokenKind::END_OF_INPUT) return endOfInput_.line;
    return currentKind_ == TokenKind::NONE ? 0 : tokens_.line(cursor_ - 1);
  }
  // The current token as a value.
  ModelicaToken current() const {
    return currentKind_ == TokenKind::END_OF_INPUT ? endOfInput_
                                                   : tokens_[cursor_ - 1];
  }
  // The kind of the token after the current one, comments passed over;
  // END_OF_INPUT at the end of the list.
  TokenKind peekKind() const {
    const LookAhead guard(*this);
    return tokens_.kind(ahead(cursor_));
  }
  TokenKind kind() const { return currentKind_; }
  bool at(TokenKind k) const { return currentKind_ == k; }

  // --- the verbs that consume tokens, and the errors ---
  // Each adds the token it consumes as a leaf of node (unless only
  // checking); without a node the token leaves no leaf.
  //
  // eat: an optional token. Consumes the current token if it is of kind k
  // and says whether it did.
  bool eat(Branch node, TokenKind k) {
    if (currentKind_ != k) return false;
    take(node);
    return true;
  }
  bool eat(TokenKind k) {
    if (currentKind_ != k) return false;
    nextToken();
    return true;
  }
  // expect: a required token, else the syntax error. What was expected is
  // the spelling of k in backticks, or the text given where the message
  // names something else (a rule, "identifier", or "`end for`").
  // With recovery, a missing token may be repaired instead (repair).
  void expect(Branch node, TokenKind k) {
    if (currentKind_ != k && !repair(node, k, {})) return;
    take(node);
  }
  void expect(Branch node, TokenKind k, std::string_view expected) {
    if (currentKind_ != k && !repair(node, k, expected)) return;
    take(node);
  }
  // The `;` that ends an item, and any repeated `;` right after it, which
  // leave no leaf: how the sections, class bodies and bodies of loops and
  // branches end their items.
  void expectSemicolons(Branch node) {
    expect(node, TokenKind::SEMICOLON);
    while (at(TokenKind::SEMICOLON)) nextToken();
  }
  // take: the current token, which the caller has already tested; given
  // the kind tested, checked builds check it (an error of the parser, not
  // of the input: it aborts).
  void take(Branch node) {
    if (buildTree_) node->addChild(leaf(current()));
    nextToken();
  }
  // A parse that recovers may have repaired the input between the test and
  // the take (a missing token taken as present leaves the cursor where it
  // was), so there the token is required as expect would require it.
  void take(Branch node, TokenKind k) {
    if (recover_ && currentKind_ != k) return expect(node, k);
#if defined(TARNWICK_CHECKED_BUILD)
    if (currentKind_ != k) untested(k);
#endif
    take(node);
  }
  // Builds the error "expected <expected> but received `<current>`": the
  // only place that does. With recovery it notes the error and throws
  // Recover, for the nearest rule that resynchronises.
  [[noreturn]] void fail(std::string_view expected);
  // The error of expect: the spelling of k in backticks was expected.
  [[noreturn]] void failExpecting(TokenKind k);
  // The error itself, at the current token.
  ParseError errorHere(std::string_view expected) const;
  // Aborts: take was told a kind the current token does not have.
  [[noreturn]] void untested(TokenKind k) const;

  // The two ways to make a node: an internal node of kind k, and a leaf of
  // the current token (under another kind or text if token says so). When
  // the parser only checks, every internal node is the one scratch node,
  // to which nothing is attached, and there are no leaves: the rules run
  // unchanged and build nothing.
  Branch make(NodeKind k) {
    return buildTree_ ? arena_.make<ModelicaInternalNode>(k) : &scratch_;
  }
  ModelicaLeafNode* leaf(const ModelicaToken& token) {
    return buildTree_
               ? arena_.make<ModelicaLeafNode>(
                     arena_, token, static_cast<std::uint32_t>(cursor_ - 1))
               : nullptr;
  }
  // The leaf of the current token, a literal, as a primary, and advances.
  // Never null, also when only checking: a level given a primary tells it
  // from none by that.
  Subtree literalLeaf() {
    Subtree node =
        buildTree_ ? static_cast<Subtree>(leaf(current())) : &scratch_;
    nextToken();
    return node;
  }
  // The commonest operands, a literal, a signed literal or a name that no
  // operator follows, taken without the calls of the rules: when the
  // current token starts one, consumes it and returns what expression()
  // would make of it (the literal's leaf, an arithmetic_expression of the
  // sign and that leaf, a primary of the component_reference), at one
  // level of nesting more, else null.
  Subtree loneOperand() {
    namespace kinds = expression_kinds;
    if (kinds::is(currentKind_, kinds::literal)) {
      if (kinds::is(peekKind(), kinds::infix)) return nullptr;
      allowOneLevelMore();
      return literalLeaf();
    }
    if (currentKind_ == TokenKind::IDENT) return loneName();
    if (!kinds::is(currentKind_, kinds::additive)) return nullptr;
    return loneSignedLiteral();
  }
  // The name case and the signed case of loneOperand (expressions.cpp).
  Subtree loneName();
  Subtree loneSignedLiteral();
  // What expression() makes of the current tokens, a lone operand taken
  // by loneOperand.
  Subtree quickExpression() {
    Subtree operand = loneOperand();
    return operand ? operand : expression();
  }
  // Appends child (a null child is ignored) to node, unless only checking.
  void attach(Branch node, Subtree child) {
    if (buildTree_) node->addChild(child);
  }

  // Whether the current token begins a short class definition, a class
  // definition, a component clause (inline: tested before every element).
  bool inShortClassStartSet() const { return startsClassOrCall(kind()); }
  // The class prefixes and restrictions after `encapsulated`, with pure
  // and impure, which also begin a call.
  static bool startsClassOrCall(TokenKind k) {
    switch (k) {
      case TokenKind::PARTIAL:
      case TokenKind::CLASS:
      case TokenKind::MODEL:
      case TokenKind::RECORD:
      case TokenKind::BLOCK:
      case TokenKind::EXPANDABLE:
      case TokenKind::CONNECTOR:
      case TokenKind::TYPE:
      case TokenKind::PACKAGE_:
      case TokenKind::FUNCTION:
      case TokenKind::OPERATOR:
      case TokenKind::PURE_:
      case TokenKind::IMPURE:
        return true;
      default:
        return false;
    }
  }
  // Whether k begins a class definition's prefixes or restriction, which
  // outside brackets stand nowhere else (pure and impure also stand before
  // a call).
  static bool beginsClass(TokenKind k) {
    return k == TokenKind::ENCAPSULATED ||
           (startsClassOrCall(k) && k != TokenKind::PURE_ &&
            k != TokenKind::IMPURE);
  }

  // Whether k may follow a class name in a class header (classes.cpp).
  static bool mayFollowClassName(TokenKind k);
  bool inClassStartSet() const {
    return at(TokenKind::ENCAPSULATED) || inShortClassStartSet();
  }
  bool inComponentStartSet() const {
    switch (kind()) {
      case TokenKind::FLOW:
      case TokenKind::STREAM:
      case TokenKind::DISCRETE:
      case TokenKind::PARAMETER:
      case TokenKind::CONSTANT:
      case TokenKind::INPUT:
      case TokenKind::OUTPUT:
      case TokenKind::IDENT:
        return true;
      case TokenKind::DOT:
        return has(Feature::LeadingDot);
      default:
        return false;
    }
  }

  // Ends the parse: one level more than the limit allows.
  [[noreturn]] void nestedTooDeep() const;
  // Ends the parse if one level more would pass the limit: what entering a
  // level does first, and what an operand taken without its rules' calls
  // (loneOperand) tests in their place.
  void allowOneLevelMore() const {
    if (nesting_ == nestingLimit_) nestedTooDeep();
  }
  // Counts one level of nesting for the lifetime of the guard.
  class NestingGuard {
   public:
    explicit NestingGuard(ModelicaParser& parser) : parser_(parser) {
      parser_.allowOneLevelMore();
      ++parser_.nesting_;
    }
    ~NestingGuard() { --parser_.nesting_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

   private:
    ModelicaParser& parser_;
  };

  // Whether text lies in the input's bytes, which stay for the whole parse
  // (not in the texts the token list made, nor in a window of the input
  // that the scan moves on).
  bool inInput(std::string_view text) const {
    if (scan_ && !scan_->holdsWholeInput()) return false;
    const std::string& input = tokens_.source();
    const std::less<const char*> before;
    return !before(text.data(), input.data()) &&
           before(text.data(), input.data() + input.size());
  }

  Branch stored_definition();

  // --- classes.cpp ---
  Branch class_definition(bool shortOnly);
  Branch class_specifier(bool shortOnly);
  Branch composition(Section resume = Section::elements);
  Branch element_list();
  // Whether the current token begins an element (inline: element_list asks
  // it for every element).
  bool beginsElement() const {
    return inClassStartSet() || inComponentStartSet() || opensElement(kind());
  }
  // The keywords that open an element besides the class and component
  // starts.
  static bool opensElement(TokenKind k) {
    switch (k) {
      case TokenKind::IMPORT:
      case TokenKind::EXTENDS:
      case TokenKind::REDECLARE:
      case TokenKind::REPLACEABLE:
      case TokenKind::FINAL:
      case TokenKind::INNER:
      case TokenKind::OUTER:
        return true;
      default:
        return false;
    }
  }
  Branch base_prefix();
  Branch enum_list();
  Branch enumeration_literal();
  Branch language_specification();
  Branch external_function_call();
  // The end-name check of the long forms.
  void endName(Branch node, std::string_view className);

  // --- elements.cpp ---
  Branch element();
  Branch import_clause();
  Branch import_list();
  Branch extends_clause();
  Branch constraining_clause();
  bool atConstrainingClause() const;
  Branch component_clause();
  Branch type_prefix(bool directionOnly = false);
  Branch type_specifier();
  Branch component_list();
  Branch component_declaration();
  Branch condition_attribute();
  Branch declaration();
  // name: ["."] IDENT {"." IDENT}
  // Inline: the name of every argument of a modification.
  Branch name(NameRole role = NameRole::className) {
    Branch node = make(NodeKind::name);
    if (leadingDotAllowed(role)) eat(node, TokenKind::DOT);
    expect(node, TokenKind::IDENT, "identifier");
    while (at(TokenKind::DOT) && peekKind() == TokenKind::IDENT) {
      take(node, TokenKind::DOT);
      take(node, TokenKind::IDENT);
    }
    return node;
  }
  // Whether a name in this role may begin with ".".
  bool leadingDotAllowed(NameRole role) const {
    return has(Feature::LeadingDot) &&
           (role == NameRole::className ||
            !has(Feature::LeadingDotOnClassNamesOnly));
  }
  // string_comment: [STRING {"+" STRING}]
  // Inline: most modifications and declarations have none.
  Branch string_comment() {
    Branch node = make(NodeKind::string_comment);
    if (eat(node, TokenKind::STRING)) {
      while (eat(node, TokenKind::PLUS))
        expect(node, TokenKind::STRING, "string");
    }
    return node;
  }
  Branch annotation();
  Branch comment();

  // --- modifications.cpp ---
  Branch modification();
  Branch class_modification(bool inheritanceItems = false);
  Branch argument_list(bool inheritanceItems);
  Branch inheritance_modification();
  Branch argument();
  Branch element_modification_or_replaceable();
  Branch element_modification();
  Branch element_redeclaration();
  Branch element_replaceable();
  Branch component_clause1();
  Branch component_declaration1();

  // --- expressions.cpp ---
  // The levels that meet none of their operators return their operand. A
  // level given first, a primary or a signed arithmetic_expression already
  // parsed at the start of its text, takes it as its leftmost operand (see
  // expressions.cpp).
  Subtree expression();
  Subtree simple_expression(Subtree first = nullptr);
  Subtree logical_expression(Subtree first = nullptr);
  Subtree logical_term(Subtree first = nullptr);
  Subtree logical_factor(Subtree first = nullptr);
  Subtree relation(Subtree first = nullptr);
  Subtree arithmetic_expression(Subtree first = nullptr);
  Subtree term(Subtree first = nullptr);
  Subtree factor(Subtree first = nullptr);
  Subtree primary();
  // Adds the current keyword token as an IDENT leaf, the built-in operators
  // der, initial and pure being written as the identifiers they look like.
  void addAsIdentifier(Branch node);
  Branch subscript();

  // --- references.cpp ---
  Branch component_reference();
  Branch array_subscripts();
  Branch expression_list();
  Branch output_expression_list();
  Branch function_call_args();
  Branch function_arguments(ArgumentsOf where);
  Subtree function_argument();
  Branch named_arguments();
  Branch named_argument();
  Branch for_indices();
  Branch for_index();

  // --- equations.cpp ---
  Branch equation_section(bool continued = false);
  bool beginsEquation() const;
  Branch equation();
  Branch if_equation();
  Branch for_equation();
  Branch when_equation();
  Branch connect_clause();
  CallEquation functionCallEquation() const;
  // The bodies shared by equations and statements; they fill node.
  Branch forBody(Branch node, ItemKind items, std::string_view noun);
  Branch ifBody(Branch node, ItemKind items, std::string_view noun);
  Branch whenBody(Branch node, ItemKind items, std::string_view noun);
  Subtree bodyItem(ItemKind items);

  // --- statements.cpp ---
  Branch algorithm_section(bool continued = false);
  bool beginsStatement() const;
  Branch statement();
  Branch if_statement();
  Branch for_statement();
  Branch while_statement();
  Branch when_statement();

  // --- recovery.cpp ---
  // What a rule that gave up throws with recovery, after noting its error
  // (or not): the rule that catches it skips to the end of the item
  // (skip), or stays at the current token, which ends an enclosing
  // construct; closeTo, when set, is the index in classes_ of the class
  // whose `end NAME` the current token begins, which every class inside it
  // leaves to it.
  struct Recover {
    bool skip = true;
    std::size_t closeTo = SIZE_MAX;
  };
  // The class being parsed, for the duration of its specifier: the names
  // of the open classes (the innermost last), and the count of errors when
  // each began (before its header).
  class OpenClass {
   public:
    OpenClass(ModelicaParser& parser, std::string_view name) : parser_(parser) {
      parser_.classes_.push_back(ClassEntry{name, parser_.classSerial_});
      if (parser_.recover_)
        parser_.openByName_[name].push_back(parser_.classes_.size() - 1);
    }
    ~OpenClass() {
      if (parser_.recover_) {
        const auto named =
            parser_.openByName_.find(parser_.classes_.back().name);
        named->second.pop_back();
        if (named->second.empty()) parser_.openByName_.erase(named);
      }
      parser_.classes_.pop_back();
    }
    OpenClass(const OpenClass&) = delete;
    OpenClass& operator=(const OpenClass&) = delete;

   private:
    ModelicaParser& parser_;
  };
  struct ClassEntry {
    std::string_view name;
    std::size_t serial;
  };
  // The index of the current token (the size of the list at the end).
  std::size_t here() const {
    return currentKind_ == TokenKind::END_OF_INPUT ? tokens_.size()
                                                   : cursor_ - 1;
  }
  // The token after the next one's kind, and the next one's index.
  std::size_t nextIndex() const { return skipComments(cursor_); }
  TokenKind kindAfterNext() const {
    const std::size_t next = nextIndex();
    return tokens_.kind(next) == TokenKind::END_OF_INPUT
               ? TokenKind::END_OF_INPUT
               : tokens_.kind(skipComments(next + 1));
  }
  // Notes error, about token index on line, unless it follows from the
  // error before (quiet: within a few tokens of where the parse went on,
  // or at an end the scan cut short) or the limit is reached; counts it
  // either way. Returns whether the parse may repair it in place (not too
  // many errors at one token).
  bool note(ParseError error, std::size_t index, std::uint32_t line,
            bool quiet = false);
  // Whether an unexpected character, which the scan passed over, stands
  // a few tokens before token index: errors there follow from it.
  bool afterUnexpected(std::size_t index) const;
  // Notes the error "expected <expected>" at the current token.
  bool noteHere(std::string_view expected, bool quiet = false);
  // The error of expect, k missing: strict, fails; with recovery notes it,
  // then passes over the current token when k follows it (returns true, k
  // is current), or takes k as present when the current token may follow
  // it (returns false), else throws Recover.
  bool repair(Branch node, TokenKind k, std::string_view expected);
  // The index of the closing bracket k that the text pairs with the
  // innermost bracket open at the current token, when it stands ahead in
  // the current segment and near enough (brackets paired in between passed
  // over as one); SIZE_MAX otherwise.
  std::size_t closerAhead(TokenKind k) const;
  // Whether the opening bracket at opener is the innermost one the text
  // leaves open at token index.
  bool innermostOpen(std::size_t opener, std::size_t index) const;
  // The brackets of the input as its text pairs them, computed at the first
  // error (pairBrackets): the input cut into segments, each ending at a `;`
  // outside a matrix's brackets or before the `end` of a class or block,
  // and in each segment every closing bracket paired with the opening one
  // it closes, or with none (a stray) when the counts of its kind in the
  // segment show it too many. No information when the list is too long
  // for the table's indices.
  void pairBrackets();
  bool paired() const { return !segment_.empty(); }
  // Whether `end NAME` with this name stands after the current token.
  bool endAhead(std::string_view name) const;
  // Whether token index is a closing bracket that the text pairs with
  // nothing.
  bool stray(std::size_t index) const;
  // Whether the stray closing bracket at token index follows from an error
  // noted before it in its segment, one where a bracket was expected.
  bool strayFollows(std::size_t index) const;
  // Whether a closing bracket missing at token index follows from an error
  // noted before it in its segment: the bracket the text leaves open there
  // did not open after that error.
  bool missingCloserFollows(std::size_t index) const;
  // The innermost opening bracket before token index in its segment that
  // the text does not close before it (pairs passed over as one, near
  // enough), or SIZE_MAX.
  std::size_t openAt(std::size_t index) const;
  // The index of the `;` that ends the current item's segment, where the
  // current token stands on the line of the token before it and the `;`
  // comes before any section, class or `end`; else SIZE_MAX.
  std::size_t itemEndAhead() const;
  // Whether the current token, a `;`, stands inside brackets that the text
  // closes in the segment after it.
  bool spuriousSemicolon() const;
  // Passes over such a `;` into an error node of node.
  void passSpuriousSemicolon(Branch node);
  // Whether a stray closer of the kind of the opening bracket opener stands
  // ahead in the current segment.
  bool strayAhead(TokenKind opener) const;
  // Whether the current token begins an item of a list: of expressions
  // (the arguments of a call, an array, a matrix's row, subscripts), or of
  // the arguments of a class modification.
  bool beginsListItem(bool expressions) const;
  // Passes over the stray closing brackets at the current token into an
  // error node of node.
  void passStrays(Branch node);
  // The closing bracket k of a list (of expressions, or of a class
  // modification's arguments) whose items the caller parses: expect, or
  // with recovery, false when the list goes on after an error, so that the
  // caller parses the rest of it: at an item (a `,` missing before it), or
  // at stray closing brackets with a `,` after them (the strays passed over
  // and the `,` taken).
  bool closesList(Branch node, TokenKind k, bool expressions);
  // A bracketed list: its opener open (expected, or taken where the caller
  // tested it), its items and its closer k. items(start) parses a run of
  // items into node, again after each `,` that closesList or recovery
  // takes, and moves start past what it attaches to node as it goes. With
  // recovery an error inside the list that throws Recover goes on at the
  // list's next `,` or its closer, as the text pairs its brackets
  // (resumeList), the items passed over in an error node.
  template <class Items>
  void bracketedList(Branch node, TokenKind open, TokenKind k, bool expressions,
                     Items items) {
    if (!recover_) [[likely]] {
      expect(node, open);
      std::size_t start = here();
      items(start);
      expect(node, k);
      return;
    }
    recoveringList(node, open, k, expressions, items);
  }
  // The same with recovery, out of line: the parse that does not recover
  // keeps its items inlined at the one place that calls them.
  template <class Items>
  TARNWICK_OUT_OF_LINE void recoveringList(Branch node, TokenKind open,
                                           TokenKind k, bool expressions,
                                           Items& items) {
    const std::size_t opener = here();
    expect(node, open);
    for (;;) {
      std::size_t start = here();
      try {
        items(start);
      } catch (const Recover& recover) {
        const Resume resume = recover.skip && recover.closeTo == SIZE_MAX
                                  ? resumeList(node, opener, start)
                                  : Resume::no;
        if (resume == Resume::no) throw;
        if (resume == Resume::afterComma) continue;
      }
      if (closesList(node, k, expressions)) return;
    }
  }
  // After an error in a list opened at token opener whose items began at
  // token start: skips to the list's next `,` (taken) or its closer, the
  // tokens from start in an error node of node; no when neither stands
  // near enough ahead in the segment.
  enum class Resume { no, afterComma, atCloser };
  Resume resumeList(Branch node, std::size_t opener, std::size_t start);
  // After a Recover in an item of node that began at token start: skips to
  // the item's end unless told to stay, and puts the tokens from start in
  // an error node of node.
  void recoverItem(Branch node, std::size_t start, const Recover& recover);
  // The same for an item of a block (if, for, when, while), which throws on
  // when the block cannot go on: an item that could not begin at a section
  // keyword leaves the block unclosed and the section goes on from there.
  void recoverBlockItem(Branch node, std::size_t start, const Recover& recover);
  // Skips to the end of an item: past the next `;` outside brackets (or
  // inside parentheses or braces that it shows unclosed), or to a section
  // keyword, an `end` or the end of the input, balanced brackets as one;
  // past one token at least when force is set.
  void skipItem(bool force);
  // An error node of the tokens from first to before last, comments left
  // out, added to node (when building the tree).
  void passedOver(Branch node, std::size_t first, std::size_t last);
  // The section that the item at token index looks like an item of: an
  // element where a name is followed by a name or where an element's
  // keyword begins it, else a statement where `:=` comes before its end,
  // else an equation.
  Section sectionOfItemAt(std::size_t index) const;
  // In a section that recovery went on in without its keyword, or one
  // whose keyword came right after an error (switched_): whether the
  // current item looks like one of another section, whose items it ends.
  bool leavesSection(Section section) const {
    if (!switched_ || at(TokenKind::ANNOTATION)) return false;
    const Section looks = sectionOfItemAt(here());
    return section == Section::elements ? looks != Section::elements
                                        : looks == Section::elements;
  }
  // Whether the current token begins a section or the external clause of a
  // class body, which ends any item or block before it.
  bool atSectionStart() const;
  // A block of equations or statements that is not closed where it must
  // be: the error (quiet when one came since the block began, at serial),
  // then Recover that stays.
  [[noreturn]] void unclosed(std::string_view expected, std::size_t serial);
  // The `then` or `loop` that ends a block's header: expect, but with
  // recovery a header that ends at a `;` opens no block, and the item is
  // passed over.
  void headerEnd(Branch node, TokenKind k) {
    if (recover_ && !at(k) && at(TokenKind::SEMICOLON))
      fail(ModelicaToken{tokenKindSpelling(k), k, 0}.quotedText());
    expect(node, k);
  }
  // Whether a block that an error came inside since serial ends at the
  // current token, which only a class body goes on with: an annotation
  // or a section.
  bool endsAfterError(std::size_t serial) const {
    return recover_ && serial != serial_ &&
           (at(TokenKind::ANNOTATION) || atSectionStart());
  }
  // The `end KEYWORD` of a block. Strict: takes both. With recovery, false
  // for an `end` that is out of place, which it passes over.
  bool blockEnd(Branch node, TokenKind keyword, std::string_view expected,
                std::size_t serial);
  // The end of a long class: its composition, `end` and the name.
  void classBody(Branch node, std::string_view className);
  void recoveringClassBody(Branch node, std::string_view className);

  // Whether the language version has the feature (lexer/features.def).
  bool has(Feature feature) const { return tarnwick::has(version_, feature); }

  // Whether a section may hold annotations as items.
  bool annotationsAsItems() const {
    return annotationsEverywhere_ || !has(Feature::AnnotationsNotItems);
  }

  // The index of the first token at or after i (at most the size of the
  // list) that is not a comment; the size of the list when there is none
  // (in the list as it stands: see ahead).
  std::size_t skipComments(std::size_t i) const {
    while (tokens_.kind(i) == TokenKind::COMMENT) ++i;
    return i;
  }

  const TokenList& tokens_;
  // The scan that makes the tokens as they are read, or null for a list
  // already scanned.
  PiecewiseScan* const scan_ = nullptr;
  const std::size_t pieceBytes_ = kPieceBytes;
  bool scanFailed_ = false;
  Arena& arena_;
  const int nestingLimit_;
  const bool buildTree_;
  ModelicaInternalNode scratch_{NodeKind::stored_definition};
  ParseError error_;
  std::string message_;
  bool tooDeep_ = false;
  std::size_t cursor_ = 0;  // the index after the current token's
  TokenKind currentKind_ = TokenKind::NONE;
  ModelicaToken endOfInput_;
  int annotationDepth_ = 0;
  int nesting_ = 0;

  // Recovery (recovery.cpp).
  const bool recover_;
  const std::size_t maxErrors_;
  const bool endCutShort_;
  std::vector<SyntaxError> errors_;
  std::vector<ClassEntry> classes_;
  std::size_t serial_ = 0;               // errors met, noted or not
  std::size_t classSerial_ = 0;          // serial_ where the last class began
  std::size_t quietUntil_ = 0;           // errors before this token
  std::uint32_t quietLine_ = 0;          // and on this line or before are quiet
  std::size_t lastError_ = SIZE_MAX;     // the token of the last error
  std::size_t lastNoted_ = SIZE_MAX;     // the token of the last one noted
  std::size_t bracketNoted_ = SIZE_MAX;  // and of the last about a bracket
  // pairBrackets: per token the index of the bracket it pairs with
  // (kUnopened for a closer with nothing open before it in its segment,
  // kUnpaired for other brackets without a pair and for other tokens,
  // kInserted as below), and
  // its segment's number (one more entry, the end of the input).
  static constexpr std::uint32_t kUnpaired = UINT32_MAX;
  static constexpr std::uint32_t kUnopened = UINT32_MAX - 1;
  // An opener without a pair whose closer recovery took as present: closed,
  // for what looks back over it.
  static constexpr std::uint32_t kInserted = UINT32_MAX - 2;
  std::vector<std::uint32_t> partner_;
  std::vector<std::uint32_t> segment_;
  // The strays of each kind of bracket (as bracketOf numbers them), in
  // input order.
  std::array<std::vector<std::uint32_t>, 3> strays_;
  // The names after `end` in the input, each with the indices of its
  // tokens in input order.
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> classEnds_;
  // With recovery, the indices in classes_ of the open classes by name (the
  // innermost last), so that an `end NAME` finds the enclosing class it
  // ends in constant time however deep the nesting.
  std::unordered_map<std::string_view, std::vector<std::size_t>> openByName_;
  // The innermost enclosing class (not the innermost of all) of that name:
  // its index in classes_, or SIZE_MAX.
  std::size_t enclosingNamed(std::string_view name) const;
  int errorsAtLast_ = 0;  // how many errors were at it
  Section lastSection_ = Section::elements;
  bool switched_ = false;  // see leavesSection

  const int version_;
  const bool annotationsEverywhere_;
  const bool extendsForConstrainedby_;
};

}  // namespace tarnwick
