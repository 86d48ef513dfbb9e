// The language server: the message loop, the lifecycle, the open documents,
// the check of the workspace and the answers built from the checker. Its
// parts are in the files of lsp/state.h.
#pragma once

#include <cstddef>
#include <memory>

#include "lsp/transport.h"

namespace tarnwick::lsp {

struct ServerOptions {
  std::size_t workers = 4;  // 0: every check on the loop's own thread
  std::size_t stackBytes = std::size_t{1} << 30;  // asked for each worker
  // The stack of the thread that calls run(), which makes the checks when
  // there are no workers (0: the platform's default, whose size is not
  // known).
  std::size_t loopStackBytes = 0;
  bool useFiles = true;  // read workspace folders and files on disk
};

class Server {
 public:
  Server(ByteSource input, ByteSink output, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Reads and answers messages until "exit" or the end of the input; the
  // status the process ends with: 0 after "shutdown", 1 without.
  int run();

 private:
  class State;
  std::unique_ptr<State> state_;
};

}  // namespace tarnwick::lsp
