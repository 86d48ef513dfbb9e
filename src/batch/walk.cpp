#include "batch/walk.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "batch/worker_pool.h"

namespace tarnwick::batch {

bool hasSuffix(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() &&
         name.substr(name.size() - suffix.size()) == suffix;
}

namespace {

// The walk's lock is taken for a moment at a time by every thread, a few
// times per file: a thread that finds it taken tries again for a while
// before it sleeps, which saves putting threads to sleep and waking them
// (several microseconds each) for a wait shorter than that.
class Mutex {
 public:
  void lock() {
    for (int i = 0; i < 200; ++i) {
      if (mutex_.try_lock()) return;
      pause();
    }
    mutex_.lock();
  }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }
  std::mutex mutex_;
};

struct Node;

// Files taken at one turn of the lock, at most. Over the libraries of the
// corpus, eight threads take the lock some 1,100 times a run with 16,
// against 1,500 with 8, and are 4 to 5 % faster; 32 is no faster.
constexpr std::size_t kMostTaken = 16;

// Entries of a directory that the thread does not hold are opened from it
// when they are at least this many, after it is opened by its path (two
// more calls: opening it and closing it); fewer, each by its own path.
constexpr std::size_t kReachFrom = 4;

// Entries of one directory taken at one turn of the lock, by their place.
struct Taken {
  std::array<std::size_t, kMostTaken> at{};
  std::size_t count = 0;
  static Taken one(std::size_t index) {
    Taken taken;
    taken.at[0] = index;
    taken.count = 1;
    return taken;
  }
};

// One entry of a directory that the walk acts on, or one input named.
struct Entry {
  enum class Kind : std::uint8_t {
    named,            // a file named: opened whatever it is
    tree,             // a directory named: walked
    file,             // a file of the suffix found in a walk
    directory,        // a directory found in a walk, by its listing
    maybeDirectory,   // a link or an entry of unknown kind: walked if it is
                      // a directory
    suffixDirectory,  // a directory whose name has the suffix: reported
  };
  enum class State : std::uint8_t { waiting, taken, done };

  std::string name;
  std::uint64_t node = 0;  // its number on the volume, from the listing
  Kind kind = Kind::file;
  State state = State::waiting;
  bool listedRegular = false;
  bool exhausted = false;  // ran and found no descriptor or memory
  std::unique_ptr<WalkResult> result;
  std::unique_ptr<Node> child;  // a directory listed, until delivered

  bool isDirectory() const {
    return kind == Kind::tree || kind == Kind::directory ||
           kind == Kind::maybeDirectory;
  }
};

// A directory listed, or the root: the inputs named.
struct Node {
  Node* parent = nullptr;
  std::string prefix;  // the name messages give it, and "/" (root: "")
  std::vector<Entry> entries;
  std::size_t scan = 0;  // entries before it are of no more work to take
  // Entries before it (from scan) have nothing waiting in them or below
  // them: where the last search went on from. A directory listed below one
  // of them moves it back.
  std::size_t hint = 0;
  std::size_t place = 0;  // its entry's place in its parent's entries
  // In this node and below: entries waiting to be taken, and those
  // waiting or in work that may yet add entries (directories being
  // listed) or be taken.
  std::size_t waitingBelow = 0;
  std::size_t busyBelow = 0;
  // What tells it apart from every other node of the walk, for the thread
  // that keeps its directory open (0: the root, opened from nothing).
  std::uint64_t serial = 0;
  platform::DirectoryId id;
  bool identified = false;
  // Whether its entries may be reached, once something tells: set by
  // whichever thread learns it, read by any.
  enum class Search : std::uint8_t { unknown, yes, no };
  std::atomic<Search> search{Search::unknown};
  bool reported = false;  // reported as unsearchable

  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  // The nodes below are taken apart one at a time, however deep.
  ~Node();

