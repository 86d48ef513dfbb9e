/*
 * Turns a byte stream into message bodies and bodies back into framed bytes. Reading goes header
 * line by header line up to an empty line, then takes exactly the stated number of body bytes, so
 * the source is left at the next header. A header block that gives no usable length sets a flag,
 * and the following read first searches for the next length header. Writing holds a mutex for the
 * whole frame, so messages from several threads don't interleave.
 */
#include "lsp/transport.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tarnwick::lsp {

bool MessageReader::readLine(std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  char c;
  std::size_t got = 0;
  // One byte at a time, since reading ahead would swallow the start of the body.
  while ((got = source_(&c, 1)) == 1 && c != '\n') {
    if (line.size() < kLongestLine)
      line += c;
    else
      tooLong = true;
  }
  // A last line cut off by the end of the input still counts; the call after it returns false.
  if (got == 0 && line.empty()) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool MessageReader::skipToLength() {
  static constexpr std::string_view wanted = "content-length:";
  std::size_t matched = 0;
  char c;
  while (matched < wanted.size()) {
    if (source_(&c, 1) != 1) return false;
    const char lower =
        static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The name's first letter comes nowhere else in it: a mismatch starts
    // the match again at most at this byte.
    if (lower == wanted[matched])
      ++matched;
    else
      matched = lower == wanted[0] ? 1 : 0;
  }
  return true;
}

MessageReader::Result MessageReader::next(std::string& body) {
  // The header block: lines up to an empty one. Only Content-Length
  // matters; Content-Type is always utf-8 JSON in practice.
  std::string line;
  bool sawHeader = false, usable = false, tooLong = false;
  std::size_t length = 0;
  bool resumed = false;
  if (resynchronize_) {
    resynchronize_ = false;
    if (!skipToLength()) return Result::end;
    resumed = true;
  }
  for (;;) {
    bool longLine = false;
    if (!readLine(line, longLine)) return Result::end;
    if (resumed) {
      // The search consumed the name, so " 12" becomes "Content-Length: 12" again and parses like
      // any other header.
      line.insert(0, "Content-Length:");
      resumed = false;
    }
    tooLong = tooLong || longLine;
    if (line.empty()) {
      if (!sawHeader) continue;  // blank lines between messages
      break;
    }
    sawHeader = true;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
      return static_cast<char>(std::tolower(c));
    });
    if (name != "content-length") continue;
    std::size_t i = colon + 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // A repeated header replaces the earlier value, even a usable one with an unusable one.
    usable = i < line.size();
    length = 0;
    for (; i < line.size() && usable; ++i) {
      if (line[i] == ' ' || line[i] == '\t') break;
      // Tested before the multiplication, which keeps a long run of digits from wrapping a 64-bit
      // length.
      if (line[i] < '0' || line[i] > '9' || length > (kLargestBody * 16)) {
        usable = false;
        break;
      }
      length = length * 10 + static_cast<std::size_t>(line[i] - '0');
    }
  }
  if (!usable || tooLong) {
    resynchronize_ = true;
    return Result::malformed;
  }

  const bool keep = length <= kLargestBody;
  body.clear();
  // Beyond 64 MiB, memory grows only as bytes arrive, whatever length the header states.
  if (keep) body.reserve(std::min(length, std::size_t{64} << 20));
  char block[1 << 16];
  while (length > 0) {
    const std::size_t want = std::min(length, sizeof block);
    const std::size_t got = source_(block, want);
    if (keep) body.append(block, got);
    if (got < want) return Result::end;
    length -= got;
  }
  return keep ? Result::message : Result::malformed;
}

bool MessageWriter::write(std::string_view content) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (failed_) return false;
  std::string framed =
      "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n";
  framed += content;
  // A failed write may leave a partial frame, so failure is permanent.
  if (!sink_(framed)) failed_ = true;
  return !failed_;
}

}  // namespace tarnwick::lsp
