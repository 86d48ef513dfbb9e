#include "lsp/server.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "lsp/checker.h"
#include "lsp/pool.h"
#include "lsp/positions.h"
#include "lsp/uri.h"

namespace tarnwick::lsp {
namespace {

using json = nlohmann::json;

// The error codes of JSON-RPC and of the protocol.
enum ErrorCode : int {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kServerNotInitialized = -32002,
  kRequestCancelled = -32800,
};

// Writes invalid UTF-8 as replacement characters instead of failing: file
// names and texts read from disk need not be UTF-8.
std::string serialize(const json& message) {
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

// "3.4" (or 3.4 as a number) as 34; nullopt for anything else. The same
// form as the command line's -v accepts: "#" or "#.#".
std::optional<int> parseVersion(const json& value) {
  std::string text;
  if (value.is_string()) {
    text = value.get<std::string>();
  } else if (value.is_number()) {
    const double number = value.get<double>();
    if (!(number >= 0 && number < 10)) return std::nullopt;
    const int tenths = static_cast<int>(number * 10 + 0.5);
    text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  } else {
    return std::nullopt;
  }
  if (text.size() == 1) text += ".0";
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.size() != 3 || !digit(text[0]) || text[1] != '.' || !digit(text[2]))
    return std::nullopt;
  return 10 * (text[0] - '0') + (text[2] - '0');
}

// The member of value at the path of keys; null where a step is missing or
// not an object.
const json& member(const json& value, std::initializer_list<const char*> keys) {
  static const json none;
  const json* at = &value;
  for (const char* key : keys) {
    if (!at->is_object()) return none;
    const auto found = at->find(key);
    if (found == at->end()) return none;
    at = &*found;
  }
  return *at;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.substr(text.size() - suffix.size()) == suffix;
}

int symbolKind(OutlineKind kind) {
  switch (kind) {
    case OutlineKind::package:
      return 4;
    case OutlineKind::classLike:
      return 5;
    case OutlineKind::function:
      return 12;
    case OutlineKind::record:
      return 23;
    case OutlineKind::connector:
      return 11;
    case OutlineKind::type:
      return 26;
    case OutlineKind::enumerationLiteral:
      return 22;
    case OutlineKind::constant:
      return 14;
    case OutlineKind::field:
      return 8;
  }
  return 5;
}

std::string_view problemCode(DiagnosticKind kind) {
  switch (kind) {
    case DiagnosticKind::lexical:
    case DiagnosticKind::unreadable:  // not made by parse
      return "lexical";
    case DiagnosticKind::syntax:
      return "syntax";
    case DiagnosticKind::nesting:
      return "nesting";
    case DiagnosticKind::outOfMemory:
      return "out-of-memory";
  }
  return "syntax";
}

json position(const LineIndex& lines, std::size_t offset, Encoding encoding,
              bool roundUp = false) {
  const Position p = lines.position(offset, encoding, roundUp);
  return json{{"line", p.line}, {"character", p.character}};
}

json range(const LineIndex& lines, std::size_t begin, std::size_t end,
           Encoding encoding) {
  return json{{"start", position(lines, begin, encoding)},
              {"end", position(lines, end, encoding, true)}};
}

json diagnostics(const std::optional<Problem>& problem, const LineIndex& lines,
                 Encoding encoding) {
  json list = json::array();
  if (problem)
    list.push_back(
        json{{"range", range(lines, problem->offset,
                             problem->offset + problem->length, encoding)},
             {"severity", 1},
             {"source", "tarnwick"},
             {"code", problemCode(problem->kind)},
             {"message", printable(problem->message)}});
  return list;
}

// The outline as a hierarchy of DocumentSymbol, built from the innermost
// entries outwards without recursion.
json documentSymbols(const std::vector<OutlineEntry>& outline,
                     const LineIndex& lines, Encoding encoding) {
  std::vector<json> symbols(outline.size());
  std::vector<std::vector<std::size_t>> children(outline.size());
  json top = json::array();
  for (std::size_t i = 0; i < outline.size(); ++i)
    if (outline[i].parent >= 0)
      children[static_cast<std::size_t>(outline[i].parent)].push_back(i);
  for (std::size_t i = outline.size(); i-- > 0;) {
    const OutlineEntry& entry = outline[i];
    json symbol{{"name", entry.name},
                {"kind", symbolKind(entry.kind)},
                {"range", range(lines, entry.begin, entry.end, encoding)},
                {"selectionRange",
                 range(lines, entry.nameBegin, entry.nameEnd, encoding)}};
    if (!children[i].empty()) {
      json list = json::array();
      for (std::size_t child : children[i])
        list.push_back(std::move(symbols[child]));
      symbol["children"] = std::move(list);
    }
    symbols[i] = std::move(symbol);
  }
  for (std::size_t i = 0; i < outline.size(); ++i)
    if (outline[i].parent < 0) top.push_back(std::move(symbols[i]));
  return top;
}

json foldingRanges(const std::vector<Fold>& folds, const LineIndex& lines) {
  json list = json::array();
  for (const Fold& fold : folds) {
    const std::int64_t first = lines.line(fold.begin);
    const std::int64_t last = lines.line(fold.end > 0 ? fold.end - 1 : 0);
    if (last <= first) continue;
    json range{{"startLine", first}, {"endLine", last}};
    if (fold.kind == FoldKind::comment) range["kind"] = "comment";
    list.push_back(std::move(range));
  }
  return list;
}

}  // namespace

class Server::State {
 public:
  State(ByteSource input, ByteSink output, ServerOptions options)
      : reader_(std::move(input)),
        writer_(std::move(output)),
        options_(options),
        pool_(options.workers, options.stackBytes, options.loopStackBytes) {}

