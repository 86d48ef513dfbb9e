// The forms of the messages for other programs: one table of exact output
// per form over the same diagnostics, and the names, URIs and escapes they
// are made of.
#include "diagnostics/forms.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::diagnostics {
namespace {

// The name ties a report to its rows in the tables of expected output, which hold the same names
// in the same order, and it is the key that report() looks up.
struct Case {
  const char* name;
  Report report;
};

// A diagnostic in `source` (a literal, which lives on) at the range of
// `length` bytes at `offset`, which begins on `line`.
Report at(std::string file, Kind kind, std::string message,
          std::string_view source, std::size_t offset, std::size_t length,
          std::uint64_t line, std::uint64_t reportedLine) {
  Report report;
  report.file = std::move(file);
  report.kind = kind;
  report.message = std::move(message);
  report.reportedLine = reportedLine;
  report.place = placeOf(source, offset, length, line);
  report.source = source;
  return report;
}

// In the cases below only syntax errors pass through here; the others leave both texts unset, and
// the json form writes null for them.
Report syntax(Report report, std::string expected, std::string received) {
  report.expected = std::move(expected);
  report.received = std::move(received);
  return report;
}

// Built once, on the first call, and const from then on, so report() can hand out references into
// it. The order is shared with the four tables, and JsonForm.Document also picks rows 0 and 7 by
// number: a case put in the middle shifts them and has to be added to the tables at the same
// position.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = [] {
    std::vector<Case> list;
    // `model Spring` and its line feed take 13 bytes and `:=` stands at column 10, so the offset
    // is 13 + 9 = 22.
    list.push_back(
        {"syntax error",
         syntax(at("spring.mo", Kind::syntax, "expected `=` but received `:=`",
                   "model Spring\n  Real x := 1;\nend Spring;\n", 22, 2, 2, 2),
                "`=`", "`:=`")});
    // The tab counts as one column in the position, so `@` is at column 11 and byte 8 + 10 = 18.
    // The caret of the gcc form goes by the width on the screen instead, where the tab fills 8
    // columns and `@` is the 18th.
    list.push_back({"lexical error after a tab",
                    at("tab.mo", Kind::lexical, "\"@\" unexpected",
                       "model T\n\tReal x = @;\nend T;\n", 18, 1, 2, 2)});
    // An unexpected character of two bytes after a character of three and
    // a byte that is not UTF-8.
    list.push_back(
        {"lexical error after non-ASCII text",
         at("gr\xC3\xBC\xC3\x9F"
            "e.mo",
            Kind::lexical, "\"\xC2\xA4\" unexpected",
            "model G\n  s = \"\xE2\x82\xAC\xFF\" \xC2\xA4;\nend G;\n", 21, 2, 2,
            2)});
    // Both bytes are shown as escapes of four characters. The range covers one byte, yet the gcc
    // form underlines all of `\xFF`, hence `^~~~`.
    list.push_back(
        {"invalid byte", at("bad.mo", Kind::lexical, "\"\xFF\" unexpected",
                            "model B\n  \xFF\x01\nend B;\n", 10, 1, 2, 2)});
    // An empty range at byte 17 (8 + 9), the line feed after `Real x;`. Its end equals its start,
    // column 10, in the forms that give an end, and the gcc form still draws one caret, just past
    // the semicolon.
    list.push_back(
        {"end of the input", syntax(at("short.mo", Kind::syntax,
                                       "expected `end` but received `<EOF>`",
                                       "model S\n  Real x;\n", 17, 0, 2, 2),
                                    "`end`", "`<EOF>`")});
    Report standardInput =
        syntax(at("", Kind::syntax, "expected identifier but received `1`",
                  "model M\r\n  Real 1;\r\nend M;\r\n", 16, 1, 2, 2),
               "identifier", "`1`");
    // With the flag set the forms name the input `<stdin>`; SARIF gives that as a description,
    // without a URI.
    standardInput.standardInput = true;
    list.push_back({"standard input", standardInput});
    list.push_back(
        {"over lines", at("comment.mo", Kind::lexical, "`<EOF>` unexpected",
                          "model C\n  /* never\n  closed\n", 10, 18, 2, 3)});
    // Has neither a place nor a message: the forms write the kind's own `could not open`, and they
    // leave out the position or, in json, write null for it.
    Report missing;
    missing.file = "missing.mo";
    missing.kind = Kind::open;
    list.push_back({"cannot be opened", missing});
    list.push_back({"escapes", syntax(at("odd: a,b%.mo", Kind::syntax,
                                         "expected `;` but received `\"%\n\"`",
                                         "a \"%\n\"", 2, 4, 1, 1),
                                      "`;`", "`\"%\n\"`")});
    return list;
  }();
  return all;
}

