// The workspace: which files belong to it, the walk of its folders that
// checks every file at the start and when the settings change, the changes
// of files the client watches, the log line of a finished pass, and the
// classes the checks collected, which workspace/symbol searches.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "batch/walk.h"
#include "lsp/file_names.h"
#include "lsp/state.h"
#include "lsp/symbols.h"
#include "lsp/uri.h"

namespace tarnwick::lsp {

bool Server::State::belowFolders(const std::filesystem::path& path) const {
  const std::filesystem::path normal = path.lexically_normal();
  for (const std::filesystem::path& folder : folders_) {
    const std::filesystem::path relative =
        normal.lexically_relative(folder.lexically_normal());
    if (!relative.empty() && *relative.begin() != "..") return true;
  }
  return false;
}

bool Server::State::inWorkspace(const std::filesystem::path& file) const {
  return isModelicaFile(file) && belowFolders(file);
}

void Server::State::checkWorkspace() {
  if (lastPass_) lastPass_->superseded = true;  // its checks are moot now
  lastPass_.reset();
  checkFolders(folders_, false);
}

void Server::State::checkFolders(std::vector<std::filesystem::path> folders,
                                 bool poll) {
  if (!options_.useFiles || folders.empty()) return;
  // One poll at a time: saves that come while one runs are covered by it.
  if (poll && polling_->exchange(true)) return;
  auto pass = std::make_shared<WorkspacePass>();
  pass->poll = poll;
  if (!poll && !lastPass_) lastPass_ = pass;
  // The walk can take a while on a large folder: it runs on a worker, so
  // that the loop goes on answering.
  pool_.submit(
      [this, folders = std::move(folders), pass,
       polling = poll ? polling_ : nullptr] {
        walkWorkspace(folders, pass);
        if (polling) *polling = false;
      },
      false);
}

void Server::State::didChangeWorkspaceFolders(const json& params) {
  const json& event = params.at("event");
  std::vector<std::filesystem::path> added;
  for (const json& folder : event.value("added", json::array()))
    if (std::optional<std::string> path =
            pathOfUri(folder.at("uri").get<std::string>()))
      added.emplace_back(*path);
  std::vector<std::filesystem::path> removed;
  for (const json& folder : event.value("removed", json::array()))
    if (std::optional<std::string> path =
            pathOfUri(folder.at("uri").get<std::string>()))
      removed.emplace_back(std::filesystem::path(*path).lexically_normal());
  for (const std::filesystem::path& folder : removed)
    std::erase_if(folders_, [&](const std::filesystem::path& known) {
      return known.lexically_normal() == folder;
    });
  {
    // The files no folder holds now are no longer the workspace's.
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      Entry& entry = it->second;
      const std::optional<std::string> path = pathOfUri(entry.uri);
      if (entry.open || (path && belowFolders(*path))) {
        ++it;
        continue;
      }
      if (entry.reportedFromDisk) publish(entry, json::array(), false);
      it = entries_.erase(it);
    }
  }
  std::vector<std::filesystem::path> fresh;
  for (const std::filesystem::path& folder : added) {
    const bool known = std::any_of(
        folders_.begin(), folders_.end(), [&](const std::filesystem::path& f) {
          return f.lexically_normal() == folder.lexically_normal();
        });
    if (!known) {
      folders_.push_back(folder);
      fresh.push_back(folder);
    }
  }
  checkFolders(std::move(fresh), false);
}

