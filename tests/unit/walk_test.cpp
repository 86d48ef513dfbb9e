// The batch room's walk and pool: results delivered in the order of a
// serial walk at every number of threads, with one table of descriptors or
// one per thread, the bounds on results waiting and on descriptors held, a
// walk short of descriptors that still opens everything, a delivery that
// fails, and the pool's two queues.
#include "batch/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <latch>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "batch/worker_pool.h"

#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarnwick::batch {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kStack = std::size_t{16} << 20;

// A folder of its own, removed at the end.
class Folder {
 public:
  Folder() {
    static std::atomic<int> count{0};
    path_ = fs::temp_directory_path() /
            ("tarnwick-walk-" + std::to_string(::getpid()) + "-" +
             std::to_string(count++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  void file(const std::string& name, const std::string& text = "x") const {
    fs::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name) << text;
  }
#if !defined(_WIN32)
  // levels directories named name, one in the other, and x.mo in the
  // deepest: a path longer than the system opens at once.
  void deep(const std::string& name, int levels) const {
    int at = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels; ++i) {
      mkdirat(at, name.c_str(), 0755);
      const int next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
      close(at);
      at = next;
    }
    const int file = openat(at, "x.mo", O_WRONLY | O_CREAT, 0644);
    if (file >= 0) {
      (void)!write(file, "x.mo", 4);
      close(file);
    }
    close(at);
  }
#endif

 private:
  fs::path path_;
};

// Records what the walk hands over, as lines in delivery order.
class Recorder : public WalkWork {
 public:
  struct Line final : WalkResult {
    std::string text;
  };
  std::vector<std::string> lines;
  std::atomic<std::size_t> made{0};  // results made and not yet delivered
  std::atomic<std::size_t> mostWaiting{0};
  std::thread::id owner = std::this_thread::get_id();

  std::unique_ptr<WalkResult> check(platform::InputFile& input,
                                    const std::string& shown, bool,
                                    bool inTurn) override {
    std::string bytes;
    input.readAll(bytes);
    onCheck(shown);
    return keep(shown + " " + bytes, inTurn);
  }
  std::unique_ptr<WalkResult> unopened(const std::string& shown,
                                       bool inTurn) override {
    return keep("unopened " + shown, inTurn);
  }
  void deliver(WalkResult& result) override {
    EXPECT_EQ(std::this_thread::get_id(), owner);
    --made;
    lines.push_back(static_cast<Line&>(result).text);
    onDeliver();
  }

 protected:
  virtual void onCheck(const std::string&) {}
  virtual void onDeliver() {}

 private:
  std::unique_ptr<WalkResult> keep(std::string text, bool inTurn) {
    if (inTurn) {  // delivered at once
      EXPECT_EQ(std::this_thread::get_id(), owner);
      lines.push_back(std::move(text));
      onDeliver();
      return nullptr;
    }
    const std::size_t now = ++made;
    std::size_t seen = mostWaiting.load();
    while (now > seen && !mostWaiting.compare_exchange_weak(seen, now)) {
    }
    auto line = std::make_unique<Line>();
    line->text = std::move(text);
    return line;
  }
};

// The order of a serial walk, found independently: depth first, entries in
// the order the system lists them.
void serialOrder(const fs::path& directory, const std::string& shown,
                 std::vector<std::string>& lines) {
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    const std::string below = shown + "/" + name;
    const bool suffix = hasSuffix(name, ".mo");
    if (entry.is_directory()) {
      if (suffix)
        lines.push_back("unopened " + below);
      else
        serialOrder(entry.path(), below, lines);
    } else if (suffix && entry.is_regular_file()) {
      lines.push_back(below + " " + name);
    }
  }
}

void makeTree(const Folder& folder) {
  // Wide and deep, files among directories, empty directories, a
  // directory named as a file, files without the suffix.
  for (int d = 0; d < 12; ++d) {
    const std::string dir = "lib/p" + std::to_string(d);
    for (int f = 0; f < 15; ++f) {
      std::string name = "m";
      name += std::to_string(f);
      name += ".mo";
      folder.file(dir + "/" + name, name);
      if (f % 5 == 0) folder.file(dir + "/notes" + std::to_string(f) + ".txt");
    }
    std::string deep = dir;
    for (int level = 0; level < d; ++level) {
      deep += "/d";
      folder.file(deep + "/x.mo", "x.mo");
    }
    fs::create_directories(folder.path() / dir / "empty");
  }
  fs::create_directories(folder.path() / "lib/p3/dir.mo");
  folder.file("alone.mo", "alone.mo");
}