// `output` is compared as a whole, except in SarifForm.Results, which looks for it inside the log
// and passes over a row where it is empty.
struct Expected {
  const char* name;
  const char* output;
};

const Report& report(const char* name) {
  for (const Case& c : cases())
    if (std::string_view(c.name) == name) return c.report;
  // Not fatal, as a function that returns a value cannot use FAIL or ASSERT. The first case stands
  // in so that the caller has a valid reference, and the test is marked as failed all the same.
  ADD_FAILURE() << "no case " << name;
  return cases().front().report;
}

// Every case has its line in every table.
template <std::size_t N>
void expectEveryCase(const Expected (&table)[N]) {
  // The sizes are compared first because the loop indexes cases() up to N. A failed ASSERT leaves
  // this helper only; the calling test goes on to its own loop.
  ASSERT_EQ(N, cases().size());
  for (std::size_t i = 0; i < N; ++i)
    EXPECT_STREQ(table[i].name, cases()[i].name);
}

constexpr Expected kGcc[] = {
    {"syntax error",
     "spring.mo:2:10: error: expected `=` but received `:=`\n"
     "  Real x := 1;\n"
     "         ^~\n"},
    {"lexical error after a tab",
     "tab.mo:2:11: error: \"@\" unexpected\n"
     "        Real x = @;\n"
     "                 ^\n"},
    {"lexical error after non-ASCII text",
     "gr\xC3\xBC\xC3\x9F"
     "e.mo:2:12: error: \"\xC2\xA4\" unexpected\n"
     "  s = \"\xE2\x82\xAC\\xFF\" \xC2\xA4;\n"
     "              ^\n"},
    {"invalid byte",
     "bad.mo:2:3: error: \"\\xFF\" unexpected\n"
     "  \\xFF\\x01\n"
     "  ^~~~\n"},
    {"end of the input",
     "short.mo:2:10: error: expected `end` but received `<EOF>`\n"
     "  Real x;\n"
     "         ^\n"},
    {"standard input",
     "<stdin>:2:8: error: expected identifier but received `1`\n"
     "  Real 1;\n"
     "       ^\n"},
    {"over lines",
     "comment.mo:2:3: error: `<EOF>` unexpected\n"
     "  /* never\n"
     "  ^~~~~~~~\n"},
    {"cannot be opened", "missing.mo: error: could not open\n"},
    {"escapes",
     "odd: a,b%.mo:1:3: error: expected `;` but received `\"%\\x0A\"`\n"
     "a \"%\n"
     "  ^~\n"},
};

TEST(GccForm, Cases) {
  expectEveryCase(kGcc);
  for (const Expected& expected : kGcc) {
    SCOPED_TRACE(expected.name);
    std::string out;
    writeGcc(out, report(expected.name));
    EXPECT_EQ(out, expected.output);
  }
}

// The caret line counts the columns of the line as a terminal shows it.
TEST(GccForm, CaretLine) {
  struct Line {
    const char* name;
    std::string_view source;
    std::size_t offset;
    std::size_t length;
    const char* shown;
  };
  // In the first row the quote, two characters of width 2, the quote and the space make 7 columns
  // before the caret. The combining mark adds none, so 2 columns precede that caret. Tabs go to
  // the next multiple of 8: `c` stands after 8 columns and `@` after 16. The quoted range is 10
  // wide, 8 up to the tab stop plus `b` and the quote. A control character takes the width of its
  // escapes, here 2 times 4. A leading byte order mark is neither shown nor counted.
  constexpr Line kLines[] = {
      {"wide characters", "\"\xE6\x97\xA5\xE6\x9C\xAC\" @", 9, 1,
       "\"\xE6\x97\xA5\xE6\x9C\xAC\" @\n       ^\n"},
      {"combining mark", "e\xCC\x81 @", 4, 1, "e\xCC\x81 @\n  ^\n"},
      {"tab stops", "ab\tc\t@", 5, 1, "ab      c       @\n                ^\n"},
      {"range over a tab", "\"a\tb\"", 0, 5, "\"a      b\"\n^~~~~~~~~~\n"},
      {"byte order mark", "\xEF\xBB\xBF@", 3, 1, "@\n^\n"},
      {"the byte order mark itself", "\xEF\xBB\xBFx", 0, 3, "x\n^\n"},
      {"control character of two bytes", "\xC2\x85@", 2, 1,
       "\\xC2\\x85@\n        ^\n"},
      {"at the line feed", "ab\ncd", 2, 0, "ab\n  ^\n"},
      {"empty input", "", 0, 0, "\n^\n"},
      {"lone carriage return kept", "a\rb", 2, 1, "a\\x0Db\n     ^\n"},
  };
  for (const Line& line : kLines) {
    SCOPED_TRACE(line.name);
    Report r;
    r.file = "f.mo";
    r.kind = Kind::lexical;
    r.message = "m";
    r.source = line.source;
    r.place = placeOf(line.source, line.offset, line.length, 1);
    std::string out;
    writeGcc(out, r);
    // The heading is built from the column that placeOf found, so the table speaks only for the
    // two lines below it, the source and the caret.
    const std::string first =
        "f.mo:1:" + std::to_string(r.place->column) + ": error: m\n";
    // Fatal, because the substr below throws when its start is past the end of `out`.
    ASSERT_EQ(out.substr(0, first.size()), first);
    EXPECT_EQ(out.substr(first.size()), line.shown);
  }
}

