// The server's pieces that work on bytes: positions in both encodings, the
// escaping of messages, file URIs and the framing of messages; and the
// numbers and codes it writes into messages, the settings a check takes and
// the nesting its threads allow; the selection ranges of a tree, the class
// headers of a text and the ranking of workspace symbols.
#include <gtest/gtest.h>
#include <tarnwick/syntax.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lsp/checker.h"
#include "lsp/encoders.h"
#include "lsp/file_names.h"
#include "lsp/pool.h"
#include "lsp/positions.h"
#include "lsp/protocol.h"
#include "lsp/received_text.h"
#include "lsp/selection.h"
#include "lsp/symbols.h"
#include "lsp/text.h"
#include "lsp/transport.h"
#include "lsp/uri.h"
#include "platform/nesting.h"

namespace tarnwick::lsp {
namespace {

struct PositionCase {
  const char* text;
  std::size_t offset;
  Position utf16, utf8;
};

TEST(LineIndex, PositionsOfOffsetsInBothEncodings) {
  // "ä" is 2 bytes and 1 UTF-16 unit, "😀" 4 bytes and 2 units; lines end
  // at "\n", "\r\n" and a lone "\r".
  const PositionCase cases[] = {
      {"ab\ncd", 4, {1, 1}, {1, 1}},
      {"\xC3\xA4x", 2, {0, 1}, {0, 2}},
      {"\xF0\x9F\x98\x80x", 4, {0, 2}, {0, 4}},
      {"a\r\nb", 3, {1, 0}, {1, 0}},
      {"a\rb\rc", 4, {2, 0}, {2, 0}},
      {"a\r\n", 3, {1, 0}, {1, 0}},
      {"\xC3x", 1, {0, 1}, {0, 1}},  // a byte that is not UTF-8: one unit
      {"abc", 99, {0, 3}, {0, 3}},   // past the end: the end
  };
  for (const PositionCase& c : cases) {
    const LineIndex lines(c.text);
    const Position utf16 = lines.position(c.offset, Encoding::utf16);
    const Position utf8 = lines.position(c.offset, Encoding::utf8);
    EXPECT_EQ(utf16.line, c.utf16.line) << c.text;
    EXPECT_EQ(utf16.character, c.utf16.character) << c.text;
    EXPECT_EQ(utf8.line, c.utf8.line) << c.text;
    EXPECT_EQ(utf8.character, c.utf8.character) << c.text;
    EXPECT_EQ(lines.offset(utf16, Encoding::utf16),
              std::min<std::size_t>(c.offset, std::string(c.text).size()))
        << c.text;
  }
}

TEST(LineIndex, OffsetsOfPositionsAreClampedAndNeverSplitACharacter) {
  const LineIndex lines("\xF0\x9F\x98\x80z\r\nend");
  // Inside the surrogate pair: the start of the character.
  EXPECT_EQ(lines.offset({0, 1}, Encoding::utf16), 0u);
  EXPECT_EQ(lines.offset({0, 2}, Encoding::utf16), 4u);
  // Past the end of a line: the end of that line, before its line break.
  EXPECT_EQ(lines.offset({0, 50}, Encoding::utf16), 5u);
  EXPECT_EQ(lines.offset({0, 50}, Encoding::utf8), 5u);
  // Inside a UTF-8 sequence: its start.
  EXPECT_EQ(lines.offset({0, 2}, Encoding::utf8), 0u);
  // A line past the end, or before the start.
  EXPECT_EQ(lines.offset({9, 0}, Encoding::utf16), 10u);
  EXPECT_EQ(lines.offset({-1, 3}, Encoding::utf16), 0u);
  EXPECT_EQ(lines.offset({1, -4}, Encoding::utf16), 7u);
  // An end inside a character rounds up to the character's end.
  EXPECT_EQ(lines.position(1, Encoding::utf16, true).character, 2);
  EXPECT_EQ(lines.position(1, Encoding::utf16).character, 0);
}

TEST(Printable, BytesThatAreNotUtf8AreEscaped) {
  EXPECT_EQ(printable("\"\xC3\" unexpected"), "\"\\xC3\" unexpected");
  EXPECT_EQ(printable("\xC3\xA4 \xF0\x9F\x98\x80"),
            "\xC3\xA4 \xF0\x9F\x98\x80");
  // Overlong forms, surrogates and a cut sequence are not UTF-8.
  EXPECT_EQ(printable("\xC0\xAF"), "\\xC0\\xAF");
  EXPECT_EQ(printable("\xED\xA0\x80"), "\\xED\\xA0\\x80");
  EXPECT_EQ(printable("\xE2\x82"), "\\xE2\\x82");
}

TEST(Uri, PathsAndKeys) {
  EXPECT_EQ(pathOfUri("file:///models/a%20b/M.mo").value(), "/models/a b/M.mo");
  EXPECT_EQ(pathOfUri("file://host/x.mo").value(), "/x.mo");
  EXPECT_FALSE(pathOfUri("untitled:Untitled-1").has_value());
  EXPECT_EQ(uriOfPath("/a b/\xC3\xA4.mo"), "file:///a%20b/%C3%A4.mo");
  // Escaped differently, the same file.
  EXPECT_EQ(keyOfUri("file:///a%20b/M.mo"), keyOfUri("file:///a b/M.mo"));
  EXPECT_EQ(keyOfUri("untitled:1"), "untitled:1");
}

// Reads every message of the bytes; "!" stands for a malformed one.
std::vector<std::string> readAll(const std::string& bytes) {
  std::size_t at = 0;
  MessageReader reader([&](char* data, std::size_t size) {
    const std::size_t take = std::min(size, bytes.size() - at);
    bytes.copy(data, take, at);
    at += take;
    return take;
  });
  std::vector<std::string> messages;
  std::string body;
  for (;;) {
    const MessageReader::Result result = reader.next(body);
    if (result == MessageReader::Result::end) return messages;
    messages.push_back(result == MessageReader::Result::message ? body : "!");
  }
}

TEST(MessageReader, FramesAndMalformedHeaders) {
  using Messages = std::vector<std::string>;
  EXPECT_EQ(readAll("Content-Length: 2\r\n\r\n{}Content-Length: 1\r\n\r\n1"),
            (Messages{"{}", "1"}));
  // Other headers, any case, line feeds alone.
  EXPECT_EQ(readAll("content-type: x\ncontent-LENGTH:3\n\nabc"),
            (Messages{"abc"}));
  // No length, a length that is no number: malformed, and the next message
  // is still read.
  EXPECT_EQ(readAll("Content-Type: x\r\n\r\nContent-Length: 2\r\n\r\n[]"),
            (Messages{"!", "[]"}));
  EXPECT_EQ(readAll("Content-Length: 1x\r\n\r\nContent-Length: 1\r\n\r\n7"),
            (Messages{"!", "7"}));
  // A body cut short by the end of the input, and a length far beyond any
  // memory: the end, without allocating.
  EXPECT_EQ(readAll("Content-Length: 10\r\n\r\nabc"), Messages{});
  EXPECT_EQ(readAll("Content-Length: 99999999999999999999\r\n\r\n{}"),
            (Messages{"!"}));
}

TEST(MessageReader, ResynchronisesAtTheNextLengthAfterAMalformedHeader) {
  using Messages = std::vector<std::string>;
  // A length that is no number, with a body: the body is skipped up to the
  // next header, even when the body runs straight into it.
  EXPECT_EQ(readAll("Content-Length: abc\r\n\r\n{\"id\": 1}"
                    "Content-Length: 2\r\n\r\n[]"),
            (Messages{"!", "[]"}));
  EXPECT_EQ(readAll("Content-Length: abc\r\n\r\n{}\r\n"
                    "CONTENT-LENGTH: 1\r\n\r\n7"),
            (Messages{"!", "7"}));
  // A header line over 64 KB, then a body: the same.
  EXPECT_EQ(readAll("X-Long: " + std::string(70000, 'x') +
                    "\r\nContent-Length: 2\r\n\r\n{}"
                    "Content-Length: 1\r\n\r\n8"),
            (Messages{"!", "8"}));
  // Nothing after the bad header: the end.
  EXPECT_EQ(readAll("Content-Length: abc\r\n\r\n{}"), Messages{"!"});
}

TEST(ReceivedText, LoneSurrogatesAndRawBytesAreMended) {
  // A lone surrogate escape, high or low, becomes U+FFFD; a pair stays; an
  // escaped backslash before "u" is no escape.
  std::string message = R"({"t": "a\ud800b\udc00c\ud83d\ude00\\ud800"})";
  Mended mended = mendMessage(message);
  EXPECT_TRUE(mended.changed);
  EXPECT_FALSE(mended.marked);
  EXPECT_EQ(message, R"({"t": "a\ufffdb\ufffdc\ud83d\ude00\\ud800"})");
  // Raw bytes that are not UTF-8, and a character of the markers' range,
  // come back exactly.
  const std::string text = "x\xC3y\xFF\xF4\x8F\xBE\x80z\xC3\xA4";
  message = "\"" + text + "\"";
  mended = mendMessage(message);
  EXPECT_TRUE(mended.marked);
  for (std::size_t i = 0; i < message.size();
       i += utf8SequenceLength(message, i))
    ASSERT_NE(utf8SequenceLength(message, i), 0u) << i;
  std::string back = message.substr(1, message.size() - 2);
  unmarkBytes(back);
  EXPECT_EQ(back, text);
  // A message with nothing to mend is left as it is.
  message = R"({"t": "\u00e4"})";
  EXPECT_FALSE(mendMessage(message).changed);
}

// The offsets of every position of the text, by the flat text's index.
void expectSameOffsets(const EditableText& text, const std::string& flat) {
  ASSERT_EQ(text.flat(), flat);
  const LineIndex lines(flat);
  const std::int64_t lastLine = lines.line(flat.size());
  for (std::int64_t line = 0; line <= lastLine + 1; ++line)
    for (std::int64_t character : {0, 1, 2, 3, 5, 40})
      for (Encoding encoding : {Encoding::utf16, Encoding::utf8})
        ASSERT_EQ(text.offset({line, character}, encoding),
                  lines.offset({line, character}, encoding))
            << line << ":" << character << " of " << flat;
}

TEST(EditableText, EditsInPlaceAgreeWithTheFlatText) {
  // Random edits of texts with every kind of line break and multi-byte
  // characters, in both directions from the gap.
  std::mt19937 random(27);
  const std::vector<std::string> pieces = {
      "a",    "bc",        "\n", "\r", "\r\n", "\xC3\xA4", "\xF0\x9F\x98\x80",
      "\xC3", "model M\n", ""};
  std::string flat = "model M\r\n  Real x;\rend M;\n";
  EditableText text(flat);
  expectSameOffsets(text, flat);
  for (int round = 0; round < 3000; ++round) {
    std::uniform_int_distribution<std::size_t> where(0, flat.size());
    std::size_t begin = where(random), end = where(random);
    if (end < begin) std::swap(begin, end);
    if (round % 3 == 0) end = std::min(flat.size(), begin + 2);
    std::string with;
    for (int n = static_cast<int>(random() % 4); n > 0; --n)
      with += pieces[random() % pieces.size()];
    text.replace(begin, end, with);
    flat.replace(begin, end - begin, with);
    if (round % 50 == 0 || flat.size() < 64) expectSameOffsets(text, flat);
  }
  expectSameOffsets(text, flat);
  // A text that outgrows its gap.
  const std::string large(100000, 'y');
  text.replace(1, 1, large);
  flat.replace(1, 0, large);
  expectSameOffsets(text, flat);
}

TEST(Protocol, NamedNumbersHaveTheProtocolsValues) {
  const std::pair<long long, long long> cases[] = {
      {wire(ErrorCode::parseError), -32700},
      {wire(ErrorCode::invalidRequest), -32600},
      {wire(ErrorCode::methodNotFound), -32601},
      {wire(ErrorCode::invalidParams), -32602},
      {wire(ErrorCode::internalError), -32603},
      {wire(ErrorCode::serverNotInitialized), -32002},
      {wire(ErrorCode::requestCancelled), -32800},
      {wire(ErrorCode::contentModified), -32801},
      {wire(DiagnosticSeverity::error), 1},
      {wire(MessageType::error), 1},
      {wire(MessageType::warning), 2},
      {wire(MessageType::info), 3},
      {wire(TextDocumentSyncKind::incremental), 2},
      {wire(FileChangeType::deleted), 3},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
}

TEST(Protocol, OutlineKindsAsSymbolKinds) {
  const std::pair<OutlineKind, int> cases[] = {
      {OutlineKind::package, 4},
      {OutlineKind::classLike, 5},
      {OutlineKind::function, 12},
      {OutlineKind::record, 23},
      {OutlineKind::connector, 11},
      {OutlineKind::type, 26},
      {OutlineKind::enumerationLiteral, 22},
      {OutlineKind::constant, 14},
      {OutlineKind::field, 8},
  };
  for (const auto& [kind, number] : cases)
    EXPECT_EQ(wire(symbolKind(kind)), number) << static_cast<int>(kind);
}

TEST(Protocol, DiagnosticCodesComeFromTheLibrarysKinds) {
  const std::pair<DiagnosticKind, const char*> cases[] = {
      {DiagnosticKind::lexical, "lexical"},
      {DiagnosticKind::syntax, "syntax"},
      {DiagnosticKind::nesting, "nesting"},
      {DiagnosticKind::encoding, "encoding"},
      {DiagnosticKind::open, "open"},
      {DiagnosticKind::read, "read"},
      {DiagnosticKind::memory, "out-of-memory"},
      {DiagnosticKind::internal, "internal"},
  };
  for (const auto& [kind, code] : cases)
    EXPECT_EQ(problemCode(kind), code) << static_cast<int>(kind);
  // As published: the code of the kind the check found.
  const std::string uri = "file:///M.mo";
  const json list = diagnostics(
      diagnose("model M end N;", CheckSettings{}),
      Placement{LineIndex("model M end N;"), Encoding::utf16, uri}, {});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["code"], "syntax");
  EXPECT_EQ(list[0]["severity"], 1);
}

TEST(Check, TakesItsDialectAndNestingFromItsSettings) {
  // "fclass" opens a class only in Flat Modelica.
  CheckSettings flat;
  flat.dialect = Dialect::flatModelica;
  EXPECT_TRUE(diagnose("fclass F end F;", flat).empty());
  EXPECT_FALSE(diagnose("fclass F end F;", CheckSettings{}).empty());
  // Ten levels of parentheses: within the default limit, past a limit of 5.
  const std::string deep = "model M Real x = ((((((((((1)))))))))); end M;";
  CheckSettings settings;
  EXPECT_TRUE(diagnose(deep, settings).empty());
  settings.nestingLimit = 5;
  const std::vector<Problem> problems = diagnose(deep, settings);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].kind, DiagnosticKind::nesting);
}

