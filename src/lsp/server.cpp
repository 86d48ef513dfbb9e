// The message loop: reading messages, dispatching them by kind and method,
// the lifecycle of the server (initialize, initialized, shutdown, exit), the
// responses to the server's own requests, and the output every part writes
// through.
#include "lsp/server.h"

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "lsp/memory.h"
#include "lsp/state.h"
#include "lsp/uri.h"

namespace tarnwick::lsp {
namespace {

// The member of value at the path of keys; null where a step is missing or
// not an object.
const json& member(const json& value, std::initializer_list<const char*> keys) {
  // Has static storage because the function returns a reference: a caller may hold the result
  // after the call, so a local null would dangle. Any other result points into value and lives
  // only as long as it does.
  static const json none;
  const json* at = &value;
  // With the keys "capabilities" and "workspace" on {"capabilities": {}}, the first step lands on
  // the empty object and the second finds nothing, so the result is null. Callers can test it with
  // is_array() or == true and need no check of each level.
  for (const char* key : keys) {
    if (!at->is_object()) return none;
    const auto found = at->find(key);
    if (found == at->end()) return none;
    at = &*found;
  }
  return *at;
}

}  // namespace

// --- the output ---

void Server::State::send(const json& message) {
  writer_.write(serialize(message));
}

// Puts result into the message as it stands, without parsing it, so it must already be one
// complete JSON value. Id 7 with "[1,2]" gives {"jsonrpc":"2.0","id":7,"result":[1,2]}.
void Server::State::respondText(const json& id, std::string_view result) {
  std::string message = R"({"jsonrpc":"2.0","id":)";
  message += serialize(id);
  message += R"(,"result":)";
  message += result;
  message += '}';
  writer_.write(message);
}

void Server::State::respond(const json& id, json result) {
  send(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

// A null id is for messages whose own id could not be read or is not valid; the client then cannot
// tie the error to a request.
void Server::State::fail(const json& id, ErrorCode code,
                         const std::string& message) {
  send(json{{"jsonrpc", "2.0"},
            {"id", id},
            {"error", {{"code", wire(code)}, {"message", message}}}});
}

void Server::State::notify(const char* method, json params) {
  send(json{
      {"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

// The purpose is stored under the new id before the message goes out; handleResponse looks it up
// there to know what an answer is for.
void Server::State::request(const char* method, json params,
                            std::string purpose) {
  const std::int64_t id = nextRequestId_++;
  outgoing_[id] = std::move(purpose);
  json message{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
  // JSON-RPC allows params to be absent but not to be null, so a null argument leaves the member
  // out.
  if (!params.is_null()) message["params"] = std::move(params);
  send(message);
}

void Server::State::log(MessageType type, const std::string& message) {
  notify("window/logMessage", json{{"type", wire(type)}, {"message", message}});
}

// The version member is optional in the protocol; without it the client takes the list as not tied
// to one state of the text.
void Server::State::publish(const Entry& entry, json list, bool withVersion) {
  json params{{"uri", entry.uri}, {"diagnostics", std::move(list)}};
  if (withVersion) params["version"] = entry.version;
  notify("textDocument/publishDiagnostics", std::move(params));
}

// --- the loop ---

int Server::State::run() {
  std::string body;
  while (!exitRequested_) {
    const MessageReader::Result got = reader_.next(body);
    if (got == MessageReader::Result::end) break;
    if (got == MessageReader::Result::malformed) {
      fail(nullptr, ErrorCode::parseError, "malformed message header");
      continue;
    }
    // The last argument turns exceptions off: bad JSON comes back as a discarded value, which is
    // tested below.
    json message = json::parse(body, nullptr, false);
    // Reset for each message, so that a mark set for a mended message does not carry over to the
    // next one.
    rawBytes_ = false;
    if (message.is_discarded()) {
      // A lone surrogate escape or raw bytes that are not UTF-8: mended,
      // and read once more.
      const Mended mended = mendMessage(body);
      // Parsed again only if mending altered the body; the same bytes would fail the same way.
      if (mended.changed) message = json::parse(body, nullptr, false);
      rawBytes_ = mended.marked;
    }
    // The body of a large message goes at once, not at the next one.
    if (body.capacity() > (std::size_t{1} << 20)) {
      // The parsed message holds its own strings, so body is no longer needed here. The capacity
      // is read before the swap, which leaves it near zero; clear() would have kept the buffer.
      const std::size_t freed = body.capacity();
      std::string().swap(body);
      releaseMemory(freed);
    }
    if (message.is_discarded()) {
      fail(nullptr, ErrorCode::parseError, "the message is not valid JSON");
      continue;
    }
    // Dispatch catches what its handlers throw; this is for a bad_alloc raised outside those
    // blocks, or while one of their error answers is being built. The loop then goes on with the
    // next message.
    try {
      dispatch(message);
    } catch (const std::bad_alloc&) {
      log(MessageType::error,
          "tarnwick-lsp: out of memory while handling a message");
    }
  }
  // A client that closes the pipe without "exit" has not shut the server
  // down properly unless it asked to.
  return phase_ == Phase::shutDown ? 0 : 1;
}

// Sorts a message by its members: without a method it can only be a response, with a method and a
// valid id it is a request, with a method and no id a notification. Failures in a request are
// answered with an error; failures in a notification or a response are only logged, since nobody
// waits for a reply.
void Server::State::dispatch(json& message) {
  if (!message.is_object()) {
    fail(nullptr, ErrorCode::invalidRequest, "a message must be a JSON object");
    return;
  }
  const auto method = message.find("method");
  const auto id = message.find("id");
  // An id of null or 1.5 is present but not valid, which is kept apart from an absent id below.
  const bool validId =
      id != message.end() && (id->is_number_integer() || id->is_string());
  if (method == message.end()) {
    if (validId && (message.contains("result") || message.contains("error"))) {
      try {
        handleResponse(message);
      } catch (const std::exception& error) {
        log(MessageType::error,
            std::string("tarnwick-lsp: ignored a response: ") + error.what());
      }
      return;
    }
    // Also reached by a message that has a valid id but neither result nor error.
    fail(validId ? *id : json(nullptr), ErrorCode::invalidRequest,
         "a message needs a method");
    return;
  }
  // An id of the wrong kind is refused here; otherwise the message would pass for a notification
  // and its sender would get no answer.
  if (!method->is_string() || (id != message.end() && !validId)) {
    fail(validId ? *id : json(nullptr), ErrorCode::invalidRequest,
         "the method must be a string and the id a number or a string");
    return;
  }
  const std::string name = method->get<std::string>();
  json noParams = json::object();
  const auto params = message.find("params");
  // Refers either to the message's own params or to noParams, so handlers always get a value to
  // look members up in. noParams has to outlive the calls below.
  json& arguments = params != message.end() ? *params : noParams;
  if (validId) {
    // bad_alloc derives from std::exception, so its handler must come first. Whatever else a
    // handler throws, such as a JSON type error from at() or get(), is reported as invalid params.
    try {
      handleRequest(*id, name, arguments);
    } catch (const std::bad_alloc&) {
      fail(*id, ErrorCode::internalError, "out of memory");
    } catch (const std::exception& error) {
      fail(*id, ErrorCode::invalidParams,
           std::string("invalid params: ") + error.what());
    }
    return;
  }
  try {
    handleNotification(name, arguments);
  } catch (const std::bad_alloc&) {
    log(MessageType::error, "tarnwick-lsp: out of memory in " + name);
  } catch (const std::exception& error) {
    log(MessageType::error,
        "tarnwick-lsp: ignored " + name + ": " + error.what());
  }
}

void Server::State::handleRequest(const json& id, const std::string& method,
                                  const json& params) {
  // The two phase tests come before the choice of method: until initialize succeeds nothing else
  // is served, and after shutdown every request is refused, a second shutdown included.
  if (phase_ == Phase::starting && method != "initialize") {
    fail(id, ErrorCode::serverNotInitialized, "the server is not initialized");
    return;
  }
  if (phase_ == Phase::shutDown) {
    fail(id, ErrorCode::invalidRequest, "the server is shut down");
    return;
  }
  if (method == "initialize") {
    if (phase_ != Phase::starting) {
      fail(id, ErrorCode::invalidRequest, "the server is already initialized");
      return;
    }
    json result = initialize(params);
    // Set only once initialize has returned: if it throws, the phase stays at starting and
    // notifications are still dropped.
    phase_ = Phase::running;
    respond(id, std::move(result));
  } else if (method == "shutdown") {
    // Only the phase changes; the loop reads on until "exit" or the end of input, and run() then
    // returns 0.
    phase_ = Phase::shutDown;
    respond(id, nullptr);
  } else if (method == "textDocument/documentSymbol") {
    documentRequest(id, params, Asked::symbols);
  } else if (method == "textDocument/foldingRange") {
    documentRequest(id, params, Asked::folds);
  } else if (method == "textDocument/codeAction") {
    documentRequest(id, params, Asked::fixes);
  } else if (method == "textDocument/semanticTokens/full") {
    semanticTokensRequest(id, params, SemanticScope::full);
  } else if (method == "textDocument/semanticTokens/full/delta") {
    semanticTokensRequest(id, params, SemanticScope::delta);
  } else if (method == "textDocument/semanticTokens/range") {
    semanticTokensRequest(id, params, SemanticScope::range);
  } else if (method == "textDocument/selectionRange") {
    documentRequest(id, params, Asked::selection);
  } else if (method == "workspace/symbol") {
    workspaceSymbols(id, params);
  } else {
    fail(id, ErrorCode::methodNotFound, "unknown method " + method);
  }
}

void Server::State::handleNotification(const std::string& method,
                                       json& params) {
  // Tested before the phase, so that "exit" works before initialize and after shutdown too.
  // Without a shutdown before it, run() returns 1.
  if (method == "exit") {
    exitRequested_ = true;
    return;
  }
  if (phase_ != Phase::running) return;  // dropped, as the protocol says
  if (method == "initialized") {
    initialized();
  } else if (method == "textDocument/didOpen") {
    didOpen(params);
  } else if (method == "textDocument/didChange") {
    didChange(params);
  } else if (method == "textDocument/didClose") {
    didClose(params);
  } else if (method == "textDocument/didSave") {
    didSave(params);
  } else if (method == "workspace/didChangeConfiguration") {
    configurationChanged(params);
  } else if (method == "workspace/didChangeWatchedFiles") {
    didChangeWatchedFiles(params);
  } else if (method == "workspace/didChangeWorkspaceFolders") {
    didChangeWorkspaceFolders(params);
  } else if (method == "$/cancelRequest") {
    cancel(params);
  }
  // Any other notification is ignored.
}

void Server::State::handleResponse(const json& message) {
  const json& id = message.at("id");
  // The server numbers its requests with integers, so a string id cannot belong to one of them.
  if (!id.is_number_integer()) return;
  const auto found = outgoing_.find(id.get<std::int64_t>());
  if (found == outgoing_.end()) return;
  // Copied before the erase, which invalidates found. With the entry gone, a second answer to the
  // same id is ignored.
  const std::string purpose = found->second;
  outgoing_.erase(found);
  // The answer to the file watching registration ends here, whether it is a result or an error.
  if (purpose != "configuration" && purpose != "first configuration") return;
  bool changed = false;
  const auto result = message.find("result");
  // The request asked for one item, so its settings are the first element of the array. An error
  // answer has no result and leaves changed false.
  if (result != message.end() && result->is_array() && !result->empty())
    changed = applySettings((*result)[0]);
  // Runs even if the client answered with an error or an empty list, since initialized() left the
  // workspace unchecked to wait for this answer.
  if (purpose == "first configuration")
    checkWorkspace();  // the open documents were checked as they came
  if (changed) settingsChanged();
}

// --- the lifecycle ---

json Server::State::initialize(const json& params) {
  // Capabilities a client leaves out, or gives in another shape, are ones
  // it does not have.
  const json& encodings =
      member(params, {"capabilities", "general", "positionEncodings"});
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The order of the client's list does not matter: ["utf-16", "utf-8"] selects UTF-8 as well.
    if (encodings.is_array())
      for (const json& encoding : encodings)
        if (encoding == "utf-8") encoding_ = Encoding::utf8;
    // Comparing with true accepts only the JSON boolean: null from a missing step, 1 or "true" all
    // count as not supported.
    client_.relatedInformation =
        member(params, {"capabilities", "textDocument", "publishDiagnostics",
                        "relatedInformation"}) == true;
    client_.documentChanges =
        member(params, {"capabilities", "workspace", "workspaceEdit",
                        "documentChanges"}) == true;
  }
  watchFiles_ =
      member(params, {"capabilities", "workspace", "didChangeWatchedFiles",
                      "dynamicRegistration"}) == true;
  pullConfiguration_ =
      member(params, {"capabilities", "workspace", "configuration"}) == true;
  multilineTokens_ =
      member(params, {"capabilities", "textDocument", "semanticTokens",
                      "multilineTokenSupport"}) == true;
  refreshTokens_ = member(params, {"capabilities", "workspace",
                                   "semanticTokens", "refreshSupport"}) == true;

  // The folders, or the root of older clients.
  auto addFolder = [&](const json& uri) {
    if (!uri.is_string()) return;
    if (std::optional<std::string> path = pathOfUri(uri.get<std::string>()))
      folders_.emplace_back(*path);
  };
  const auto folders = params.find("workspaceFolders");
  // An array of folders wins even when it is empty, and rootUri is then not looked at. Null or a
  // missing member falls through to rootUri, then to rootPath, which is a plain path and needs no
  // conversion.
  if (folders != params.end() && folders->is_array()) {
    for (const json& folder : *folders)
      if (folder.is_object() && folder.contains("uri"))
        addFolder(folder.at("uri"));
  } else if (params.contains("rootUri") && params.at("rootUri").is_string()) {
    addFolder(params.at("rootUri"));
  } else if (params.contains("rootPath") && params.at("rootPath").is_string()) {
    folders_.emplace_back(params.at("rootPath").get<std::string>());
  }
  // Applied before the phase becomes running. No document can have been opened yet, as didOpen is
  // dropped until then, so a change needs no settingsChanged().
  if (params.contains("initializationOptions"))
    applySettings(params.at("initializationOptions"));

  // The answer must name the encoding chosen above, because both sides count the columns of
  // positions in it.
  const bool utf8 = encoding_ == Encoding::utf8;
  return json{{"capabilities",
               {{"positionEncoding", utf8 ? "utf-8" : "utf-16"},
                {"textDocumentSync",
                 {{"openClose", true},
                  {"change", wire(TextDocumentSyncKind::incremental)},
                  {"save", {{"includeText", false}}}}},
                {"documentSymbolProvider", true},
                {"foldingRangeProvider", true},
                {"codeActionProvider",
                 {{"codeActionKinds", json::array({"quickfix"})}}},
                {"semanticTokensProvider",
                 {{"legend",
                   {{"tokenTypes", semanticTypeNames()},
                    {"tokenModifiers", semanticModifierNames()}}},
                  {"full", {{"delta", true}}},
                  {"range", true}}},
                {"selectionRangeProvider", true},
                {"workspaceSymbolProvider", true},
                {"workspace",
                 {{"workspaceFolders",
                   {{"supported", true}, {"changeNotifications", true}}}}}}},
              {"serverInfo",
               {{"name", "tarnwick-lsp"}, {"version", TARNWICK_LSP_VERSION}}}};
}

// The requests wait for this notification because the protocol lets a server send them only after
// initialize has been answered.
void Server::State::initialized() {
  if (watchFiles_)
    request("client/registerCapability",
            json{{"registrations",
                  json::array(
                      {{{"id", "tarnwick-watched-files"},
                        {"method", "workspace/didChangeWatchedFiles"},
                        {"registerOptions",
                         {{"watchers",
                           json::array({{{"globPattern", "**/*.mo"}}})}}}}})}},
            "registration");
  // If the client can be asked for its settings, the workspace check is put off to handleResponse,
  // so that it runs with them. The purpose string must match the one compared there.
  if (pullConfiguration_)
    request("workspace/configuration",
            json{{"items", json::array({{{"section", "tarnwick"}}})}},
            "first configuration");
  else
    checkWorkspace();
}

Server::Server(ByteSource input, ByteSink output, ServerOptions options)
    : state_(std::make_unique<State>(std::move(input), std::move(output),
                                     options)) {}
// Defined here, where lsp/state.h makes State complete, as the unique_ptr needs the whole type to
// delete it.
Server::~Server() = default;
int Server::run() { return state_->run(); }

}  // namespace tarnwick::lsp
