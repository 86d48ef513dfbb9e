// Modifications: values and class modifications after a declared name, their
// arguments, and the redeclarations and replaceable elements among them.
// The rules between a class modification and the name of each argument are
// inline (used in this file only): an annotation is mostly long lists of
// arguments, and each took four calls.
#include "parser/parser.h"

namespace tarnwick {

// modification: ("=" | ":=") value | class_modification ["=" value]
// value: expression, or from 3.6 break
ModelicaParser::Branch ModelicaParser::modification() {
  Branch node = make(NodeKind::modification);
  auto value = [&] {
    if (has(Feature::BreakInModifications) && eat(node, TokenKind::BREAK))
      return;
    attach(node, quickExpression());
  };
  if (at(TokenKind::EQUALS) || at(TokenKind::ASSIGN)) {
    take(node);
    value();
    return node;
  }
  attach(node, class_modification());
  if (eat(node, TokenKind::EQUALS)) value();
  return node;
}

// class_modification: "(" [argument_list] ")"
// Inside an annotation the node is an annotation_modification. With
// inheritanceItems (an extends clause from 3.6) its own list may remove
// inherited elements.
ModelicaParser::Branch ModelicaParser::class_modification(
    bool inheritanceItems) {
  NestingGuard guard(*this);
  Branch node = make(annotationDepth_ != 0 ? NodeKind::annotation_modification
                                           : NodeKind::class_modification);
  bracketedList(node, TokenKind::LPAREN, TokenKind::RPAREN, false,
                [&](std::size_t&) {
                  if (!at(TokenKind::RPAREN))
                    attach(node, argument_list(inheritanceItems));
                });
  return node;
}

// argument_list: item {"," item}
// item: argument, or with inheritanceItems also inheritance_modification
inline ModelicaParser::Branch ModelicaParser::argument_list(
    bool inheritanceItems) {
  Branch node = make(NodeKind::argument_list);
  auto item = [&] {
    return inheritanceItems && at(TokenKind::BREAK) ? inheritance_modification()
                                                    : argument();
  };
  attach(node, item());
  while (eat(node, TokenKind::COMMA)) attach(node, item());
  return node;
}

// inheritance_modification: break (connect_clause | IDENT)
ModelicaParser::Branch ModelicaParser::inheritance_modification() {
  Branch node = make(NodeKind::inheritance_modification);
  take(node, TokenKind::BREAK);
  if (at(TokenKind::CONNECT))
    attach(node, connect_clause());
  else
    expect(node, TokenKind::IDENT, "identifier");
  return node;
}

// argument: element_redeclaration | element_modification_or_replaceable
inline ModelicaParser::Branch ModelicaParser::argument() {
  Branch node = make(NodeKind::argument);
  if (at(TokenKind::REDECLARE))
    attach(node, element_redeclaration());
  else
    attach(node, element_modification_or_replaceable());
  return node;
}

// element_modification_or_replaceable:
//     [each] [final] (element_replaceable | element_modification)
inline ModelicaParser::Branch
ModelicaParser::element_modification_or_replaceable() {
  Branch node = make(NodeKind::element_modification_or_replaceable);
  eat(node, TokenKind::EACH);
  eat(node, TokenKind::FINAL);
  if (at(TokenKind::REPLACEABLE))
    attach(node, element_replaceable());
  else
    attach(node, element_modification());
  return node;
}

// element_modification: name [modification] string_comment
inline ModelicaParser::Branch ModelicaParser::element_modification() {
  Branch node = make(NodeKind::element_modification);
  attach(node, name(NameRole::other));
  if (at(TokenKind::LPAREN) || at(TokenKind::EQUALS) || at(TokenKind::ASSIGN))
    attach(node, modification());
  attach(node, string_comment());
  return node;
}

// element_redeclaration: redeclare [each] [final]
//     (short class_definition | component_clause1 | element_replaceable)
ModelicaParser::Branch ModelicaParser::element_redeclaration() {
  Branch node = make(NodeKind::element_redeclaration);
  take(node, TokenKind::REDECLARE);
  eat(node, TokenKind::EACH);
  eat(node, TokenKind::FINAL);
  if (inShortClassStartSet())
    attach(node, class_definition(true));
  else if (inComponentStartSet())
    attach(node, component_clause1());
  else if (at(TokenKind::REPLACEABLE))
    attach(node, element_replaceable());
  else
    fail("a short-class-definition or singular component-clause");
  return node;
}

// element_replaceable: replaceable (short class_definition | component_clause1)
//     [constraining_clause]
ModelicaParser::Branch ModelicaParser::element_replaceable() {
  Branch node = make(NodeKind::element_replaceable);
  take(node, TokenKind::REPLACEABLE);
  if (inShortClassStartSet())
    attach(node, class_definition(true));
  else if (inComponentStartSet())
    attach(node, component_clause1());
  else
    fail("a short-class-definition or singular component-clause");
  if (atConstrainingClause()) attach(node, constraining_clause());
  return node;
}

// component_clause1: type_prefix type_specifier component_declaration1
ModelicaParser::Branch ModelicaParser::component_clause1() {
  Branch node = make(NodeKind::component_clause1);
  attach(node, type_prefix());
  attach(node, type_specifier());
  attach(node, component_declaration1());
  return node;
}

// component_declaration1: declaration comment
ModelicaParser::Branch ModelicaParser::component_declaration1() {
  Branch node = make(NodeKind::component_declaration1);
  attach(node, declaration());
  attach(node, comment());
  return node;
}

}  // namespace tarnwick