  std::string shown() const {
    return prefix.empty() ? prefix : prefix.substr(0, prefix.size() - 1);
  }
};

Node::~Node() {
  std::vector<std::unique_ptr<Node>> below;
  auto gather = [&below](Node& node) {
    for (Entry& entry : node.entries)
      if (entry.child) below.push_back(std::move(entry.child));
  };
  gather(*this);
  while (!below.empty()) {
    std::unique_ptr<Node> node = std::move(below.back());
    below.pop_back();
    gather(*node);
  }
}

void adjust(Node* node, std::ptrdiff_t waiting, std::ptrdiff_t busy) {
  for (; node; node = node->parent) {
    node->waitingBelow += static_cast<std::size_t>(waiting);
    node->busyBelow += static_cast<std::size_t>(busy);
  }
}

// Of no more work to take: a file taken, or a directory listed with nothing
// below it left to take or list.
bool finished(const Entry& entry) {
  if (entry.state == Entry::State::waiting) return false;
  if (!entry.isDirectory()) return true;
  return entry.state == Entry::State::done &&
         (!entry.child || entry.child->busyBelow == 0);
}

// What a run of an entry came to, applied under the lock.
struct Outcome {
  std::unique_ptr<WalkResult> result;
  std::unique_ptr<Node> child;
  platform::Directory directory;  // the child's, to be kept or closed
  bool exhausted = false;
  bool parentSearchable = false;  // something in the parent was opened
  bool parentUnsearchable = false;
};

// What a thread has left to do once it lets go of the walk's lock: the
// descriptors to close, the listed directories to take apart and the
// threads to wake. Each is done at its next unlock, which comes at once, so
// that no thread takes the lock again (or makes a system call while it
// holds it) only for these.
struct Pending {
  std::vector<platform::Directory> toClose;
  std::vector<std::unique_ptr<Node>> retired;
  std::size_t wakeHelpers = 0;
  bool wakeAll = false;
  bool wakeOwner = false;
  // A helper stays counted as running until it has closed what it opened:
  // a run short of descriptors waits for them.
  bool holdsRunning = false;

  bool empty() const {
    return toClose.empty() && retired.empty() && wakeHelpers == 0 && !wakeAll &&
           !wakeOwner && !holdsRunning;
  }
};

// The one directory a thread keeps open to open entries from: the one it
// listed last, or the one it opened for entries that another thread
// listed. Only its thread uses it and closes it, so that each thread may
// have a table of descriptors of its own (no descriptor passes from one
// thread to another), and a node is known by its serial, which outlives
// the node.
struct Held {
  std::uint64_t serial = 0;  // the node it is open for (0: none)
  platform::Directory directory;

  bool isOpen() const { return directory.isOpen(); }
  // Gives it up: closed once the lock is let go.
  void giveUp(std::vector<platform::Directory>& toClose) {
    if (directory.isOpen()) toClose.push_back(std::move(directory));
    serial = 0;
  }
};

}  // namespace

struct Walk::Core {
  WalkWork* work;
  std::string suffix;
  int threads;
  std::size_t resultLimit;

  Mutex mutex;
  std::condition_variable_any workers;  // helpers wait for work here
  std::condition_variable_any owner;    // the walk's thread waits here
  std::condition_variable_any spares;   // for a descriptor to spare
  Node root;
  std::size_t results = 0;    // done and waiting for their turn
  std::uint64_t serials = 0;  // the last serial given to a node
  int sparesFree = 2;
  // Helpers running an entry, or holding a descriptor: a run short of
  // descriptors waits for none to be left.
  int running = 0;
  int active = 0;  // helpers in the walk
  int idle = 0;    // helpers waiting for work
  bool settling = false;
  bool stopping = false;
  const Entry* awaited = nullptr;  // what the walk's thread waits for

  // ---- taking work (locked)

  // The first entry waiting to be taken in the order of a serial walk.
  bool findWaiting(Node*& where, std::size_t& index) {
    if (root.waitingBelow == 0) return false;
    Node* node = &root;
    for (;;) {
      while (node->scan < node->entries.size() &&
             finished(node->entries[node->scan]))
        ++node->scan;
      Node* below = nullptr;
      std::size_t i = std::max(node->scan, node->hint);
      for (; i < node->entries.size(); ++i) {
        Entry& entry = node->entries[i];
        if (entry.state == Entry::State::waiting) {
          node->hint = i;
          where = node;
          index = i;
          return true;
        }
        if (entry.child && entry.child->waitingBelow > 0) {
          below = entry.child.get();
          break;
        }
      }
      node->hint = i;
      if (!below) return false;
      node = below;
    }
  }

  void markTaken(Node* node, Entry& entry) {
    entry.state = Entry::State::taken;
    adjust(node, -1, entry.isDirectory() ? 0 : -1);
  }

