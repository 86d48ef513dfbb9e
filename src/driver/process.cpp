#include "driver/process.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "driver/platform.h"
#include "tarnwick/syntax.h"
#include "tree/output_buffer.h"

namespace tarnwick {
namespace {

// Output the user asked for that never arrived must not pass for output that
// did: a failure to write a tree, a token listing, a message or the -l
// listing ends the run.
void checkWritten(std::ostream& stream) {
  if (!stream)
    throw FatalError{&stream == &std::cout
                         ? "tarnwick: error writing to standard output"
                         : "tarnwick: error writing to standard error"};
}

bool hasSuffix(std::string_view path, const CommandOptions& options) {
  const std::string_view suffix = options.standardModelica ? ".mo" : ".mof";
  return path.size() >= suffix.size() &&
         path.substr(path.size() - suffix.size()) == suffix;
}

// Writes what -s, -m or -t with -s asks for of a tree to standard output.
void writeTree(const SyntaxTree& tree, const CommandOptions& options) {
  if (!options.parseInput) {
    {
      OutputBuffer buffer(std::cout);
      const std::size_t count = tree.tokenCount();
      for (std::size_t i = 0; i < count; ++i) {
        buffer.text += '`';
        buffer.text += tree.token(i).text;
        buffer.text += '`';
        buffer.endLine();
      }
    }
  } else if (options.mFormat) {
    tree.write(std::cout, TreeFormat::mFormat);
  } else {
    tree.write(std::cout, TreeFormat::functionCall);
    std::cout << ":\n";
  }
  std::cout.flush();
  checkWritten(std::cout);
}

// Where the output of one input goes: lines of the error stream (messages
// and the -l listing) and the tree to write to standard output.
class Output {
 public:
  virtual ~Output() = default;
  virtual void line(std::string_view text) = 0;
  virtual void tree(SyntaxTree&& tree) = 0;
};

// Straight to the streams, each line flushed as it is written.
class DirectOutput final : public Output {
 public:
  explicit DirectOutput(const CommandOptions& options) : options_(options) {}
  void line(std::string_view text) override {
    writeLine(*options_.errorStream, text);
    checkWritten(*options_.errorStream);
  }
  void tree(SyntaxTree&& tree) override { writeTree(tree, options_); }

 private:
  const CommandOptions& options_;
};

// Kept in the order given until the input's turn to be written comes; then
// written as DirectOutput would have. A tree is kept as a tree, which takes
// no more memory than checking the input did, and written then.
class RecordedOutput final : public Output {
 public:
  void line(std::string_view text) override {
    std::string chunk(text);
    chunk += '\n';
    lines_.push_back(std::move(chunk));
  }
  void tree(SyntaxTree&& tree) override { tree_.emplace(std::move(tree)); }

  bool empty() const { return lines_.empty() && !tree_; }
  bool holdsTree() const { return tree_.has_value(); }

  void write(const CommandOptions& options) {
    // Lines come before the tree: a tree is the last output of an input.
    for (const std::string& text : lines_) {
      options.errorStream->write(text.data(),
                                 static_cast<std::streamsize>(text.size()));
      options.errorStream->flush();
      checkWritten(*options.errorStream);
    }
    if (tree_) writeTree(*tree_, options);
  }

