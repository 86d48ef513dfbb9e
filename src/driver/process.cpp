#include "driver/process.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "batch/ordered_pool.h"
#include "driver/report.h"
#include "driver/run.h"
#include "platform/platform.h"

namespace tarnwick {

void writeLine(std::ostream& stream, std::string_view text) {
  stream << text << '\n';
  stream.flush();
}

Tally checkInputs(const std::vector<std::string>& paths,
                  const CommandOptions& options) {
  if (paths.empty()) {
    DirectOutput out(options);
    platform::InputFile input;
    Tally tally;
    tally.add(readAndCheck(input, nullptr, false, options, out) ==
              Verdict::valid);
    return tally;
  }
  // Threads pay off only for more than one input, and a list of files
  // without a walk keeps no more busy than it names.
  std::optional<batch::OrderedPool> pool;
  const std::size_t threads =
      options.recurse
          ? static_cast<std::size_t>(options.jobs)
          : std::min(static_cast<std::size_t>(options.jobs), paths.size());
  if (threads > 1) {
    // Each worker has the stack of the thread that checks in a serial run,
    // so that the same nesting limit holds. When trees are written, each
    // waiting to be written holds memory: one per worker is held.
    const std::size_t stack =
        options.stackBytes ? options.stackBytes : std::size_t{8} << 20;
    const int count = static_cast<int>(threads);
    pool.emplace(count, stack,
                 batch::OrderedPool::Limits::forThreads(
                     count, options.treeOutput && !options.quiet));
    if (!pool->started()) pool.reset();
  }
  Run run(options, pool ? &*pool : nullptr);
  try {
    for (const std::string& path : paths) run.argument(path);
    if (pool) pool->drain();
  } catch (const FatalError&) {
    // What the inputs before it wrote comes first, as in a serial run,
    // unless writing it fails.
    if (pool) pool->drain();
    throw;
  }
  return run.tally();
}

}  // namespace tarnwick
