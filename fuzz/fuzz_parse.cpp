// libFuzzer target: arbitrary bytes through the scanner, the parser and both
// tree writers, then freed. The first byte chooses the dialect, so that every
// version gate and both leniencies are exercised.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

#include "driver/platform.h"
#include "lexer/tokenizer.h"
#include "parser/parser.h"

namespace {

// Counts what is written and throws it away.
class NullBuffer : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

struct Input {
  const std::uint8_t* data;
  std::size_t size;
};

int checkOne(void* raw) {
  const Input& input = *static_cast<const Input*>(raw);
  if (input.size == 0) return 0;
  const std::uint8_t settings = input.data[0];
  static const int versions[] = {22, 30, 31, 32};
  tarnwick::ModelicaTokenizer tokenizer(
      (settings & 4) == 0, versions[settings & 3], (settings & 8) != 0,
      (settings & 16) != 0);
  std::string message;
  if (!tokenizer.tokenize(input.data + 1, input.size - 1, message)) return 0;
  tarnwick::ModelicaParser parser(tokenizer);
  auto tree = parser.parse(message);
  if (!tree) {
    (void)parser.errorLine();
    return 0;
  }
  NullBuffer sink;
  std::ostream out(&sink);
  tree->writeFunctionCall(out, 0);
  tree->writeMFormat(out, 0);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  Input input{data, size};
  // Deep nesting needs a large stack, as the program itself has, and the
  // nesting limit that fits it.
  constexpr std::size_t stackBytes = std::size_t{256} << 20;
  tarnwick::ModelicaParser::fitNestingToStack(stackBytes);
  return tarnwick::platform::runWithStack(stackBytes, checkOne, &input,
                                          nullptr);
}
