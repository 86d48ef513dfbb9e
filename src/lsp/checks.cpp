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
    std::shared_ptr<const std::string> text;
    CheckSettings settings;
    Encoding encoding;
    {
      const auto lock = workerLock();
      const auto found = entries_.find(key);
      if (found == entries_.end()) return;
      Entry& entry = found->second;
      if (!entry.open || entry.answered == entry.generation) {
        entry.checking = false;
        return;
      }
      // One flat copy of the newest text, which the check, the outline and
      // the requests on it share.
      generation = entry.generation;
      settings = settingsFor(entry.uri);
      encoding = encoding_;
      try {
        text = std::make_shared<const std::string>(entry.text.flat());
      } catch (const std::bad_alloc&) {
        text = std::make_shared<const std::string>();
      }
    }
    const std::size_t size = text->size();
    runDocumentCheck(key, generation, std::move(text), settings, encoding);
    releaseMemory(size);
  }
}

void Server::State::runDocumentCheck(const std::string& key,
                                     std::uint64_t generation,
                                     std::shared_ptr<const std::string> text,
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
  // The diagnostics first, from a parse that builds no tree, so that they
  // come as soon as they can; then, for a valid text, the outline from a
  // parse that builds one.
  std::optional<Problem> problem;
  std::optional<LineIndex> lines;
  try {
    problem = check(*text, settings, false).problem;
    lines.emplace(*text);
  } catch (const std::bad_alloc&) {
    problem = outOfMemory();
    lines.emplace(std::string_view());
  }
  {
    const auto lock = workerLock();
    if (!current()) return;  // a newer text has been checked or is on its way
    Entry& entry = entries_[key];
    publish(entry, diagnostics(problem, *lines, encoding), true);
    if (problem) {  // the outline of the last valid text stays
      entry.answered = generation;
      answer(entry);
      return;
    }
  }
  std::shared_ptr<Outline> outline;
  try {
    CheckResult result = check(*text, settings, true);
    if (!result.problem)
      outline = std::make_shared<Outline>(
          Outline{text, std::move(*lines), encoding, std::move(result)});
  } catch (const std::bad_alloc&) {
    // No outline: the last one stays.
  }
  const auto lock = workerLock();
  if (!current()) return;
  Entry& entry = entries_[key];
  if (outline) entry.outline = std::move(outline);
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
  {
    const auto lock = workerLock();
    if (!current()) return;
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
    const CheckResult result = check(text, settings, false);
    list = diagnostics(result.problem, LineIndex(text), encoding);
  } catch (const std::bad_alloc&) {
    list = diagnostics(outOfMemory(), LineIndex(std::string_view()), encoding);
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
