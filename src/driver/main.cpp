#include <cstddef>

#include "driver/options.h"
#include "platform/nesting.h"
#include "platform/platform.h"

namespace {

struct Arguments {
  int argc;
  char** argv;
};

// The parser recurses once per level of nesting in the input; it runs on a
// thread of its own whose stack is large enough for the deepest nesting
// accepted (platform/nesting.h).
constexpr std::size_t kStackBytes = std::size_t{1} << 30;

std::size_t granted = 0;

int run(void* raw) {
  auto* arguments = static_cast<Arguments*>(raw);
  return tarnwick::runCommand(arguments->argc, arguments->argv,
                              tarnwick::nestingLimitForStack(granted), granted);
}

}  // namespace

int main(int argc, char** argv) {
  // The stack is reserved address space, and only the part a deep input
  // touches is ever committed.
  tarnwick::platform::prepareProcess();
  Arguments arguments{argc, argv};
  return tarnwick::platform::runWithStack(kStackBytes, run, &arguments,
                                          &granted);
}
