// Elements of a class body: prefixes, import and extends clauses, constraining
// clauses and component clauses down to one declaration; and the small rules
// the whole grammar shares: annotation and comment (name and string_comment
// are inline in parser.h). The rules from a component list down to one
// declaration are inline in this file, their only user.
#include "parser/parser.h"

namespace tarnwick {

// element: import_clause | extends_clause
//   | [redeclare] [final] [inner] [outer] [replaceable]
//     (class_definition | component_clause) [constraining_clause comment]
ModelicaParser::Branch ModelicaParser::element() {
  Branch node = make(NodeKind::element);
  if (at(TokenKind::IMPORT)) {
    attach(node, import_clause());
    return node;
  }
  if (at(TokenKind::EXTENDS)) {
    attach(node, extends_clause());
    return node;
  }
  eat(node, TokenKind::REDECLARE);
  eat(node, TokenKind::FINAL);
  eat(node, TokenKind::INNER);
  eat(node, TokenKind::OUTER);
  const bool replaceable = eat(node, TokenKind::REPLACEABLE);
  if (inClassStartSet())
    attach(node, class_definition(false));
  else if (inComponentStartSet())
    attach(node, component_clause());
  else
    fail("a class-definition or component-clause");
  if (replaceable && atConstrainingClause()) {
    attach(node, constraining_clause());
    attach(node, comment());
  }
  return node;
}

// import_clause: import (IDENT "=" name
//                        | name ["." ("*" | "{" import_list "}") | ".*"])
//                 comment
ModelicaParser::Branch ModelicaParser::import_clause() {
  Branch node = make(NodeKind::import_clause);
  take(node, TokenKind::IMPORT);
  if (peekKind() == TokenKind::EQUALS) {
    expect(node, TokenKind::IDENT, "identifier");
    take(node, TokenKind::EQUALS);
    attach(node, name(NameRole::other));
  } else {
    attach(node, name(NameRole::other));
    if (eat(node, TokenKind::DOT)) {
      if (has(Feature::ImportLists) && eat(node, TokenKind::LBRACE)) {
        attach(node, import_list());
        expect(node, TokenKind::RBRACE);
      } else {
        expect(node, TokenKind::STAR, "`.*`");
      }
    } else if (at(TokenKind::DOT_STAR)) {
      // One token, stored as the same two leaves as a separate "." and "*".
      attach(node, leaf(ModelicaToken{".", TokenKind::DOT, currentLine()}));
      attach(node, leaf(ModelicaToken{"*", TokenKind::STAR, currentLine()}));
      nextToken();
    }
  }
  attach(node, comment());
  return node;
}

// import_list: IDENT {"," IDENT}
ModelicaParser::Branch ModelicaParser::import_list() {
  Branch node = make(NodeKind::import_list);
  expect(node, TokenKind::IDENT, "identifier");
  while (eat(node, TokenKind::COMMA))
    expect(node, TokenKind::IDENT, "identifier");
  return node;
}

// extends_clause: extends name [class_modification] [annotation]
// From 3.6 its class modification may also remove inherited elements.
ModelicaParser::Branch ModelicaParser::extends_clause() {
  Branch node = make(NodeKind::extends_clause);
  take(node, TokenKind::EXTENDS);
  attach(node, name());
  if (at(TokenKind::LPAREN))
    attach(node, class_modification(has(Feature::SelectiveExtension)));
  if (at(TokenKind::ANNOTATION)) attach(node, annotation());
  return node;
}

// constraining_clause: (constrainedby | extends) name [class_modification]
ModelicaParser::Branch ModelicaParser::constraining_clause() {
  Branch node = make(NodeKind::constraining_clause);
  if (!has(Feature::Constrainedby))
    expect(node, TokenKind::EXTENDS);
  else if (extendsForConstrainedby_ && at(TokenKind::EXTENDS))
    take(node, TokenKind::EXTENDS);
  else
    expect(node, TokenKind::CONSTRAINEDBY);
  attach(node, name());
  if (at(TokenKind::LPAREN)) attach(node, class_modification());
  return node;
}

// Whether a constraining clause follows a replaceable element: extends
// takes its place before 3.0 and with -x.
bool ModelicaParser::atConstrainingClause() const {
  return at(TokenKind::CONSTRAINEDBY) ||
         (at(TokenKind::EXTENDS) &&
          (extendsForConstrainedby_ || !has(Feature::Constrainedby)));
}

// component_clause: type_prefix type_specifier [array_subscripts]
// component_list
ModelicaParser::Branch ModelicaParser::component_clause() {
  Branch node = make(NodeKind::component_clause);
  attach(node, type_prefix());
  attach(node, type_specifier());
  if (at(TokenKind::LBRACKET)) attach(node, array_subscripts());
  attach(node, component_list());
  return node;
}

// type_prefix: [flow | stream] [discrete | parameter | constant] [input |
// output]
// With directionOnly (the base of a short class from 3.4): [input | output].
ModelicaParser::Branch ModelicaParser::type_prefix(bool directionOnly) {
  Branch node = make(NodeKind::type_prefix);
  if (!directionOnly) {
    if (at(TokenKind::FLOW) || at(TokenKind::STREAM)) take(node);
    if (at(TokenKind::DISCRETE) || at(TokenKind::PARAMETER) ||
        at(TokenKind::CONSTANT))
      take(node);
  }
  if (at(TokenKind::INPUT) || at(TokenKind::OUTPUT)) take(node);
  return node;
}

// type_specifier: name
ModelicaParser::Branch ModelicaParser::type_specifier() {
  Branch node = make(NodeKind::type_specifier);
  attach(node, name());
  return node;
}

// component_list: component_declaration {"," component_declaration}
inline ModelicaParser::Branch ModelicaParser::component_list() {
  Branch node = make(NodeKind::component_list);
  attach(node, component_declaration());
  while (eat(node, TokenKind::COMMA)) attach(node, component_declaration());
  return node;
}

// component_declaration: declaration [condition_attribute] comment
inline ModelicaParser::Branch ModelicaParser::component_declaration() {
  Branch node = make(NodeKind::component_declaration);
  attach(node, declaration());
  if (at(TokenKind::IF)) attach(node, condition_attribute());
  attach(node, comment());
  return node;
}

// condition_attribute: if expression
ModelicaParser::Branch ModelicaParser::condition_attribute() {
  Branch node = make(NodeKind::condition_attribute);
  take(node, TokenKind::IF);
  attach(node, expression());
  return node;
}

// declaration: IDENT [array_subscripts] [modification]
ModelicaParser::Branch ModelicaParser::declaration() {
  Branch node = make(NodeKind::declaration);
  expect(node, TokenKind::IDENT, "identifier");
  if (at(TokenKind::LBRACKET)) attach(node, array_subscripts());
  if (at(TokenKind::LPAREN) || at(TokenKind::EQUALS) || at(TokenKind::ASSIGN))
    attach(node, modification());
  return node;
}

// annotation: annotation class_modification
ModelicaParser::Branch ModelicaParser::annotation() {
  Branch node = make(NodeKind::annotation);
  take(node, TokenKind::ANNOTATION);
  // Every class modification inside is an annotation_modification, also
  // where recovery leaves it by an exception.
  struct Inside {
    int& depth;
    explicit Inside(int& d) : depth(++d) {}
    ~Inside() { --depth; }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
  } inside(annotationDepth_);
  attach(node, class_modification());
  return node;
}

// comment: string_comment [annotation]
ModelicaParser::Branch ModelicaParser::comment() {
  Branch node = make(NodeKind::comment);
  attach(node, string_comment());
  if (at(TokenKind::ANNOTATION)) attach(node, annotation());
  return node;
}

}  // namespace tarnwick
