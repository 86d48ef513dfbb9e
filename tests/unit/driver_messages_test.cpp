// The driver's records of diagnostics, from which every form but text is
// written: what each kind of the library's diagnostics and each input that
// could not be checked becomes, shown as the json form writes it, and the
// text lines of the inputs that could not be checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/forms.h"
#include "driver/messages.h"
#include "tarnwick/syntax.h"

namespace tarnwick {
namespace {

// Wraps the one record in a vector because writeJson takes a sequence, so the text is an array
// with the object indented by two spaces. That is why the first test puts brackets and line feeds
// around the object it expects.
std::string json(const diagnostics::Report& report) {
  std::string text;
  diagnostics::writeJson(text, std::vector<diagnostics::Report>{report});
  return text;
}

TEST(DriverMessages, TheRecordOfEachKindOfDiagnostic) {
  ParseOptions deep;
  deep.nestingLimit = 2;
  // Goes with the input whose byte 0xC3 opens a two-byte sequence that `(` cannot continue. The
  // range is that one byte, at 8 + 14 = 22.
  ParseOptions utf8;
  utf8.requireUtf8 = true;
  const std::string name = "M.mo";
  const struct {
    const char* input;
    ParseOptions options;
    const char* json;  // the object, as M.mo
  } cases[] = {
      {"model M\n  Real x = 1 # 2;\nend M;\n",
       {},
       R"({"file": "M.mo", "kind": "lexical", "message": "\"#\" unexpected", )"
       R"("line": 2, "column": 14, "endLine": 2, "endColumn": 15, )"
       R"("reportedLine": 2, "offset": 21, "length": 1, )"
       R"("expected": null, "received": null})"},
      {"model M\nequation\n  x := 1;\nend M;\n",
       {},
       R"({"file": "M.mo", "kind": "syntax", )"
       R"("message": "expected `=` but received `:=`", )"
       R"("line": 3, "column": 5, "endLine": 3, "endColumn": 7, )"
       R"("reportedLine": 3, "offset": 21, "length": 2, )"
       R"("expected": "`=`", "received": "`:=`"})"},
      {"model M\n  /* open\n\n",
       {},
       R"({"file": "M.mo", "kind": "lexical", "message": "`<EOF>` unexpected", )"
       R"("line": 2, "column": 3, "endLine": 3, "endColumn": 2, )"
       R"("reportedLine": 4, "offset": 10, "length": 9, )"
       R"("expected": null, "received": null})"},
      {"model M\n  String s = \"\xC3(\";\nend M;\n", utf8,
       R"({"file": "M.mo", "kind": "encoding", )"
       R"("message": "byte 0xC3 is not valid UTF-8", )"
       R"("line": 2, "column": 15, "endLine": 2, "endColumn": 16, )"
       R"("reportedLine": 2, "offset": 22, "length": 1, )"
       R"("expected": null, "received": null})"},
      {"model M\n  Real x = (((1)));\nend M;\n", deep,
       R"({"file": "M.mo", "kind": "nesting", )"
       R"("message": "nesting too deep: more than 2 levels", )"
       R"("line": 2, "column": 13, "endLine": 2, "endColumn": 14, )"
       R"("reportedLine": 2, "offset": 20, "length": 1, )"
       R"("expected": null, "received": null})"},
  };
  for (const auto& c : cases) {
    const SyntaxTree tree = parse(c.input, c.options);
    // Fatal, since the next statement dereferences the pointer.
    ASSERT_NE(tree.diagnostic(), nullptr) << c.input;
    const diagnostics::Report report =
        reportOf(*tree.diagnostic(), tree.source(), &name);
    EXPECT_EQ(json(report), std::string("[\n  ") + c.json + "\n]\n") << c.input;
    // Compares addresses, not text: the record views the tree's own source instead of holding a
    // copy, so the tree has to outlive the record.
    EXPECT_EQ(report.source.data(), tree.source().data());
  }
}

TEST(DriverMessages, InputsThatCouldNotBeChecked) {
  const std::string name = "dir/M.mo";
  // The name is passed by pointer, and null means standard input: `<stdin>` then takes the place
  // of the path inside the quotes.
  const struct {
    diagnostics::Kind kind;
    const char* named;
    const char* unnamed;
  } cases[] = {
      {diagnostics::Kind::open, R"(could not open "dir/M.mo")",
       R"(could not open "<stdin>")"},
      {diagnostics::Kind::read, R"(could not read "dir/M.mo")",
       R"(could not read "<stdin>")"},
      {diagnostics::Kind::memory,
       R"(could not check "dir/M.mo": out of memory)",
       R"(could not check "<stdin>": out of memory)"},
      {diagnostics::Kind::internal,
       R"(could not check "dir/M.mo": internal error)",
       R"(could not check "<stdin>": internal error)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inputLine(c.kind, &name), c.named);
    EXPECT_EQ(inputLine(c.kind, nullptr), c.unnamed);
    const diagnostics::Report named = inputReport(c.kind, &name);
    EXPECT_EQ(named.file, name);
    EXPECT_FALSE(named.standardInput);
    EXPECT_EQ(named.kind, c.kind);
    EXPECT_FALSE(named.place);
    EXPECT_TRUE(named.message.empty());  // the kind's own message
    EXPECT_TRUE(inputReport(c.kind, nullptr).standardInput);
  }
}

TEST(DriverMessages, TheLibrarysDiagnosticsWithoutAPlace) {
  // Only kind and message are set. The record must then have no place: the position fields are
  // written as null, not as 0, and their keys stay, so a reader finds the same fields as in a
  // record with a place.
  Diagnostic memory;
  memory.kind = DiagnosticKind::memory;
  memory.message = "out of memory";
  const diagnostics::Report report = reportOf(memory, "", nullptr);
  EXPECT_EQ(json(report),
            "[\n  "
            R"({"file": "<stdin>", "kind": "memory", )"
            R"("message": "out of memory", "line": null, "column": null, )"
            R"("endLine": null, "endColumn": null, "reportedLine": null, )"
            R"("offset": null, "length": null, "expected": null, )"
            R"("received": null})"
            "\n]\n");
}

}  // namespace
}  // namespace tarnwick
