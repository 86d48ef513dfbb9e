// The walk of the inputs of a run: files named one by one and directory
// trees, walked for the files of a suffix. Every thread of the walk lists
// directories and checks files, taking whatever comes first in the order of
// a serial walk (depth first, in listing order); the thread that runs the
// walk delivers each result in that order, as a walk on one thread would
// have, whatever the number of threads.
//
// Entries are opened from the descriptor of the directory that holds them,
// as the listing names them: no working directory is changed. Each thread
// keeps one directory open, the one it listed last or opened for entries
// another thread listed, and uses and closes only its own descriptors, so
// that the threads of a pool may have tables of descriptors of their own. A
// thread that takes entries of a directory it does not hold opens it by its
// path first, or (fewer than four entries) opens each by its path. What the
// listing tells of an entry is believed: only links and entries of an
// unknown kind are looked at first.
//
// Bounds: at most `results` results wait for their turn (threads that would
// add one wait until the walk's thread has delivered some), and the walk
// holds at most 2 + 2 x threads descriptors: per thread the file or
// directory it opens and the directory it keeps (none while it waits for
// work), and two for paths too long to be opened at once. An entry that
// finds no descriptor or no memory is tried once more by its path, after
// the directory kept is closed, and again when its turn comes and nothing
// else is running; only then is it reported.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tarnwick::batch {

class WorkerPool;

// Whether name ends in suffix (".mo").
bool hasSuffix(std::string_view name, std::string_view suffix);

// A result kept until its turn: whatever the user of the walk makes of it.
class WalkResult {
 public:
  virtual ~WalkResult() = default;
};

// What the user of a walk does with what it finds. check and unopened run
// on any thread of the walk, at once for different entries; deliver runs on
// the walk's thread, one result at a time, in order.
class WalkWork {
 public:
  virtual ~WalkWork() = default;
  // A file, open: to be read and checked. inTurn: every result before it
  // has been delivered, on this thread (the walk's), so that its output may
  // be written at once and null returned. walked: found in a walk, not
  // named.
  virtual std::unique_ptr<WalkResult> check(platform::InputFile& input,
                                            const std::string& shown,
                                            bool walked, bool inTurn) = 0;
  // What cannot be opened or walked: a file, a directory named as a file
  // would be, a directory that cannot be listed or whose entries cannot be
  // reached.
  virtual std::unique_ptr<WalkResult> unopened(const std::string& shown,
                                               bool inTurn) = 0;
  // Delivers a result; what it throws ends the walk and passes on.
  virtual void deliver(WalkResult& result) = 0;
};

class Walk {
 public:
  struct Settings {
    std::string_view suffix = ".mo";
    // Threads that walk, the walk's own included; helpers beyond it are
    // taken from pool (a job each), as its workers come free.
    int threads = 1;
    WorkerPool* pool = nullptr;
    // Results waiting for their turn, at most (at least 1).
    std::size_t results = 256;
  };

  // The bound on descriptors held at once by a walk of threads threads.
  static std::size_t descriptorLimit(int threads) {
    return 2 + 2 * static_cast<std::size_t>(threads < 1 ? 1 : threads);
  }
  Walk(WalkWork& work, const Settings& settings);
  ~Walk();
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  // The inputs, in order: a file named (opened whatever it is) or a
  // directory to walk (reported when it cannot be listed).
  void addFile(const std::string& path);
  void addTree(const std::string& path);

  // Walks everything added, delivering as it goes; returns at the end.
  // What deliver or an in-turn check throws passes on, once every other
  // thread has stopped.
  void run();

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace tarnwick::batch
