// Placeholder rules, replaced as the grammar is written.
#include "parser/parser.h"

namespace tarnwick {

ModelicaParser::Node ModelicaParser::element() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::import_clause() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::extends_clause() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::constraining_clause() { fail("a construct this build does not parse yet"); }
bool ModelicaParser::atConstrainingClause() const { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::component_clause() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::type_prefix() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::type_specifier() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::component_list() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::component_declaration() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::condition_attribute() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::declaration() { fail("a construct this build does not parse yet"); }
// name: ["."] IDENT {"." IDENT}
ModelicaParser::Node ModelicaParser::name() {
  Node node = make(NodeKind::name);
  if (version_ >= 32 && at(TokenKind::DOT)) add(*node);
  require(*node, TokenKind::IDENT, "identifier");
  while (at(TokenKind::DOT) && peekToken().kind == TokenKind::IDENT) {
    add(*node);
    add(*node);
  }
  return node;
}
ModelicaParser::Node ModelicaParser::string_comment() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::annotation() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::comment() { fail("a construct this build does not parse yet"); }

}  // namespace tarnwick
