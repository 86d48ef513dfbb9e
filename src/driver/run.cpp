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
  CheckJob(const CommandOptions& options, Tally& runTally)
      : options_(options), runTally_(runTally) {}

  std::shared_ptr<const platform::WorkingDirectory> base;
  std::string shown;  // also its path from base
  platform::InputFile::Opening how = platform::InputFile::Opening::named;
  platform::InputFile input;
  bool opened = false;  // by the listing thread already (a long path)
  Verdict verdict = Verdict::valid;
  RecordedOutput output;

  Ran run(bool lastTry) override {
    output = RecordedOutput();
    verdict = Verdict::invalid;
    bool exhausted = false;
    verdict = openAndCheck(lastTry, exhausted);
    return exhausted ? Ran::exhausted : Ran::done;
  }

  void deliver() override {
    if (verdict != Verdict::passedOver)
      runTally_.add(verdict == Verdict::valid);
    output.write(options_);
  }

 private:
  // Opens (unless it is open already), reads and checks the input. Sets
  // exhausted, unless lastTry, when no descriptor was left: the job is then
  // to be opened again once others have given theirs back.
  Verdict openAndCheck(bool lastTry, bool& exhausted) {
    if (!opened) {
      switch (input.open(base.get(), shown, how)) {
        case platform::InputFile::Opened::yes:
          break;
        case platform::InputFile::Opened::exhausted:
          if (!lastTry) {
            exhausted = true;
            return Verdict::invalid;
          }
          [[fallthrough]];
        case platform::InputFile::Opened::no:
          inputFailed(output, options_, diagnostics::Kind::open, &shown);
          return Verdict::invalid;
        case platform::InputFile::Opened::notRegular:
          return Verdict::passedOver;
      }
    }
    const bool walked = how != platform::InputFile::Opening::named;
    return readAndCheck(input, &shown, walked, options_, output);
  }

  const CommandOptions& options_;
  Tally& runTally_;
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
        failed(item.shown);
        break;
    }
  }
}

// A file by name (in a walk, by its name in the present directory; shown is
// its path from the directory the run started in). In a walk anything but a
// regular file is passed over.
void Run::named(const std::string& name, std::string&& shown,
                platform::InputFile::Opening how) {
  const bool walked = how != platform::InputFile::Opening::named;
  if (!pool_) {
    platform::InputFile input;
    if (!open(input, name, shown, how, direct_)) return;
    const Verdict verdict =
        readAndCheck(input, &shown, walked, options_, direct_);
    if (verdict != Verdict::passedOver) tally_.add(verdict == Verdict::valid);
    return;
  }
  auto job = std::make_unique<CheckJob>(options_, tally_);
  job->shown = std::move(shown);
  job->how = how;
  if (job->shown.size() < platform::kShortPath) {
    // A worker opens it, by its path from where the run started.
    if (!start_) start_ = batch::holdWorkingDirectory();
    job->base = start_;
  } else {
    // A path too long to be opened whole: opened here, in its directory.
    job->opened = true;
    bool failed = false;
    if (!open(job->input, name, job->shown, how, job->output, &failed)) {
      if (!failed) return;  // passed over
      job->verdict = Verdict::invalid;
      pool_->addDone(std::move(job));
      return;
    }
  }
  pool_->add(std::move(job));
}

// Opens a file in the present directory, and writes the failure when it
// cannot be opened. False when it is not to be checked. A failure is
// tallied here, unless failed is given: it is then set, for the caller to
// tally.
bool Run::open(platform::InputFile& input, const std::string& name,
               const std::string& shown, platform::InputFile::Opening how,
               Output& out, bool* failed) {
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
      if (failed)
        *failed = true;
      else
        tally_.add(false);
      inputFailed(out, options_, diagnostics::Kind::open, &shown);
      return false;
    case platform::InputFile::Opened::notRegular:
      return false;
  }
  return false;
}

// A directory of a walk that cannot be walked, or an entry that cannot be
// checked: an input that could not be opened.
void Run::failed(const std::string& shown) {
  if (!pool_) {
    tally_.add(false);
    inputFailed(direct_, options_, diagnostics::Kind::open, &shown);
    return;
  }
  auto job = std::make_unique<CheckJob>(options_, tally_);
  job->verdict = Verdict::invalid;
  inputFailed(job->output, options_, diagnostics::Kind::open, &shown);
  pool_->addDone(std::move(job));
}

}  // namespace tarnwick