TEST(Check, EveryErrorHoldsTheFirstErrorAsItWasAlone) {
  // The error a check that stops at the first one reports is among those of
  // every limit, unchanged, even where it is not the earliest (a lexical
  // error after a syntax error); the limit keeps the earliest others.
  const char* texts[] = {
      "model M\n  Real x = 1 +;\nequation\n  x = 2 #;\nend M;\n",
      "model M\n  Real x\nend M;\n/* open",
      "model M\n  Real x\n  String s = \"open\nend M;\n",
      ("package P\n  model A\n  end B;\n  model C\n  Real z\n  Real w;\n"
       "  end C;\nend Q;\n"),
  };
  for (const char* text : texts) {
    CheckSettings alone;
    alone.maxErrors = 1;
    const std::vector<Problem> first = diagnose(text, alone);
    ASSERT_EQ(first.size(), 1u) << text;
    for (const std::size_t limit : {0u, 2u, 100u}) {
      CheckSettings settings;
      settings.maxErrors = limit;
      const std::vector<Problem> all = diagnose(text, settings);
      EXPECT_TRUE(limit == 0 || all.size() <= limit) << text;
      EXPECT_GE(all.size(), limit == 0 ? 2u : std::min<std::size_t>(limit, 2))
          << text;
      const auto same = [&](const Problem& p) {
        return p.kind == first[0].kind && p.offset == first[0].offset &&
               p.length == first[0].length && p.message == first[0].message;
      };
      EXPECT_EQ(std::count_if(all.begin(), all.end(), same), 1)
          << text << " at " << limit;
      for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1].offset, all[i].offset) << text;
    }
  }
}

