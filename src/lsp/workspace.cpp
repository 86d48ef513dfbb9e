// The workspace: which files belong to it, the walk of its folders that
// checks every file at the start and when the settings change, the changes
// of files the client watches, and the log line of a finished pass.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "batch/walk.h"
#include "lsp/file_names.h"
#include "lsp/state.h"
#include "lsp/uri.h"

namespace tarnwick::lsp {

bool Server::State::inWorkspace(const std::filesystem::path& file) const {
  if (!isModelicaFile(file)) return false;
  const std::filesystem::path normal = file.lexically_normal();
  for (const std::filesystem::path& folder : folders_) {
    const std::filesystem::path relative =
        normal.lexically_relative(folder.lexically_normal());
    if (!relative.empty() && *relative.begin() != "..") return true;
  }
  return false;
}

void Server::State::checkWorkspace() {
  if (!options_.useFiles || folders_.empty()) return;
  // The walk can take a while on a large folder: it runs on a worker, so
  // that the loop goes on answering.
  pool_.submit(
      [this, folders = folders_, pass = std::make_shared<WorkspacePass>()] {
        walkWorkspace(folders, pass);
      },
      false);
}

void Server::State::didChangeWatchedFiles(const json& params) {
  const json& changes = params.at("changes");
  if (!changes.is_array()) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const json& change : changes) {
    const std::string uri = change.at("uri").get<std::string>();
    const std::int64_t type = change.at("type").get<std::int64_t>();
    const std::string key = keyOfUri(uri);
    // The editor's text is what counts for an open document.
    auto forget = [&](Entry& entry) {
      ++entry.generation;
      entry.reportedFromDisk = false;
      publish(entry, json::array(), false);
    };
    // Deleted: the file, or a folder with what it held.
    if (type == wire(FileChangeType::deleted)) {
      Entry& entry = entries_[key];
      if (entry.uri.empty()) entry.uri = uri;
      if (!entry.open) forget(entry);
      const std::string below = key + "/";
      for (auto it = entries_.lower_bound(below);
           it != entries_.end() && it->first.starts_with(below); ++it)
        if (!it->second.open && it->second.reportedFromDisk) forget(it->second);
      continue;
    }
    const std::optional<std::string> path = pathOfUri(uri);
    if (!path || !inWorkspace(*path) || !options_.useFiles) continue;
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

  pass->files = files.size();
  pass->remaining = files.size() + 1;  // one more for the walk itself
  {
    const auto lock = workerLock();
    for (const std::filesystem::path& file : files) {
      const std::string uri = uriOfPath(file.string());
      const std::string key = keyOfUri(uri);
      Entry& entry = entries_[key];
      if (entry.uri.empty()) entry.uri = uri;
      if (entry.open) {
        --pass->remaining;  // the editor's text is what counts
        continue;
      }
      checkFile(key, entry, file, pass);
    }
  }
  finishFile(pass);
}

void Server::State::finishFile(const std::shared_ptr<WorkspacePass>& pass) {
  if (!pass || --pass->remaining > 0) return;
  const double seconds = std::chrono::duration<double>(
                             std::chrono::steady_clock::now() - pass->start)
                             .count();
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.2f", seconds);
  log(MessageType::info, "tarnwick: checked " + std::to_string(pass->files) +
                             " files of the workspace in " + elapsed + " s, " +
                             std::to_string(pass->invalid.load()) + " invalid");
}

}  // namespace tarnwick::lsp