  int run();

 private:
  // The outline and folds of a valid text, turned into the protocol's terms
  // only when they are asked for.
  struct Outline {
    std::shared_ptr<const std::string> text;
    LineIndex lines;
    Encoding encoding;
    CheckResult result;
  };
  // What the server knows of one document: open in the editor, or a file
  // of the workspace whose diagnostics come from its text on disk.
  struct Pending {
    json id;
    bool folding;  // a foldingRange request, else documentSymbol
  };
  struct Entry {
    std::string uri;               // as the client writes it
    std::uint64_t generation = 0;  // raised by every change of the text
    bool open = false;
    std::shared_ptr<const std::string> text;
    std::int64_t version = 0;
    bool reportedFromDisk = false;  // diagnostics of the file are shown
    std::uint64_t answered = 0;     // the generation the outline is up to
    std::shared_ptr<const Outline> outline;  // of the last valid text
    std::vector<Pending> pending;            // requests waiting for the check
  };

  // The state the loop and the workers share, under mutex_.
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  CheckSettings settings_;
  Encoding encoding_ = Encoding::utf16;

  MessageReader reader_;
  MessageWriter writer_;
  const ServerOptions options_;

  // Locks mutex_ from a worker. Without workers a check runs inside the
  // loop's own call, which holds the lock already.
  std::unique_lock<std::mutex> workerLock() {
    return options_.workers > 0 ? std::unique_lock<std::mutex>(mutex_)
                                : std::unique_lock<std::mutex>();
  }

  // Only the loop's thread reads and writes these.
  enum class Phase { starting, running, shutDown };
  Phase phase_ = Phase::starting;
  bool exitRequested_ = false;
  bool watchFiles_ = false;
  bool pullConfiguration_ = false;
  std::vector<std::filesystem::path> folders_;
  std::int64_t nextRequestId_ = 1;
  std::map<std::int64_t, std::string> outgoing_;  // our requests by id

  // Last, so that the workers are joined before the rest goes.
  WorkerPool pool_;

