// Class definitions: prefixes and restriction, the five class specifier
// forms, compositions with their sections, and the external clause.
#include "parser/parser.h"

namespace tarnwick {
namespace {

// What a class definition expects where its restriction stands.
constexpr std::string_view kRestrictions =
    "class, model, record, block, connector, expandable connector, type, "
    "package, function, operator, operator record, or operator function";

}  // namespace

// What may follow the name of a class in its header: its comment, the `=`
// of a short class, or what its body begins or ends with. A name followed
// by anything else (a `.`, a `;`, an operator) is not taken for the name
// of a class whose restriction is missing.
bool ModelicaParser::mayFollowClassName(TokenKind k) {
  switch (k) {
    case TokenKind::STRING:
    case TokenKind::EQUALS:
    case TokenKind::IDENT:
    case TokenKind::END:
    case TokenKind::ANNOTATION:
    case TokenKind::IMPORT:
    case TokenKind::EXTENDS:
    case TokenKind::PUBLIC:
    case TokenKind::PROTECTED:
    case TokenKind::EQUATION:
    case TokenKind::ALGORITHM:
    case TokenKind::INITIAL:
    case TokenKind::PARAMETER:
    case TokenKind::CONSTANT:
    case TokenKind::DISCRETE:
    case TokenKind::INPUT:
    case TokenKind::OUTPUT:
    case TokenKind::FLOW:
    case TokenKind::STREAM:
    case TokenKind::REPLACEABLE:
    case TokenKind::REDECLARE:
    case TokenKind::FINAL:
    case TokenKind::INNER:
    case TokenKind::OUTER:
      return true;
    default:
      return beginsClass(k);
  }
}

// class_definition: [encapsulated] [partial] restriction class_specifier
// restriction: (pure | impure) [operator] function | class | model | ...
ModelicaParser::Branch ModelicaParser::class_definition(bool shortOnly) {
  NestingGuard guard(*this);
  Branch node = make(NodeKind::class_definition);
  classSerial_ = serial_;
  if (recover_ && at(TokenKind::IDENT) && beginsClass(peekKind())) {
    // A name before the class's prefixes or restriction: a token too many.
    if (!noteHere(kRestrictions)) fail(kRestrictions);
    const std::size_t extra = here();
    nextToken();
    passedOver(node, extra, here());
  }
  if (!shortOnly) eat(node, TokenKind::ENCAPSULATED);
  eat(node, TokenKind::PARTIAL);
  switch (kind()) {
    case TokenKind::PURE_:  // keywords from 3.3 only: no version test here
    case TokenKind::IMPURE:
      take(node);
      eat(node, TokenKind::OPERATOR);
      expect(node, TokenKind::FUNCTION);
      break;
    case TokenKind::CLASS:
    case TokenKind::MODEL:
    case TokenKind::RECORD:
    case TokenKind::BLOCK:
    case TokenKind::CONNECTOR:
    case TokenKind::TYPE:
    case TokenKind::PACKAGE_:
    case TokenKind::FUNCTION:
      take(node);
      break;
    case TokenKind::OPERATOR:
      take(node, TokenKind::OPERATOR);
      if (at(TokenKind::FUNCTION) ||
          (has(Feature::OperatorRecord) && at(TokenKind::RECORD)))
        take(node);
      break;
    case TokenKind::EXPANDABLE:
      take(node, TokenKind::EXPANDABLE);
      expect(node, TokenKind::CONNECTOR);
      break;
    default:
      // With recovery a class name without its restriction is read as a
      // class, when what follows it may follow a class name.
      if (!recover_ || !at(TokenKind::IDENT) ||
          !mayFollowClassName(peekKind()) || !noteHere(kRestrictions))
        fail(kRestrictions);
  }
  attach(node, class_specifier(shortOnly));
  return node;
}

// class_specifier:
//     extends IDENT [class_modification] string_comment composition end IDENT
//   | IDENT "=" enumeration "(" (enum_list | ":") ")" comment
//   | IDENT "=" der "(" name "," IDENT {"," IDENT} ")" comment
//   | IDENT "=" base_prefix name [array_subscripts] [class_modification]
//   comment | IDENT string_comment composition end IDENT
ModelicaParser::Branch ModelicaParser::class_specifier(bool shortOnly) {
  Branch node = make(NodeKind::class_specifier);
  const bool extendsForm = !shortOnly && eat(node, TokenKind::EXTENDS);
  // The class name stays valid: it is the text of a token in the input,
  // or else (a quoted identifier with escapes, whose text the list makes,
  // or any name of an input read into a window) a copy, since a list read
  // in pieces drops its texts with its tokens.
  // None when recovery takes a missing one as present.
  std::string_view className =
      at(TokenKind::IDENT) ? current().text : std::string_view();
  std::string copied;
  if (!className.empty() && !inInput(className)) [[unlikely]] {
    copied = className;
    className = copied;
  }
  // With recovery a missing name is taken as present only before what may
  // follow one; a class keyword before anything else (an operator, a `.`)
  // begins no class.
  if (recover_ && !at(TokenKind::IDENT) && !mayFollowClassName(kind()))
    fail("identifier");
  expect(node, TokenKind::IDENT, "identifier");
  if (extendsForm) {
    if (at(TokenKind::LPAREN)) attach(node, class_modification());
  } else if (eat(node, TokenKind::EQUALS)) {
    if (eat(node, TokenKind::ENUMERATION)) {
      expect(node, TokenKind::LPAREN);
      if (!eat(node, TokenKind::COLON)) attach(node, enum_list());
      expect(node, TokenKind::RPAREN);
    } else if (!shortOnly && eat(node, TokenKind::DER)) {
      expect(node, TokenKind::LPAREN);
      attach(node, name());
      expect(node, TokenKind::COMMA);
      expect(node, TokenKind::IDENT, "identifier");
      while (eat(node, TokenKind::COMMA))
        expect(node, TokenKind::IDENT, "identifier");
      expect(node, TokenKind::RPAREN);
    } else {
      attach(node, base_prefix());
      attach(node, name());
      if (at(TokenKind::LBRACKET)) attach(node, array_subscripts());
      if (at(TokenKind::LPAREN)) attach(node, class_modification());
    }
    attach(node, comment());
    return node;
  } else if (shortOnly) {
    fail("a short-class-definition");
  }
  attach(node, string_comment());
  OpenClass open(*this, className);
  classBody(node, className);
  return node;
}

// The name after end must repeat the class name, exactly.
void ModelicaParser::endName(Branch node, std::string_view className) {
  if (current().text != className)
    fail("identifier `" + std::string(className) + "`");
  expect(node, TokenKind::IDENT, "identifier");
}

// composition: element_list {(public | protected) element_list
//     | equation_section | algorithm_section}
//   [external [language_specification] [external_function_call]
//     [annotation] ";"]
//   [annotation ";"]
// With recovery, a composition may go on in the section an error was in
// (resume), without its keyword.
ModelicaParser::Branch ModelicaParser::composition(Section resume) {
  Branch node = make(NodeKind::composition);
  switch (resume) {
    case Section::elements:
      attach(node, element_list());
      break;
    case Section::equations:
      attach(node, equation_section(true));
      break;
    case Section::algorithms:
      attach(node, algorithm_section(true));
      break;
  }
  lastSection_ = resume;
  for (;;) {
    // With recovery a section keyword within a few tokens of an error may
    // be a token too many: its items are read as those of the section they
    // look like (leavesSection).
    if (recover_ && atSectionStart()) switched_ = here() < quietUntil_;
    if (at(TokenKind::PUBLIC) || at(TokenKind::PROTECTED)) {
      take(node);
      lastSection_ = Section::elements;
      attach(node, element_list());
    } else if (at(TokenKind::EQUATION) ||
               (at(TokenKind::INITIAL) && peekKind() == TokenKind::EQUATION)) {
      lastSection_ = Section::equations;
      attach(node, equation_section());
    } else if (at(TokenKind::ALGORITHM) ||
               (at(TokenKind::INITIAL) && peekKind() == TokenKind::ALGORITHM)) {
      lastSection_ = Section::algorithms;
      attach(node, algorithm_section());
    } else {
      break;
    }
  }
  // The first token not yet in a leaf of node.
  std::size_t start = here();
  try {
    if (eat(node, TokenKind::EXTERNAL)) {
      start = here();
      if (at(TokenKind::STRING)) {
        attach(node, language_specification());
        start = here();
      }
      if (at(TokenKind::IDENT) ||
          (has(Feature::LeadingDot) && at(TokenKind::DOT))) {
        attach(node, external_function_call());
        start = here();
      }
      if (at(TokenKind::ANNOTATION)) {
        attach(node, annotation());
        start = here();
      }
      expectSemicolons(node);
    }
    start = here();
    if (at(TokenKind::ANNOTATION)) {
      attach(node, annotation());
      start = here();
      expectSemicolons(node);
    }
  } catch (const Recover& recover) {
    recoverItem(node, start, recover);
    if (recover.closeTo != SIZE_MAX) throw;
  }
  return node;
}

// element_list: {element ";" | annotation ";"}
ModelicaParser::Branch ModelicaParser::element_list() {
  Branch node = make(NodeKind::element_list);
  for (;;) {
    std::size_t start = here();
    if (leavesSection(Section::elements)) return node;
    try {
      if (beginsElement()) {
        attach(node, element());
      } else if (at(TokenKind::ANNOTATION) && annotationsAsItems()) {
        attach(node, annotation());
      } else {
        return node;
      }
      start = here();
      expectSemicolons(node);
    } catch (const Recover& recover) {
      // The end of a class around this one closes the list with its class,
      // whose tree goes: the list of the class that is ended passes over
      // what this one would (passed over at every class between, the
      // tokens of n classes left open would take n * n leaves).
      if (recover.closeTo != SIZE_MAX && recover.closeTo + 1 != classes_.size())
        throw;
      recoverItem(node, start, recover);
      // The end of this class closes the list.
      if (recover.closeTo != SIZE_MAX) return node;
    }
  }
}

// base_prefix: type_prefix (from 3.4 only input or output)
ModelicaParser::Branch ModelicaParser::base_prefix() {
  Branch node = make(NodeKind::base_prefix);
  attach(node, type_prefix(has(Feature::ShortClassDirectionOnly)));
  return node;
}

// enum_list: enumeration_literal {"," enumeration_literal}
ModelicaParser::Branch ModelicaParser::enum_list() {
  Branch node = make(NodeKind::enum_list);
  attach(node, enumeration_literal());
  // The commas leave no leaf; in a parse that recovers they do, since a
  // literal after one may be missing and no later leaf of the list would
  // then show where the comma belongs.
  while (recover_ ? eat(node, TokenKind::COMMA) : eat(TokenKind::COMMA))
    attach(node, enumeration_literal());
  return node;
}

// enumeration_literal: IDENT comment
ModelicaParser::Branch ModelicaParser::enumeration_literal() {
  Branch node = make(NodeKind::enumeration_literal);
  expect(node, TokenKind::IDENT, "identifier");
  attach(node, comment());
  return node;
}

// language_specification: STRING
ModelicaParser::Branch ModelicaParser::language_specification() {
  Branch node = make(NodeKind::language_specification);
  expect(node, TokenKind::STRING, "string");
  return node;
}

// external_function_call: [component_reference "="] IDENT "(" [expression_list]
// ")"
ModelicaParser::Branch ModelicaParser::external_function_call() {
  Branch node = make(NodeKind::external_function_call);
  if ((at(TokenKind::IDENT) && peekKind() != TokenKind::LPAREN) ||
      (has(Feature::LeadingDot) && at(TokenKind::DOT))) {
    attach(node, component_reference());
    expect(node, TokenKind::EQUALS);
  }
  expect(node, TokenKind::IDENT, "identifier");
  expect(node, TokenKind::LPAREN);
  if (!at(TokenKind::RPAREN)) attach(node, expression_list());
  expect(node, TokenKind::RPAREN);
  return node;
}

}  // namespace tarnwick