void Server::State::didChangeWatchedFiles(const json& params) {
  const json& changes = params.at("changes");
  if (!changes.is_array()) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const json& change : changes) {
    const std::string uri = change.at("uri").get<std::string>();
    const std::int64_t type = change.at("type").get<std::int64_t>();
    const std::string key = keyOfUri(uri);
    const std::optional<std::string> path = pathOfUri(uri);
    // Only the workspace's files are the server's to report.
    if (!path || !belowFolders(*path)) continue;
    // Deleted: the file, or a folder with what it held. The editor's text
    // is what counts for an open document.
    if (type == wire(FileChangeType::deleted)) {
      auto forget = [&](std::map<std::string, Entry>::iterator it) {
        if (it->second.open) return std::next(it);
        if (it->second.reportedFromDisk)
          publish(it->second, json::array(), false);
        return entries_.erase(it);
      };
      if (const auto it = entries_.find(key); it != entries_.end()) forget(it);
      const std::string below = key + "/";
      for (auto it = entries_.lower_bound(below);
           it != entries_.end() && it->first.starts_with(below);)
        it = forget(it);
      continue;
    }
    if (!inWorkspace(*path) || !options_.useFiles) continue;
    Entry& entry = entries_[key];
    if (entry.uri.empty()) entry.uri = uri;
    if (!entry.open) checkFile(key, entry, *path, nullptr);
  }
}

void Server::State::walkWorkspace(
    const std::vector<std::filesystem::path>& folders,
    const std::shared_ptr<WorkspacePass>& pass) {
  // Every .mo file below each folder, in the order of a serial walk, by
  // the walk the command line uses. Links to directories are followed, but
  // not back up the tree; what cannot be listed or opened is passed over.
  class Found final : public batch::WalkWork {
   public:
    explicit Found(std::vector<std::filesystem::path>& files) : files_(files) {}
    struct Path final : batch::WalkResult {
      std::string shown;
    };
    std::unique_ptr<batch::WalkResult> check(platform::InputFile&,
                                             const std::string& shown, bool,
                                             bool inTurn) override {
      if (inTurn) {
        files_.emplace_back(shown);
        return nullptr;
      }
      auto path = std::make_unique<Path>();
      path->shown = shown;
      return path;
    }
    std::unique_ptr<batch::WalkResult> unopened(const std::string&,
                                                bool) override {
      return nullptr;
    }
    void deliver(batch::WalkResult& result) override {
      files_.emplace_back(static_cast<Path&>(result).shown);
    }

   private:
    std::vector<std::filesystem::path>& files_;
  };
  std::vector<std::filesystem::path> files;
  {
    Found found(files);
    batch::Walk::Settings settings;
    settings.suffix = ".mo";
    settings.threads =
        static_cast<int>(std::min<std::size_t>(pool_.shared().workers(), 3)) +
        1;
    settings.pool = &pool_.shared();
    batch::Walk walk(found, settings);
    for (const std::filesystem::path& folder : folders)
      walk.addTree(folder.string());
    walk.run();
  }

  // A poll compares each file with what was checked, away from the lock.
  struct Stamp {
    bool known = false;
    std::filesystem::file_time_type modified{};
    std::uintmax_t size = 0;
  };
  std::vector<Stamp> stamps(pass->poll ? files.size() : 0);
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    std::error_code error;
    stamps[i].modified = std::filesystem::last_write_time(files[i], error);
    if (!error) stamps[i].size = std::filesystem::file_size(files[i], error);
    stamps[i].known = !error;
  }

  pass->files = files.size();
  pass->remaining = files.size() + 1;  // one more for the walk itself
  {
    const auto lock = workerLock();
    // A pass replaced while it walked checks nothing: its checks would
    // make those of the pass that replaced it stale, and that pass, whose
    // walk then came first, would count none of them. It is marked before
    // the new pass is made, so this test and that pass's checks, both under
    // the lock, cannot cross.
    const std::size_t toCheck = pass->superseded ? 0 : files.size();
    if (toCheck == 0) pass->remaining = 1;
    std::vector<std::string> keys;
    keys.reserve(toCheck);
    for (std::size_t i = 0; i < toCheck; ++i) {
      const std::string uri = uriOfPath(files[i].string());
      const std::string key = keyOfUri(uri);
      if (pass->poll) keys.push_back(key);
      Entry& entry = entries_[key];
      if (entry.uri.empty()) entry.uri = uri;
      const bool same = pass->poll && entry.stamped && stamps[i].known &&
                        stamps[i].modified == entry.modified &&
                        stamps[i].size == entry.fileSize;
      if (entry.open || same) {
        --pass->remaining;  // the editor's text counts, or nothing changed
        continue;
      }
      checkFile(key, entry, files[i], pass);
    }
    if (pass->poll) {
      // The files checked before and gone now.
      std::sort(keys.begin(), keys.end());
      for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& entry = it->second;
        const std::optional<std::string> path = pathOfUri(entry.uri);
        const bool gone =
            !entry.open && entry.stamped && path &&
            std::any_of(
                folders.begin(), folders.end(),
                [&](const std::filesystem::path& folder) {
                  const std::filesystem::path relative =
                      std::filesystem::path(*path)
                          .lexically_normal()
                          .lexically_relative(folder.lexically_normal());
                  return !relative.empty() && *relative.begin() != "..";
                }) &&
            !std::binary_search(keys.begin(), keys.end(), it->first);
        if (!gone) {
          ++it;
          continue;
        }
        if (entry.reportedFromDisk) publish(entry, json::array(), false);
        it = entries_.erase(it);
      }
    }
  }
  finishFile(pass);
}

