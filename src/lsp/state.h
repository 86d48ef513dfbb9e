// The server's state and the interface between its parts; private to
// src/lsp. Each part is one file and owns one concern:
//
//   server.cpp     the message loop, the dispatch of messages, the
//                  lifecycle (initialize, shutdown, exit) and the output
//   settings.cpp   the client's settings and the settings of a check
//   documents.cpp  the documents open in the editor and the requests on them
//                  (documentSymbol, foldingRange, codeAction, selectionRange)
//   semantic.cpp   the semantic tokens of a document (lsp/semantic_tokens.h)
//   checks.cpp     the checks of documents and files, run on the pool
//   workspace.cpp  the workspace: its folders, their walk, watched files,
//                  the poll of files on save for clients that watch none,
//                  the index of its classes behind workspace/symbol
//   encoders.cpp   the JSON of what a check found (lsp/encoders.h)
//   selection.cpp  selection ranges from a tree (lsp/selection.h)
//   symbols.cpp    class headers from tokens, the match of a query against
//                  them (lsp/symbols.h)
//   text.cpp       the text of an open document as it is edited
//   received_text.cpp  messages the JSON reader refuses, mended
//   memory.cpp     memory given back to the system
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/checker.h"
#include "lsp/encoders.h"
#include "lsp/pool.h"
#include "lsp/positions.h"
#include "lsp/protocol.h"
#include "lsp/received_text.h"
#include "lsp/semantic_tokens.h"
#include "lsp/server.h"
#include "lsp/snapshot.h"
#include "lsp/symbols.h"
#include "lsp/text.h"
#include "lsp/transport.h"

namespace tarnwick::lsp {

// A line and character of a message, clamped as documents.cpp says.
Position positionOf(const json& value);

class Server::State {
 public:
  State(ByteSource input, ByteSink output, ServerOptions options)
      : reader_(std::move(input)),
        writer_(std::move(output)),
        options_(options),
        pool_(options.workers, options.stackBytes, options.loopStackBytes) {}

  int run();

 private:
  // A request on a document waiting for the check of its newest text.
  enum class Asked { symbols, folds, fixes, tokens, selection };
  enum class SemanticScope { full, delta, range };
  struct Pending {
    json id;
    Asked asked;
    // The document's text when it was asked: a quick fix is of that text,
    // and none is given once the text has changed.
    std::uint64_t generation = 0;
    // The range of a codeAction or a semantic tokens request.
    Position start{}, end{};
    // Of a semantic tokens request: which one, the result a delta is
    // from, and whether the client takes tokens over lines.
    SemanticScope scope = SemanticScope::full;
    std::string previousResultId{};
    bool multiline = false;
    std::vector<Position> positions{};  // those of a selectionRange request
  };
  // A document's newest text as it was checked, kept until a request asks
  // for its tree, which is then made of it.
  struct Checked {
    std::uint64_t generation;
    std::int64_t version;
    std::string text;
    LineIndex lines;  // of text
    Encoding encoding;
    CheckSettings settings;
    std::vector<Problem> problems;  // as published
  };
  // What the server knows of one document: open in the editor, or a file
  // of the workspace whose diagnostics come from its text on disk.
  struct Entry {
    std::string uri;               // as the client writes it
    std::uint64_t generation = 0;  // raised by every change of the text
    bool open = false;
    EditableText text;  // the editor's, while open
    // A check of the document is queued or running: it checks the newest
    // text when it starts and again as long as the text changes, so that
    // the changes that come meanwhile are checked once, together.
    bool checking = false;
    std::int64_t version = 0;
    // The file on disk as it was last checked, for the poll.
    bool stamped = false;
    std::filesystem::file_time_type modified{};
    std::uintmax_t fileSize = 0;
    bool reportedFromDisk = false;  // diagnostics of the file are shown
    std::uint64_t answered = 0;     // the generation last checked
    // The newest text checked, until a request asks for its tree; then
    // its snapshot, which the requests on it share. Both are let go of
    // when the next check starts, so that a document holds one tree.
    std::unique_ptr<Checked> checked;
    bool makingTree = false;  // of checked, on a worker
    std::shared_ptr<const Snapshot> snapshot;
    std::vector<Pending> pending;  // requests waiting for the check
    // The semantic tokens last given for the whole text, which a delta
    // request names by their resultId.
    std::string semanticResultId;
    std::shared_ptr<const std::vector<std::uint32_t>> semanticData;
    // The classes of the text last checked, for workspace/symbol: of the
    // editor's text while the document is open (even with errors, as far
    // as its tokens go), else of the file on disk.
    std::vector<IndexedClass> classes;
    // An open document's classes are taken from its text only when a
    // workspace/symbol request comes, not by the check of every version:
    // collecting them needs a parse that keeps every token, which would
    // slow the diagnostics of each keystroke. Set when the text changed
    // since classes was filled.
    bool classesStale = false;
  };
  // One check of every file of the workspace (or of folders added to it),
  // reported in the log when the last file is done unless a new pass has
  // replaced it; or a poll, which checks only the files changed on disk
  // since they were checked, and forgets those gone, without a log line.
  struct WorkspacePass {
    std::atomic<std::size_t> remaining{0};
    std::atomic<std::size_t> invalid{0};
    std::atomic<bool> superseded{false};
    bool poll = false;
    std::size_t files = 0;
    std::chrono::steady_clock::time_point start =
        std::chrono::steady_clock::now();
  };