  // ---- running an entry (unlocked)

  // A descriptor to spare, for a path too long to be opened at once.
  struct Spare {
    Core* core = nullptr;
    ~Spare() { release(); }
    void release() {
      if (!core) return;
      {
        const std::lock_guard<Mutex> lock(core->mutex);
        ++core->sparesFree;
      }
      core->spares.notify_one();
      core = nullptr;
    }
  };
  void spare(Spare& taken, const platform::Directory* base,
             const std::string& path) {
    if (base || path.size() < platform::kShortPath) return;
    std::unique_lock<Mutex> lock(mutex);
    spares.wait(lock, [this] { return sparesFree > 0; });
    --sparesFree;
    taken.core = this;
  }

  bool searchable(Node* node, const platform::Directory* base) {
    if (node == &root) return true;
    const Node::Search known = node->search.load();
    if (known != Node::Search::unknown) return known == Node::Search::yes;
    Spare taken;
    const std::string path = node->shown();
    spare(taken, base, path);
    return base ? base->searchable(path)
                : platform::Directory().searchable(path);
  }

  // What the entries of node are opened from: the directory this thread
  // holds when it is node's, else node's directory opened by its path, in
  // place of the one held; null (each entry by its path) for the root, or
  // when the directory cannot be opened.
  const platform::Directory* reach(Node* node, Held& held);

  Outcome runEntry(Node* node, const Entry& entry, const std::string& shown,
                   const platform::Directory* base, bool inTurn, bool lastTry);

  // ---- completing an entry (locked)

  void complete(Node* node, Entry& entry, Outcome&& outcome, Pending& pending,
                Held& held);
  // Does what is pending (unlocked), but for the running count.
  void settle(Pending& pending);

  // ---- the threads
  void help();
  void ownerRun();
  // Runs the entries taken (the lock held on entry and on return).
  void runTaken(std::unique_lock<Mutex>& lock, Node* node, const Taken& taken,
                bool inTurn, bool lastTry, bool helper, Pending& pending,
                Held& held);
  Taken takeFrom(Node* node, std::size_t index);
  bool deliverReady(std::unique_lock<Mutex>& lock,
                    std::vector<std::pair<Node*, std::size_t>>& cursor,
                    Entry*& head, Pending& pending);
};

const platform::Directory* Walk::Core::reach(Node* node, Held& held) {
  if (node == &root) return nullptr;
  if (held.serial == node->serial) return &held.directory;
  held.directory.close();
  held.serial = 0;
  Spare taken;
  const std::string path = node->shown();
  spare(taken, nullptr, path);
  if (!held.directory.reach(path)) return nullptr;
  held.serial = node->serial;
  return &held.directory;
}

