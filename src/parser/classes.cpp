// Placeholder rules, replaced as the grammar is written.
#include "parser/parser.h"

namespace tarnwick {

ModelicaParser::Node ModelicaParser::class_definition(bool) { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::class_specifier(bool) { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::composition() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::element_list() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::base_prefix() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::enum_list() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::enumeration_literal() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::language_specification() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::external_function_call() { fail("a construct this build does not parse yet"); }
void ModelicaParser::endName(ModelicaInternalNode&, const std::string&) { fail("a construct this build does not parse yet"); }

}  // namespace tarnwick