 private:
  std::vector<std::string> lines_;
  std::optional<SyntaxTree> tree_;
};

// Scans, parses and writes one input that has been read; shown is null for
// standard input.
bool checkBytes(std::string&& bytes, const std::string* shown,
                const CommandOptions& options, Output& out) {
  ParseOptions parseOptions;
  parseOptions.dialect =
      options.standardModelica ? Dialect::modelica : Dialect::flatModelica;
  parseOptions.version = options.version;
  parseOptions.annotationsEverywhere = options.annotationsEverywhere;
  parseOptions.extendsForConstrainedby = options.extendsForConstrainedby;
  parseOptions.scanOnly = !options.parseInput;
  parseOptions.checkOnly = !options.treeOutput || options.quiet;
  parseOptions.nestingLimit = options.nestingLimit;
  SyntaxTree tree = parse(std::move(bytes), parseOptions);
  if (const Diagnostic* diagnostic = tree.diagnostic()) {
    if (options.quiet) return false;
    const std::string where = shown ? " of " + *shown : std::string();
    switch (diagnostic->kind) {
      case DiagnosticKind::lexical:
        out.line("lexical error on line " + std::to_string(diagnostic->line) +
                 where + ": " + diagnostic->message);
        return false;
      case DiagnosticKind::syntax:
      case DiagnosticKind::nesting:
        out.line("syntax error on line " + std::to_string(diagnostic->line) +
                 where + ": " + diagnostic->message);
        return false;
      case DiagnosticKind::outOfMemory:
      case DiagnosticKind::unreadable:  // not made by parse
        break;
    }
    out.line("could not check \"" + (shown ? *shown : "<stdin>") +
             "\": out of memory");
    return false;
  }
  if (options.treeOutput && !options.quiet) out.tree(std::move(tree));
  return true;
}

// Reads and checks an input that is open (shown is null for standard
// input), and closes it. A file of a walk that is no regular file after all
// is passed over as valid.
bool readAndCheck(platform::InputFile& input, const std::string* shown,
                  bool walked, const CommandOptions& options, Output& out) {
  if (walked && !input.isRegular()) return true;
  if (shown && options.listNames) out.line(*shown);
  const std::string_view name = shown ? std::string_view(*shown) : "<stdin>";
  try {
    std::string bytes;
    const bool read = input.readAll(bytes);
    input.close();  // before anything is reported
    if (!read) {
      // An input that could not be read to its end has no verdict.
      if (!options.quiet)
        out.line("could not read \"" + std::string(name) + "\"");
      return false;
    }
    return checkBytes(std::move(bytes), shown, options, out);
  } catch (const FatalError&) {
    throw;
  } catch (const std::bad_alloc&) {
    // An input too large for the memory there is: it cannot be judged, so
    // it fails, and the other inputs are still checked. Everything made for
    // it, its file included, is released as the exception passes.
    if (!options.quiet)
      out.line("could not check \"" + std::string(name) + "\": out of memory");
  } catch (const std::length_error&) {
    // A size beyond what a string or list can hold: too large as well.
    if (!options.quiet)
      out.line("could not check \"" + std::string(name) + "\": out of memory");
  } catch (...) {
    // Whatever else went wrong fails this input alone.
    if (!options.quiet)
      out.line("could not check \"" + std::string(name) + "\": internal error");
  }
  return false;
}

// The working directory, held so that it can be returned to, and files
// opened relative to it from any thread whatever the working directory is.
std::shared_ptr<platform::WorkingDirectory> holdWorkingDirectory() {
  auto held = std::make_shared<platform::WorkingDirectory>();
  if (!held->saved())
    throw FatalError{"tarnwick: cannot keep hold of the working directory"};
  return held;
}

// One input of a run with several threads, in the listing thread's order.
// A worker opens it (by its path from the directory the run started in),
// reads and checks it; its output is kept until every input before it has
// been written.
struct Job {
  std::shared_ptr<const platform::WorkingDirectory> base;
  std::string shown;  // also its path from base
  platform::InputFile::Opening how = platform::InputFile::Opening::named;
  platform::InputFile input;
  bool opened = false;   // by the listing thread already (a long path)
  bool toCheck = false;  // else its output is complete already
  bool retry = false;    // not opened for want of a descriptor: see settle
  bool valid = true;
  bool done = false;  // guarded by the pool's mutex
  RecordedOutput output;
};

// Opens (unless it is open already), reads and checks the input of a job.
// False in retry when no descriptor was left: the job is then to be opened
// again once others have given theirs back.
bool openAndCheck(Job& job, const CommandOptions& options, bool lastTry) {
  if (!job.opened) {
    switch (job.input.open(job.base.get(), job.shown, job.how)) {
      case platform::InputFile::Opened::yes:
        break;
      case platform::InputFile::Opened::exhausted:
        if (!lastTry) {
          job.retry = true;
          return false;
        }
        [[fallthrough]];
      case platform::InputFile::Opened::no:
        if (!options.quiet)
          job.output.line("could not open \"" + job.shown + "\"");
        return false;
      case platform::InputFile::Opened::notRegular:
        return true;
    }
  }
  const bool walked = job.how != platform::InputFile::Opening::named;
  return readAndCheck(job.input, &job.shown, walked, options, job.output);
}

// Workers that check the inputs the listing thread hands them, and the
// window of inputs in flight, in listing order. The listing thread writes
// each input's output once all before it have been written. What is in
// flight is bounded: inputs not yet taken by a worker, inputs in the window,
// and, when trees are written, the trees that wait to be written (one per
// worker); a worker holds one descriptor at a time.
class CheckingPool {
 public:
  // Starts up to threads workers, each with the stack of the thread that
  // checks in a serial run, so that the same nesting limit holds; none
  // when the system gives no such thread.
  CheckingPool(int threads, const CommandOptions& options)
      : options_(options),
        pendingLimit_(64 * static_cast<std::size_t>(threads)),
        windowLimit_(256 * static_cast<std::size_t>(threads)),
        treeLimit_(options.treeOutput && !options.quiet
                       ? static_cast<std::size_t>(threads)
                       : windowLimit_) {
    const std::size_t stack =
        options.stackBytes ? options.stackBytes : std::size_t{8} << 20;
    workers_ = std::make_unique<platform::Thread[]>(threads);
    for (int i = 0; i < threads; ++i) {
      if (!workers_[i].start(stack, work, this)) break;
      ++started_;
    }
    // A thread may take a descriptor for a moment as it starts (the C
    // library's allocator asks for the number of cores when it makes a
    // thread its own arena): the inputs wait until every worker is ready,
    // so that a run short of descriptors opens what a serial run opens.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return ready_ == started_; });
  }

