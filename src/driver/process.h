// The entry of the checking: every input of a command line.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/options.h"

namespace tarnwick {

// How many inputs a run checked and how many of them were invalid (could
// not be opened, read or checked, or had an error).
struct Tally {
  std::uint64_t checked = 0;
  std::uint64_t invalid = 0;
  void add(bool valid) {
    ++checked;
    if (!valid) ++invalid;
  }
};

// Checks standard input when paths is empty, else every path in order: a
// file or (with -r) a directory tree; what it tallied.
// An argument is held to a stricter rule under -r than an entry found while
// walking: it must name something that can be read. With more than one job,
// a pool of threads checks the files while this thread lists them and
// writes what each input gives, in the order and bytes of a serial run.
Tally checkInputs(const std::vector<std::string>& paths,
                  const CommandOptions& options);

// Writes one line and flushes it, so that the lines of both streams keep
// their order wherever they meet.
void writeLine(std::ostream& stream, std::string_view text);

// Raised when the program cannot go on at all (its output cannot be written,
// or it cannot return to a directory); the message is one line.
struct FatalError {
  std::string message;
};

}  // namespace tarnwick