Outcome Walk::Core::runEntry(Node* node, const Entry& entry,
                             const std::string& shown,
                             const platform::Directory* base, bool inTurn,
                             bool lastTry) {
  Outcome outcome;
  const std::string& name = base ? entry.name : shown;
  using Opened = platform::InputFile::Opened;
  // The parent's entries cannot be reached: nothing of it is reported but
  // the parent itself.
  auto denied = [&] {
    if (searchable(node, base)) return false;
    outcome.parentUnsearchable = true;
    return true;
  };
  switch (entry.kind) {
    case Entry::Kind::named:
    case Entry::Kind::file: {
      using Opening = platform::InputFile::Opening;
      const Opening how = entry.kind == Entry::Kind::named ? Opening::named
                          : entry.listedRegular ? Opening::walkedRegular
                                                : Opening::walked;
      platform::InputFile input;
      Spare taken;
      if (how != Opening::named) spare(taken, base, name);
      const Opened opened = input.open(base, name, how);
      taken.release();
      switch (opened) {
        case Opened::yes:
          outcome.parentSearchable = true;
          outcome.result =
              work->check(input, shown, how != Opening::named, inTurn);
          break;
        case Opened::exhausted:
          if (!lastTry) {
            outcome.exhausted = true;
            break;
          }
          outcome.result = work->unopened(shown, inTurn);
          break;
        case Opened::denied:
        case Opened::directory:
          if (denied()) break;
          outcome.result = work->unopened(shown, inTurn);
          break;
        case Opened::no:
          outcome.result = work->unopened(shown, inTurn);
          break;
        case Opened::notRegular:
          outcome.parentSearchable = true;
          break;
      }
      return outcome;
    }
    case Entry::Kind::suffixDirectory:
      if (!denied()) outcome.result = work->unopened(shown, inTurn);
      return outcome;
    case Entry::Kind::tree:
    case Entry::Kind::directory:
    case Entry::Kind::maybeDirectory:
      break;
  }
  // A directory: listed, and kept open for its entries.
  const bool top = entry.kind == Entry::Kind::tree;
  std::vector<platform::ListedEntry> listed;
  platform::DirectoryId id;
  const bool identify = entry.kind != Entry::Kind::directory;
  Spare taken;
  spare(taken, base, name);
  const platform::Listed result = outcome.directory.open(
      base, name, listed, true, identify ? &id : nullptr);
  taken.release();
  switch (result) {
    case platform::Listed::yes:
      break;
    case platform::Listed::exhausted:
      if (!lastTry) {
        outcome.exhausted = true;
        return outcome;
      }
      outcome.result = work->unopened(shown, inTurn);
      return outcome;
    case platform::Listed::denied:
      if (!top && denied()) return outcome;
      [[fallthrough]];
    case platform::Listed::notListable:
      // A mistyped library path must not pass as a valid, empty library;
      // a directory inside one that may not be read is passed over.
      if (top) outcome.result = work->unopened(shown, inTurn);
      return outcome;
    case platform::Listed::failed:
      outcome.result = work->unopened(shown, inTurn);
      return outcome;
  }
  outcome.parentSearchable = !top;
  if (!identify && node->identified) {
    // A directory as its listing says: its number is the one the listing
    // gave, on the volume of the directory that holds it.
    id = platform::DirectoryId{node->id.volume, entry.node};
  }
  const bool identified = identify ? id != platform::DirectoryId{}
                                   : node->identified && entry.node != 0;
  // A link back up the tree is not followed; only a link can lead there.
  if (identified && entry.kind == Entry::Kind::maybeDirectory)
    for (const Node* up = node; up && up != &root; up = up->parent)
      if (up->identified && up->id == id) {
        outcome.directory.close();
        return outcome;
      }
  if (listed.empty()) {
    outcome.directory.close();
    return outcome;
  }
  auto child = std::make_unique<Node>();
  child->parent = node;
  child->prefix = shown + "/";
  child->id = id;
  child->identified = identified;
  for (platform::ListedEntry& item : listed) {
    Entry made;
    // What the listing tells saves looking at the entry: a plain file
    // without the suffix is no directory to walk, and a pipe or a device
    // is passed over.
    if (hasSuffix(item.name, suffix)) {
      if (item.kind == platform::EntryKind::other) continue;
      made.kind = item.kind == platform::EntryKind::directory
                      ? Entry::Kind::suffixDirectory
                      : Entry::Kind::file;
      made.listedRegular = item.kind == platform::EntryKind::regular;
    } else {
      if (item.kind == platform::EntryKind::regular ||
          item.kind == platform::EntryKind::other)
        continue;
      made.kind = item.kind == platform::EntryKind::directory
                      ? Entry::Kind::directory
                      : Entry::Kind::maybeDirectory;
    }
    made.name = std::move(item.name);
    made.node = item.node;
    child->entries.push_back(std::move(made));
  }
  if (child->entries.empty()) {
    // Nothing to open in it, so nothing tells whether its entries may be
    // reached: it is asked.
    if (!outcome.directory.searchable(child->shown()))
      child->search = Node::Search::no;
    else
      child.reset();
    outcome.directory.close();
  }
  outcome.child = std::move(child);
  return outcome;
}