  ~CheckingPool() {
    // A run that ends early (its output could not be written) drops the
    // inputs not yet checked and waits for those being checked.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      pending_.clear();
    }
    toCheck_.notify_all();
    for (int i = 0; i < started_; ++i) workers_[i].join();
  }

  CheckingPool(const CheckingPool&) = delete;
  CheckingPool& operator=(const CheckingPool&) = delete;

  bool started() const { return started_ > 0; }
  bool valid() const { return valid_; }

  // Takes the next input in listing order. Inputs are handed over a few at
  // a time, which saves the workers waiting for the lock.
  void add(std::unique_ptr<Job> job) {
    batch_.push_back(std::move(job));
    if (batch_.size() >= kBatch) handOver();
  }

  // Waits for every input in flight and writes them; true when there were
  // any (they held descriptors and memory, now given back).
  bool drain() {
    handOver();
    std::unique_lock<std::mutex> lock(mutex_);
    const bool any = !window_.empty();
    for (;;) {
      writeFinished(lock);
      if (window_.empty()) return any;
      waitFor(lock, Wake::headDone);
    }
  }

 private:
  static constexpr std::size_t kBatch = 8;

  // Puts the inputs taken into the window once there is room for them.
  void handOver() {
    if (batch_.empty()) return;
    std::size_t toCheck = 0;
    bool wake = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
        writeFinished(lock);
        if (pending_.size() >= pendingLimit_) {
          // Woken when the workers have taken half of them, not at each.
          waitFor(lock, Wake::pendingHalved);
        } else if (window_.size() >= windowLimit_) {
          waitFor(lock, Wake::headDone);
        } else {
          break;
        }
      }
      for (std::unique_ptr<Job>& job : batch_) {
        if (job->toCheck) {
          pending_.push_back(job.get());
          ++toCheck;
        } else {
          job->done = true;
        }
        window_.push_back(std::move(job));
      }
      // One idle worker is woken, and it wakes the next if more are left:
      // waking a thread takes the waker several microseconds, which the
      // listing thread alone cannot afford for every input.
      wake = toCheck > 0 && idle_ > 0;
    }
    batch_.clear();
    if (wake) toCheck_.notify_one();
  }

  // What the listing thread waits for, if anything.
  enum class Wake { never, pendingHalved, headDone, anyDone };

  void waitFor(std::unique_lock<std::mutex>& lock, Wake wake) {
    wake_ = wake;
    changed_.wait(lock);
    wake_ = Wake::never;
  }

  // Writes the inputs at the head of the window that are done, unlocked
  // while writing. Without trees, all those done are taken out at once and
  // the lock is released once for them; a tree is taken out alone, so that
  // no more are held than the limit.
  void writeFinished(std::unique_lock<std::mutex>& lock) {
    const bool trees = treeLimit_ < windowLimit_;
    while (!window_.empty() && window_.front()->done) {
      std::size_t wakeWorkers = 0;
      do {
        if (window_.front()->retry) settle(lock, *window_.front());
        // A tree written makes room for a worker to check the next input.
        if (window_.front()->toCheck && held_-- == treeLimit_ &&
            !pending_.empty())
          ++wakeWorkers;
        finished_.push_back(std::move(window_.front()));
        window_.pop_front();
      } while (!trees && !window_.empty() && window_.front()->done);
      lock.unlock();
      for (; wakeWorkers > 0; --wakeWorkers) toCheck_.notify_one();
      struct Relock {
        std::unique_lock<std::mutex>& lock;
        ~Relock() { lock.lock(); }
      } relock{lock};
      // Those not written when a write fails are dropped, unlocked.
      struct Drop {
        std::vector<std::unique_ptr<Job>>& jobs;
        ~Drop() { jobs.clear(); }
      } drop{finished_};
      for (std::unique_ptr<Job>& head : finished_) {
        valid_ = head->valid && valid_;
        head->output.write(options_);
        head.reset();
      }
    }
  }

  // A job whose file could not be opened for want of a descriptor is
  // opened and checked here, when its turn to be written has come, as soon
  // as the workers have given back theirs: it is reported as not opened
  // only when nothing else holds one, as in a serial run.
  void settle(std::unique_lock<std::mutex>& lock, Job& job) {
    job.retry = false;
    for (;;) {
      const bool lastTry = running_ == 0;
      lock.unlock();
      job.output = RecordedOutput();
      job.valid = openAndCheck(job, options_, lastTry);
      lock.lock();
      if (!job.retry) break;
      job.retry = false;
      if (running_ > 0) waitFor(lock, Wake::anyDone);
    }
  }

  static void work(void* raw) {
    auto* pool = static_cast<CheckingPool*>(raw);
    Job* job = nullptr;
    bool valid = false;
    bool wakeNext = false;
    {
      std::lock_guard<std::mutex> lock(pool->mutex_);
      ++pool->ready_;
    }
    pool->changed_.notify_one();
    for (;;) {
      {
        // The input just checked is marked done and the next one taken in
        // one go.
        std::unique_lock<std::mutex> lock(pool->mutex_);
        if (job) {
          --pool->running_;
          job->valid = valid;
          job->done = true;
          // The listing thread waits for the head also while it waits for
          // the workers to take inputs: they may be waiting for it to write.
          if (pool->wake_ == Wake::anyDone ||
              (pool->wake_ != Wake::never &&
               job == pool->window_.front().get()))
            pool->changed_.notify_one();
        }
        const auto ready = [pool] {
          return pool->stopping_ ||
                 (!pool->pending_.empty() && pool->held_ < pool->treeLimit_);
        };
        while (!ready()) {
          ++pool->idle_;
          pool->toCheck_.wait(lock);
          --pool->idle_;
        }
        if (pool->stopping_) return;
        job = pool->pending_.front();
        pool->pending_.pop_front();
        ++pool->running_;
        ++pool->held_;
        if (pool->wake_ == Wake::pendingHalved &&
            pool->pending_.size() <= pool->pendingLimit_ / 2)
          pool->changed_.notify_one();
        // The next idle worker is woken by this one, not by the listing
        // thread, while there is more to take.
        wakeNext = !pool->pending_.empty() && pool->idle_ > 0 &&
                   pool->held_ < pool->treeLimit_;
      }
      if (wakeNext) pool->toCheck_.notify_one();
      valid = false;
      try {
        valid = openAndCheck(*job, pool->options_, false);
      } catch (...) {
        // Not even the message could be kept (no memory left): the input
        // fails without one.
      }
    }
  }

  const CommandOptions& options_;
  const std::size_t pendingLimit_;
  const std::size_t windowLimit_;
  // Inputs taken by the workers and not yet written: when trees are written
  // they hold them, and at most this many are held.
  const std::size_t treeLimit_;
  std::unique_ptr<platform::Thread[]> workers_;
  int started_ = 0;
  int ready_ = 0;      // workers started, guarded by the mutex
  bool valid_ = true;  // of the inputs written; the listing thread's alone

  std::mutex mutex_;
  std::condition_variable toCheck_;  // for the workers
  std::condition_variable changed_;  // for the listing thread
  Wake wake_ = Wake::never;
  bool stopping_ = false;
  int running_ = 0;       // workers checking an input
  std::size_t idle_ = 0;  // workers waiting for one
  std::deque<std::unique_ptr<Job>> window_;
  std::deque<Job*> pending_;
  std::size_t held_ = 0;
  std::vector<std::unique_ptr<Job>> batch_;     // the listing thread's alone
  std::vector<std::unique_ptr<Job>> finished_;  // the listing thread's alone
};