void Server::State::finishFile(const std::shared_ptr<WorkspacePass>& pass) {
  if (!pass || --pass->remaining > 0) return;
  // A poll says nothing; a pass that a newer one replaced did not finish.
  if (pass->poll || pass->superseded) return;
  const double seconds = std::chrono::duration<double>(
                             std::chrono::steady_clock::now() - pass->start)
                             .count();
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.2f", seconds);
  log(MessageType::info, "tarnwick: checked " + std::to_string(pass->files) +
                             " files of the workspace in " + elapsed + " s, " +
                             std::to_string(pass->invalid.load()) + " invalid");
}

void Server::State::workspaceSymbols(const json& id, const json& params) {
  // The most a query lists: enough to scroll through, few enough to send
  // at once.
  constexpr std::size_t kMostSymbols = 1000;
  const json& query = params.at("query");
  if (!query.is_string()) throw std::invalid_argument("query must be a string");
  const std::string& text = query.get_ref<const std::string&>();
  // Every class of every entry: the files of the workspace as last
  // checked, and the open documents' texts in place of their files.
  const std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [key, entry] : entries_)
    if (entry.open && entry.classesStale) refreshClasses(entry);
  std::size_t count = 0;
  for (const auto& [key, entry] : entries_) count += entry.classes.size();
  std::vector<SymbolCandidate> candidates;
  std::vector<std::pair<const Entry*, const IndexedClass*>> owners;
  candidates.reserve(count);
  owners.reserve(count);
  for (const auto& [key, entry] : entries_)
    for (const IndexedClass& symbol : entry.classes) {
      candidates.push_back(SymbolCandidate{symbol.name, symbol.shortName});
      owners.emplace_back(&entry, &symbol);
    }
  json result = json::array();
  for (const std::size_t i : rankSymbols(text, candidates, kMostSymbols))
    result.push_back(
        symbolInformation(*owners[i].second, owners[i].first->uri));
  respond(id, std::move(result));
}

void Server::State::refreshClasses(Entry& entry) {
  // The editor's newest text, whether or not its check is done: the names
  // a user searches for are those of the text on the screen.
  entry.classesStale = false;
  entry.classes.clear();
  try {
    const std::string text = entry.text.flat();
    std::vector<ClassHeader> headers;
    diagnose(text, settingsFor(entry.uri), &headers);
    entry.classes = indexClasses(headers, LineIndex(text), encoding_);
  } catch (const std::bad_alloc&) {
    entry.classes.clear();  // none to offer; the next change tries again
  }
}

}  // namespace tarnwick::lsp
