// Placeholder rules, replaced as the grammar is written.
#include "parser/parser.h"

namespace tarnwick {

NodePtr ModelicaParser::expression() { fail("a construct this build does not parse yet"); }
NodePtr ModelicaParser::simple_expression() { fail("a construct this build does not parse yet"); }
NodePtr ModelicaParser::logical_expression() { fail("a construct this build does not parse yet"); }
NodePtr ModelicaParser::logical_term() { fail("a construct this build does not parse yet"); }
NodePtr ModelicaParser::logical_factor() { fail("a construct this build does not parse yet"); }
NodePtr ModelicaParser::relation() { fail("a construct this build does not parse yet"); }
NodePtr ModelicaParser::arithmetic_expression() { fail("a construct this build does not parse yet"); }
NodePtr ModelicaParser::term() { fail("a construct this build does not parse yet"); }
NodePtr ModelicaParser::factor() { fail("a construct this build does not parse yet"); }
NodePtr ModelicaParser::primary() { fail("a construct this build does not parse yet"); }
ModelicaParser::Node ModelicaParser::subscript() { fail("a construct this build does not parse yet"); }

}  // namespace tarnwick