// The walk of one directory tree named on the command line: depth first, in
// listing order, without recursion however deep the tree. It holds no
// descriptor of its own but the one of the directory it started in: a
// directory is open only while it is listed, and the way back up is "..",
// checked to lead where it came from.
class DirectoryWalk {
 public:
  // release, when given, is called when a directory could not be listed
  // for want of a resource; when it answers true (it gave some back), the
  // listing is tried once more.
  // start is where the walk starts and returns to, held once it enters a
  // directory (it may be held already).
  DirectoryWalk(const std::string& path, const CommandOptions& options,
                std::shared_ptr<platform::WorkingDirectory>& start,
                std::function<bool()> release = {})
      : path_(path),
        options_(options),
        start_(start),
        release_(std::move(release)) {}

  struct Item {
    enum class Kind { file, unopened } kind = Kind::file;
    std::string name;            // the file, in the present working directory
    std::string shown;           // the name messages give it
    bool listedRegular = false;  // its listing says it is a regular file
  };

  // The next file to check, or a directory that cannot be walked and must
  // be reported; false at the end. While a file is the item, the working
  // directory is the one that holds it.
  bool next(Item& item) {
    if (!started_) {
      started_ = true;
      if (descend(path_, path_, true, item)) return true;
    }
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (level.next == level.names.size()) {
        leave();
        continue;
      }
      const platform::EntryKind kind = level.kinds[level.next];
      const std::string& name = level.names[level.next++];
      // What the listing tells saves looking at the entry: a .mo name that
      // is a directory or a device is no file to check, and a plain file
      // without the suffix is no directory to walk.
      if (hasSuffix(name, options_)) {
        if (kind == platform::EntryKind::directory ||
            kind == platform::EntryKind::other)
          continue;
        // In place: the strings keep their room from one file to the next.
        item.kind = Item::Kind::file;
        item.name.assign(name);
        item.shown.assign(level.prefix).append(name);
        item.listedRegular = kind == platform::EntryKind::regular;
        return true;
      }
      if (kind == platform::EntryKind::regular ||
          kind == platform::EntryKind::other)
        continue;
      if (descend(name, level.prefix + name, false, item)) return true;
    }
    return false;
  }

 private:
  struct Level {
    std::vector<std::string> names;
    std::vector<platform::EntryKind> kinds;
    std::size_t next = 0;
    std::string prefix;     // the shown name and "/"
    std::string enteredAs;  // the name it was entered by from the one above
    platform::DirectoryId id;
    bool identified = false;
  };

  // Lists a directory and enters it, unless it is empty, cannot be listed or
  // is being walked already (a link back up the tree). True when instead it
  // is an item to report: the argument of the walk that is no directory, or
  // any directory whose listing failed for want of a resource or that was
  // listed but cannot be entered. Unreadable entries are passed over.
  bool descend(const std::string& path, const std::string& shown, bool top,
               Item& item) {
    std::vector<std::string> names;
    std::vector<platform::EntryKind> kinds;
    platform::Listed listed = platform::listDirectory(path, names, kinds);
    if (listed == platform::Listed::failed && release_ && release_())
      listed = platform::listDirectory(path, names, kinds);
    if (listed == platform::Listed::failed ||
        (listed == platform::Listed::notListable && top)) {
      // A mistyped library path must not pass as a valid, empty library.
      item = Item{Item::Kind::unopened, path, shown};
      return true;
    }
    if (names.empty()) return false;

    Level level{
        std::move(names), std::move(kinds), 0, shown + "/", path, {}, false};
    level.identified = platform::identifyDirectory(path, level.id);
    if (level.identified)
      for (const Level& outer : levels_)
        if (outer.identified && outer.id == level.id) return false;

    if (!start_) start_ = holdWorkingDirectory();
    if (!platform::changeDirectory(path)) {
      // Listed but not entered (a directory that may be read but not
      // searched): its files exist but cannot be checked, which is a failure.
      item = Item{Item::Kind::unopened, path, shown};
      return true;
    }
    levels_.push_back(std::move(level));
    return false;
  }

  // Goes back to the directory above the innermost one.
  void leave() {
    std::string shown = std::move(levels_.back().prefix);
    shown.pop_back();
    levels_.pop_back();
    if (!(levels_.empty() ? start_->restore() : returnUp()))
      throw FatalError{"tarnwick: cannot return to the directory above \"" +
                       shown + "\""};
  }

  bool returnUp() const {
    const Level& above = levels_.back();
    platform::DirectoryId id;
    if (above.identified && platform::changeDirectory("..") &&
        platform::identifyDirectory(".", id) && id == above.id)
      return true;
    // The directory was entered through a link, or what is above it is not
    // known: down again from the start, one directory at a time.
    if (!start_->restore()) return false;
    for (const Level& level : levels_)
      if (!platform::changeDirectory(level.enteredAs)) return false;
    return !above.identified ||
           (platform::identifyDirectory(".", id) && id == above.id);
  }

  const std::string& path_;
  const CommandOptions& options_;
  std::shared_ptr<platform::WorkingDirectory>& start_;
  std::function<bool()> release_;
  bool started_ = false;
  std::vector<Level> levels_;  // outermost first
};

