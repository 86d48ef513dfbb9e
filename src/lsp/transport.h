// The protocol's base layer: messages framed by a Content-Length header,
// read from a byte source and written to a byte sink.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace tarnwick::lsp {

// Reads size bytes into data, fewer only at the end of the input (as fread
// does); the reader asks for no byte before it needs it.
using ByteSource = std::function<std::size_t(char* data, std::size_t size)>;
// Writes all of the bytes; false when they cannot be written.
using ByteSink = std::function<bool(std::string_view bytes)>;

class MessageReader {
 public:
  explicit MessageReader(ByteSource source) : source_(std::move(source)) {}

  enum class Result {
    message,    // body holds one message's content
    malformed,  // a header block without a usable Content-Length or with a
                // line over kLongestLine bytes, or a body too large to hold
    end,        // the input ended
  };
  // After a header block without a usable length, whatever body came with
  // it is skipped: the next message starts at the next "Content-Length:"
  // (in any case), wherever it is, so that one bad header costs one
  // message and not every later one.
  Result next(std::string& body);

  // The largest body kept: a document of a gigabyte is far beyond any
  // source file, and the bytes of a larger one are read and dropped.
  static constexpr std::size_t kLargestBody = std::size_t{1} << 30;

 private:
  // One header line without its line break; false at the end of the input.
  // A line longer than kLongestLine is cut there.
  bool readLine(std::string& line, bool& tooLong);
  static constexpr std::size_t kLongestLine = 1 << 16;
  // Skips bytes up to and with the next "Content-Length:"; false at the
  // end of the input.
  bool skipToLength();

  ByteSource source_;
  bool resynchronize_ = false;  // the last header block was malformed
};

class MessageWriter {
 public:
  explicit MessageWriter(ByteSink sink) : sink_(std::move(sink)) {}
  // Frames and writes one message; safe from several threads. False once
  // the output has failed.
  bool write(std::string_view content);

 private:
  std::mutex mutex_;
  ByteSink sink_;
  bool failed_ = false;
};

}  // namespace tarnwick::lsp
