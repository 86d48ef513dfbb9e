#include "driver/run.h"

#include <functional>
#include <utility>

#include "batch/directory_walk.h"
#include "driver/process.h"

namespace tarnwick {
namespace {

// One input of a run with several threads. A worker opens it (by its path
// from the directory the run started in), reads and checks it; its output
// is kept until every input before it has been written.
class CheckJob final : public batch::OrderedPool::Job {
 public:
  CheckJob(const CommandOptions& options, bool& runValid)
      : options_(options), runValid_(runValid) {}

  std::shared_ptr<const platform::WorkingDirectory> base;
  std::string shown;  // also its path from base
  platform::InputFile::Opening how = platform::InputFile::Opening::named;
  platform::InputFile input;
  bool opened = false;  // by the listing thread already (a long path)
  bool valid = true;
  RecordedOutput output;

  Ran run(bool lastTry) override {
    output = RecordedOutput();
    valid = false;
    bool exhausted = false;
    valid = openAndCheck(lastTry, exhausted);
    return exhausted ? Ran::exhausted : Ran::done;
  }

  void deliver() override {
    runValid_ = valid && runValid_;
    output.write(options_);
  }

 private:
  // Opens (unless it is open already), reads and checks the input. Sets
  // exhausted, unless lastTry, when no descriptor was left: the job is then
  // to be opened again once others have given theirs back.
  bool openAndCheck(bool lastTry, bool& exhausted) {
    if (!opened) {
      switch (input.open(base.get(), shown, how)) {
        case platform::InputFile::Opened::yes:
          break;
        case platform::InputFile::Opened::exhausted:
          if (!lastTry) {
            exhausted = true;
            return false;
          }
          [[fallthrough]];
        case platform::InputFile::Opened::no:
          if (!options_.quiet) output.line("could not open \"" + shown + "\"");
          return false;
        case platform::InputFile::Opened::notRegular:
          return true;
      }
    }
    const bool walked = how != platform::InputFile::Opening::named;
    return readAndCheck(input, &shown, walked, options_, output);
  }

  const CommandOptions& options_;
  bool& runValid_;
};

}  // namespace

void Run::argument(const std::string& path) {
  try {
    if (!options_.recurse || isSourceName(path, options_.dialect))
      named(path, std::string(path), platform::InputFile::Opening::named);
    else
      walk(path);
  } catch (const batch::WalkError& error) {
    throw FatalError{"tarnwick: " + error.message};
  }
}

void Run::walk(const std::string& path) {
  std::function<bool()> release;
  if (pool_) release = [this] { return pool_->drain(); };
  batch::DirectoryWalk walk(path, sourceSuffix(options_.dialect), start_,
                            std::move(release));
  batch::DirectoryWalk::Item item;
  while (walk.next(item)) {
    switch (item.kind) {
      case batch::DirectoryWalk::Item::Kind::file:
        named(item.name, std::move(item.shown),
              item.listedRegular ? platform::InputFile::Opening::walkedRegular
                                 : platform::InputFile::Opening::walked);
        break;
      case batch::DirectoryWalk::Item::Kind::unopened:
        failed("could not open \"" + item.shown + "\"");
        break;
    }
  }
}

// A file by name (in a walk, by its name in the present directory; shown is
// its path from the directory the run started in). In a walk anything but a
// regular file is passed over as valid.
void Run::named(const std::string& name, std::string&& shown,
                platform::InputFile::Opening how) {
  const bool walked = how != platform::InputFile::Opening::named;
  if (!pool_) {
    platform::InputFile input;
    if (!open(input, name, shown, how, direct_)) return;
    valid_ = readAndCheck(input, &shown, walked, options_, direct_) && valid_;
    return;
  }
  auto job = std::make_unique<CheckJob>(options_, valid_);
  job->shown = std::move(shown);
  job->how = how;
  if (job->shown.size() < platform::kShortPath) {
    // A worker opens it, by its path from where the run started.
    if (!start_) start_ = batch::holdWorkingDirectory();
    job->base = start_;
  } else {
    // A path too long to be opened whole: opened here, in its directory.
    job->opened = true;
    if (!open(job->input, name, job->shown, how, job->output)) {
      if (job->output.empty()) return;  // passed over
      job->valid = false;
      pool_->addDone(std::move(job));
      return;
    }
  }
  pool_->add(std::move(job));
}

// Opens a file in the present directory, and writes the failure when it
// cannot be opened. False when it is not to be checked.
bool Run::open(platform::InputFile& input, const std::string& name,
               const std::string& shown, platform::InputFile::Opening how,
               Output& out) {
  platform::InputFile::Opened opened = input.open(nullptr, name, how);
  // Inputs in flight hold descriptors: once they are given back, a file
  // that could not be opened for want of one may open.
  if (opened == platform::InputFile::Opened::exhausted && pool_ &&
      pool_->drain())
    opened = input.open(nullptr, name, how);
  switch (opened) {
    case platform::InputFile::Opened::yes:
      return true;
    case platform::InputFile::Opened::no:
    case platform::InputFile::Opened::exhausted:
      valid_ = false;
      if (!options_.quiet) out.line("could not open \"" + shown + "\"");
      return false;
    case platform::InputFile::Opened::notRegular:
      return false;
  }
  return false;
}

void Run::failed(const std::string& message) {
  valid_ = false;
  if (options_.quiet) return;
  if (!pool_) {
    direct_.line(message);
    return;
  }
  auto job = std::make_unique<CheckJob>(options_, valid_);
  job->valid = false;
  job->output.line(message);
  pool_->addDone(std::move(job));
}

}  // namespace tarnwick
