// The checks: each one of a document's text or a file's text on disk,
// scheduled on the pool (an open document's before the workspace's), run
// without the lock, and published only while it is still of the newest
// text.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "lsp/memory.h"
#include "lsp/state.h"

namespace tarnwick::lsp {
namespace {

Problem outOfMemory() {
  return Problem{DiagnosticKind::memory, 0, 0, "out of memory"};
}

// Whether a check collects the classes of the text for workspace/symbol:
// those of Modelica texts, whose classes other files name.
bool indexes(const CheckSettings& settings) {
  return settings.dialect == Dialect::modelica;
}

}  // namespace

void Server::State::checkDocument(const std::string& key, Entry& entry) {
  ++entry.generation;
  if (entry.checking) return;  // the check under way takes the newest text
  entry.checking = true;
  pool_.submit([this, key] { runDocumentChecks(key); }, true);
}

void Server::State::runDocumentChecks(const std::string& key) {
  for (;;) {
    std::uint64_t generation = 0;
    std::int64_t version = 0;
    std::string text;
    CheckSettings settings;
    Encoding encoding = Encoding::utf16;
    // What an older text left: no request needs it any more (they wait for
    // this check), and it goes before the next one is made.
    std::shared_ptr<const Snapshot> previous;
    std::unique_ptr<Checked> older;
    // The newest text, checked, whose tree requests wait for.
    std::unique_ptr<Checked> unparsed;
    {
      const auto lock = workerLock();
      const auto found = entries_.find(key);
      if (found == entries_.end()) return;
      Entry& entry = found->second;
      if (entry.open && entry.answered == entry.generation &&
          !entry.pending.empty() && entry.checked) {
        unparsed = std::move(entry.checked);
        entry.makingTree = true;
      } else if (!entry.open || entry.answered == entry.generation) {
        entry.checking = false;
        return;
      } else {
        // One flat copy of the newest text, which the check and then its
        // tree take.
        generation = entry.generation;
        version = entry.version;
        settings = settingsFor(entry.uri);
        encoding = encoding_;
        try {
          text = entry.text.flat();
        } catch (const std::bad_alloc&) {
          text.clear();
        }
        previous = std::move(entry.snapshot);
        older = std::move(entry.checked);
      }
    }
    if (unparsed) {
      makeSnapshot(key, std::move(unparsed));
      continue;
    }
    const std::size_t size = text.size();
    if (previous || older) {
      previous.reset();
      older.reset();
      releaseMemory(size);
    }
    runDocumentCheck(key, generation, version, std::move(text), settings,
                     encoding);
    releaseMemory(size);
  }
}

void Server::State::runDocumentCheck(const std::string& key,
                                     std::uint64_t generation,
                                     std::int64_t version, std::string text,
                                     CheckSettings settings,
                                     Encoding encoding) {
  auto current = [&] {
    const auto found = entries_.find(key);
    return found != entries_.end() && found->second.generation == generation;
  };
  {
    // Only the newest text is checked: a change since makes this one moot.
    const auto lock = workerLock();
    if (!current()) return;
  }
  // The diagnostics, from a check that builds no tree, so that they come as
  // soon as they can. The tree is made after them, and only when a request
  // asks for it, so that a check while typing never waits for the tree of
  // the text before.
  std::vector<Problem> problems;
  std::optional<LineIndex> lines;
  try {
    problems = diagnose(text, settings, nullptr);
    lines.emplace(text);
  } catch (const std::bad_alloc&) {
    problems.assign(1, outOfMemory());
    lines.emplace(std::string_view());
  }
  // Out of memory, there is no tree to make either.
  const bool treeless =
      !problems.empty() && problems.front().kind == DiagnosticKind::memory;
  std::unique_ptr<Checked> checked;
  if (!treeless) {
    try {
      checked.reset(new Checked{generation, version, std::move(text),
                                std::move(*lines), encoding, settings,
                                problems});
      checked->lines.moveTo(checked->text);
    } catch (const std::bad_alloc&) {
      checked.reset();
    }
  }
  const auto lock = workerLock();
  if (!current()) return;  // a newer text has been checked or is on its way
  Entry& entry = entries_[key];
  // Its classes are taken when a workspace/symbol request asks for them.
  entry.classes.clear();
  entry.classesStale = indexes(settings);
  const LineIndex& index = checked ? checked->lines : *lines;
  publish(entry,
          diagnostics(problems, Placement{index, encoding, entry.uri}, client_),
          true);
  entry.checked = std::move(checked);
  entry.answered = generation;
  // Requests waiting get the tree next, in the loop; without a text to
  // make it of, their answers are empty.
  if (!entry.checked) answer(entry);
}

void Server::State::makeSnapshot(const std::string& key,
                                 std::unique_ptr<Checked> checked) {
  std::shared_ptr<Snapshot> snapshot;
  try {
    const std::size_t size = checked->text.size();
    SyntaxTree tree = treeOf(std::move(checked->text), checked->settings,
                             checked->problems.empty());
    // The lines were counted in the flat copy, which the tree now holds;
    // a tree that could not be made holds no text.
    if (tree.source().size() == size)
      checked->lines.moveTo(tree.source());
    else
      checked->lines = LineIndex(tree.source());
    snapshot = std::make_shared<Snapshot>(
        std::move(tree), std::move(checked->lines), checked->encoding);
    snapshot->generation = checked->generation;
    snapshot->version = checked->version;
    snapshot->problems = std::move(checked->problems);
  } catch (const std::bad_alloc&) {
    snapshot.reset();  // no tree, no outline
  }
  const auto lock = workerLock();
  const auto found = entries_.find(key);
  if (found == entries_.end()) return;
  Entry& entry = found->second;
  entry.makingTree = false;
  // A change since: the requests wait for the check of the newer text.
  if (entry.generation != checked->generation) return;
  entry.snapshot = std::move(snapshot);
  answer(entry);
}

void Server::State::checkFile(const std::string& key, Entry& entry,
                              const std::filesystem::path& path,
                              std::shared_ptr<WorkspacePass> pass) {
  const std::uint64_t generation = ++entry.generation;
  pool_.submit(
      [this, key, generation, path, settings = settingsFor(entry.uri),
       encoding = encoding_,
       pass] { runFileCheck(key, generation, path, settings, encoding, pass); },
      pass == nullptr);
}

void Server::State::runFileCheck(const std::string& key,
                                 std::uint64_t generation,
                                 std::filesystem::path path,
                                 CheckSettings settings, Encoding encoding,
                                 std::shared_ptr<WorkspacePass> pass) {
  // However it ends, the file counts as done for the pass.
  struct Done {
    State& state;
    const std::shared_ptr<WorkspacePass>& pass;
    ~Done() { state.finishFile(pass); }
  } done{*this, pass};

  auto current = [&] {
    const auto found = entries_.find(key);
    return found != entries_.end() && found->second.generation == generation &&
           !found->second.open;
  };
  std::string uri;
  ClientFeatures client;
  {
    const auto lock = workerLock();
    if (!current()) return;
    uri = entries_[key].uri;
    client = client_;
  }
  // The file as it is before it is read: a change while it is read shows
  // as a change at the next poll.
  std::error_code error;
  const std::filesystem::file_time_type modified =
      std::filesystem::last_write_time(path, error);
  const std::uintmax_t fileSize =
      error ? 0 : std::filesystem::file_size(path, error);
  const bool stamped = !error;
  std::string text;
  bool readable = true;
  {
    std::ifstream file(path, std::ios::binary);
    readable = file.good();
    if (readable) {
      text.assign(std::istreambuf_iterator<char>(file),
                  std::istreambuf_iterator<char>());
      readable = !file.bad();
    }
  }
  if (!readable) {
    // Gone, or never readable: nothing to say, and no classes to offer.
    const auto lock = workerLock();
    if (current()) {
      entries_[key].classes.clear();
      entries_[key].classesStale = false;
    }
    return;
  }
  json list;
  std::vector<IndexedClass> classes;
  try {
    std::vector<ClassHeader> headers;
    std::vector<Problem> problems =
        diagnose(text, settings, indexes(settings) ? &headers : nullptr);
    const LineIndex lines(text);
    classes = indexClasses(headers, lines, encoding);
    list = diagnostics(problems, Placement{lines, encoding, uri}, client);
  } catch (const std::bad_alloc&) {
    list = diagnostics({outOfMemory()},
                       Placement{LineIndex(std::string_view()), encoding, uri},
                       client);
    classes.clear();
  }
  const auto lock = workerLock();
  if (!current()) return;
  Entry& entry = entries_[key];
  entry.classes = std::move(classes);
  entry.classesStale = false;
  entry.stamped = stamped;
  entry.modified = modified;
  entry.fileSize = fileSize;
  const bool invalid = !list.empty();
  if (invalid && pass) ++pass->invalid;
  if (invalid || entry.reportedFromDisk) publish(entry, std::move(list), false);
  entry.reportedFromDisk = invalid;
}

}  // namespace tarnwick::lsp