void Walk::Core::complete(Node* node, Entry& entry, Outcome&& outcome,
                          Pending& pending, Held& held) {
  std::vector<platform::Directory>& toClose = pending.toClose;
  if (outcome.parentSearchable && node->search == Node::Search::unknown)
    node->search = Node::Search::yes;  // under the lock: never over a no
  if (outcome.parentUnsearchable) node->search = Node::Search::no;
  entry.state = Entry::State::done;
  if (outcome.exhausted) {
    // Run again when its turn comes; a directory counts as being listed.
    entry.exhausted = true;
    return;
  }
  entry.exhausted = false;
  if (outcome.result) {
    entry.result = std::move(outcome.result);
    ++results;
  }
  if (entry.isDirectory()) {
    adjust(node, 0, -1);
    if (outcome.child) {
      Node* child = outcome.child.get();
      child->serial = ++serials;
      child->waitingBelow = child->busyBelow = child->entries.size();
      entry.child = std::move(outcome.child);
      adjust(node, static_cast<std::ptrdiff_t>(child->entries.size()),
             static_cast<std::ptrdiff_t>(child->entries.size()));
      // Its entries wait: every search from the root must find the way.
      child->place = static_cast<std::size_t>(&entry - node->entries.data());
      for (Node* below = child; below->parent; below = below->parent)
        below->parent->hint = std::min(below->parent->hint, below->place);
      ++results;
      if (outcome.directory.isOpen()) {
        // Kept for its entries, in place of the one held before.
        held.giveUp(toClose);
        held.directory = std::move(outcome.directory);
        held.serial = child->serial;
      }
      if (idle > 0) {
        pending.wakeHelpers +=
            std::min(child->entries.size(), static_cast<std::size_t>(idle));
        // Every idle helper has work: woken at once, not one call each.
        if (pending.wakeHelpers >= static_cast<std::size_t>(idle))
          pending.wakeAll = true;
      }
    } else if (outcome.directory.isOpen()) {
      toClose.push_back(std::move(outcome.directory));
    }
  }
}

void Walk::Core::settle(Pending& pending) {
  pending.toClose.clear();
  pending.retired.clear();
  if (pending.wakeAll)
    workers.notify_all();
  else
    for (std::size_t i = 0; i < pending.wakeHelpers; ++i) workers.notify_one();
  pending.wakeHelpers = 0;
  pending.wakeAll = false;
  if (pending.wakeOwner) owner.notify_one();
  pending.wakeOwner = false;
}

void Walk::Core::runTaken(std::unique_lock<Mutex>& lock, Node* node,
                          const Taken& taken, bool inTurn, bool lastTry,
                          bool helper, Pending& pending, Held& held) {
  const std::size_t count = taken.count;
  if (helper && !pending.holdsRunning) ++running;
  pending.holdsRunning = false;
  lock.unlock();
  settle(pending);
  std::array<Outcome, kMostTaken> outcomes;
  std::exception_ptr failure;
  const platform::Directory* base = nullptr;
  if (!lastTry) {
    try {
      if (held.serial == node->serial || count >= kReachFrom)
        base = reach(node, held);
    } catch (...) {  // no memory for its path: each entry by its own
      base = nullptr;
    }
  }
  std::string shown;  // one buffer for the names of them all
  for (std::size_t i = 0; i < count && !failure; ++i) {
    const Entry& entry = node->entries[taken.at[i]];
    shown.assign(node->prefix).append(entry.name);
    Outcome& outcome = outcomes[i];
    try {
      outcome = runEntry(node, entry, shown, base, inTurn, lastTry);
      if (outcome.exhausted && held.isOpen()) {
        // The directory held is given back, and it is tried once more,
        // by its path.
        held.directory.close();
        held.serial = 0;
        base = nullptr;
        outcome = runEntry(node, entry, shown, base, inTurn, lastTry);
      }
    } catch (...) {
      // In turn, what was written stands and the failure passes on. Out of
      // turn nothing was written, and not even the failure could be kept
      // (no memory left): the entry is delivered as it stands.
      if (inTurn) failure = std::current_exception();
      outcome = Outcome();
    }
  }
  lock.lock();
  bool wake = false;
  for (std::size_t i = 0; i < count; ++i) {
    Entry& entry = node->entries[taken.at[i]];
    complete(node, entry, std::move(outcomes[i]), pending, held);
    wake = wake || awaited == &entry;
  }
  if (helper) {
    // While a run short of descriptors waits, none is kept.
    if (settling) held.giveUp(pending.toClose);
    if (pending.toClose.empty() && !held.isOpen())
      --running;
    else
      pending.holdsRunning = true;
  }
  if (wake || (settling && running == 0)) pending.wakeOwner = true;
  if (failure) std::rethrow_exception(failure);
}