// The end column here is the last one inside the range, where json and SARIF give the one after
// it: `:=` from column 10 ends at 11 instead of 12, the open comment at 9 instead of 10. An empty
// range has no last column, so the end of the input keeps its start, 10, and does not fall back to
// 9. Without a place the line and column properties are left out.
constexpr Expected kGithub[] = {
    {"syntax error",
     "::error file=spring.mo,line=2,col=10,endLine=2,endColumn=11,"
     "title=tarnwick syntax error::expected `=` but received `:=`\n"},
    {"lexical error after a tab",
     "::error file=tab.mo,line=2,col=11,endLine=2,endColumn=11,"
     "title=tarnwick lexical error::\"@\" unexpected\n"},
    {"lexical error after non-ASCII text",
     "::error file=gr\xC3\xBC\xC3\x9F"
     "e.mo,line=2,col=12,endLine=2,"
     "endColumn=12,title=tarnwick lexical error::\"\xC2\xA4\" unexpected\n"},
    {"invalid byte",
     "::error file=bad.mo,line=2,col=3,endLine=2,endColumn=3,"
     "title=tarnwick lexical error::\"\\xFF\" unexpected\n"},
    {"end of the input",
     "::error file=short.mo,line=2,col=10,endLine=2,endColumn=10,"
     "title=tarnwick syntax error::expected `end` but received `<EOF>`\n"},
    {"standard input",
     "::error file=<stdin>,line=2,col=8,endLine=2,endColumn=8,"
     "title=tarnwick syntax error::expected identifier but received `1`\n"},
    {"over lines",
     "::error file=comment.mo,line=2,col=3,endLine=3,endColumn=9,"
     "title=tarnwick lexical error::`<EOF>` unexpected\n"},
    {"cannot be opened",
     "::error file=missing.mo,title=tarnwick open error::could not open\n"},
    // "%" escaped everywhere, ":" and "," in the properties only; the line
    // feed of the message was made \x0A before.
    {"escapes",
     "::error file=odd%3A a%2Cb%25.mo,line=1,col=3,endLine=2,endColumn=1,"
     "title=tarnwick syntax error::expected `;` but received `\"%25\\x0A\"`\n"},
};

TEST(GithubForm, Cases) {
  expectEveryCase(kGithub);
  for (const Expected& expected : kGithub) {
    SCOPED_TRACE(expected.name);
    std::string out;
    writeGithub(out, report(expected.name));
    EXPECT_EQ(out, expected.output);
  }
}

TEST(GithubForm, RelativeToTheWorkspace) {
  // A copy, since the case itself is shared and const.
  Report r = report("syntax error");
  r.file = "/runner/ws/lib/P/spring.mo";
  std::string out;
  writeGithub(out, r, {"/runner/ws/lib", "/tmp"});
  // 31 is the length of the expected text, so what follows the line number is not compared. The
  // file is absolute, so `/tmp` plays no part in the result.
  EXPECT_EQ(out.substr(0, 31), "::error file=P/spring.mo,line=2");
}

