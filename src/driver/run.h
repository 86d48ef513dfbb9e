// The run: every input of a command line, walked in listing order by the
// batch room's walk on one thread or several, each input's output written
// in the order and bytes of a run on one thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "batch/walk.h"
#include "driver/options.h"
#include "driver/process.h"
#include "driver/report.h"
#include "platform/platform.h"

namespace tarnwick {

class Run final : public batch::WalkWork {
 public:
  explicit Run(const CommandOptions& options)
      : options_(options), direct_(options) {}

  // The inputs written so far.
  Tally tally() const;

  // One argument of the command line: a file, or (with -r) a directory
  // tree walked for the files of the dialect's suffix.
  void argument(batch::Walk& walk, const std::string& path) const;

  std::unique_ptr<batch::WalkResult> check(platform::InputFile& input,
                                           const std::string& shown,
                                           bool walked, bool inTurn) override;
  std::unique_ptr<batch::WalkResult> unopened(const std::string& shown,
                                              bool inTurn) override;
  void deliver(batch::WalkResult& result) override;

 private:
  const CommandOptions& options_;
  DirectOutput direct_;
  Tally tally_;  // also of the results delivered
  // Valid inputs that wrote nothing, checked on any thread: counted by
  // each thread on a line of the cache of its own (as far as there are
  // lines), since all count at once, a file each few microseconds.
  struct alignas(64) Count {
    std::atomic<std::uint64_t> value{0};
  };
  static constexpr std::size_t kCounts = 16;
  std::array<Count, kCounts> quietlyValid_;
};

}  // namespace tarnwick
