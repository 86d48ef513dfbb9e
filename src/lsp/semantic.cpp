// The semantic tokens of an open document: textDocument/semanticTokens/full,
// /full/delta and /range. Each request parses the document's newest text
// on a worker, recovering from its errors, and classes the tokens of that
// tree (lsp/semantic_tokens.h); the answer is written as text, the data
// array straight from the integers.
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "lsp/memory.h"
#include "lsp/state.h"
#include "lsp/uri.h"

namespace tarnwick::lsp {

void Server::State::semanticTokensRequest(const json& id, const json& params,
                                          SemanticScope scope) {
  const std::string key =
      keyOfUri(params.at("textDocument").at("uri").get<std::string>());
  std::string previousResultId;
  if (scope == SemanticScope::delta)
    previousResultId = params.at("previousResultId").get<std::string>();
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end() || !found->second.open) {
    fail(id, ErrorCode::invalidParams, "the document is not open");
    return;
  }
  Entry& entry = found->second;
  SemanticRequest request;
  request.encoding = encoding_;
  request.multiline = multilineTokens_;
  if (scope == SemanticScope::range) {
    const json& range = params.at("range");
    request.begin = entry.text.offset(positionOf(range.at("start")), encoding_);
    request.end = entry.text.offset(positionOf(range.at("end")), encoding_);
    if (request.end < request.begin) std::swap(request.begin, request.end);
  } else if (entry.text.size() > kLargestWholeText) {
    // Too large to be given whole: null, which the protocol allows, and
    // the client asks for the ranges it shows.
    respondText(id, "null");
    return;
  }
  pool_.submit(
      [this, id, key, scope, text = entry.text.flat(),
       settings = settingsFor(entry.uri), request,
       previousResultId = std::move(previousResultId)]() mutable {
        runSemanticTokens(id, key, scope, std::move(text), settings, request,
                          std::move(previousResultId));
      },
      true);
}

void Server::State::runSemanticTokens(const json& id, const std::string& key,
                                      SemanticScope scope, std::string text,
                                      CheckSettings settings,
                                      SemanticRequest request,
                                      std::string previousResultId) {
  const std::size_t size = text.size();
  std::shared_ptr<const std::vector<std::uint32_t>> data;
  try {
    // The tree of a broken text as recovery makes it.
    const SyntaxTree tree = treeOf(std::move(text), settings, false);
    const LineIndex lines(tree.source());
    data = std::make_shared<const std::vector<std::uint32_t>>(
        semanticTokens(tree, tree.source(), lines, request));
  } catch (const std::bad_alloc&) {
    fail(id, ErrorCode::internalError, "out of memory");
    releaseMemory(size);
    return;
  }
  releaseMemory(size);
  std::string result;
  if (scope == SemanticScope::range) {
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
      if (scope == SemanticScope::delta &&
          entry.semanticResultId == previousResultId)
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