  // --- output ---
  void send(const json& message) { writer_.write(serialize(message)); }
  void respond(const json& id, json result) {
    send(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
  }
  void fail(const json& id, int code, const std::string& message) {
    send(json{{"jsonrpc", "2.0"},
              {"id", id},
              {"error", {{"code", code}, {"message", message}}}});
  }
  void notify(const char* method, json params) {
    send(json{
        {"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }
  void request(const char* method, json params, std::string purpose) {
    const std::int64_t id = nextRequestId_++;
    outgoing_[id] = std::move(purpose);
    send(json{{"jsonrpc", "2.0"},
              {"id", id},
              {"method", method},
              {"params", std::move(params)}});
  }
  void log(int type, const std::string& message) {
    notify("window/logMessage", json{{"type", type}, {"message", message}});
  }
  void publish(const Entry& entry, json list, bool withVersion) {
    json params{{"uri", entry.uri}, {"diagnostics", std::move(list)}};
    if (withVersion) params["version"] = entry.version;
    notify("textDocument/publishDiagnostics", std::move(params));
  }

  // --- the loop ---
  void dispatch(const json& message);
  void handleRequest(const json& id, const std::string& method,
                     const json& params);
  void handleNotification(const std::string& method, const json& params);
  void handleResponse(const json& message);

  json initialize(const json& params);
  void initialized();
  bool applySettings(const json& settings);
  void settingsChanged();

  void didOpen(const json& params);
  void didChange(const json& params);
  void didClose(const json& params);
  void didChangeWatchedFiles(const json& params);
  void cancel(const json& params);
  void outlineRequest(const json& id, const json& params, bool folding);

  // --- checks ---
  CheckSettings settingsFor(const std::string& uri) const {
    CheckSettings settings = settings_;
    settings.dialect =
        endsWith(uri, ".mof") ? Dialect::flatModelica : Dialect::modelica;
    settings.nestingLimit = pool_.nestingLimit();
    return settings;
  }
  // Checks the open document's newest text; called with mutex_ held.
  void checkDocument(const std::string& key, Entry& entry);
  void runDocumentCheck(const std::string& key, std::uint64_t generation,
                        std::shared_ptr<const std::string> text,
                        CheckSettings settings, Encoding encoding);
  // Checks a file's text on disk; called with mutex_ held.
  struct WorkspacePass;
  void checkFile(const std::string& key, Entry& entry,
                 const std::filesystem::path& path,
                 std::shared_ptr<WorkspacePass> pass);
  void runFileCheck(const std::string& key, std::uint64_t generation,
                    std::filesystem::path path, CheckSettings settings,
                    Encoding encoding, std::shared_ptr<WorkspacePass> pass);
  void checkWorkspace();
  // Whether the workspace check takes in the file: a .mo file below one of
  // the folders.
  bool inWorkspace(const std::filesystem::path& file) const {
    if (file.extension() != ".mo") return false;
    const std::filesystem::path normal = file.lexically_normal();
    for (const std::filesystem::path& folder : folders_) {
      const std::filesystem::path relative =
          normal.lexically_relative(folder.lexically_normal());
      if (!relative.empty() && *relative.begin() != "..") return true;
    }
    return false;
  }
  void walkWorkspace(const std::vector<std::filesystem::path>& folders,
                     const std::shared_ptr<WorkspacePass>& pass);
  // Counts one file of a pass as done; the last one writes the log line.
  void finishFile(const std::shared_ptr<WorkspacePass>& pass);
  void answer(Entry& entry);
};

// One check of every file of the workspace, reported in the log when the
// last file is done.
struct Server::State::WorkspacePass {
  std::atomic<std::size_t> remaining{0};
  std::atomic<std::size_t> invalid{0};
  std::size_t files = 0;
  std::chrono::steady_clock::time_point start =
      std::chrono::steady_clock::now();
};

int Server::State::run() {
  std::string body;
  while (!exitRequested_) {
    const MessageReader::Result got = reader_.next(body);
    if (got == MessageReader::Result::end) break;
    if (got == MessageReader::Result::malformed) {
      fail(nullptr, kParseError, "malformed message header");
      continue;
    }
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) {
      fail(nullptr, kParseError, "the message is not valid JSON");
      continue;
    }
    try {
      dispatch(message);
    } catch (const std::bad_alloc&) {
      log(1, "tarnwick-lsp: out of memory while handling a message");
    }
  }
  // A client that closes the pipe without "exit" has not shut the server
  // down properly unless it asked to.
  return phase_ == Phase::shutDown ? 0 : 1;
}

void Server::State::dispatch(const json& message) {
  if (!message.is_object()) {
    fail(nullptr, kInvalidRequest, "a message must be a JSON object");
    return;
  }
  const auto method = message.find("method");
  const auto id = message.find("id");
  const bool validId =
      id != message.end() && (id->is_number_integer() || id->is_string());
  if (method == message.end()) {
    if (validId && (message.contains("result") || message.contains("error"))) {
      try {
        handleResponse(message);
      } catch (const std::exception& error) {
        log(1,
            std::string("tarnwick-lsp: ignored a response: ") + error.what());
      }
      return;
    }
    fail(validId ? *id : json(nullptr), kInvalidRequest,
         "a message needs a method");
    return;
  }
  if (!method->is_string() || (id != message.end() && !validId)) {
    fail(validId ? *id : json(nullptr), kInvalidRequest,
         "the method must be a string and the id a number or a string");
    return;
  }
  const std::string name = method->get<std::string>();
  static const json noParams = json::object();
  const auto params = message.find("params");
  const json& arguments = params != message.end() ? *params : noParams;
  if (validId) {
    try {
      handleRequest(*id, name, arguments);
    } catch (const std::bad_alloc&) {
      fail(*id, kInternalError, "out of memory");
    } catch (const std::exception& error) {
      fail(*id, kInvalidParams, std::string("invalid params: ") + error.what());
    }
    return;
  }
  try {
    handleNotification(name, arguments);
  } catch (const std::bad_alloc&) {
    log(1, "tarnwick-lsp: out of memory in " + name);
  } catch (const std::exception& error) {
    log(1, "tarnwick-lsp: ignored " + name + ": " + error.what());
  }
}

void Server::State::handleRequest(const json& id, const std::string& method,
                                  const json& params) {
  if (phase_ == Phase::starting && method != "initialize") {
    fail(id, kServerNotInitialized, "the server is not initialized");
    return;
  }
  if (phase_ == Phase::shutDown) {
    fail(id, kInvalidRequest, "the server is shut down");
    return;
  }
  if (method == "initialize") {
    if (phase_ != Phase::starting) {
      fail(id, kInvalidRequest, "the server is already initialized");
      return;
    }
    json result = initialize(params);
    phase_ = Phase::running;
    respond(id, std::move(result));
  } else if (method == "shutdown") {
    phase_ = Phase::shutDown;
    respond(id, nullptr);
  } else if (method == "textDocument/documentSymbol") {
    outlineRequest(id, params, false);
  } else if (method == "textDocument/foldingRange") {
    outlineRequest(id, params, true);
  } else {
    fail(id, kMethodNotFound, "unknown method " + method);
  }
}

void Server::State::handleNotification(const std::string& method,
                                       const json& params) {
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
  } else if (method == "workspace/didChangeConfiguration") {
    if (pullConfiguration_) {
      request("workspace/configuration",
              json{{"items", json::array({{{"section", "tarnwick"}}})}},
              "configuration");
    } else if (params.contains("settings") &&
               applySettings(params.at("settings"))) {
      settingsChanged();
    }
  } else if (method == "workspace/didChangeWatchedFiles") {
    didChangeWatchedFiles(params);
  } else if (method == "$/cancelRequest") {
    cancel(params);
  }
  // Any other notification is ignored.
}

void Server::State::handleResponse(const json& message) {
  const json& id = message.at("id");
  if (!id.is_number_integer()) return;
  const auto found = outgoing_.find(id.get<std::int64_t>());
  if (found == outgoing_.end()) return;
  const std::string purpose = found->second;
  outgoing_.erase(found);
  if (purpose != "configuration" && purpose != "first configuration") return;
  bool changed = false;
  const auto result = message.find("result");
  if (result != message.end() && result->is_array() && !result->empty())
    changed = applySettings((*result)[0]);
  if (purpose == "first configuration")
    checkWorkspace();  // the open documents were checked as they came
  if (changed) settingsChanged();
}

json Server::State::initialize(const json& params) {
  // Capabilities a client leaves out, or gives in another shape, are ones
  // it does not have.
  const json& encodings =
      member(params, {"capabilities", "general", "positionEncodings"});
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (encodings.is_array())
      for (const json& encoding : encodings)
        if (encoding == "utf-8") encoding_ = Encoding::utf8;
  }
  watchFiles_ =
      member(params, {"capabilities", "workspace", "didChangeWatchedFiles",
                      "dynamicRegistration"}) == true;
  pullConfiguration_ =
      member(params, {"capabilities", "workspace", "configuration"}) == true;

  // The folders, or the root of older clients.
  auto addFolder = [&](const json& uri) {
    if (!uri.is_string()) return;
    if (std::optional<std::string> path = pathOfUri(uri.get<std::string>()))
      folders_.emplace_back(*path);
  };
  const auto folders = params.find("workspaceFolders");
  if (folders != params.end() && folders->is_array()) {
    for (const json& folder : *folders)
      if (folder.is_object() && folder.contains("uri"))
        addFolder(folder.at("uri"));
  } else if (params.contains("rootUri") && params.at("rootUri").is_string()) {
    addFolder(params.at("rootUri"));
  } else if (params.contains("rootPath") && params.at("rootPath").is_string()) {
    folders_.emplace_back(params.at("rootPath").get<std::string>());
  }
  if (params.contains("initializationOptions"))
    applySettings(params.at("initializationOptions"));

  const bool utf8 = encoding_ == Encoding::utf8;
  return json{{"capabilities",
               {{"positionEncoding", utf8 ? "utf-8" : "utf-16"},
                {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
                {"documentSymbolProvider", true},
                {"foldingRangeProvider", true}}},
              {"serverInfo",
               {{"name", "tarnwick-lsp"}, {"version", TARNWICK_LSP_VERSION}}}};
}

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
  if (pullConfiguration_)
    request("workspace/configuration",
            json{{"items", json::array({{{"section", "tarnwick"}}})}},
            "first configuration");
  else
    checkWorkspace();
}

bool Server::State::applySettings(const json& given) {
  if (!given.is_object()) return false;
  const json& settings =
      given.contains("tarnwick") && given["tarnwick"].is_object()
          ? given["tarnwick"]
          : given;
  const std::lock_guard<std::mutex> lock(mutex_);
  const CheckSettings before = settings_;
  if (const auto version = settings.find("version");
      version != settings.end() && !version->is_null()) {
    if (const std::optional<int> number = parseVersion(*version))
      settings_.version = *number;
    else
      notify("window/showMessage",
             json{{"type", 2},
                  {"message",
                   "tarnwick: the version must be in the form # or "
                   "#.# (such as \"3.4\"); " +
                       (version->is_primitive() ? serialize(*version)
                                                : std::string("this one")) +
                       " is ignored"}});
  }
  if (const auto value = settings.find("annotationsEverywhere");
      value != settings.end() && value->is_boolean())
    settings_.annotationsEverywhere = value->get<bool>();
  if (const auto value = settings.find("extendsForConstrainedby");
      value != settings.end() && value->is_boolean())
    settings_.extendsForConstrainedby = value->get<bool>();
  return !(settings_ == before);
}

void Server::State::settingsChanged() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [key, entry] : entries_)
      if (entry.open) checkDocument(key, entry);
  }
  checkWorkspace();
}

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
    fail(pending.id, kRequestCancelled, "the document was closed");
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
    if (type == 3) {  // deleted: the file, or a folder with what it held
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

void Server::State::cancel(const json& params) {
  const json& id = params.at("id");
  const std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [key, entry] : entries_)
    for (auto it = entry.pending.begin(); it != entry.pending.end(); ++it)
      if (it->id == id) {
        fail(it->id, kRequestCancelled, "the request was cancelled");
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
    fail(id, kInvalidParams, "the document is not open");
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

void Server::State::checkDocument(const std::string& key, Entry& entry) {
  const std::uint64_t generation = ++entry.generation;
  pool_.submit(
      [this, key, generation, text = entry.text,
       settings = settingsFor(entry.uri), encoding = encoding_] {
        runDocumentCheck(key, generation, text, settings, encoding);
      },
      true);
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
    problem = Problem{DiagnosticKind::outOfMemory, 0, 0, "out of memory"};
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
    list =
        diagnostics(Problem{DiagnosticKind::outOfMemory, 0, 0, "out of memory"},
                    LineIndex(std::string_view()), encoding);
  }
  const auto lock = workerLock();
  if (!current()) return;
  Entry& entry = entries_[key];
  const bool invalid = !list.empty();
  if (invalid && pass) ++pass->invalid;
  if (invalid || entry.reportedFromDisk) publish(entry, std::move(list), false);
  entry.reportedFromDisk = invalid;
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

void Server::State::walkWorkspace(
    const std::vector<std::filesystem::path>& folders,
    const std::shared_ptr<WorkspacePass>& pass) {
  // Every .mo file below each folder. Links to directories are followed,
  // each directory walked once however it is reached; a directory that
  // cannot be listed is passed over.
  std::vector<std::filesystem::path> files;
  std::set<std::filesystem::path> seen;
  std::vector<std::filesystem::path> pending(folders.rbegin(), folders.rend());
  while (!pending.empty()) {
    const std::filesystem::path directory = std::move(pending.back());
    pending.pop_back();
    std::error_code error;
    const std::filesystem::path canonical =
        std::filesystem::canonical(directory, error);
    if (error || !seen.insert(canonical).second) continue;
    std::filesystem::directory_iterator entries(directory, error);
    std::vector<std::filesystem::path> below;
    for (const auto end = std::filesystem::directory_iterator();
         !error && entries != end; entries.increment(error)) {
      const std::filesystem::directory_entry& item = *entries;
      std::error_code itemError;
      if (item.is_directory(itemError))
        below.push_back(item.path());
      else if (item.path().extension() == ".mo" &&
               item.is_regular_file(itemError))
        files.push_back(item.path());
    }
    pending.insert(pending.end(), below.rbegin(), below.rend());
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
  log(3, "tarnwick: checked " + std::to_string(pass->files) +
             " files of the workspace in " + elapsed + " s, " +
             std::to_string(pass->invalid.load()) + " invalid");
}

Server::Server(ByteSource input, ByteSink output, ServerOptions options)
    : state_(std::make_unique<State>(std::move(input), std::move(output),
                                     options)) {}
Server::~Server() = default;
int Server::run() { return state_->run(); }

}  // namespace tarnwick::lsp