TEST(GithubForm, Paths) {
  struct Path {
    const char* file;
    const char* workspace;
    const char* workingDirectory;
    const char* shown;
  };
  // A relative file is put under the working directory, `.` and `..` are resolved, and the
  // workspace is taken off the front: `../P/a.mo` in `/w/lib/Q` is `/w/lib/P/a.mo` and becomes
  // `P/a.mo`. The match is by whole components, so `/w/library` is not inside `/w/lib`. The file
  // comes back as written when it lies outside, when it is the workspace itself, when the
  // workspace is empty or relative, or when a relative file has no working directory to start
  // from.
  constexpr Path kPaths[] = {
      {"/w/lib/P/a.mo", "/w/lib", "/elsewhere", "P/a.mo"},
      {"/w/lib/P/a.mo", "/w/lib/", "", "P/a.mo"},
      {"P/a.mo", "/w/lib", "/w/lib", "P/a.mo"},
      {"./a.mo", "/w/lib", "/w/lib", "a.mo"},
      {"a.mo", "/w/lib", "/w/lib/P", "P/a.mo"},
      {"../P/a.mo", "/w/lib", "/w/lib/Q", "P/a.mo"},
      {"/w/lib/P/../Q/./a.mo", "/w/lib", "", "Q/a.mo"},
      {"../other/a.mo", "/w/lib", "/w/lib", "../other/a.mo"},
      {"/tmp/a.mo", "/w/lib", "/w/lib", "/tmp/a.mo"},
      {"/w/library/a.mo", "/w/lib", "", "/w/library/a.mo"},
      {"/w/lib", "/w/lib", "", "/w/lib"},
      {"a.mo", "/w/lib", "", "a.mo"},
      {"/w/lib/a.mo", "", "/w/lib", "/w/lib/a.mo"},
      {"/w/lib/a.mo", "lib", "/w", "/w/lib/a.mo"},
  };
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.file);
    GithubPaths paths{path.workspace, path.workingDirectory};
    // Set here so that the rows do not depend on the default.
    paths.windowsPaths = false;
    EXPECT_EQ(githubPath(path.file, paths), path.shown);
  }
  GithubPaths windows{"D:\\a\\lib\\lib", "D:\\a\\lib\\lib"};
  windows.windowsPaths = true;
  EXPECT_EQ(githubPath("P\\a.mo", windows), "P/a.mo");
  // Windows paths match without regard to case; the part that is left keeps its case and has its
  // backslashes turned into slashes. A file on another drive, as in the next check, is returned
  // untouched, backslashes included.
  EXPECT_EQ(githubPath("d:\\A\\LIB\\lib\\P\\a.mo", windows), "P/a.mo");
  EXPECT_EQ(githubPath("C:\\x\\a.mo", windows), "C:\\x\\a.mo");
}

// `offset` and `length` count bytes, the columns count characters: `¤` has length 2 but goes from
// column 12 to 13. A message is escaped twice, first with `\xNN` for bytes that cannot be shown
// and then as JSON, which doubles the backslash, so the byte 0xFF comes out as `\\xFF`. Fields
// without a value keep their key and are written as null.
constexpr Expected kJson[] = {
    {"syntax error",
     R"({"file": "spring.mo", "kind": "syntax", )"
     R"("message": "expected `=` but received `:=`", "line": 2, )"
     R"("column": 10, "endLine": 2, "endColumn": 12, "reportedLine": 2, )"
     R"("offset": 22, "length": 2, "expected": "`=`", "received": "`:=`"})"},
    {"lexical error after a tab",
     R"({"file": "tab.mo", "kind": "lexical", "message": "\"@\" unexpected", )"
     R"("line": 2, "column": 11, "endLine": 2, "endColumn": 12, )"
     R"("reportedLine": 2, "offset": 18, "length": 1, "expected": null, )"
     R"("received": null})"},
    {"lexical error after non-ASCII text",
     "{\"file\": \"gr\xC3\xBC\xC3\x9F"
     "e.mo\", \"kind\": \"lexical\", "
     "\"message\": \"\\\"\xC2\xA4\\\" unexpected\", \"line\": 2, "
     "\"column\": 12, \"endLine\": 2, \"endColumn\": 13, "
     "\"reportedLine\": 2, \"offset\": 21, \"length\": 2, "
     "\"expected\": null, \"received\": null}"},
    {"invalid byte",
     R"({"file": "bad.mo", "kind": "lexical", )"
     R"("message": "\"\\xFF\" unexpected", "line": 2, "column": 3, )"
     R"("endLine": 2, "endColumn": 4, "reportedLine": 2, "offset": 10, )"
     R"("length": 1, "expected": null, "received": null})"},
    {"end of the input",
     R"({"file": "short.mo", "kind": "syntax", )"
     R"("message": "expected `end` but received `<EOF>`", "line": 2, )"
     R"("column": 10, "endLine": 2, "endColumn": 10, "reportedLine": 2, )"
     R"("offset": 17, "length": 0, "expected": "`end`", )"
     R"("received": "`<EOF>`"})"},
    {"standard input",
     R"({"file": "<stdin>", "kind": "syntax", )"
     R"("message": "expected identifier but received `1`", "line": 2, )"
     R"("column": 8, "endLine": 2, "endColumn": 9, "reportedLine": 2, )"
     R"("offset": 16, "length": 1, "expected": "identifier", )"
     R"("received": "`1`"})"},
    {"over lines",
     R"({"file": "comment.mo", "kind": "lexical", )"
     R"("message": "`<EOF>` unexpected", "line": 2, "column": 3, )"
     R"("endLine": 3, "endColumn": 10, "reportedLine": 3, "offset": 10, )"
     R"("length": 18, "expected": null, "received": null})"},
    {"cannot be opened",
     R"({"file": "missing.mo", "kind": "open", "message": "could not open", )"
     R"("line": null, "column": null, "endLine": null, "endColumn": null, )"
     R"("reportedLine": null, "offset": null, "length": null, )"
     R"("expected": null, "received": null})"},
    {"escapes",
     R"({"file": "odd: a,b%.mo", "kind": "syntax", )"
     R"("message": "expected `;` but received `\"%\\x0A\"`", "line": 1, )"
     R"("column": 3, "endLine": 2, "endColumn": 2, "reportedLine": 1, )"
     R"("offset": 2, "length": 4, "expected": "`;`", )"
     R"("received": "`\"%\\x0A\"`"})"},
};

