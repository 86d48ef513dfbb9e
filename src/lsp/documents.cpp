// The documents open in the editor: their texts as they are opened, changed
// and closed, and the requests on them (documentSymbol, foldingRange,
// codeAction, selectionRange), which wait for the check of the newest text
// and are answered from its snapshot.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "lsp/memory.h"
#include "lsp/selection.h"
#include "lsp/state.h"
#include "lsp/uri.h"

namespace tarnwick::lsp {

namespace {

// A line or character number: the protocol's unsigned integers, of which
// editors send some beyond any text (2^64 - 1 for "the end of the line")
// and some as floating-point numbers. A number past the end of the line or
// the text stands for that end, as the protocol says; a negative one for
// the start; a fraction is cut off.
std::int64_t coordinate(const json& value) {
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>() > static_cast<std::uint64_t>(largest)
               ? largest
               : value.get<std::int64_t>();
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!(number > 0)) return 0;
    if (number >= 9.2e18) return largest;
    return static_cast<std::int64_t>(number);
  }
  throw std::invalid_argument("a line or character must be a number");
}

}  // namespace

Position positionOf(const json& value) {
  return Position{coordinate(value.at("line")),
                  coordinate(value.at("character"))};
}

std::string Server::State::takeText(json& value) const {
  std::string text = std::move(value.get_ref<std::string&>());
  if (rawBytes_) unmarkBytes(text);
  return text;
}

void Server::State::didOpen(json& params) {
  json& document = params.at("textDocument");
  const std::string uri = document.at("uri").get<std::string>();
  EditableText text(takeText(document.at("text")));
  const std::int64_t version = document.value("version", std::int64_t{0});
  const std::lock_guard<std::mutex> lock(mutex_);
  Entry& entry = entries_[keyOfUri(uri)];
  entry.uri = uri;
  entry.open = true;
  entry.text = std::move(text);
  entry.version = version;
  entry.snapshot.reset();
  entry.checked.reset();
  entry.answered = 0;
  entry.semanticResultId.clear();
  entry.semanticData.reset();
  checkDocument(keyOfUri(uri), entry);
}

void Server::State::didChange(json& params) {
  const json& document = params.at("textDocument");
  const std::string key = keyOfUri(document.at("uri").get<std::string>());
  json& changes = params.at("contentChanges");
  if (!changes.is_array())
    throw std::invalid_argument("contentChanges must be an array");
  // Every change read before any is made, so that a message of the wrong
  // shape changes nothing.
  struct Change {
    bool whole;
    Position start, end;
    std::string text;
  };
  std::vector<Change> read;
  read.reserve(changes.size());
  for (json& change : changes) {
    Change next{true, {}, {}, takeText(change.at("text"))};
    if (const auto where = change.find("range"); where != change.end()) {
      next.whole = false;
      next.start = positionOf(where->at("start"));
      next.end = positionOf(where->at("end"));
    }
    read.push_back(std::move(next));
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end() || !found->second.open) return;  // not open
  Entry& entry = found->second;
  // In order, each on the text the ones before it made, in place.
  for (Change& change : read) {
    if (change.whole) {
      const std::size_t freed = entry.text.size();
      entry.text = EditableText(std::move(change.text));
      releaseMemory(freed);
      continue;
    }
    std::size_t begin = entry.text.offset(change.start, encoding_);
    std::size_t end = entry.text.offset(change.end, encoding_);
    if (end < begin) std::swap(begin, end);
    entry.text.replace(begin, end, change.text);
  }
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
  const std::size_t freed = entry.text.size();
  entry.text = EditableText();
  entry.snapshot.reset();
  entry.checked.reset();
  entry.semanticResultId.clear();
  entry.semanticData.reset();
  for (const Pending& pending : entry.pending)
    fail(pending.id, ErrorCode::requestCancelled, "the document was closed");
  entry.pending.clear();
  ++entry.generation;
  // The diagnostics fall back to the file on disk, as the workspace check
  // sees it; a document with no file, or one outside the workspace, has
  // none.
  const std::optional<std::string> path = pathOfUri(uri);
  std::error_code error;
  entry.classesStale = false;
  if (options_.useFiles && path && inWorkspace(*path) &&
      std::filesystem::is_regular_file(*path, error)) {
    entry.reportedFromDisk = true;          // whatever the editor showed goes
    checkFile(key, entry, *path, nullptr);  // and its classes with it
  } else {
    entry.reportedFromDisk = false;
    entry.classes.clear();
    entry.classes.shrink_to_fit();
    publish(entry, json::array(), false);
  }
  releaseMemory(freed);
}

void Server::State::didSave(const json& params) {
  const std::string key =
      keyOfUri(params.at("textDocument").at("uri").get<std::string>());
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find(key);
    if (found != entries_.end() && found->second.open)
      checkDocument(key, found->second);
  }
  // A client that reports no changes on disk: a save is the moment files
  // are most likely to have changed (the saved one, or others that a tool
  // run on save rewrote), so the workspace's files are compared with what
  // was checked.
  if (!watchFiles_) checkFolders(folders_, true);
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

Server::State::Entry* Server::State::openDocument(const json& id,
                                                  const std::string& key) {
  const auto found = entries_.find(key);
  if (found == entries_.end() || !found->second.open) {
    fail(id, ErrorCode::invalidParams, "the document is not open");
    return nullptr;
  }
  return &found->second;
}