// Every input of a run, in listing order: each named input is opened and
// checked here, or handed to the pool.
class Run {
 public:
  Run(const CommandOptions& options, CheckingPool* pool)
      : options_(options), pool_(pool), direct_(options) {}

  bool valid() const { return valid_ && (!pool_ || pool_->valid()); }

  void argument(const std::string& path) {
    if (!options_.recurse || hasSuffix(path, options_)) {
      named(path, std::string(path), platform::InputFile::Opening::named);
      return;
    }
    std::function<bool()> release;
    if (pool_) release = [this] { return pool_->drain(); };
    DirectoryWalk walk(path, options_, start_, std::move(release));
    DirectoryWalk::Item item;
    while (walk.next(item)) {
      switch (item.kind) {
        case DirectoryWalk::Item::Kind::file:
          named(item.name, std::move(item.shown),
                item.listedRegular ? platform::InputFile::Opening::walkedRegular
                                   : platform::InputFile::Opening::walked);
          break;
        case DirectoryWalk::Item::Kind::unopened:
          failed("could not open \"" + item.shown + "\"");
          break;
      }
    }
  }

 private:
  // A file by name (in a walk, by its name in the present directory; shown
  // is its path from the directory the run started in). In a walk anything
  // but a regular file is passed over as valid.
  void named(const std::string& name, std::string&& shown,
             platform::InputFile::Opening how) {
    const bool walked = how != platform::InputFile::Opening::named;
    if (!pool_) {
      platform::InputFile input;
      if (!open(input, name, shown, how, direct_)) return;
      valid_ = readAndCheck(input, &shown, walked, options_, direct_) && valid_;
      return;
    }
    auto job = std::make_unique<Job>();
    job->shown = std::move(shown);
    job->how = how;
    job->toCheck = true;
    if (job->shown.size() < platform::kShortPath) {
      // A worker opens it, by its path from where the run started.
      if (!start_) start_ = holdWorkingDirectory();
      job->base = start_;
    } else {
      // A path too long to be opened whole: opened here, in its directory.
      job->opened = true;
      job->toCheck = open(job->input, name, job->shown, how, job->output);
      if (!job->toCheck) {
        if (job->output.empty()) return;  // passed over
        job->valid = false;
      }
    }
    pool_->add(std::move(job));
  }

