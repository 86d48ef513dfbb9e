// A byte buffer in front of an output stream: the tree writers append to it
// and it hands the stream large blocks, so writing runs at memory speed.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace tarnwick {

class OutputBuffer {
 public:
  explicit OutputBuffer(std::ostream& out) : out_(out) {
    text.reserve(kBlock + kBlock / 4);
  }
  ~OutputBuffer() { flush(); }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Callers append here, then call endLine or flushIfFull.
  std::string text;

  void spaces(std::size_t count) {
    text.append(count, ' ');
    flushIfFull();
  }
  void endLine() {
    text += '\n';
    flushIfFull();
  }
  void flushIfFull() {
    if (text.size() >= kBlock) flush();
  }
  void flush() {
    if (!text.empty())
      out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
  }

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  std::ostream& out_;
};

}  // namespace tarnwick
