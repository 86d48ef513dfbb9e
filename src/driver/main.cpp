#include <cstddef>

#include "driver/options.h"
#include "driver/platform.h"
#include "parser/parser.h"

namespace {

struct Arguments {
  int argc;
  char** argv;
};

std::size_t granted = 0;

int run(void* raw) {
  auto* arguments = static_cast<Arguments*>(raw);
  tarnwick::ModelicaParser::fitNestingToStack(granted);
  return tarnwick::runCommand(arguments->argc, arguments->argv);
}

}  // namespace

int main(int argc, char** argv) {
  // The parser recurses once per level of nesting in the input. It runs on
  // a thread of its own with a stack large enough for the deepest nesting
  // the parser accepts; the stack is reserved address space, and only the
  // part a deep input touches is ever committed.
  constexpr std::size_t stackBytes = std::size_t{1} << 30;
  tarnwick::platform::prepareProcess();
  Arguments arguments{argc, argv};
  return tarnwick::platform::runWithStack(stackBytes, run, &arguments,
                                          &granted);
}