TEST(JsonForm, Cases) {
  expectEveryCase(kJson);
  for (const Expected& expected : kJson) {
    SCOPED_TRACE(expected.name);
    std::string out;
    const Report& r = report(expected.name);
    // A span over the one shared record, without a copy; the array is written around a single
    // record too.
    writeJson(out, std::span<const Report>(&r, 1));
    EXPECT_EQ(out, std::string("[\n  ") + expected.output + "\n]\n");
  }
}

// The system's reason of an input that could not be opened, when the record
// has one, after the other fields; a record without one reads as above.
TEST(JsonForm, Reason) {
  // A copy, so that the shared case stays without a reason, as the table above expects it.
  Report r = report("cannot be opened");
  r.reason = "No such file or directory";
  std::string out;
  writeJson(out, std::span<const Report>(&r, 1));
  EXPECT_EQ(
      out,
      std::string("[\n  ") +
          R"({"file": "missing.mo", "kind": "open", "message": "could not open", )"
          R"("line": null, "column": null, "endLine": null, "endColumn": null, )"
          R"("reportedLine": null, "offset": null, "length": null, )"
          R"("expected": null, "received": null, )"
          R"("reason": "No such file or directory"})"
          "\n]\n");
}

TEST(JsonForm, Document) {
  std::string out;
  // No records give an array that closes on the same line, not one with an empty line inside.
  writeJson(out, {});
  EXPECT_EQ(out, "[]\n");
  const std::vector<Report> two = {report("cannot be opened"),
                                   report("syntax error")};
  std::ostringstream stream;
  writeJson(stream, two);
  // Records keep the order in which they are passed, here row 7 before row 0, and the stream
  // overload has to write the same text as the string one.
  EXPECT_EQ(stream.str(), std::string("[\n  ") + kJson[7].output + ",\n  " +
                              kJson[0].output + "\n]\n");
}

TEST(JsonForm, StringEscapes) {
  std::string out;
  appendJsonString(out, "\x01\t\n\x1F\"\\/\x7F\xC3\xA9");
  EXPECT_EQ(out, "\"\\u0001\\u0009\\u000A\\u001F\\\"\\\\/\x7F\xC3\xA9\"");
}

TEST(Forms, ShownBytes) {
  struct Shown {
    // The text is a view and not a pointer because the last row has a zero byte in its middle,
    // where a C string would end.
    std::string_view text;
    const char* shown;
  };
  // Escapes are made byte by byte, so U+0085 gives two. A sequence passes when it is valid UTF-8
  // and its character can be printed. C0 AF is an overlong form of `/`, ED A0 80 would be the
  // surrogate U+D800, and E2 82 lacks its third byte, so their bytes are all escaped. The line
  // separator and the direction controls are valid, but they can change how the text around them
  // is laid out, and they are escaped too.
  constexpr Shown kShown[] = {
      {"plain `text`", "plain `text`"},
      {"tab\there", "tab\\x09here"},
      {"\r\n", "\\x0D\\x0A"},
      {"\x7F", "\\x7F"},
      {"\xC2\x85", "\\xC2\\x85"},                // U+0085, a control
      {"\xC2\xA0", "\xC2\xA0"},                  // U+00A0, printable
      {"\xE2\x80\xA8", "\\xE2\\x80\\xA8"},       // line separator
      {"\xE2\x80\xAE", "\\xE2\\x80\\xAE"},       // right-to-left override
      {"\xE2\x81\xA6", "\\xE2\\x81\\xA6"},       // left-to-right isolate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // U+1F600
      {"\xC0\xAF", "\\xC0\\xAF"},                // overlong
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},       // surrogate
      {"\xE2\x82", "\\xE2\\x82"},                // truncated
      {std::string_view("a\0b", 3), "a\\x00b"},
  };
  for (const Shown& shown : kShown) {
    std::string out;
    appendShown(out, shown.text);
    EXPECT_EQ(out, shown.shown);
  }
}

