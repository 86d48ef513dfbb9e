// tarnwick-lsp: the language server, speaking the Language Server Protocol
// over standard input and output.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "lsp/memory.h"
#include "lsp/server.h"
#include "platform/platform.h"

namespace {

// The parser recurses once per level of nesting: the server and each of its
// workers run on a thread whose stack holds the deepest nesting it accepts,
// as the command line does.
constexpr std::size_t kStackBytes = std::size_t{1} << 30;

std::size_t granted = 0;
int status = 0;

int serve(void*) {
  tarnwick::lsp::ServerOptions options;
  // Parsing is quick; a few workers keep up with typing and check a whole
  // library in seconds, and leave the machine to the editor.
  const unsigned cores = std::thread::hardware_concurrency();
  options.workers = std::clamp<std::size_t>(cores ? cores : 2, 1, 8);
  options.stackBytes = kStackBytes;
  options.loopStackBytes = granted;
  tarnwick::lsp::Server server(
      [](char* data, std::size_t size) {
        return std::fread(data, 1, size, stdin);
      },
      [](std::string_view bytes) {
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) ==
                   bytes.size() &&
               std::fflush(stdout) == 0;
      },
      options);
  status = server.run();
  // Checks still running are of no use to anyone now: the process ends
  // without waiting for them.
  std::fflush(stdout);
  std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--stdio") continue;  // what editors pass; the default
    if (argument == "--version") {
      std::puts("tarnwick-lsp " TARNWICK_LSP_VERSION);
      return 0;
    }
    if (argument == "--help" || argument == "-h") {
      std::puts(
          "Usage: tarnwick-lsp [--stdio]\n"
          "The Modelica language server of tarnwick: speaks the Language "
          "Server\nProtocol over standard input and output. See "
          "tarnwick-lsp(1).");
      return 0;
    }
    std::fprintf(stderr, "tarnwick-lsp: unrecognized argument %s\n", argv[i]);
    return 1;
  }
#ifdef SIGPIPE
  // An editor that goes away closes the pipe: writing then fails, and the
  // server ends at the end of its input instead of by a signal.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  tarnwick::platform::prepareProcess();
  tarnwick::lsp::tuneAllocator();
  tarnwick::platform::binaryStandardInput();
  return tarnwick::platform::runWithStack(kStackBytes, serve, nullptr,
                                          &granted);
}
