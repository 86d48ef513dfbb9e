// libFuzzer target: arbitrary bytes as the input of the language server's
// message loop (headers, JSON, requests and edits of any shape), its output
// thrown away. Checks run on the loop's own thread and nothing is read from
// disk, so that every input behaves the same each time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "lsp/server.h"
#include "platform/platform.h"

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t stackBytes;
};

int serveOne(void* raw) {
  Input& input = *static_cast<Input*>(raw);
  std::size_t at = 0;
  tarnwick::lsp::ServerOptions options;
  options.workers = 0;
  options.useFiles = false;
  options.loopStackBytes = input.stackBytes;
  tarnwick::lsp::Server server(
      [&](char* data, std::size_t size) {
        const std::size_t take = std::min(size, input.size - at);
        if (take > 0) std::memcpy(data, input.data + at, take);
        at += take;
        return take;
      },
      [](std::string_view) { return true; }, options);
  return server.run();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  // Deep nesting needs a large stack, as the server itself has.
  constexpr std::size_t stackBytes = std::size_t{256} << 20;
  Input input{data, size, 0};
  tarnwick::platform::runWithStack(stackBytes, serveOne, &input,
                                   &input.stackBytes);
  return 0;
}
