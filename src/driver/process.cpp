#include "driver/process.h"

#include <algorithm>
#include <cstddef>

#include "batch/walk.h"
#include "batch/worker_pool.h"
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
  const std::size_t threads =
      options.recurse
          ? static_cast<std::size_t>(options.jobs)
          : std::min(static_cast<std::size_t>(options.jobs), paths.size());
  // Each helper has the stack of the thread that checks in a serial run,
  // so that the same nesting limit holds. The pool lives as long as the
  // process (a command runs once per process): its workers wait idle once
  // the walk is done, and the process's end takes them down with it, which
  // saves joining them and giving their stacks back one by one, about a
  // quarter of a millisecond at 8 threads. A later call with more threads
  // than the pool has uses those it has.
  static batch::WorkerPool* kept = nullptr;
  batch::WorkerPool* pool = nullptr;
  if (threads > 1) {
    const std::size_t stack =
        options.stackBytes ? options.stackBytes : std::size_t{8} << 20;
    // The walk passes no descriptor between threads: each helper opens and
    // closes its own in a table of its own, without waiting for the others.
    batch::WorkerPool::Options start;
    start.ownDescriptors = true;
    if (!kept) kept = new batch::WorkerPool(threads - 1, stack, start);
    pool = kept;
  }
  const int count =
      pool ? static_cast<int>(std::min(pool->workers(), threads - 1)) + 1 : 1;
  Run run(options);
  batch::Walk::Settings settings;
  settings.suffix = sourceSuffix(options.dialect);
  settings.threads = count;
  settings.pool = pool;
  // When trees are written, each waiting to be written holds memory: one
  // per thread waits. Else 256 per thread.
  const auto perThread = static_cast<std::size_t>(count);
  settings.results =
      options.treeOutput && !options.quiet ? perThread : 256 * perThread;
  batch::Walk walk(run, settings);
  for (const std::string& path : paths) run.argument(walk, path);
  walk.run();
  return run.tally();
}

}  // namespace tarnwick