// A pool for a walk of threads threads (with a table of descriptors each
// when own), and the walk's settings.
struct Threads {
  static WorkerPool::Options options(bool own) {
    WorkerPool::Options options;
    options.ownDescriptors = own;
    return options;
  }
  WorkerPool pool;
  Walk::Settings settings;
  explicit Threads(int threads, bool own = false, std::size_t results = 256)
      : pool(threads > 1 ? static_cast<std::size_t>(threads - 1) : 0, kStack,
             options(own)) {
    settings.threads = threads;
    settings.pool = &pool;
    settings.results = results;
  }
};

std::vector<std::string> walked(const std::vector<std::string>& trees,
                                const std::vector<std::string>& files,
                                int threads, std::size_t results = 256,
                                Recorder* given = nullptr) {
  Recorder own;
  Recorder& recorder = given ? *given : own;
  Threads pool(threads, false, results);
  Walk walk(recorder, pool.settings);
  for (const std::string& tree : trees) walk.addTree(tree);
  for (const std::string& file : files) walk.addFile(file);
  walk.run();
  return recorder.lines;
}

TEST(Walk, DeliversInTheOrderOfASerialWalkAtEveryNumberOfThreads) {
  Folder folder;
  makeTree(folder);
  const std::string lib = (folder.path() / "lib").string();
  const std::string alone = (folder.path() / "alone.mo").string();
  std::vector<std::string> expected;
  serialOrder(lib, lib, expected);
  expected.push_back(alone + " alone.mo");
  expected.push_back("unopened " + lib + "/missing.mo");
  serialOrder(lib, lib, expected);
  expected.push_back("unopened " + lib + "/missing");
  for (const bool own : {false, true})
    for (const int threads : {1, 2, 8, 16}) {
      for (const std::size_t results : {std::size_t{1}, std::size_t{256}}) {
        SCOPED_TRACE(testing::Message()
                     << threads << " threads, " << results << " results"
                     << (own ? ", a table of descriptors each" : ""));
        Recorder recorder;
        // Named files and trees mixed: a file, a missing one, the tree again
        // and a missing tree.
        Threads pool(threads, own, results);
        Walk walk(recorder, pool.settings);
        walk.addTree(lib);
        walk.addFile(alone);
        walk.addFile(lib + "/missing.mo");
        walk.addTree(lib);
        walk.addTree(lib + "/missing");
        walk.run();
        EXPECT_EQ(recorder.lines, expected);
      }
    }
}

// The first file is slow: everything after it waits for its turn.
class SlowFirst final : public Recorder {
 protected:
  void onCheck(const std::string& shown) override {
    if (shown.ends_with("p0/m0.mo"))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
};

TEST(Walk, BoundsTheResultsWaitingForTheirTurn) {
  Folder folder;
  makeTree(folder);
  const std::string lib = (folder.path() / "lib").string();
  for (const std::size_t results : {std::size_t{4}, std::size_t{32}}) {
    SCOPED_TRACE(testing::Message() << results << " results");
    SlowFirst recorder;
    const int threads = 8;
    walked({lib}, {}, threads, results, &recorder);
    // Past the bound by at most what the threads had in hand when it was
    // reached: a share of the room left each, and one file when none was.
    EXPECT_LE(recorder.mostWaiting.load(),
              results + static_cast<std::size_t>(threads) + 1);
    EXPECT_GE(recorder.mostWaiting.load(), std::size_t{1});
  }
}

#if !defined(_WIN32)
std::size_t openDescriptors() {
  std::size_t count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
    --count;  // the listing's own
  }
  return count;
}

// Counts the descriptors open as each file is checked.
class Counting final : public Recorder {
  std::mutex counting_;

 public:
  std::size_t base = openDescriptors();
  std::atomic<std::size_t> most{0};

 protected:
  void onCheck(const std::string&) override {
    // One count at a time: a count takes a descriptor of its own.
    const std::lock_guard<std::mutex> lock(counting_);
    const std::size_t now = openDescriptors();
    std::size_t seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
  }
};

