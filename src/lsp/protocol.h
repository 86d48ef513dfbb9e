// The numbers of the protocol, named: the error codes of JSON-RPC and of the
// protocol, and the values of the protocol's enumerations that the server
// sends or reads. Each is declared here once and nowhere else; the encoders
// and the handlers use these names, never the bare number.
#pragma once

#include <cstdint>
#include <type_traits>

namespace tarnwick::lsp {

// The number an enumerator stands for, as it goes into a message or is
// compared with one read from a message.
template <typename Enumeration>
constexpr std::underlying_type_t<Enumeration> wire(Enumeration value) {
  return static_cast<std::underlying_type_t<Enumeration>>(value);
}

// The error codes of a response.
enum class ErrorCode : int {
  // JSON-RPC's own.
  parseError = -32700,
  invalidRequest = -32600,
  methodNotFound = -32601,
  invalidParams = -32602,
  internalError = -32603,
  // The protocol's.
  serverNotInitialized = -32002,
  requestCancelled = -32800,
  contentModified = -32801,
};

// The severity of a diagnostic.
enum class DiagnosticSeverity : int {
  error = 1,
  warning = 2,
  information = 3,
  hint = 4,
};

// The type of a window/logMessage or window/showMessage.
enum class MessageType : int {
  error = 1,
  warning = 2,
  info = 3,
  log = 4,
};

// How the client sends the changes of a document: the server asks for
// incremental ones.
enum class TextDocumentSyncKind : int {
  none = 0,
  full = 1,
  incremental = 2,
};

// The type of a change in workspace/didChangeWatchedFiles.
enum class FileChangeType : std::int64_t {
  created = 1,
  changed = 2,
  deleted = 3,
};

// The kind of a DocumentSymbol, in the protocol's order.
enum class SymbolKind : int {
  file = 1,
  module = 2,
  namespace_ = 3,
  package = 4,
  class_ = 5,
  method = 6,
  property = 7,
  field = 8,
  constructor = 9,
  enum_ = 10,
  interface = 11,
  function = 12,
  variable = 13,
  constant = 14,
  string = 15,
  number = 16,
  boolean = 17,
  array = 18,
  object = 19,
  key = 20,
  null = 21,
  enumMember = 22,
  struct_ = 23,
  event = 24,
  operator_ = 25,
  typeParameter = 26,
};

}  // namespace tarnwick::lsp