// The log with whitespace outside strings left out, to compare parts of it.
std::string compact(std::string_view json) {
  std::string out;
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      out += c;
      if (c == '\\') {
        // The character after a backslash is copied without a look at it, so that `\"` does not
        // end the string. The text must be well-formed JSON, in which a backslash inside a string
        // has a character after it.
        out += json[++i];
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
      out += c;
    } else if (c != ' ' && c != '\n') {
      // Spaces and line feeds are the only whitespace dropped; a tab or a carriage return outside
      // a string would stay and make a comparison fail.
      out += c;
    }
  }
  return out;
}

std::string sarifOf(std::span<const Report> reports) {
  // Sets just the version and the kind of paths; SarifForm.WholeLog covers the source root and the
  // information URI.
  SarifOptions options;
  options.version = "1.0.0";
  options.windowsPaths = false;
  std::string out;
  writeSarif(out, reports, options);
  return out;
}

// The whole result of each case, compared in the log without its
// whitespace.
constexpr Expected kSarifResults[] = {
    {"syntax error",
     R"({"ruleId":"syntax-error","ruleIndex":1,"level":"error",)"
     R"("message":{"text":"expected `=` but received `:=`"},)"
     R"("locations":[{"physicalLocation":{"artifactLocation":)"
     R"({"uri":"spring.mo","uriBaseId":"%SRCROOT%"},)"
     R"("region":{"startLine":2,"startColumn":10,"endLine":2,)"
     R"("endColumn":12,"byteOffset":22,"byteLength":2}}}]})"},
    {"lexical error after a tab",
     R"({"ruleId":"lexical-error","ruleIndex":0,"level":"error",)"
     R"("message":{"text":"\"@\" unexpected"},)"
     R"("locations":[{"physicalLocation":{"artifactLocation":)"
     R"({"uri":"tab.mo","uriBaseId":"%SRCROOT%"},)"
     R"("region":{"startLine":2,"startColumn":11,"endLine":2,)"
     R"("endColumn":12,"byteOffset":18,"byteLength":1}}}]})"},
    {"lexical error after non-ASCII text",
     "{\"ruleId\":\"lexical-error\",\"ruleIndex\":0,\"level\":\"error\","
     "\"message\":{\"text\":\"\\\"\xC2\xA4\\\" unexpected\"},"
     "\"locations\":[{\"physicalLocation\":{\"artifactLocation\":"
     "{\"uri\":\"gr%C3%BC%C3%9Fe.mo\",\"uriBaseId\":\"%SRCROOT%\"},"
     "\"region\":{\"startLine\":2,\"startColumn\":12,\"endLine\":2,"
     "\"endColumn\":13,\"byteOffset\":21,\"byteLength\":2}}}]}"},
    {"invalid byte",
     R"({"ruleId":"lexical-error","ruleIndex":0,"level":"error",)"
     R"("message":{"text":"\"\\xFF\" unexpected"},)"
     R"("locations":[{"physicalLocation":{"artifactLocation":)"
     R"({"uri":"bad.mo","uriBaseId":"%SRCROOT%"},)"
     R"("region":{"startLine":2,"startColumn":3,"endLine":2,)"
     R"("endColumn":4,"byteOffset":10,"byteLength":1}}}]})"},
    {"end of the input",
     R"({"ruleId":"syntax-error","ruleIndex":1,"level":"error",)"
     R"("message":{"text":"expected `end` but received `<EOF>`"},)"
     R"("locations":[{"physicalLocation":{"artifactLocation":)"
     R"({"uri":"short.mo","uriBaseId":"%SRCROOT%"},)"
     R"("region":{"startLine":2,"startColumn":10,"endLine":2,)"
     R"("endColumn":10,"byteOffset":17,"byteLength":0}}}]})"},
    {"standard input",
     R"({"ruleId":"syntax-error","ruleIndex":1,"level":"error",)"
     R"("message":{"text":"expected identifier but received `1`"},)"
     R"("locations":[{"physicalLocation":{"artifactLocation":)"
     R"({"description":{"text":"<stdin>"}},)"
     R"("region":{"startLine":2,"startColumn":8,"endLine":2,)"
     R"("endColumn":9,"byteOffset":16,"byteLength":1}}}]})"},
    {"over lines", R"({"ruleId":"lexical-error","ruleIndex":0,"level":"error",)"
                   R"("message":{"text":"`<EOF>` unexpected"},)"
                   R"("locations":[{"physicalLocation":{"artifactLocation":)"
                   R"({"uri":"comment.mo","uriBaseId":"%SRCROOT%"},)"
                   R"("region":{"startLine":2,"startColumn":3,"endLine":3,)"
                   R"("endColumn":10,"byteOffset":10,"byteLength":18}}}]})"},
    {"cannot be opened", ""},  // not a result: see SarifForm.Notification
    {"escapes",
     R"({"ruleId":"syntax-error","ruleIndex":1,"level":"error",)"
     R"("message":{"text":"expected `;` but received `\"%\\x0A\"`"},)"
     R"("locations":[{"physicalLocation":{"artifactLocation":)"
     R"({"uri":"odd%3A%20a%2Cb%25.mo","uriBaseId":"%SRCROOT%"},)"
     R"("region":{"startLine":1,"startColumn":3,"endLine":2,)"
     R"("endColumn":2,"byteOffset":2,"byteLength":4}}}]})"},
};