  // The state the loop and the workers share, under mutex_.
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  CheckSettings settings_;  // as the client set them, for every check
  Encoding encoding_ = Encoding::utf16;
  ClientFeatures client_;           // set by initialize
  std::uint64_t nextResultId_ = 1;  // of semantic tokens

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
  bool multilineTokens_ = false;  // the client takes tokens over lines
  bool refreshTokens_ = false;    // and can be told to ask for them again
  std::vector<std::filesystem::path> folders_;
  std::shared_ptr<WorkspacePass> lastPass_;  // the newest full pass
  std::shared_ptr<std::atomic<bool>> polling_ =
      std::make_shared<std::atomic<bool>>(false);  // a poll is under way
  bool rawBytes_ = false;  // the message's raw bytes are marked
  std::int64_t nextRequestId_ = 1;
  std::map<std::int64_t, std::string> outgoing_;  // our requests by id

  // Last, so that the workers are joined before the rest goes.
  WorkerPool pool_;

  // --- the output (server.cpp); safe from the workers but for request ---
  void send(const json& message);
  // A response whose result is JSON text already.
  void respondText(const json& id, std::string_view result);
  void respond(const json& id, json result);
  void fail(const json& id, ErrorCode code, const std::string& message);
  void notify(const char* method, json params);
  // Without params when they are null.
  void request(const char* method, json params, std::string purpose);
  void log(MessageType type, const std::string& message);
  void publish(const Entry& entry, json list, bool withVersion);

  // --- the loop and the lifecycle (server.cpp) ---
  void dispatch(json& message);
  void handleRequest(const json& id, const std::string& method,
                     const json& params);
  void handleNotification(const std::string& method, json& params);
  void handleResponse(const json& message);
  json initialize(const json& params);
  void initialized();

  // --- settings (settings.cpp) ---
  // Takes in what the client sent; whether the settings changed.
  bool applySettings(const json& settings);
  // Checks everything again under the new settings.
  void settingsChanged();
  void configurationChanged(const json& params);
  // The settings of a check of the document; called with mutex_ held.
  CheckSettings settingsFor(const std::string& uri) const;

  // --- the open documents (documents.cpp) ---
  void didOpen(json& params);
  void didChange(json& params);
  void didClose(const json& params);
  void didSave(const json& params);
  // A string of a document's text from the message, with its raw bytes.
  std::string takeText(json& value) const;
  void cancel(const json& params);
  // A documentSymbol, foldingRange, codeAction or selectionRange request.
  void documentRequest(const json& id, const json& params, Asked asked);
  // The open document a request is on, or null after failing the request;
  // called with mutex_ held.
  Entry* openDocument(const json& id, const std::string& key);
  // Adds a request on the document, answered at once from the snapshot of
  // its newest text or once that text is checked and its tree made;
  // called with mutex_ held.
  void queue(const std::string& key, Entry& entry, Pending request);
  // Answers the requests waiting for the document; called with mutex_ held.
  void answer(Entry& entry);
  // The quick fixes of the snapshot's errors in the range of a codeAction
  // request.
  json quickFixes(const Entry& entry, const Snapshot& snapshot,
                  const Pending& request) const;

  // --- semantic tokens (semantic.cpp) ---
  // A semantic tokens request, answered from the snapshot of the newest
  // text once it is checked.
  void semanticTokensRequest(const json& id, const json& params,
                             SemanticScope scope);
  // The answer to one, from the entry's snapshot; called with mutex_ held.
  void answerTokens(const Entry& entry, const Pending& pending);
  // On a worker, without mutex_: the tokens of the snapshot.
  void runSemanticTokens(const json& id, const std::string& key,
                         const Pending& pending,
                         std::shared_ptr<const Snapshot> snapshot,
                         SemanticRequest request);

  // --- checks (checks.cpp); each called with mutex_ held ---
  // Checks the open document's newest text, with a check already under way
  // or a new one.
  void checkDocument(const std::string& key, Entry& entry);
  // Checks a file's text on disk, as part of a pass or alone (null).
  void checkFile(const std::string& key, Entry& entry,
                 const std::filesystem::path& path,
                 std::shared_ptr<WorkspacePass> pass);
  // On a worker, without mutex_: the checks of a document until one is of
  // its newest text and the tree of that text if requests wait for it;
  // and one check of one text.
  void runDocumentChecks(const std::string& key);
  void runDocumentCheck(const std::string& key, std::uint64_t generation,
                        std::int64_t version, std::string text,
                        CheckSettings settings, Encoding encoding);
  // The tree of a checked text and its snapshot, for the requests waiting.
  void makeSnapshot(const std::string& key, std::unique_ptr<Checked> checked);
  void runFileCheck(const std::string& key, std::uint64_t generation,
                    std::filesystem::path path, CheckSettings settings,
                    Encoding encoding, std::shared_ptr<WorkspacePass> pass);

  // --- the workspace (workspace.cpp) ---
  // Whether the workspace check takes in the file: a .mo file below one of
  // the folders.
  bool inWorkspace(const std::filesystem::path& file) const;
  // Whether the path is one of the folders or below one.
  bool belowFolders(const std::filesystem::path& path) const;
  // A full pass over every folder, replacing the last one.
  void checkWorkspace();
  // A pass over some of the folders (added ones), or a poll of them.
  void checkFolders(std::vector<std::filesystem::path> folders, bool poll);
  void didChangeWatchedFiles(const json& params);
  void didChangeWorkspaceFolders(const json& params);
  void workspaceSymbols(const json& id, const json& params);
  // Fills the classes of an open document whose text changed since they
  // were taken; called with mutex_ held, on the loop's thread.
  void refreshClasses(Entry& entry);
  // On a worker.
  void walkWorkspace(const std::vector<std::filesystem::path>& folders,
                     const std::shared_ptr<WorkspacePass>& pass);
  // Counts one file of a pass as done; the last one writes the log line.
  void finishFile(const std::shared_ptr<WorkspacePass>& pass);
};

}  // namespace tarnwick::lsp
