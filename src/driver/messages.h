// The records the forms of the messages are written from (diagnostics/
// forms.h), made from what the library reports and from the inputs that
// could not be checked at all, and the text lines those have always had.
#pragma once

#include <string>
#include <string_view>

#include "diagnostics/forms.h"
#include "tarnwick/syntax.h"

namespace tarnwick {

// The record of a diagnostic of the input whose bytes are source, named
// *shown (null: standard input). The record's source is that view: it is
// read only while source lives.
diagnostics::Report reportOf(const Diagnostic& diagnostic,
                             std::string_view source, const std::string* shown);

// The record of an input that could not be checked as a whole: kind open,
// read, memory or internal.
diagnostics::Report inputReport(diagnostics::Kind kind,
                                const std::string* shown);

// The text line of such an input: could not open "NAME", could not read
// "NAME", could not check "NAME": out of memory (or: internal error);
// standard input is "<stdin>".
std::string inputLine(diagnostics::Kind kind, const std::string* shown);

}  // namespace tarnwick