TEST(SarifForm, Results) {
  expectEveryCase(kSarifResults);
  for (const Expected& expected : kSarifResults) {
    // An empty output marks a case that yields no result. Its row is there to keep the table in
    // step with cases(), which expectEveryCase asks for.
    if (*expected.output == '\0') continue;
    SCOPED_TRACE(expected.name);
    const Report& r = report(expected.name);
    const std::string log = compact(sarifOf(std::span<const Report>(&r, 1)));
    // The brackets are part of the search, so the case has to be the only result of the log, not
    // one among others.
    EXPECT_NE(log.find(std::string(R"("results":[)") + expected.output + "]"),
              std::string::npos)
        << log;
    // Errors in the checked text do not make the run a failure; an input that could not be opened
    // does, as the next test shows.
    EXPECT_NE(log.find(R"("invocations":[{"executionSuccessful":true}])"),
              std::string::npos);
  }
}

TEST(SarifForm, Notification) {
  const Report& r = report("cannot be opened");
  const std::string log = compact(sarifOf(std::span<const Report>(&r, 1)));
  // The index 4 is the position of the open kind in the log's list of rules, which follows the
  // order of Kind. The list of results is still written, though it is empty.
  EXPECT_NE(
      log.find(R"("invocations":[{"executionSuccessful":false,)"
               R"("toolExecutionNotifications":[{"level":"error",)"
               R"("message":{"text":"could not open"},)"
               R"("locations":[{"physicalLocation":{"artifactLocation":)"
               R"({"uri":"missing.mo","uriBaseId":"%SRCROOT%"}}}],)"
               R"("associatedRule":{"id":"could-not-open","index":4}}]}],)"
               R"("columnKind":"unicodeCodePoints","results":[]})"),
      std::string::npos)
      << log;
}

// The whole log of one error, as it is written.
TEST(SarifForm, WholeLog) {
  std::vector<Report> one = {report("syntax error")};
  SarifOptions options;
  options.version = "1.0.0";
  options.informationUri = "https://example.org/tarnwick";
  options.sourceRoot = "/src/lib";
  options.windowsPaths = false;
  std::ostringstream out;
  writeSarif(out, one, options);
  std::string rules;
  // The rules are taken from kindInfo, so a changed description needs no change here. The log
  // lists all the kinds, used or not, in the order of their values, which is what makes
  // `ruleIndex` 1 the syntax error.
  for (std::size_t kind = 0; kind < kKindCount; ++kind) {
    const KindInfo& info = kindInfo(static_cast<Kind>(kind));
    rules += std::string(kind == 0 ? "" : ",\n") +
             "            {\n"
             "              \"id\": \"" +
             std::string(info.ruleId) +
             "\",\n"
             "              \"shortDescription\": {\n"
             "                \"text\": \"" +
             std::string(info.description) +
             "\"\n"
             "              },\n"
             "              \"defaultConfiguration\": {\n"
             "                \"level\": \"error\"\n"
             "              }\n"
             "            }";
  }
  // Compared to the last byte, so the order of the keys, the indentation and the final line feed
  // are fixed by this test as well.
  EXPECT_EQ(out.str(),
            "{\n"
            "  \"$schema\": \"https://docs.oasis-open.org/sarif/sarif/v2.1.0/"
            "errata01/os/schemas/sarif-schema-2.1.0.json\",\n"
            "  \"version\": \"2.1.0\",\n"
            "  \"runs\": [\n"
            "    {\n"
            "      \"tool\": {\n"
            "        \"driver\": {\n"
            "          \"name\": \"tarnwick\",\n"
            "          \"version\": \"1.0.0\",\n"
            "          \"informationUri\": \"https://example.org/tarnwick\",\n"
            "          \"rules\": [\n" +
                rules +
                "\n"
                "          ]\n"
                "        }\n"
                "      },\n"
                "      \"invocations\": [\n"
                "        {\n"
                "          \"executionSuccessful\": true\n"
                "        }\n"
                "      ],\n"
                "      \"originalUriBaseIds\": {\n"
                "        \"%SRCROOT%\": {\n"
                "          \"uri\": \"file:///src/lib/\"\n"
                "        }\n"
                "      },\n"
                "      \"columnKind\": \"unicodeCodePoints\",\n"
                "      \"results\": [\n"
                "        {\n"
                "          \"ruleId\": \"syntax-error\",\n"
                "          \"ruleIndex\": 1,\n"
                "          \"level\": \"error\",\n"
                "          \"message\": {\n"
                "            \"text\": \"expected `=` but received `:=`\"\n"
                "          },\n"
                "          \"locations\": [\n"
                "            {\n"
                "              \"physicalLocation\": {\n"
                "                \"artifactLocation\": {\n"
                "                  \"uri\": \"spring.mo\",\n"
                "                  \"uriBaseId\": \"%SRCROOT%\"\n"
                "                },\n"
                "                \"region\": {\n"
                "                  \"startLine\": 2,\n"
                "                  \"startColumn\": 10,\n"
                "                  \"endLine\": 2,\n"
                "                  \"endColumn\": 12,\n"
                "                  \"byteOffset\": 22,\n"
                "                  \"byteLength\": 2\n"
                "                }\n"
                "              }\n"
                "            }\n"
                "          ]\n"
                "        }\n"
                "      ]\n"
                "    }\n"
                "  ]\n"
                "}\n");
}

