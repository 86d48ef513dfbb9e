#include "driver/run.h"

#include <utility>

namespace tarnwick {
namespace {

// One input's output, kept until its turn to be written.
struct Recorded final : batch::WalkResult {
  RecordedOutput output;
  Verdict verdict = Verdict::valid;
};

// The count a thread adds to: each thread its own, in the order they
// first count.
std::size_t countOfThisThread(std::size_t counts) {
  static std::atomic<std::size_t> threads{0};
  thread_local const std::size_t mine = threads++;
  return mine % counts;
}

}  // namespace

Tally Run::tally() const {
  Tally tally = tally_;
  for (const Count& count : quietlyValid_) tally.checked += count.value.load();
  return tally;
}

void Run::argument(batch::Walk& walk, const std::string& path) const {
  if (!options_.recurse || isSourceName(path, options_.dialect))
    walk.addFile(path);
  else
    walk.addTree(path);
}

// In a walk anything but a regular file is passed over.
std::unique_ptr<batch::WalkResult> Run::check(platform::InputFile& input,
                                              const std::string& shown,
                                              bool walked, bool inTurn) {
  if (inTurn) {
    const Verdict verdict =
        readAndCheck(input, &shown, walked, options_, direct_);
    if (verdict != Verdict::passedOver) tally_.add(verdict == Verdict::valid);
    return nullptr;
  }
  // Recorded here first: most inputs write nothing, and keep nothing.
  RecordedOutput output;
  const Verdict verdict = readAndCheck(input, &shown, walked, options_, output);
  if (output.empty() && verdict != Verdict::invalid) {
    // Nothing to write, nothing to wait for.
    if (verdict == Verdict::valid)
      quietlyValid_[countOfThisThread(kCounts)].value.fetch_add(
          1, std::memory_order_relaxed);
    return nullptr;
  }
  auto result = std::make_unique<Recorded>();
  result->output = std::move(output);
  result->verdict = verdict;
  return result;
}

// A file or directory that could not be opened or walked, or a directory
// named like a file to check: an input that could not be opened.
std::unique_ptr<batch::WalkResult> Run::unopened(const std::string& shown,
                                                 bool inTurn) {
  if (inTurn) {
    tally_.add(false);
    inputFailed(direct_, options_, diagnostics::Kind::open, &shown);
    return nullptr;
  }
  auto result = std::make_unique<Recorded>();
  result->verdict = Verdict::invalid;
  inputFailed(result->output, options_, diagnostics::Kind::open, &shown);
  return result;
}

void Run::deliver(batch::WalkResult& result) {
  auto& recorded = static_cast<Recorded&>(result);
  if (recorded.verdict != Verdict::passedOver)
    tally_.add(recorded.verdict == Verdict::valid);
  recorded.output.write(options_);
}

}  // namespace tarnwick
