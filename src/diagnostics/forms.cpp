/*
 * Renders reports as text for other programs, in four layouts that share one set of helpers. Text
 * from the input passes through appendShown first and only then through the escaping of the target
 * format, so that the second step sees printable UTF-8 alone. placeOf runs earlier, to turn a byte
 * range into the lines and columns that the writers print. The string writers append to what the
 * caller's string already holds and keep no state between calls; the stream versions build a whole
 * string and hand it over at once. The SARIF output goes through a small writer class that tracks
 * commas and indentation, while the plain JSON array is put together by hand to keep one object
 * per line.
 */
#include "diagnostics/forms.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "tarnwick/syntax.h"

namespace tarnwick::diagnostics {
namespace {

// Indexed by the numeric value of Kind, so the entries must stand in the order of the enumerators,
// counted from 0. The SARIF rule indexes rest on the same order.
constexpr KindInfo kKinds[] = {
#define DIAGNOSTIC_KIND(Name, kind, ruleId, title, message, description) \
  {kind, ruleId, title, message, description},
#include "tarnwick/diagnostic_kinds.def"
};
// Compares the number of entries only; a difference in order would compile.
static_assert(std::size(kKinds) == kKindCount);

constexpr std::string_view kStandardInput = "<stdin>";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kHex[] = "0123456789ABCDEF";

// The view may point into the report, which must outlive it.
std::string_view shownFile(const Report& report) {
  return report.standardInput ? kStandardInput : std::string_view(report.file);
}

std::string_view messageOf(const Report& report) {
  return report.message.empty() ? kindInfo(report.kind).message
                                : std::string_view(report.message);
}

void appendNumber(std::string& out, std::uint64_t value) {
  out += std::to_string(value);
}

// The byte's two upper-case hexadecimal digits.
void appendHex(std::string& out, char byte) {
  // Where char is signed, a byte such as 0xE9 is negative and would index kHex out of bounds. As
  // unsigned it gives 14 and 9, so "E9".
  const auto value = static_cast<unsigned char>(byte);
  out += kHex[value >> 4];
  out += kHex[value & 0xF];
}

// The offset of the first byte of the line that holds `offset` (at most the
// text's size).
std::size_t lineStart(std::string_view text, std::size_t offset) {
  // Only the byte before the position is tested, so a line feed belongs to the line it ends: in
  // "ab\ncd" offset 2 gives 0 and offset 3 gives 3.
  std::size_t at = std::min(offset, text.size());
  while (at > 0 && text[at - 1] != '\n') --at;
  return at;
}

// The length of the printable character at text[at], or 0 when the byte
// there is to be written as \xNN.
std::size_t printableLength(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  // Tab and line feed count as not printable here, so a caller that wants to lay them out must
  // test for them first, as writeGcc does with tabs.
  if (byte < 0x80) return byte >= 0x20 && byte != 0x7F ? 1 : 0;
  const std::size_t length = utf8SequenceLength(text, at);
  // A length of 0 means that no valid sequence starts here. The test must come before the decoding
  // on the next line.
  if (length == 0) return 0;
  const char32_t c = utf8CodePoint(text, at);
  // ASCII has been dealt with above, so the first test catches U+0080 to U+009F.
  if (c < 0xA0 || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
      (c >= 0x2066 && c <= 0x2069))
    return 0;
  return length;
}

// The columns a printable character takes on a terminal: none for the
// combining marks and the characters of no width, two for the wide East
// Asian ones, else one.
std::size_t displayWidth(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  // Both ends of a range are included. No range of this table overlaps one of kWide, so the order
  // of the two searches does not affect the result.
  static constexpr Range kNone[] = {
      {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
      {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
  };
  static constexpr Range kWide[] = {
      {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
      {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
      {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},
      {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
      {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
  };
  // Neither table has an entry below U+0300, so Latin text skips both searches.
  if (c < 0x300) return 1;
  for (const Range& range : kNone)
    if (c >= range.first && c <= range.last) return 0;
  for (const Range& range : kWide)
    if (c >= range.first && c <= range.last) return 2;
  return 1;
}

// GitHub's escapes of a workflow command: "%", CR and LF, and in a
// property also ":" and ",".
void appendGithubEscaped(std::string& out, std::string_view text,
                         bool property) {
  // The percent sign has to be escaped as well, or a message that holds the text "%0A" would be
  // read back as a line break. "50%" becomes "50%25".
  for (const char c : text) {
    if (c == '%' || c == '\r' || c == '\n' ||
        (property && (c == ':' || c == ','))) {
      out += '%';
      appendHex(out, c);
    } else {
      out += c;
    }
  }
}

// appendShown has already turned CR and LF into the visible text \x0D and \x0A, so on this path
// the escaping only meets "%" and, in a property, ":" and ",".
void appendShownGithub(std::string& out, std::string_view text, bool property) {
  std::string shown;
  appendShown(shown, text);
  appendGithubEscaped(out, shown, property);
}

// The backslash that appendShown writes is doubled by the JSON escaping: a tab byte is output as
// \\x09 and a JSON reader gets the four characters \x09.
void appendShownJson(std::string& out, std::string_view text) {
  std::string shown;
  appendShown(shown, text);
  appendJsonString(out, shown);
}

// The components of a path name: what lies between its separators, without
// "." and with ".." taking away the one before it.
std::vector<std::string_view> components(std::string_view path,
                                         bool windowsPaths) {
  // The parts are views into path, which must outlive the result. "/a/./b/../c" gives "a" and "c".
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  // The bound is inclusive so that the last part is handled too; a trailing separator or an empty
  // path gives an empty part there, which is dropped.
  while (at <= path.size()) {
    std::size_t end = at;
    while (end < path.size() && path[end] != '/' &&
           !(windowsPaths && path[end] == '\\'))
      ++end;
    const std::string_view part = path.substr(at, end - at);
    if (part == "..") {
      // A ".." with nothing before it is dropped, so a path cannot climb above its root.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  return parts;
}

bool isAbsolute(std::string_view path, bool windowsPaths) {
  if (!path.empty() && path[0] == '/') return true;
  if (!windowsPaths) return false;
  if (!path.empty() && path[0] == '\\') return true;
  // A drive letter counts only with a separator after it: "C:/x" is absolute, "C:x" is not.
  return path.size() >= 3 &&
         ((path[0] >= 'A' && path[0] <= 'Z') ||
          (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

bool sameComponent(std::string_view a, std::string_view b, bool windowsPaths) {
  if (!windowsPaths) return a == b;
  // The form of std::equal with both ends also compares lengths, so a prefix does not match. Case
  // is folded for ASCII letters only; other bytes must be identical.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return lower(x) == lower(y);
  });
}

// Works byte by byte, so a character of two bytes becomes two escapes, and the result is plain
// ASCII. "/" is kept as the separator; ":" is encoded, so that a relative name such as "a:b" is
// not read as a URI with a scheme.
void appendPercentEncoded(std::string& out, std::string_view text) {
  for (const char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                            c == '_' || c == '~' || c == '/';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      appendHex(out, c);
    }
  }
}

// A JSON document written with an indentation of two spaces per level.
class JsonWriter {
 public:
  // Keeps a reference to out, which must outlive the writer. Callers have to pair each begin with
  // its end and, inside an object, write a key before each value; nothing here checks that.
  explicit JsonWriter(std::string& out) : out_(out) {}

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }
  // Needs an open container, since item() reads the top of empty_. The flag makes the value that
  // follows stay on the key's line.
  void key(std::string_view name) {
    item();
    appendJsonString(out_, name);
    out_ += ": ";
    afterKey_ = true;
  }
  // Writes the bytes as they come apart from JSON escaping, so it is meant for text known to be
  // valid UTF-8; names and messages go through shown().
  void string(std::string_view text) {
    value();
    appendJsonString(out_, text);
  }
  // A text of the input: bytes that are not printable UTF-8 as \xNN.
  void shown(std::string_view text) {
    value();
    appendShownJson(out_, text);
  }
  void number(std::uint64_t number) {
    value();
    appendNumber(out_, number);
  }
  void boolean(bool yes) {
    value();
    out_ += yes ? "true" : "false";
  }
  // "name": {"text": text}
  void message(std::string_view name, std::string_view text) {
    key(name);
    beginObject();
    key("text");
    shown(text);
    endObject();
  }

 private:
  void open(char bracket) {
    // Must run before the push: the comma and the indentation in front of the bracket belong to
    // the enclosing container.
    value();
    out_ += bracket;
    empty_.push_back(true);
  }
  void close(char bracket) {
    const bool empty = empty_.back();
    // Popped before the line break, so the bracket is indented like the line that opened it. A
    // container that got nothing closes on the same line, as "[]".
    empty_.pop_back();
    if (!empty) newline();
    out_ += bracket;
  }
  // Three cases: after a key the separator is already written, in an array the value is an item of
  // its own, and at the top level nothing goes before it.
  void value() {
    if (afterKey_)
      afterKey_ = false;
    else if (!empty_.empty())
      item();
  }
  // Puts the comma before an item rather than after it, so no item needs to know whether another
  // follows.
  void item() {
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
    newline();
  }
  void newline() {
    out_ += '\n';
    out_.append(2 * empty_.size(), ' ');
  }

  std::string& out_;
  std::vector<bool> empty_;  // per open container: nothing in it yet
  bool afterKey_ = false;
};

// Starts with a key, so the caller must have an object open. Standard input has no URI and gets a
// description instead.
void writeArtifactLocation(JsonWriter& json, const Report& report,
                           const SarifOptions& options) {
  json.key("artifactLocation");
  json.beginObject();
  if (report.standardInput) {
    json.message("description", kStandardInput);
  } else {
    const SarifUri uri = sarifUri(report.file, options.windowsPaths);
    json.key("uri");
    json.string(uri.uri);
    // Names the base even when options.sourceRoot is empty and writeSarif therefore writes no
    // definition of it.
    if (uri.relative) {
      json.key("uriBaseId");
      json.string("%SRCROOT%");
    }
  }
  json.endObject();
}

}  // namespace

// There is no range check: kind must be one of the listed values.
const KindInfo& kindInfo(Kind kind) {
  return kKinds[static_cast<std::size_t>(kind)];
}

Place placeOf(std::string_view source, std::size_t offset, std::size_t length,
              std::uint64_t line) {
  // Filled in before the clamping below, so offset and length are recorded just as the caller
  // passed them.
  Place place{line, characterColumn(source, offset), line, 0, offset, length};
  offset = std::min(offset, source.size());
  // offset is clamped first, so the subtraction cannot wrap, and comparing with the rest of the
  // source avoids an overflow of offset + length.
  length = std::min(length, source.size() - offset);
  if (length == 0) {
    place.endColumn = place.column;
    return place;
  }
  // The line of the last byte, and one past the column of the character
  // that holds it (past a line feed that ends the range, on its line).
  const std::size_t last = offset + length - 1;
  place.endLine += static_cast<std::uint64_t>(
      std::count(source.begin() + static_cast<std::ptrdiff_t>(offset),
                 source.begin() + static_cast<std::ptrdiff_t>(last), '\n'));
  // After a line feed, the column at offset + length would be that of the next line. For all of
  // "ab\n" the feed is in column 3, so endColumn is 4.
  place.endColumn = source[last] == '\n'
                        ? characterColumn(source, last) + 1
                        : characterColumn(source, offset + length);
  return place;
}

// A byte that cannot be shown moves the scan on by one only, so a valid character right after a
// broken sequence is still recognised. Backslashes in the text are not escaped, so the result is
// for reading and cannot be decoded back.
void appendShown(std::string& out, std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = printableLength(text, at);
    if (length == 0) {
      out += "\\x";
      appendHex(out, text[at]);
      ++at;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
}

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      appendHex(out, c);
    } else {
      out += c;
    }
  }
  out += '"';
}

void writeGcc(std::string& out, const Report& report) {
  appendShown(out, shownFile(report));
  if (!report.place) {
    out += ": error: ";
    appendShown(out, messageOf(report));
    out += '\n';
    return;
  }
  const Place& place = *report.place;
  out += ':';
  appendNumber(out, place.line);
  out += ':';
  appendNumber(out, place.column);
  out += ": error: ";
  appendShown(out, messageOf(report));
  out += '\n';

  // The line that holds the range's first byte, as it is shown.
  const std::string_view source = report.source;
  // Clamped to the source, so a place beyond its end puts the caret after the last line instead of
  // reading outside the text.
  const std::size_t offset = std::min(place.offset, source.size());
  const std::size_t rangeEnd =
      offset + std::min(place.length, source.size() - offset);
  const std::size_t start = lineStart(source, offset);
  const void* feed =
      std::memchr(source.data() + start, '\n', source.size() - start);
  const std::size_t end =
      feed == nullptr ? source.size()
                      : static_cast<std::size_t>(
                            static_cast<const char*>(feed) - source.data());
  std::size_t shownEnd = end;
  // Only a carriage return right before the feed is dropped; others are shown as \x0D. The test
  // end > start keeps an empty line from looking at a byte before its start.
  if (feed != nullptr && end > start && source[end - 1] == '\r') --shownEnd;
  std::size_t at = start == 0 && source.starts_with(kByteOrderMark)
                       ? kByteOrderMark.size()
                       : start;

  // Columns of the line as written, counted from 0.
  std::size_t column = 0;
  std::size_t caretStart = 0;
  bool caretFound = false;
  std::size_t caretEnd = 0;
  while (at < shownEnd) {
    std::size_t length = printableLength(source, at);
    std::size_t width;
    // Must come before the test for length 0, because printableLength gives 0 for a tab as well.
    // At column 3 the width is 5, at column 8 it is 8.
    if (source[at] == '\t') {
      length = 1;
      width = 8 - column % 8;
      out.append(width, ' ');
    } else if (length == 0) {
      length = 1;
      // The four characters of \xNN.
      width = 4;
      appendShown(out, source.substr(at, 1));
    } else {
      width = length == 1 ? 1 : displayWidth(utf8CodePoint(source, at));
      out.append(source.substr(at, length));
    }
    // Takes the first character that ends after offset, so an offset inside a multi-byte
    // character, or inside a skipped byte order mark, still gets its caret under a whole
    // character.
    if (!caretFound && offset < at + length) {
      caretStart = column;
      caretFound = true;
    }
    column += width;
    // Grows with each character that begins before the end of the range. With "\tif x", offset 1
    // and length 2, the tab takes columns 0 to 7, caretStart is 8 and caretEnd reaches 10: eight
    // spaces, "^" and one "~".
    if (at < rangeEnd) caretEnd = column;
    at += length;
  }
  out += '\n';
  // The range begins at or after the end of what is shown, for instance on the line feed: the
  // caret goes one past the last character.
  if (!caretFound) caretStart = column;
  // A range that goes on past what is shown of the line: to its end.
  if (rangeEnd > shownEnd) caretEnd = column;
  // An empty range or a combining mark has no width; this keeps the caret at one column and the
  // count of "~" below from wrapping.
  caretEnd = std::max(caretEnd, caretStart + 1);
  out.append(caretStart, ' ');
  out += '^';
  out.append(caretEnd - caretStart - 1, '~');
  out += '\n';
}

// Works on the text of the names alone, without asking the file system, so symbolic links are not
// resolved. Whenever no relative name can be formed, the file comes back unchanged. With workspace
// "/w/repo" and working directory "/w/repo/src", "../a.c" becomes "a.c".
std::string githubPath(std::string_view file, const GithubPaths& paths) {
  const bool windowsPaths = paths.windowsPaths;
  if (paths.workspace.empty() || !isAbsolute(paths.workspace, windowsPaths))
    return std::string(file);
  std::string absolute;
  if (isAbsolute(file, windowsPaths)) {
    absolute = file;
  } else if (!paths.workingDirectory.empty()) {
    absolute = paths.workingDirectory;
    absolute += '/';
    absolute += file;
  } else {
    return std::string(file);
  }
  // Both lists hold views, path's into absolute, which must therefore not change until relative is
  // built.
  const std::vector<std::string_view> base =
      components(paths.workspace, windowsPaths);
  const std::vector<std::string_view> path = components(absolute, windowsPaths);
  // A name with no more components than the workspace cannot lie under it; the workspace itself
  // has no relative name either.
  if (path.size() <= base.size()) return std::string(file);
  // Comparing whole components keeps "/w/repo2/a.c" from passing as a file under "/w/repo".
  for (std::size_t i = 0; i < base.size(); ++i)
    if (!sameComponent(base[i], path[i], windowsPaths))
      return std::string(file);
  std::string relative;
  for (std::size_t i = base.size(); i < path.size(); ++i) {
    if (i > base.size()) relative += '/';
    relative += path[i];
  }
  return relative;
}

void writeGithub(std::string& out, const Report& report,
                 const GithubPaths& paths) {
  out += "::error file=";
  if (report.standardInput)
    appendShownGithub(out, kStandardInput, true);
  else
    appendShownGithub(out, githubPath(report.file, paths), true);
  if (report.place) {
    const Place& place = *report.place;
    // Place's end is one past the range, while the command wants the last column. The test for 0
    // prevents a wrap to a huge number.
    std::size_t last = place.endColumn > 0 ? place.endColumn - 1 : 0;
    // For an empty range at column 5 the subtraction gives 4, before the start; it is raised to 5.
    // On a later line the end may well be left of the start column, so there only the minimum of 1
    // applies.
    if (place.endLine <= place.line) last = std::max(last, place.column);
    last = std::max<std::size_t>(last, 1);
    out += ",line=";
    appendNumber(out, place.line);
    out += ",col=";
    appendNumber(out, place.column);
    out += ",endLine=";
    appendNumber(out, std::max(place.endLine, place.line));
    out += ",endColumn=";
    appendNumber(out, last);
  }
  out += ",title=tarnwick ";
  appendGithubEscaped(out, kindInfo(report.kind).title, true);
  out += " error::";
  // In the message part ":" and "," have no special meaning and stay as they are.
  appendShownGithub(out, messageOf(report), false);
  out += '\n';
}

void writeJson(std::string& out, std::span<const Report> reports) {
  if (reports.empty()) {
    out += "[]\n";
    return;
  }
  out += "[\n";
  bool first = true;
  for (const Report& report : reports) {
    if (!first) out += ",\n";
    first = false;
    const auto field = [&](std::string_view name) {
      // The field "file" also opens the object, so it must be written first and once per report.
      out += name == "file" ? "  {" : ", ";
      appendJsonString(out, name);
      out += ": ";
    };
    // The value argument is evaluated even when present is false, which is why the calls below
    // pass 0 instead of reading through a null place.
    const auto number = [&](std::string_view name, bool present,
                            std::uint64_t value) {
      field(name);
      if (present)
        appendNumber(out, value);
      else
        out += "null";
    };
    const auto text = [&](std::string_view name,
                          const std::optional<std::string>& value) {
      field(name);
      if (value)
        appendShownJson(out, *value);
      else
        out += "null";
    };
    const Place* place = report.place ? &*report.place : nullptr;
    field("file");
    appendShownJson(out, shownFile(report));
    field("kind");
    appendJsonString(out, kindInfo(report.kind).kind);
    field("message");
    appendShownJson(out, messageOf(report));
    number("line", place, place ? place->line : 0);
    number("column", place, place ? place->column : 0);
    number("endLine", place, place ? place->endLine : 0);
    number("endColumn", place, place ? place->endColumn : 0);
    number("reportedLine", report.reportedLine.has_value(),
           report.reportedLine.value_or(0));
    number("offset", place, place ? place->offset : 0);
    number("length", place, place ? place->length : 0);
    text("expected", report.expected);
    text("received", report.received);
    if (report.reason) text("reason", report.reason);
    out += '}';
  }
  out += "\n]\n";
}

void writeJson(std::ostream& out, std::span<const Report> reports) {
  std::string text;
  writeJson(text, reports);
  out << text;
}

SarifUri sarifUri(std::string_view file, bool windowsPaths) {
  std::string path(file);
  // Elsewhere a backslash is an ordinary character of a name and ends up as %5C.
  if (windowsPaths) std::replace(path.begin(), path.end(), '\\', '/');
  SarifUri result;
  if (!isAbsolute(path, windowsPaths)) {
    std::string_view rest = path;
    // The slashes after "./" go too, since ".//a" would otherwise leave "/a", which reads as an
    // absolute path. A leading ".." is kept.
    while (rest.starts_with("./")) {
      rest.remove_prefix(2);
      while (rest.starts_with('/')) rest.remove_prefix(1);
    }
    appendPercentEncoded(result.uri, rest);
    result.relative = true;
    return result;
  }
  result.uri = "file://";
  std::string_view rest = path;
  if (windowsPaths && rest.starts_with("//")) {
    rest.remove_prefix(2);  // \\server\share\...: file://server/share/...
  } else if (windowsPaths && rest.size() >= 2 && rest[1] == ':') {
    result.uri += '/';
    result.uri += rest.substr(0, 2);
    rest.remove_prefix(2);
  }
  appendPercentEncoded(result.uri, rest);
  return result;
}

void writeSarif(std::string& out, std::span<const Report> reports,
                const SarifOptions& options) {
  JsonWriter json(out);
  json.beginObject();
  json.key("$schema");
  json.string(
      "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"
      "sarif-schema-2.1.0.json");
  json.key("version");
  json.string("2.1.0");
  json.key("runs");
  json.beginArray();
  json.beginObject();

  json.key("tool");
  json.beginObject();
  json.key("driver");
  json.beginObject();
  json.key("name");
  json.string("tarnwick");
  json.key("version");
  json.shown(options.version);
  if (!options.informationUri.empty()) {
    json.key("informationUri");
    json.shown(options.informationUri);
  }
  json.key("rules");
  json.beginArray();
  // Written in table order, which is what lets the results and notifications below use the kind's
  // number as the rule's index.
  for (const KindInfo& kind : kKinds) {
    json.beginObject();
    json.key("id");
    json.string(kind.ruleId);
    json.message("shortDescription", kind.description);
    json.key("defaultConfiguration");
    json.beginObject();
    json.key("level");
    json.string("error");
    json.endObject();
    json.endObject();
  }
  json.endArray();
  json.endObject();
  json.endObject();

  // One report without a place is enough to mark the run as not successful. Such reports become
  // notifications and the others results, so each report appears once.
  const bool notified = std::any_of(reports.begin(), reports.end(),
                                    [](const Report& r) { return !r.place; });
  json.key("invocations");
  json.beginArray();
  json.beginObject();
  json.key("executionSuccessful");
  json.boolean(!notified);
  if (notified) {
    json.key("toolExecutionNotifications");
    json.beginArray();
    for (const Report& report : reports) {
      if (report.place) continue;
      json.beginObject();
      json.key("level");
      json.string("error");
      json.message("message", messageOf(report));
      json.key("locations");
      json.beginArray();
      json.beginObject();
      json.key("physicalLocation");
      json.beginObject();
      writeArtifactLocation(json, report, options);
      json.endObject();
      json.endObject();
      json.endArray();
      json.key("associatedRule");
      json.beginObject();
      json.key("id");
      json.string(kindInfo(report.kind).ruleId);
      json.key("index");
      json.number(static_cast<std::uint64_t>(report.kind));
      json.endObject();
      json.endObject();
    }
    json.endArray();
  }
  json.endObject();
  json.endArray();

  if (!options.sourceRoot.empty()) {
    SarifUri root = sarifUri(options.sourceRoot, options.windowsPaths);
    if (!root.uri.ends_with('/')) root.uri += '/';
    json.key("originalUriBaseIds");
    json.beginObject();
    json.key("%SRCROOT%");
    json.beginObject();
    json.key("uri");
    json.string(root.uri);
    json.endObject();
    json.endObject();
  }
  // Sets the unit of the column numbers below: a character above U+FFFF counts as one, where
  // UTF-16 units would make it two.
  json.key("columnKind");
  json.string("unicodeCodePoints");

  json.key("results");
  json.beginArray();
  for (const Report& report : reports) {
    if (!report.place) continue;
    const Place& place = *report.place;
    json.beginObject();
    json.key("ruleId");
    json.string(kindInfo(report.kind).ruleId);
    json.key("ruleIndex");
    json.number(static_cast<std::uint64_t>(report.kind));
    json.key("level");
    json.string("error");
    json.message("message", messageOf(report));
    json.key("locations");
    json.beginArray();
    json.beginObject();
    json.key("physicalLocation");
    json.beginObject();
    writeArtifactLocation(json, report, options);
    json.key("region");
    json.beginObject();
    json.key("startLine");
    json.number(place.line);
    json.key("startColumn");
    json.number(place.column);
    json.key("endLine");
    json.number(place.endLine);
    // SARIF also takes the end column as one past the range, so it is written without the
    // subtraction that writeGithub does.
    json.key("endColumn");
    json.number(place.endColumn);
    json.key("byteOffset");
    json.number(place.offset);
    json.key("byteLength");
    json.number(place.length);
    json.endObject();
    json.endObject();
    json.endObject();
    json.endArray();
    json.endObject();
  }
  json.endArray();

  json.endObject();
  json.endArray();
  json.endObject();
  out += '\n';
}

void writeSarif(std::ostream& out, std::span<const Report> reports,
                const SarifOptions& options) {
  std::string text;
  writeSarif(text, reports, options);
  out << text;
}

}  // namespace tarnwick::diagnostics