// Takes the entry at index, and after it, while much is waiting, a few
// more files of the same directory, passing over the directories between
// them, which are left to be listed by others: one turn of the lock for
// them all.
Taken Walk::Core::takeFrom(Node* node, std::size_t index) {
  Taken taken = Taken::one(index);
  markTaken(node, node->entries[index]);
  if (node->entries[index].isDirectory()) return taken;
  // A thread's share of what waits, up to the most, and of the room left
  // for results waiting for their turn: when trees are written, each one
  // waits with its tree, and a file at a time keeps them within the bound.
  const auto share = static_cast<std::size_t>(threads);
  const std::size_t room =
      results < resultLimit ? (resultLimit - results) / share : 0;
  const std::size_t most =
      std::min<std::size_t>({kMostTaken, 1 + root.waitingBelow / share,
                             std::max<std::size_t>(room, 1)});
  // Looked at, at most: the entries in the way cost the lock's holder.
  const std::size_t end =
      std::min(node->entries.size(), index + 1 + 2 * kMostTaken);
  for (std::size_t i = index + 1; i < end && taken.count < most; ++i) {
    Entry& next = node->entries[i];
    if (next.state != Entry::State::waiting || next.isDirectory()) continue;
    markTaken(node, next);
    taken.at[taken.count++] = i;
  }
  return taken;
}

void Walk::Core::help() {
  Pending pending;
  Held held;
  std::unique_lock<Mutex> lock(mutex);
  if (stopping) return;
  ++active;
  // What is pending is done before this thread waits or leaves.
  auto settleLocked = [&] {
    lock.unlock();
    settle(pending);
    lock.lock();
    if (pending.holdsRunning) {
      pending.holdsRunning = false;
      if (--running == 0 && settling) owner.notify_one();
    }
  };
  for (;;) {
    Node* node = nullptr;
    std::size_t index = 0;
    while (!stopping &&
           (settling || results >= resultLimit || !findWaiting(node, index))) {
      // A helper that waits holds no descriptor.
      held.giveUp(pending.toClose);
      if (!pending.empty()) {
        settleLocked();
        continue;
      }
      ++idle;
      workers.wait(lock);
      --idle;
    }
    if (stopping) break;
    runTaken(lock, node, takeFrom(node, index), false, false, true, pending,
             held);
  }
  held.giveUp(pending.toClose);
  if (!pending.empty()) settleLocked();
  if (--active == 0) owner.notify_one();
}

// Delivers the results at the head of the walk, in order. False at the
// end; else head is the entry the walk waits for.
bool Walk::Core::deliverReady(
    std::unique_lock<Mutex>& lock,
    std::vector<std::pair<Node*, std::size_t>>& cursor, Entry*& head,
    Pending& pending) {
  while (!cursor.empty()) {
    Node* node = cursor.back().first;
    std::size_t& index = cursor.back().second;
    if (node->search == Node::Search::no && !node->reported) {
      // Listed, but its entries cannot be reached: it is reported in
      // their stead.
      node->reported = true;
      const std::string shown = node->shown();
      lock.unlock();
      std::unique_ptr<WalkResult> result = work->unopened(shown, true);
      if (result) work->deliver(*result);
      lock.lock();
      continue;
    }
    if (index == node->entries.size()) {
      cursor.pop_back();
      if (cursor.empty()) return false;
      Node* parent = cursor.back().first;
      std::unique_ptr<Node> done =
          std::move(parent->entries[cursor.back().second].child);
      pending.retired.push_back(std::move(done));
      ++cursor.back().second;
      continue;
    }
    Entry& entry = node->entries[index];
    if (entry.state != Entry::State::done || entry.exhausted) {
      head = &entry;
      return true;
    }
    const bool wasFull = results >= resultLimit;
    if (entry.result) {
      std::unique_ptr<WalkResult> result = std::move(entry.result);
      --results;
      if (wasFull) workers.notify_all();
      lock.unlock();
      struct Relock {
        std::unique_lock<Mutex>& lock;
        ~Relock() { lock.lock(); }
      } relock{lock};
      settle(pending);
      work->deliver(*result);
      result.reset();
      continue;
    }
    if (entry.child) {
      --results;
      if (wasFull) workers.notify_all();
      cursor.emplace_back(entry.child.get(), 0);
      continue;
    }
    ++index;
  }
  return false;
}

