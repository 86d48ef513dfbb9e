// The semantic tokens of an open document: textDocument/semanticTokens/full,
// /full/delta and /range. Each request waits, as the outline does, for the
// check of the document's newest text, and is answered from the tree its
// snapshot keeps (recovered where the text has errors, lsp/snapshot.h) on a
// worker (lsp/semantic_tokens.h); the answer is written as text, the data
// array straight from the integers.
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "lsp/state.h"
#include "lsp/uri.h"

namespace tarnwick::lsp {

void Server::State::semanticTokensRequest(const json& id, const json& params,
                                          SemanticScope scope) {
  const std::string key =
      keyOfUri(params.at("textDocument").at("uri").get<std::string>());
  // The parameters read before the request waits, so that one of the
  // wrong shape fails at once.
  Pending pending{id, Asked::tokens};
  pending.scope = scope;
  pending.multiline = multilineTokens_;
  if (scope == SemanticScope::delta)
    pending.previousResultId = params.at("previousResultId").get<std::string>();
  if (scope == SemanticScope::range) {
    const json& range = params.at("range");
    pending.start = positionOf(range.at("start"));
    pending.end = positionOf(range.at("end"));
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  Entry* const open = openDocument(id, key);
  if (!open) return;
  Entry& entry = *open;
  if (scope != SemanticScope::range && entry.text.size() > kLargestWholeText) {
    // Known at once, without a tree (see answerTokens).
    respondText(id, "null");
    return;
  }
  pending.generation = entry.generation;
  queue(key, entry, std::move(pending));
}

void Server::State::answerTokens(const Entry& entry, const Pending& pending) {
  const std::shared_ptr<const Snapshot>& snapshot = entry.snapshot;
  if (!snapshot) {  // no tree could be made
    respondText(pending.id, R"({"data":[]})");
    return;
  }
  SemanticRequest request;
  request.encoding = snapshot->encoding;
  request.multiline = pending.multiline;
  if (pending.scope == SemanticScope::range) {
    request.begin = snapshot->lines.offset(pending.start, snapshot->encoding);
    request.end = snapshot->lines.offset(pending.end, snapshot->encoding);
    if (request.end < request.begin) std::swap(request.begin, request.end);
  } else if (snapshot->text().size() > kLargestWholeText) {
    // Too large to be given whole: null, which the protocol allows, and
    // the client asks for the ranges it shows.
    respondText(pending.id, "null");
    return;
  }
  // On a worker, which holds the snapshot while it walks: a check of a
  // newer text may start meanwhile.
  pool_.submit(
      [this, key = keyOfUri(entry.uri), pending, snapshot, request] {
        runSemanticTokens(pending.id, key, pending, snapshot, request);
      },
      true);
}

void Server::State::runSemanticTokens(const json& id, const std::string& key,
                                      const Pending& pending,
                                      std::shared_ptr<const Snapshot> snapshot,
                                      SemanticRequest request) {
  std::shared_ptr<const std::vector<std::uint32_t>> data;
  try {
    data = std::make_shared<const std::vector<std::uint32_t>>(semanticTokens(
        snapshot->tree, snapshot->text(), snapshot->lines, request));
  } catch (const std::bad_alloc&) {
    fail(id, ErrorCode::internalError, "out of memory");
    return;
  }
  snapshot.reset();
  std::string result;
  if (pending.scope == SemanticScope::range) {
    result = R"({"data":)";
    appendIntegers(result, data->data(), data->size());
    result += '}';
    respondText(id, result);
    return;
  }
  // The tokens of the whole text are kept for the next delta.
  std::shared_ptr<const std::vector<std::uint32_t>> previous;
  std::string resultId;
  {
    const auto lock = workerLock();
    resultId = std::to_string(nextResultId_++);
    const auto found = entries_.find(key);
    if (found != entries_.end() && found->second.open) {
      Entry& entry = found->second;
      if (pending.scope == SemanticScope::delta &&
          entry.semanticResultId == pending.previousResultId)
        previous = entry.semanticData;
      entry.semanticResultId = resultId;
      entry.semanticData = data;
    }
  }
  result = R"({"resultId":")" + resultId + '"';
  if (previous) {
    // The one edit from the tokens the client holds to these.
    const SemanticEdit edit = semanticEdit(*previous, *data);
    result += R"(,"edits":[)";
    if (!edit.empty()) {
      result += R"({"start":)" + std::to_string(edit.start) +
                R"(,"deleteCount":)" + std::to_string(edit.deleteCount) +
                R"(,"data":)";
      appendIntegers(result, data->data() + edit.start,
                     edit.insertEnd - edit.start);
      result += '}';
    }
    result += "]}";
  } else {
    // A full answer, also for a delta from a result no longer kept.
    result += R"(,"data":)";
    appendIntegers(result, data->data(), data->size());
    result += '}';
  }
  respondText(id, result);
}

}  // namespace tarnwick::lsp