TEST(Check, QuickFixesRepairTheErrorTheyAreFor) {
  // The first error of each text, its fix applied: the text fixed, or no
  // fix. At every limit, 1 too.
  struct Case {
    const char* text;
    const char* fixed;  // null: no fix
  };
  const Case cases[] = {
      {"model M\n  Real x\n  Real y;\nend M;\n",
       "model M\n  Real x;\n  Real y;\nend M;\n"},
      // Before a comment and at the end of the text: after the last token.
      {"model M\n  Real x /* c */\nend M;\n",
       "model M\n  Real x; /* c */\nend M;\n"},
      {"model M\n  Real x;\nend M // c\n", "model M\n  Real x;\nend M; // c\n"},
      {"model M\n  Real x;\nend Q;\n", "model M\n  Real x;\nend M;\n"},
      {"model M\n  Real x;\nend\tQ ;\n", "model M\n  Real x;\nend\tM ;\n"},
      {"model extends M\n  Real x;\nend N;\n",
       "model extends M\n  Real x;\nend M;\n"},
      {"model M\n  Real x;\nend;\n", "model M\n  Real x;\nend M;\n"},
      {"model M\n  Real x;\nend", "model M\n  Real x;\nend M"},
      // Not a name to change: the end of the class around, an end too
      // many, a name with more after it.
      {"package P\n  model D\n  Real v;\nend P;\n", nullptr},
      {"model F\n  Real u;\nend Real u2;\nend F;\n", nullptr},
      {"model M\n  Real x;\nend N.O;\n", nullptr},
      {"model M\n  Real x = ;\nend M;\n", nullptr},
  };
  for (const Case& c : cases) {
    for (const std::size_t limit : {1u, 100u}) {
      CheckSettings settings;
      settings.maxErrors = limit;
      const std::vector<Problem> problems = diagnose(c.text, settings);
      ASSERT_FALSE(problems.empty()) << c.text;
      const SyntaxTree tree = treeOf(c.text, settings, false);
      const std::optional<Fix> fix = fixOf(problems[0], tree);
      if (!c.fixed) {
        EXPECT_FALSE(fix) << c.text << " at " << limit;
        continue;
      }
      ASSERT_TRUE(fix) << c.text << " at " << limit;
      std::string fixed = c.text;
      fixed.replace(fix->begin, fix->end - fix->begin, fix->text);
      EXPECT_EQ(fixed, c.fixed) << fix->title;
    }
  }
}

