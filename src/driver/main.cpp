#include <cstddef>

#include "driver/options.h"
#include "driver/platform.h"

namespace {

struct Arguments {
  int argc;
  char** argv;
};

// The parser recurses once per level of nesting in the input; it runs on a
// thread of its own whose stack is large enough for kMaxNesting levels.
constexpr std::size_t kStackBytes = std::size_t{1} << 30;
constexpr int kMaxNesting = 100000;
// The stack one level of nesting may take, with room to spare (at most
// 480 bytes in an optimized build, 2.9 KB under AddressSanitizer; see
// tarnwick/syntax.h).
constexpr std::size_t kStackPerLevel = 8192;

std::size_t granted = 0;

// The limit for the stack the thread got: kMaxNesting, unless the system
// gave less than asked for (0: the platform's default stack, whose size is
// not known and is taken as the usual 8 MB).
int nestingLimitFor(std::size_t stackBytes) {
  const std::size_t usable = stackBytes ? stackBytes : std::size_t{8} << 20;
  const std::size_t levels = usable / kStackPerLevel;
  return levels < static_cast<std::size_t>(kMaxNesting)
             ? static_cast<int>(levels)
             : kMaxNesting;
}

int run(void* raw) {
  auto* arguments = static_cast<Arguments*>(raw);
  return tarnwick::runCommand(arguments->argc, arguments->argv,
                              nestingLimitFor(granted), granted);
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
