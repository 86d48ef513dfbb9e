// Placeholder rules, replaced as the grammar is written.
#include "parser/parser.h"

namespace tarnwick {

ModelicaParser::Node ModelicaParser::modification() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::class_modification() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::argument_list() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::argument() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::element_modification_or_replaceable() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::element_modification() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::element_redeclaration() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::element_replaceable() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::component_clause1() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::component_declaration1() { fail("a construct this build does not parse yet"); }

}  // namespace tarnwick