TEST(Protocol, AQuickFixEditsTheVersionItWasMadeFor) {
  const std::string text = "model M\n  Real x\nend M;\n";
  const std::vector<Problem> problems = diagnose(text, CheckSettings{});
  ASSERT_EQ(problems.size(), 1u);
  const SyntaxTree tree = treeOf(text, CheckSettings{}, false);
  const std::optional<Fix> fix = fixOf(problems[0], tree);
  ASSERT_TRUE(fix);
  const LineIndex lines(text);
  const std::string uri = "file:///M.mo";
  const Placement where{lines, Encoding::utf16, uri};
  const json edit = json{{"range",
                          {{"start", {{"line", 1}, {"character", 8}}},
                           {"end", {{"line", 1}, {"character", 8}}}}},
                         {"newText", ";"}};
  // Versioned where the client takes it, else by URI alone; the diagnostic
  // as published, with where the `;` goes for clients that read it.
  const json versioned = quickFix(problems[0], *fix, where, 7, {true, true});
  EXPECT_EQ(versioned["edit"]["documentChanges"],
            json::array({{{"textDocument", {{"uri", uri}, {"version", 7}}},
                          {"edits", json::array({edit})}}}));
  EXPECT_EQ(versioned["diagnostics"][0],
            diagnostic(problems[0], where, {true, true}));
  EXPECT_EQ(versioned["diagnostics"][0]["relatedInformation"][0]["location"],
            json({{"uri", uri}, {"range", edit["range"]}}));
  const json plain = quickFix(problems[0], *fix, where, 7, {});
  EXPECT_EQ(plain["edit"], json({{"changes", {{uri, json::array({edit})}}}}));
  EXPECT_FALSE(plain["diagnostics"][0].contains("relatedInformation"));
  EXPECT_EQ(plain["kind"], "quickfix");
}

