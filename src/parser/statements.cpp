// Placeholder rules, replaced as the grammar is written.
#include "parser/parser.h"

namespace tarnwick {

ModelicaParser::Node ModelicaParser::algorithm_section() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::statement() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::if_statement() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::for_statement() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::while_statement() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::when_statement() { fail("a construct this build does not parse yet"); }

}  // namespace tarnwick