TEST(Walk, HoldsNoMoreDescriptorsThanItsBound) {
  if (openDescriptors() == 0) GTEST_SKIP() << "no /proc/self/fd";
  Folder folder;
  makeTree(folder);
  // And a tree deeper than a path the system opens at once.
  folder.deep("dddddd", 700);
  for (const int threads : {1, 4, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    Counting recorder;
    walked({folder.path().string()}, {}, threads, 256, &recorder);
    EXPECT_GT(recorder.lines.size(), std::size_t{180});
    ASSERT_GE(recorder.most.load(), recorder.base);
    // The walk's own, beside what the pool and the test hold.
    EXPECT_LE(recorder.most.load() - recorder.base,
              Walk::descriptorLimit(threads));
  }
}

// Counts, on each helper, the descriptors of its own table as it checks a
// file: the standard three, the file, and the directory it holds.
class CountingOwn final : public Recorder {
 public:
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<std::size_t> most{0};
  std::atomic<std::size_t> counted{0};

 protected:
  void onCheck(const std::string&) override {
    if (std::this_thread::get_id() == caller) return;
    std::size_t now = 0;
    if (DIR* dir = opendir("/proc/thread-self/fd")) {
      while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++now;
      closedir(dir);
      --now;  // the listing's own
    }
    ++counted;
    std::size_t seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
  }
};

TEST(Walk, HelpersWithTablesOfTheirOwnHoldAFileAndADirectory) {
  if (DIR* dir = opendir("/proc/thread-self/fd"))
    closedir(dir);
  else
    GTEST_SKIP() << "no /proc/thread-self/fd";
  bool own = false;
  std::thread([&own] {
    own = tarnwick::platform::ownDescriptorTable();
  }).join();
  if (!own) GTEST_SKIP() << "no tables of descriptors of a thread's own";
  Folder folder;
  makeTree(folder);
  folder.deep("dddddd", 700);
  // Descriptors of the caller's that a helper must not be left holding.
  std::vector<int> held;
  for (int i = 0; i < 5; ++i) held.push_back(open(".", O_RDONLY));
  CountingOwn recorder;
  {
    Threads pool(8, true);
    Walk walk(recorder, pool.settings);
    walk.addTree(folder.path().string());
    walk.run();
  }
  for (const int fd : held) close(fd);
  EXPECT_EQ(recorder.lines, walked({folder.path().string()}, {}, 1));
  if (recorder.counted.load() == 0) GTEST_SKIP() << "no helper checked";
  EXPECT_LE(recorder.most.load(), std::size_t{3 + 2});
}

TEST(Walk, OpensEverythingWithFewDescriptorsLeft) {
  Folder folder;
  makeTree(folder);
  folder.deep("dddddd", 700);
  const std::string root = folder.path().string();
  const std::vector<std::string> expected = walked({root}, {}, 1);
  ASSERT_EQ(std::count_if(expected.begin(), expected.end(),
                          [](const std::string& line) {
                            return line.ends_with("dddddd/x.mo x.mo");
                          }),
            1);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  for (const bool own : {false, true})
    for (const int threads : {1, 4}) {
      // Threads are started before the limit is lowered.
      Threads pool(threads, own);
      for (const std::size_t free : {std::size_t{2}, std::size_t{3}}) {
        SCOPED_TRACE(testing::Message()
                     << threads << " threads, " << free << " descriptors free"
                     << (own ? ", a table of descriptors each" : ""));
        Recorder recorder;
        Walk walk(recorder, pool.settings);
        walk.addTree(root);
        rlimit lowered = saved;
        lowered.rlim_cur = openDescriptors() + free;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        walk.run();
        setrlimit(RLIMIT_NOFILE, &saved);
        EXPECT_EQ(recorder.lines, expected);
      }
    }
}
#endif

// A result that cannot be delivered ends the walk: what came before it was
// delivered, nothing after it.
class FailingAt final : public Recorder {
 protected:
  void onDeliver() override {
    if (lines.size() == 20) throw std::runtime_error("cannot write");
  }
};

TEST(Walk, AFailedDeliveryEndsTheWalkAndPassesOn) {
  Folder folder;
  makeTree(folder);
  const std::string lib = (folder.path() / "lib").string();
  std::vector<std::string> expected;
  serialOrder(lib, lib, expected);
  expected.resize(20);
  for (const int threads : {2, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    FailingAt recorder;
    EXPECT_THROW(walked({lib}, {}, threads, 256, &recorder),
                 std::runtime_error);
    // Those run in turn are written at once, the others delivered: the
    // first twenty in order either way.
    recorder.lines.resize(std::min<std::size_t>(recorder.lines.size(), 20));
    EXPECT_EQ(recorder.lines, expected);
  }
}

// A helper's check that runs out of memory loses that file's result alone.
class OutOfMemory final : public Recorder {
 public:
  std::unique_ptr<WalkResult> check(platform::InputFile& input,
                                    const std::string& shown, bool walked,
                                    bool inTurn) override {
    if (!inTurn && shown.ends_with("m7.mo")) throw std::bad_alloc();
    return Recorder::check(input, shown, walked, inTurn);
  }
};

TEST(Walk, AHelperOutOfMemoryLosesOneResultAndTheWalkGoesOn) {
  Folder folder;
  makeTree(folder);
  const std::string lib = (folder.path() / "lib").string();
  std::vector<std::string> expected;
  serialOrder(lib, lib, expected);
  OutOfMemory recorder;
  walked({lib}, {}, 8, 256, &recorder);
  for (const std::string& line : recorder.lines)
    EXPECT_NE(std::find(expected.begin(), expected.end(), line),
              expected.end());
  for (const std::string& line : expected) {
    if (line.find("m7.mo") != std::string::npos) continue;
    EXPECT_NE(std::find(recorder.lines.begin(), recorder.lines.end(), line),
              recorder.lines.end())
        << line;
  }
}

// Counts the calls made into it, and those made after it was gone.
class Watched final : public Recorder {
 public:
  explicit Watched(std::atomic<int>& late) : late_(late) {}
  ~Watched() override { gone_ = true; }

 protected:
  void onCheck(const std::string&) override {
    if (gone_) ++late_;
  }

 private:
  std::atomic<int>& late_;
  std::atomic<bool> gone_{false};
};

TEST(Walk, HelpersTouchNothingOfTheCallersOnceTheWalkHasEnded) {
  // The walk returns without waiting for its helpers to leave: what it was
  // given may go at once, while they are still about, and the pool goes on.
  Folder folder;
  makeTree(folder);
  const std::string lib = (folder.path() / "lib").string();
  std::vector<std::string> expected;
  serialOrder(lib, lib, expected);
  WorkerPool pool(15, kStack);
  std::atomic<int> late{0};
  for (int round = 0; round < 20; ++round) {
    auto recorder = std::make_unique<Watched>(late);
    {
      Walk::Settings settings;
      settings.threads = 16;
      settings.pool = &pool;
      Walk walk(*recorder, settings);
      walk.addTree(lib);
      walk.run();
    }
    EXPECT_EQ(recorder->lines, expected);
    recorder.reset();
  }
  EXPECT_EQ(late.load(), 0);
}

// Touches bytes of its stack, a page apart: a stack smaller than that
// stops the test.
void useStack(std::size_t bytes) {
  constexpr std::size_t kFrame = std::size_t{64} << 10;
  struct Frame {
    static void down(std::size_t left) {
      volatile char frame[kFrame];
      for (std::size_t i = 0; i < kFrame; i += 4096) frame[i] = 1;
      if (left > kFrame) down(left - kFrame);
      frame[0] = frame[kFrame - 1];
    }
  };
  Frame::down(bytes);
}

TEST(WorkerPool, StartsEveryWorkerWithTheStackAskedForAndEndsWhileStarting) {
  // The pool does not wait for its workers to run: every one comes, with
  // the stack asked for.
  constexpr std::size_t workers = 6;
  WorkerPool pool(workers, kStack);
  EXPECT_EQ(pool.workers(), workers);
  EXPECT_EQ(pool.smallestStack(), kStack);
  std::latch together(workers);
  for (std::size_t i = 0; i < workers; ++i)
    pool.submit(
        [&] {
          useStack(kStack - (std::size_t{1} << 20));
          together.arrive_and_wait();  // each on a thread of its own
        },
        false);
  together.wait();
  // A pool that goes before its workers have run finishes what was
  // queued.
  for (int round = 0; round < 20; ++round) {
    int done = 0;
    {
      WorkerPool brief(8, kStack);
      brief.submit([&] { ++done; }, true);
    }
    EXPECT_EQ(done, 1);
  }
}

TEST(WorkerPool, RunsUrgentJobsFirstAndAtOnceWithoutWorkers) {
  {
    WorkerPool pool(0, kStack);
    int ran = 0;
    pool.submit([&] { ++ran; }, false);
    EXPECT_EQ(ran, 1);  // on this thread, at once
  }
  std::mutex mutex;
  std::vector<int> order;
  {
    WorkerPool pool(1, kStack);
    ASSERT_EQ(pool.workers(), 1u);
    EXPECT_GE(pool.smallestStack(), kStack);
    std::atomic<bool> go{false};
    pool.submit(
        [&] {
          while (!go) std::this_thread::yield();
        },
        false);
    for (int i = 0; i < 3; ++i)
      pool.submit(
          [&, i] {
            const std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
          },
          false);
    pool.submit(
        [&] {
          const std::lock_guard<std::mutex> lock(mutex);
          order.push_back(-1);
        },
        true);
    go = true;
  }  // finishes what is queued
  EXPECT_EQ(order, (std::vector<int>{-1, 0, 1, 2}));
}

}  // namespace
}  // namespace tarnwick::batch