void Server::State::documentRequest(const json& id, const json& params,
                                    Asked asked) {
  const std::string key =
      keyOfUri(params.at("textDocument").at("uri").get<std::string>());
  const std::lock_guard<std::mutex> lock(mutex_);
  Entry* const open = openDocument(id, key);
  if (!open) return;
  Entry& entry = *open;
  Pending request{id, asked, entry.generation, {}, {}, {}};
  if (asked == Asked::selection) {
    const json& given = params.at("positions");
    if (!given.is_array())
      throw std::invalid_argument("positions must be an array");
    request.positions.reserve(given.size());
    for (const json& position : given)
      request.positions.push_back(positionOf(position));
  }
  if (asked == Asked::fixes) {
    const json& range = params.at("range");
    request.start = positionOf(range.at("start"));
    request.end = positionOf(range.at("end"));
    // Only quick fixes are made: a request for other kinds alone gets none.
    const json context = params.value("context", json::object());
    if (const auto only = context.find("only");
        only != context.end() && only->is_array() &&
        std::none_of(only->begin(), only->end(), [](const json& kind) {
          return kind == "quickfix" || kind == "";
        })) {
      respond(id, json::array());
      return;
    }
  }
  queue(key, entry, std::move(request));
}

void Server::State::queue(const std::string& key, Entry& entry,
                          Pending request) {
  entry.pending.push_back(std::move(request));
  // Waiting for the check under way, or for the tree being made.
  if (entry.answered != entry.generation || entry.makingTree) return;
  if (!entry.checked) {
    answer(entry);  // from the snapshot, or empty where none can be made
  } else if (!entry.checking) {
    entry.checking = true;  // the document's checks make the tree next
    pool_.submit([this, key] { runDocumentChecks(key); }, true);
  }
}

namespace {

const Outline& outlineFor(const Snapshot& snapshot) {
  if (!snapshot.outline) {
    try {
      snapshot.outline = outlineOf(snapshot.tree);
    } catch (const std::bad_alloc&) {
      snapshot.outline.emplace();  // none
    }
  }
  return *snapshot.outline;
}

}  // namespace

void Server::State::answer(Entry& entry) {
  const Snapshot* snapshot = entry.snapshot.get();
  for (const Pending& pending : entry.pending) {
    if (pending.asked == Asked::tokens) {
      answerTokens(entry, pending);
      continue;
    }
    if (!snapshot) {
      respond(pending.id, json::array());
      continue;
    }
    switch (pending.asked) {
      case Asked::symbols:
        respond(pending.id,
                documentSymbols(outlineFor(*snapshot).entries, snapshot->lines,
                                snapshot->encoding));
        break;
      case Asked::folds:
        respond(pending.id,
                foldingRanges(outlineFor(*snapshot).folds, snapshot->lines));
        break;
      case Asked::fixes:
        // Of the text the request was made on, and none once it changed
        // (the check answers only when its text is the newest).
        respond(pending.id, pending.generation == snapshot->generation
                                ? quickFixes(entry, *snapshot, pending)
                                : json::array());
        break;
      case Asked::tokens:
        break;  // above
      case Asked::selection: {
        // The positions are of the text the request was made on: on a
        // newer one they would point elsewhere.
        if (pending.generation != snapshot->generation) {
          fail(pending.id, ErrorCode::contentModified, "the document changed");
          break;
        }
        std::vector<std::size_t> offsets;
        offsets.reserve(pending.positions.size());
        for (const Position& position : pending.positions)
          offsets.push_back(
              snapshot->lines.offset(position, snapshot->encoding));
        respondText(pending.id, selectionRangesJson(
                                    selectionChains(snapshot->tree, offsets),
                                    snapshot->lines, snapshot->encoding));
        break;
      }
    }
  }
  // The JSON of a large outline is many small blocks, freed by now.
  if (!entry.pending.empty() && snapshot && snapshot->outline)
    releaseMemory(snapshot->outline->entries.size() * 256);
  entry.pending.clear();
}

json Server::State::quickFixes(const Entry& entry, const Snapshot& snapshot,
                               const Pending& request) const {
  std::size_t begin = snapshot.lines.offset(request.start, snapshot.encoding);
  std::size_t end = snapshot.lines.offset(request.end, snapshot.encoding);
  if (end < begin) std::swap(begin, end);
  // An error in the range, or whose missing `;` is in it (the end of the
  // line before the one the error is shown on).
  const auto within = [&](std::size_t from, std::size_t to) {
    return from <= end && begin <= to;
  };
  const Placement where{snapshot.lines, snapshot.encoding, entry.uri};
  json actions = json::array();
  for (const Problem& problem : snapshot.problems) {
    if (!within(problem.offset, problem.offset + problem.length) &&
        !(problem.repair == Repair::semicolon &&
          within(problem.repairAt, problem.repairAt)))
      continue;
    if (const std::optional<Fix> fix = fixOf(problem, snapshot.tree))
      actions.push_back(
          quickFix(problem, *fix, where, snapshot.version, client_));
  }
  return actions;
}

}  // namespace tarnwick::lsp