TEST(FileNames, DialectsAndWorkspaceFiles) {
  EXPECT_EQ(dialectOfName("file:///a/F.mof"), Dialect::flatModelica);
  EXPECT_EQ(dialectOfName("file:///a/M.mo"), Dialect::modelica);
  EXPECT_EQ(dialectOfName("untitled:1"), Dialect::modelica);
  EXPECT_TRUE(isModelicaFile("/a/M.mo"));
  EXPECT_FALSE(isModelicaFile("/a/F.mof"));
  EXPECT_FALSE(isModelicaFile("/a/M.mo.txt"));
  // As the program's -r: a file named ".mo" is one, "M.MO" is not.
  EXPECT_TRUE(isModelicaFile("/a/.mo"));
  EXPECT_FALSE(isModelicaFile("/a/M.MO"));
}

TEST(WorkerPool, NestingLimitFitsTheStackOfTheThreadsThatRunTheJobs) {
  constexpr std::size_t stack = std::size_t{64} << 20;
  // Without workers the jobs run on the caller's thread.
  EXPECT_EQ(WorkerPool(0, stack, 0).nestingLimit(), nestingLimitForStack(0));
  EXPECT_EQ(WorkerPool(0, 0, stack).nestingLimit(),
            nestingLimitForStack(stack));
  // With workers, their stacks: known once the pool is made.
  EXPECT_EQ(WorkerPool(2, stack, 0).nestingLimit(),
            nestingLimitForStack(stack));
}

// The texts of the ranges of the chain at the first "|" of marked, which
// is taken out, innermost first and without the whole text, which ends
// every chain; each range holds the one before it.
std::vector<std::string> selectionAt(const std::string& marked,
                                     std::size_t maxErrors = 0) {
  const std::size_t at = marked.find('|');
  std::string text = marked;
  text.erase(at, 1);
  ParseOptions options;
  options.version = 36;
  options.maxErrors = maxErrors;
  const SyntaxTree tree = parse(text, options);
  const std::vector<ByteRange> chain = selectionChains(tree, {at}).at(0);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    EXPECT_LE(chain[i].begin, at) << marked;
    EXPECT_GE(chain[i].end, at) << marked;
    if (i > 0) {
      EXPECT_TRUE(chain[i - 1] != chain[i] &&
                  chain[i].begin <= chain[i - 1].begin &&
                  chain[i - 1].end <= chain[i].end)
          << marked << " at " << i;
    }
  }
  EXPECT_EQ(chain.back(), (ByteRange{0, text.size()})) << marked;
  for (std::size_t i = 0; i + 1 < chain.size(); ++i)
    texts.push_back(text.substr(chain[i].begin, chain[i].end - chain[i].begin));
  return texts;
}

