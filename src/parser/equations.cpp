// Placeholder rules, replaced as the grammar is written.
#include "parser/parser.h"

namespace tarnwick {

ModelicaParser::Node ModelicaParser::equation_section() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::equation() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::if_equation() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::for_equation() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::when_equation() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::connect_clause() { fail("a construct this build does not parse yet"); }
bool ModelicaParser::atFunctionCallEquation() const { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::forBody(Node, ItemKind, std::string_view) { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::ifBody(Node, ItemKind, std::string_view) { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::whenBody(Node, ItemKind, std::string_view) { fail("a construct this build does not parse yet"); }
NodePtr ModelicaParser::bodyItem(ItemKind) { fail("a construct this build does not parse yet"); }

}  // namespace tarnwick
