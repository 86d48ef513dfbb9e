// The run: every input of a command line, in listing order, each checked
// here or handed to the pool of threads, which writes them in the same
// order.
#pragma once

#include <memory>
#include <string>

#include "batch/ordered_pool.h"
#include "driver/options.h"
#include "driver/process.h"
#include "driver/report.h"
#include "platform/platform.h"

namespace tarnwick {

class Run {
 public:
  // Without a pool every input is checked on this thread.
  Run(const CommandOptions& options, batch::OrderedPool* pool)
      : options_(options), pool_(pool), direct_(options) {}

  // The inputs written so far.
  const Tally& tally() const { return tally_; }

  // One argument of the command line: a file, or (with -r) a directory
  // tree walked for the files of the dialect's suffix.
  void argument(const std::string& path);

 private:
  void walk(const std::string& path);
  void named(const std::string& name, std::string&& shown,
             platform::InputFile::Opening how);
  bool open(platform::InputFile& input, const std::string& name,
            const std::string& shown, platform::InputFile::Opening how,
            Output& out, bool* failed = nullptr);
  void failed(const std::string& shown);

  const CommandOptions& options_;
  batch::OrderedPool* pool_;
  DirectOutput direct_;
  // The directory the run started in, once a walk or the pool needs it.
  std::shared_ptr<platform::WorkingDirectory> start_;
  Tally tally_;  // also of the jobs the pool has written
};

}  // namespace tarnwick