TEST(Selection, ChainsRunFromTheTokenOutToTheWholeText) {
  struct Case {
    const char* marked;
    std::vector<std::string> chain;
  };
  const std::vector<std::string> fromY = {"y",
                                          "2*y",
                                          "1 + 2*y",
                                          "= 1 + 2*y",
                                          "x = 1 + 2*y",
                                          "Real x = 1 + 2*y",
                                          "Real x = 1 + 2*y;",
                                          "M Real x = 1 + 2*y; end M",
                                          "model M Real x = 1 + 2*y; end M"};
  const Case cases[] = {
      // Inside a token; right after a name, before a sign, the name.
      {"model M Real x = 1 + 2*|y; end M;", fromY},
      {"model M Real x = 1 + 2*y|; end M;", fromY},
      {"model M Real x = f|(y); end M;",
       {"f", "f(y)", "= f(y)", "x = f(y)", "Real x = f(y)", "Real x = f(y);",
        "M Real x = f(y); end M", "model M Real x = f(y); end M"}},
      // Between the tokens of a node: that node.
      {"model M Real x = 1 | + 2; end M;",
       {"1  + 2", "= 1  + 2", "x = 1  + 2", "Real x = 1  + 2",
        "Real x = 1  + 2;", "M Real x = 1  + 2; end M",
        "model M Real x = 1  + 2; end M"}},
      // In a comment or at the end of one: the comment (without its line
      // break), then the node around it.
      {"model M Real x; // a |note\n Real z; end M;",
       {"// a note", "Real x; // a note\n Real z;",
        "M Real x; // a note\n Real z; end M",
        "model M Real x; // a note\n Real z; end M"}},
      {"model M Real x; /* a note */| Real z; end M;",
       {"/* a note */", "Real x; /* a note */ Real z;",
        "M Real x; /* a note */ Real z; end M",
        "model M Real x; /* a note */ Real z; end M"}},
      // Before the first token and after the last: the whole text alone.
      {"  |model M end M;\n", {"model", "model M end M", "model M end M;"}},
      {"model M end M;\n |", {}},
      // A broken text: its recovered tree, what was passed over in an error
      // node.
      {"model M Real x = 1 2 |3; Real y; end M;",
       {"3", "2 3", "Real x = 1 2 3; Real y;",
        "M Real x = 1 2 3; Real y; end M",
        "model M Real x = 1 2 3; Real y; end M"}},
      {"model M Real x = ; Real |y; end M;",
       {"y", "Real y", "Real x = ; Real y;", "M Real x = ; Real y; end M",
        "model M Real x = ; Real y; end M"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(selectionAt(c.marked), c.chain) << c.marked;
}

TEST(Selection, ManyOffsetsInAnyOrderAndDeepTrees) {
  // Every offset of a text at once, given backwards: each chain as alone.
  const std::string text = "model M Real x = f(1, {2}); // n\nend M;";
  const SyntaxTree tree = parse(text);
  std::vector<std::size_t> offsets;
  for (std::size_t i = text.size() + 1; i-- > 0;) offsets.push_back(i);
  const std::vector<std::vector<ByteRange>> all =
      selectionChains(tree, offsets);
  ASSERT_EQ(all.size(), offsets.size());
  for (std::size_t i = 0; i < offsets.size(); ++i)
    EXPECT_EQ(all[i], selectionChains(tree, {offsets[i]}).at(0)) << i;

  // Nesting at the limit: a chain of thousands of ranges, each holding the
  // one before, written as JSON nested as deep.
  const std::size_t levels = kDefaultNestingLimit - 10;
  const std::string deep = "model M Real x = " + std::string(levels, '(') +
                           "1" + std::string(levels, ')') + "; end M;";
  const std::size_t one = deep.find('1');
  const std::string marked = deep.substr(0, one) + "|" + deep.substr(one);
  const std::vector<std::string> chain = selectionAt(marked, 1);
  ASSERT_GT(chain.size(), levels);
  EXPECT_EQ(chain[0], "1");
  EXPECT_EQ(chain[1], "(1)");
  EXPECT_EQ(chain[2], "((1))");
  const SyntaxTree deepTree = parse(deep);
  const json written = json::parse(selectionRangesJson(
      selectionChains(deepTree, {one}), LineIndex(deep), Encoding::utf16));
  std::size_t depth = 0;
  for (const json* at = &written.at(0); at; ++depth)
    at = at->contains("parent") ? &at->at("parent") : nullptr;
  EXPECT_EQ(depth, chain.size() + 1);
}

TEST(Selection, JsonInTheNegotiatedEncoding) {
  // "ä" is two bytes and one UTF-16 unit; "😀" four bytes and two units.
  const std::string text =
      "model M String s = \"\xC3\xA4\xF0\x9F\x98\x80\"; end M;";
  const SyntaxTree tree = parse(text);
  const auto chains = selectionChains(tree, {text.find('"') + 1});
  const json utf16 = json::parse(
      selectionRangesJson(chains, LineIndex(text), Encoding::utf16));
  const json utf8 =
      json::parse(selectionRangesJson(chains, LineIndex(text), Encoding::utf8));
  const json expected16 = {{"start", {{"line", 0}, {"character", 19}}},
                           {"end", {{"line", 0}, {"character", 24}}}};
  const json expected8 = {{"start", {{"line", 0}, {"character", 19}}},
                          {"end", {{"line", 0}, {"character", 27}}}};
  EXPECT_EQ(utf16.at(0).at("range"), expected16);
  EXPECT_EQ(utf8.at(0).at("range"), expected8);
  EXPECT_EQ(
      json::parse(selectionRangesJson({}, LineIndex(text), Encoding::utf16)),
      json::array());
}

// The classes the check of a text collects.
std::vector<ClassHeader> classesOfText(const std::string& text,
                                       const CheckSettings& settings = {}) {
  std::vector<ClassHeader> classes;
  diagnose(text, settings, &classes);
  return classes;
}

// The classes of a text as "kind full name", the kind's first letter
// (p, c, f, r, n for connector, t), with where the own name begins as "|".
std::vector<std::string> classesOf(const std::string& text) {
  std::vector<std::string> listed;
  for (const ClassHeader& header : classesOfText(text)) {
    static constexpr char kinds[] = "pcfrnt";
    std::string name = header.name;
    EXPECT_EQ(text.substr(header.nameBegin, header.nameEnd - header.nameBegin),
              name.substr(header.shortName))
        << text;
    // Built piece by piece: GCC 12 warns falsely (-Wrestrict) of insert
    // and operator+ on strings here.
    std::string entry(1, kinds[static_cast<int>(header.kind)]);
    entry += ' ';
    entry.append(name, 0, header.shortName);
    if (header.shortName > 0) entry += '|';
    entry.append(name, header.shortName);
    listed.push_back(std::move(entry));
  }
  return listed;
}

TEST(ClassHeaders, FullNamesAndKindsFromTheTokens) {
  struct Case {
    const char* text;
    std::vector<std::string> classes;
  };
  const Case cases[] = {
      {"within A.B;\n"
       "package P \"doc\"\n"
       "  encapsulated operator record R /* c */ end R;\n"
       "  expandable connector Bus end Bus;\n"
       "  pure function f input Real u; algorithm for i in 1:2 loop end for; "
       "end f;\n"
       "  type T = Real[3](each unit = \"m\");\n"
       "  replaceable model M = N constrainedby O;\n"
       "  model extends Base(x = 1) block Inner end Inner; end Base;\n"
       "  operator 'constructor' end 'constructor';\n"
       "end P;\n",
       {"p A.B.|P", "r A.B.P.|R", "n A.B.P.|Bus", "f A.B.P.|f", "t A.B.P.|T",
        "c A.B.P.|M", "c A.B.P.|Base", "c A.B.P.Base.|Inner",
        "c A.B.P.|'constructor'"}},
      // Classes of modifications, the function of a function argument and
      // the "end" of a subscript are not the text's own classes.
      {"model M\n"
       "  extends E(redeclare package Medium = W);\n"
       "  Real y = g(function h(a = 1)) + v[end];\n"
       "  C c(redeclare model K = L);\n"
       "  record S end S;\n"
       "end M;\n"
       "function F end F;\n",
       {"c M", "r M.|S", "f F"}},
      // Broken texts: what the tokens show, a bracket left open closed by
      // the end of its class.
      {"package P\n  model A\n    Real x = (1 + ;\n  end A;\n  model B end B;\n"
       "end P;\n",
       {"p P", "c P.|A", "c P.|B"}},
      {"package P\n  model A\n", {"p P", "c P.|A"}},
      // The scan of a check that recovers goes on past an unexpected
      // character.
      {"model M\n  Real x = 1 | 2;\nend M;\nmodel N end N;", {"c M", "c N"}},
      {"within;\nmodel M end M;", {"c M"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(classesOf(c.text), c.classes) << c.text;
}

// The classes of the outline, as classHeaders gives them: every class the
// outline lists, with the names of the classes around it.
std::vector<ClassHeader> outlineClasses(const std::string& text,
                                        const CheckSettings& settings) {
  const std::vector<OutlineEntry> outline =
      outlineOf(treeOf(text, settings, true)).entries;
  std::string within;
  const SyntaxTree tokens = [&] {
    ParseOptions options;
    options.version = settings.version;
    options.scanOnly = true;
    return parse(text, options);
  }();
  std::size_t t = 0;
  while (t < tokens.tokenCount() && tokens.token(t).kind == TokenKind::COMMENT)
    ++t;
  if (tokens.token(t).kind == TokenKind::WITHIN)
    for (++t; tokens.token(t).kind != TokenKind::SEMICOLON; ++t)
      if (tokens.token(t).kind != TokenKind::COMMENT)
        within += tokens.token(t).text;
  std::vector<std::string> full(outline.size());
  std::vector<ClassHeader> classes;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const OutlineEntry& entry = outline[i];
    const std::string& around = entry.parent >= 0 ? full[entry.parent] : within;
    full[i] = around.empty() ? entry.name : around + "." + entry.name;
    const OutlineKind kind = entry.kind;
    if (kind == OutlineKind::constant || kind == OutlineKind::field ||
        kind == OutlineKind::enumerationLiteral)
      continue;
    // The outline shows a class redeclared in the modification of an
    // extends clause (as the element of that clause); it is no class of
    // the text's own.
    if (text.compare(entry.begin, 7, "extends") == 0) continue;
    classes.push_back(ClassHeader{full[i],
                                  around.empty() ? 0 : around.size() + 1, kind,
                                  entry.nameBegin, entry.nameEnd});
  }
  return classes;
}

std::vector<std::string> described(const std::vector<ClassHeader>& classes) {
  std::vector<std::string> lines;
  for (const ClassHeader& c : classes)
    lines.push_back(std::to_string(static_cast<int>(c.kind)) + " " + c.name +
                    " " + std::to_string(c.shortName) + " " +
                    std::to_string(c.nameBegin) + "-" +
                    std::to_string(c.nameEnd));
  return lines;
}

std::vector<std::filesystem::path> modelicaFilesBelow(
    const std::filesystem::path& root) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  if (!std::filesystem::is_directory(root, error)) return files;
  for (const auto& item :
       std::filesystem::recursive_directory_iterator(root, error))
    if (item.is_regular_file() && isModelicaFile(item.path()))
      files.push_back(item.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ClassHeaders, AgreeWithTheOutlineOnTheExamplesAndTheLibraries) {
  const std::filesystem::path source(TARNWICK_SOURCE_DIR);
  const char* corpus = std::getenv("TARNWICK_CORPUS_DIR");
  const std::filesystem::path libraries =
      corpus ? std::filesystem::path(corpus)
             : source / ".." / "shared" / "corpus";
  std::size_t files = 0, classes = 0;
  for (const std::filesystem::path& root :
       {source / "examples", libraries / "msl-3.2.3", libraries / "msl-4.1.0"})
    for (const std::filesystem::path& file : modelicaFilesBelow(root)) {
      std::ifstream in(file, std::ios::binary);
      const std::string text(std::istreambuf_iterator<char>(in), {});
      CheckSettings settings;
      if (!diagnose(text, settings).empty()) continue;  // valid ones only
      const std::vector<ClassHeader> expected = outlineClasses(text, settings);
      ASSERT_EQ(described(classesOfText(text, settings)), described(expected))
          << file;
      ++files;
      classes += expected.size();
    }
  // The examples' valid files alone: 4 files, 17 classes.
  EXPECT_GE(files, 4u);
  EXPECT_GE(classes, 17u);
}

TEST(WorkspaceSymbols, RankedByHowTheQueryMatches) {
  const std::vector<std::string> names = {
      "Modelica.Blocks.Continuous.PID",
      "Modelica.Blocks.Continuous.PI",
      "Modelica.Blocks.Continuous.LimPID",
      "Modelica.Blocks.Continuous",
      "Modelica.Blocks.Interfaces.SISO",
      "Modelica.Electrical.Analog.Basic.Resistor",
      "Lib.pipe",
      "Lib.Pipe",
      "Lib.PipeWall.Pipes",
      "Lib.MyPipe",
      "Lib.Bulbpipe",
      "Lib",
  };
  std::vector<SymbolCandidate> candidates;
  for (const std::string& name : names)
    candidates.push_back(SymbolCandidate{
        name, name.find('.') == std::string::npos ? 0 : name.rfind('.') + 1});
  struct Case {
    const char* query;
    std::size_t limit;
    std::vector<std::string> ranked;
  };
  const Case cases[] = {
      // Its own name, then a prefix of it, then inside it, then inside the
      // full name, then the starts of words, then any subsequence; shorter
      // names first, then by name.
      {"pipe",
       10,
       {"Lib.Pipe", "Lib.pipe", "Lib.PipeWall.Pipes", "Lib.MyPipe",
        "Lib.Bulbpipe"}},
      {"PI",
       5,
       {"Modelica.Blocks.Continuous.PI", "Lib.Pipe", "Lib.pipe",
        "Lib.PipeWall.Pipes", "Modelica.Blocks.Continuous.PID"}},
      {"lbpw", 10, {"Lib.PipeWall.Pipes"}},
      {"BlCoPI",
       10,
       {"Modelica.Blocks.Continuous.PI", "Modelica.Blocks.Continuous.PID",
        "Modelica.Blocks.Continuous.LimPID"}},
      {"continuous.pi",
       10,
       {"Modelica.Blocks.Continuous.PI", "Modelica.Blocks.Continuous.PID",
        "Modelica.Blocks.Continuous.LimPID"}},
      {"MEABR",
       10,
       {"Modelica.Electrical.Analog.Basic.Resistor",
        "Modelica.Blocks.Interfaces.SISO"}},
      // Words before a shorter name that only holds the letters.
      {"BlPI",
       10,
       {"Modelica.Blocks.Continuous.PI", "Modelica.Blocks.Continuous.PID",
        "Modelica.Blocks.Continuous.LimPID", "Lib.Bulbpipe",
        "Lib.PipeWall.Pipes"}},
      {"zz", 10, {}},
      // No query: every class, the shortest names first.
      {"", 3, {"Lib", "Lib.Pipe", "Lib.pipe"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ranked;
    for (const std::size_t i : rankSymbols(c.query, candidates, c.limit))
      ranked.push_back(names.at(i));
    EXPECT_EQ(ranked, c.ranked) << c.query;
  }
}

TEST(WorkspaceSymbols, SymbolInformationOfAnIndexedClass) {
  // The name after an "ä", two bytes and one UTF-16 unit.
  const std::string text =
      "within A;\npackage P\n  model N \"\xC3\xA4\" end N; model M end M;\n"
      "end P;\n";
  CheckSettings settings;
  const std::vector<IndexedClass> indexed = indexClasses(
      classesOfText(text, settings), LineIndex(text), Encoding::utf16);
  ASSERT_EQ(indexed.size(), 3u);
  EXPECT_EQ(symbolInformation(indexed[2], "file:///w/P.mo"),
            json::parse(R"({"name": "A.P.M", "kind": 5,
                "containerName": "A.P",
                "location": {"uri": "file:///w/P.mo", "range": {
                  "start": {"line": 2, "character": 27},
                  "end": {"line": 2, "character": 28}}}})"));
  EXPECT_EQ(symbolInformation(indexed[0], "file:///w/P.mo")["containerName"],
            "A");
  const IndexedClass top{"M", 0, OutlineKind::function, {0, 9}, {0, 10}};
  EXPECT_FALSE(symbolInformation(top, "u").contains("containerName"));
}

}  // namespace
}  // namespace tarnwick::lsp