  // Opens a file in the present directory, and writes the failure when it
  // cannot be opened. False when it is not to be checked.
  bool open(platform::InputFile& input, const std::string& name,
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

  void failed(const std::string& message) {
    valid_ = false;
    if (options_.quiet) return;
    if (!pool_) {
      direct_.line(message);
      return;
    }
    auto job = std::make_unique<Job>();
    job->valid = false;
    job->output.line(message);
    pool_->add(std::move(job));
  }

  const CommandOptions& options_;
  CheckingPool* pool_;
  DirectOutput direct_;
  // The directory the run started in, once a walk or the pool needs it.
  std::shared_ptr<platform::WorkingDirectory> start_;
  bool valid_ = true;
};

}  // namespace

void writeLine(std::ostream& stream, std::string_view text) {
  stream << text << '\n';
  stream.flush();
}

bool checkInputs(const std::vector<std::string>& paths,
                 const CommandOptions& options) {
  if (paths.empty()) {
    DirectOutput out(options);
    platform::InputFile input;
    return readAndCheck(input, nullptr, false, options, out);
  }
  // Threads pay off only for more than one input, and a list of files
  // without a walk keeps no more busy than it names.
  std::optional<CheckingPool> pool;
  const std::size_t threads =
      options.recurse
          ? static_cast<std::size_t>(options.jobs)
          : std::min(static_cast<std::size_t>(options.jobs), paths.size());
  if (threads > 1) {
    pool.emplace(static_cast<int>(threads), options);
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
  return run.valid();
}

}  // namespace tarnwick