void Walk::Core::ownerRun() {
  Pending pending;
  Held held;
  std::unique_lock<Mutex> lock(mutex);
  std::vector<std::pair<Node*, std::size_t>> cursor{{&root, 0}};
  auto settleLocked = [&] {
    lock.unlock();
    settle(pending);
    lock.lock();
  };
  // Entries whose results were delivered are stepped over by the cursor;
  // an entry whose result was taken stays done with none.
  for (;;) {
    Entry* head = nullptr;
    if (!deliverReady(lock, cursor, head, pending)) break;
    Node* node = cursor.back().first;
    const std::size_t index = cursor.back().second;
    if (head->state == Entry::State::waiting) {
      markTaken(node, *head);
      runTaken(lock, node, Taken::one(index), true, false, false, pending,
               held);
      continue;
    }
    if (head->state == Entry::State::done && head->exhausted) {
      // It found no descriptor or memory while others held theirs: run
      // again once nothing else runs, with what the walk kept given back.
      settling = true;
      if (!pending.empty()) settleLocked();
      owner.wait(lock, [this] { return running == 0; });
      held.giveUp(pending.toClose);
      settleLocked();
      head->state = Entry::State::taken;
      struct Settled {
        Core& core;
        ~Settled() {
          core.settling = false;
          core.workers.notify_all();
        }
      } settled{*this};
      runTaken(lock, node, Taken::one(index), true, true, false, pending, held);
      continue;
    }
    // Taken by a helper: meanwhile this thread takes work of its own while
    // few results wait, else waits for it.
    Node* other = nullptr;
    std::size_t otherIndex = 0;
    if (results < resultLimit / 2 && findWaiting(other, otherIndex)) {
      runTaken(lock, other, takeFrom(other, otherIndex), false, false, false,
               pending, held);
      continue;
    }
    if (!pending.empty()) {
      settleLocked();
      continue;
    }
    awaited = head;
    owner.wait(lock);
    awaited = nullptr;
  }
  lock.unlock();
  settle(pending);
}

Walk::Walk(WalkWork& work, const Settings& settings)
    : core_(std::make_shared<Core>()) {
  Core& core = *core_;
  core.work = &work;
  core.suffix = std::string(settings.suffix);
  core.threads = settings.threads < 1 ? 1 : settings.threads;
  core.resultLimit = settings.results < 1 ? 1 : settings.results;
  if (settings.pool && core.threads > 1) {
    const std::size_t helpers = std::min(
        static_cast<std::size_t>(core.threads - 1), settings.pool->workers());
    std::weak_ptr<Core> weak = core_;
    for (std::size_t i = 0; i < helpers; ++i)
      settings.pool->submit(
          [weak] {
            if (std::shared_ptr<Core> core = weak.lock()) core->help();
          },
          true);
  }
}

// Helpers that are still about when the walk ends are running no entry
// (every entry has been delivered, or none was added): they leave on their
// own, holding the walk's core alive until they do, and touch nothing else.
// Waiting for them to wake and leave would cost a run a wake-up per helper.
Walk::~Walk() {
  Core& core = *core_;
  {
    const std::lock_guard<Mutex> lock(core.mutex);
    core.stopping = true;
  }
  core.workers.notify_all();
}

void Walk::addFile(const std::string& path) {
  Entry entry;
  entry.kind = Entry::Kind::named;
  entry.name = path;
  core_->root.entries.push_back(std::move(entry));
}

void Walk::addTree(const std::string& path) {
  Entry entry;
  entry.kind = Entry::Kind::tree;
  entry.name = path;
  core_->root.entries.push_back(std::move(entry));
}

void Walk::run() {
  Core& core = *core_;
  {
    const std::lock_guard<Mutex> lock(core.mutex);
    const std::size_t count = core.root.entries.size();
    core.root.waitingBelow += count;
    core.root.busyBelow += count;
    if (core.idle > 0) core.workers.notify_all();
  }
  // Once a failure passes on, helpers may still be running entries, which
  // use what the caller owns: they are waited for. At a normal end none is.
  struct Stop {
    Core& core;
    int failures = std::uncaught_exceptions();
    ~Stop() {
      std::unique_lock<Mutex> lock(core.mutex);
      core.stopping = true;
      core.workers.notify_all();
      if (std::uncaught_exceptions() > failures)
        core.owner.wait(lock, [this] { return core.active == 0; });
    }
  } stop{core};
  core.ownerRun();
}

}  // namespace tarnwick::batch
