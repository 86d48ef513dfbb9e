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
    Encoding encoding;
    std::shared_ptr<const Snapshot> previous;
    {
      const auto lock = workerLock();
      const auto found = entries_.find(key);
      if (found == entries_.end()) return;
      Entry& entry = found->second;
      if (!entry.open || entry.answered == entry.generation) {
        entry.checking = false;
        return;
      }
      // One flat copy of the newest text, which the check, the tree and
      // the requests on it share.
      generation = entry.generation;
      version = entry.version;
      settings = settingsFor(entry.uri);
      encoding = encoding_;
      try {
        text = entry.text.flat();
      } catch (const std::bad_alloc&) {
        text.clear();
      }
      // The snapshot of an older text serves no request any more (they
      // wait for this check): its tree goes before the next one is made.
      previous = std::move(entry.snapshot);
    }
    const std::size_t size = text.size();
    if (previous) {
      previous.reset();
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
  // The diagnostics first, from a check that builds no tree, so that they
  // come as soon as they can; then the tree, recovered when the text has
  // errors, for the requests on this text.
  std::vector<Problem> problems;
  std::optional<LineIndex> lines;
  try {
    problems = diagnose(text, settings);
    lines.emplace(text);
  } catch (const std::bad_alloc&) {
    problems.assign(1, outOfMemory());
    lines.emplace(std::string_view());
  }
  const bool outOfMemoryAlready =
      !problems.empty() && problems.front().kind == DiagnosticKind::memory;
  {
    const auto lock = workerLock();
    if (!current()) return;  // a newer text has been checked or is on its way
    Entry& entry = entries_[key];
    publish(
        entry,
        diagnostics(problems, Placement{*lines, encoding, entry.uri}, client_),
        true);
  }
  std::shared_ptr<Snapshot> snapshot;
  try {
    const std::size_t size = text.size();
    SyntaxTree tree;
    if (!outOfMemoryAlready)
      tree = treeOf(std::move(text), settings, problems.empty());
    // The lines were counted in the flat copy, which the tree now holds;
    // a tree that could not be made holds no text.
    if (tree.source().size() == size)
      lines->moveTo(tree.source());
    else
      lines.emplace(tree.source());
    snapshot = std::make_shared<Snapshot>(std::move(tree), std::move(*lines),
                                          encoding);
    snapshot->outline = outlineOf(snapshot->tree);
  } catch (const std::bad_alloc&) {
    snapshot.reset();  // no tree, no outline
  }
  if (snapshot) {
    snapshot->generation = generation;
    snapshot->version = version;
    snapshot->problems = std::move(problems);
  }
  const auto lock = workerLock();
  if (!current()) return;
  Entry& entry = entries_[key];
  entry.snapshot = std::move(snapshot);
  entry.answered = generation;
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
  {
    std::ifstream file(path, std::ios::binary);
    if (!file) return;  // gone, or never readable: nothing to say
    text.assign(std::istreambuf_iterator<char>(file),
                std::istreambuf_iterator<char>());
    if (file.bad()) return;
  }
  json list;
  try {
    list = diagnostics(diagnose(text, settings),
                       Placement{LineIndex(text), encoding, uri}, client);
  } catch (const std::bad_alloc&) {
    list = diagnostics({outOfMemory()},
                       Placement{LineIndex(std::string_view()), encoding, uri},
                       client);
  }
  const auto lock = workerLock();
  if (!current()) return;
  Entry& entry = entries_[key];
  entry.stamped = stamped;
  entry.modified = modified;
  entry.fileSize = fileSize;
  const bool invalid = !list.empty();
  if (invalid && pass) ++pass->invalid;
  if (invalid || entry.reportedFromDisk) publish(entry, std::move(list), false);
  entry.reportedFromDisk = invalid;
}

}  // namespace tarnwick::lsp
