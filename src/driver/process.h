// One input through the whole pipeline, and the walk over directories.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "driver/options.h"

namespace tarnwick {

// Checks one input named on the command line: standard input when path is
// null, else a file or (with -r) a directory tree. True when everything it
// read was valid. An argument is held to a stricter rule under -r than an
// entry found while walking: it must name something that can be read.
bool checkArgument(const std::string* path, const CommandOptions& options);

// Writes one line and flushes it, so that the lines of both streams keep
// their order wherever they meet.
void writeLine(std::ostream& stream, std::string_view text);

// Raised when the program cannot go on at all (its output cannot be written,
// or it cannot return to a directory); the message is one line.
struct FatalError {
  std::string message;
};

}  // namespace tarnwick