TEST(SarifForm, Uris) {
  struct Uri {
    const char* file;
    bool windowsPaths;
    const char* uri;
    // Tells whether the URI still needs a base; the relative names in the logs above carry
    // `uriBaseId` for it.
    bool relative;
  };
  // A relative name loses its leading `./` parts but keeps `../`. The colon in `c:x.mo` is
  // encoded, since a URI that begins with `c:` would be read as having the scheme `c`. The
  // backslash depends on the flag: without Windows paths it is a character of the name, `%5C`, and
  // with them a separator. Absolute names become file URIs, with a drive after the third slash, or
  // with the server of a `\\server\share` name as the host.
  constexpr Uri kUris[] = {
      {"spring.mo", false, "spring.mo", true},
      {"lib/My Model.mo", false, "lib/My%20Model.mo", true},
      {"./a.mo", false, "a.mo", true},
      {".//./a.mo", false, "a.mo", true},
      {"../x/a.mo", false, "../x/a.mo", true},
      {"a#b?c%[d]@e+f.mo", false, "a%23b%3Fc%25%5Bd%5D%40e%2Bf.mo", true},
      {"c:x.mo", false, "c%3Ax.mo", true},
      {"gr\xC3\xBC\xC3\x9F"
       "e.mo",
       false, "gr%C3%BC%C3%9Fe.mo", true},
      {"bad\xFF.mo", false, "bad%FF.mo", true},
      {"lib\\a.mo", false, "lib%5Ca.mo", true},
      {"/srv/a b/x.mo", false, "file:///srv/a%20b/x.mo", false},
      {"lib\\a.mo", true, "lib/a.mo", true},
      {"C:\\Lib\\A b.mo", true, "file:///C:/Lib/A%20b.mo", false},
      {"\\\\server\\share\\a.mo", true, "file://server/share/a.mo", false},
  };
  for (const Uri& uri : kUris) {
    SCOPED_TRACE(uri.file);
    const SarifUri made = sarifUri(uri.file, uri.windowsPaths);
    EXPECT_EQ(made.uri, uri.uri);
    EXPECT_EQ(made.relative, uri.relative);
  }
}

TEST(Forms, KindsFromTheList) {
  // Adding a kind breaks this count. It also lengthens the rules of the SARIF log, and a kind put
  // in the middle shifts the `ruleIndex` values that the tests above expect.
  EXPECT_EQ(kKindCount, 8u);
  const KindInfo& open = kindInfo(Kind::open);
  EXPECT_EQ(open.kind, "open");
  EXPECT_EQ(open.ruleId, "could-not-open");
  EXPECT_EQ(open.message, "could not open");
  EXPECT_EQ(kindInfo(Kind::read).message, "could not read");
  EXPECT_EQ(kindInfo(Kind::memory).message, "out of memory");
  EXPECT_EQ(kindInfo(Kind::internal).message, "internal error");
  EXPECT_EQ(kindInfo(Kind::encoding).title, "encoding");
  // Empty, because the text of a syntax error comes with the record. A kind such as open has a
  // fixed message, which is used when the record brings none.
  EXPECT_EQ(kindInfo(Kind::syntax).message, "");
}

}  // namespace
}  // namespace tarnwick::diagnostics
