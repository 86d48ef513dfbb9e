// The documents open in the editor: their texts as they are opened, changed
// and closed, and the requests on them (documentSymbol, foldingRange), which
// wait for the check of the newest text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "lsp/state.h"
#include "lsp/uri.h"

namespace tarnwick::lsp {

void Server::State::didOpen(const json& params) {
  const json& document = params.at("textDocument");
  const std::string uri = document.at("uri").get<std::string>();
  auto text = std::make_shared<const std::string>(
      document.at("text").get<std::string>());
  const std::lock_guard<std::mutex> lock(mutex_);
  Entry& entry = entries_[keyOfUri(uri)];
  entry.uri = uri;
  entry.open = true;
  entry.text = std::move(text);
  entry.version = document.value("version", std::int64_t{0});
  entry.outline.reset();
  entry.answered = 0;
  checkDocument(keyOfUri(uri), entry);
}

void Server::State::didChange(const json& params) {
  const json& document = params.at("textDocument");
  const std::string key = keyOfUri(document.at("uri").get<std::string>());
  const json& changes = params.at("contentChanges");
  if (!changes.is_array())
    throw std::invalid_argument("contentChanges must be an array");
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end() || !found->second.open) return;  // not open
  Entry& entry = found->second;
  std::string text = *entry.text;
  for (const json& change : changes) {
    std::string replacement = change.at("text").get<std::string>();
    const auto where = change.find("range");
    if (where == change.end()) {
      text = std::move(replacement);
      continue;
    }
    const LineIndex lines(text);
    auto offsetOf = [&](const json& p) {
      return lines.offset(Position{p.at("line").get<std::int64_t>(),
                                   p.at("character").get<std::int64_t>()},
                          encoding_);
    };
    std::size_t begin = offsetOf(where->at("start"));
    std::size_t end = offsetOf(where->at("end"));
    if (end < begin) std::swap(begin, end);
    text.replace(begin, end - begin, replacement);
  }
  entry.text = std::make_shared<const std::string>(std::move(text));
  entry.version = document.value("version", entry.version + 1);
  checkDocument(key, entry);
}

void Server::State::didClose(const json& params) {
  const std::string uri =
      params.at("textDocument").at("uri").get<std::string>();
  const std::string key = keyOfUri(uri);
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end() || !found->second.open) return;
  Entry& entry = found->second;
  entry.open = false;
  entry.text.reset();
  entry.outline.reset();
  for (const Pending& pending : entry.pending)
    fail(pending.id, ErrorCode::requestCancelled, "the document was closed");
  entry.pending.clear();
  ++entry.generation;
  // The diagnostics fall back to the file on disk, as the workspace check
  // sees it; a document with no file, or one outside the workspace, has
  // none.
  const std::optional<std::string> path = pathOfUri(uri);
  std::error_code error;
  if (options_.useFiles && path && inWorkspace(*path) &&
      std::filesystem::is_regular_file(*path, error)) {
    entry.reportedFromDisk = true;  // whatever the editor showed goes
    checkFile(key, entry, *path, nullptr);
  } else {
    entry.reportedFromDisk = false;
    publish(entry, json::array(), false);
  }
}

void Server::State::cancel(const json& params) {
  const json& id = params.at("id");
  const std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [key, entry] : entries_)
    for (auto it = entry.pending.begin(); it != entry.pending.end(); ++it)
      if (it->id == id) {
        fail(it->id, ErrorCode::requestCancelled, "the request was cancelled");
        entry.pending.erase(it);
        return;
      }
}

void Server::State::outlineRequest(const json& id, const json& params,
                                   bool folding) {
  const std::string key =
      keyOfUri(params.at("textDocument").at("uri").get<std::string>());
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end() || !found->second.open) {
    fail(id, ErrorCode::invalidParams, "the document is not open");
    return;
  }
  Entry& entry = found->second;
  entry.pending.push_back(Pending{id, folding});
  if (entry.answered == entry.generation) answer(entry);
}

void Server::State::answer(Entry& entry) {
  for (const Pending& pending : entry.pending) {
    const Outline* outline = entry.outline.get();
    if (!outline)
      respond(pending.id, json::array());
    else if (pending.folding)
      respond(pending.id, foldingRanges(outline->result.folds, outline->lines));
    else
      respond(pending.id, documentSymbols(outline->result.outline,
                                          outline->lines, outline->encoding));
  }
  entry.pending.clear();
}

}  // namespace tarnwick::lsp
