// Placeholder rules, replaced as the grammar is written.
#include "parser/parser.h"

namespace tarnwick {

ModelicaParser::Node ModelicaParser::component_reference() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::array_subscripts() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::expression_list() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::output_expression_list() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::function_call_args() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::function_arguments() { fail("a construct this build does not parse yet"); }
NodePtr ModelicaParser::function_argument() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::named_arguments() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::named_argument() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::for_indices() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::for_index() { fail("a construct this build does not parse yet"); }

}  // namespace tarnwick
