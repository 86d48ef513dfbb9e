// The public API: walking a tree with its input ranges, diagnostics with
// their columns and ranges, the nesting limit on an ordinary thread, and
// parses on several threads at once.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "tarnwick/syntax.h"

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace tarnwick {
namespace {

std::string repeat(std::string_view text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// Every leaf under a node in order, without recursion.
std::vector<Node> leaves(Node top) {
  std::vector<Node> found;
  std::vector<Node> pending{top};
  while (!pending.empty()) {
    Node node = pending.back();
    pending.pop_back();
    if (node.isLeaf()) {
      found.push_back(node);
      continue;
    }
    std::vector<Node> children(node.children().begin(), node.children().end());
    EXPECT_EQ(children.size(), node.childCount());
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      pending.push_back(*child);
  }
  return found;
}

TEST(Library, TreeWalkWithRanges) {
  const std::string input =
      "within P; // where\n"
      "model M \"doc\"\n"
      "  import A.*;\n"
      "  String s = \"a\\\"b\";\n"
      "end M;\n";
  const SyntaxTree tree = parse(input);
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(tree.diagnostic(), nullptr);
  EXPECT_EQ(tree.source(), input);
  const Node root = tree.root();
  ASSERT_TRUE(root);
  EXPECT_FALSE(root.isLeaf());
  EXPECT_EQ(root.kind(), NodeKind::stored_definition);
  EXPECT_EQ(root.kindName(), "stored_definition");

  // The leaves in input order, each with the bytes it came from.
  const struct {
    TokenKind kind;
    std::string_view text;
    std::string_view bytes;
    std::int32_t line;
  } expected[] = {
      {TokenKind::WITHIN, "within", "within", 1},
      {TokenKind::IDENT, "P", "P", 1},
      {TokenKind::SEMICOLON, ";", ";", 1},
      {TokenKind::MODEL, "model", "model", 2},
      {TokenKind::IDENT, "M", "M", 2},
      {TokenKind::STRING, "\"doc\"", "\"doc\"", 2},
      {TokenKind::IMPORT, "import", "import", 3},
      {TokenKind::IDENT, "A", "A", 3},
      {TokenKind::DOT, ".", ".", 3},  // the two leaves of ".*"
      {TokenKind::STAR, "*", "*", 3},
      {TokenKind::SEMICOLON, ";", ";", 3},
      {TokenKind::IDENT, "String", "String", 4},
      {TokenKind::IDENT, "s", "s", 4},
      {TokenKind::EQUALS, "=", "=", 4},
      {TokenKind::STRING, "\"a\"b\"", "\"a\\\"b\"", 4},  // escape replaced
      {TokenKind::SEMICOLON, ";", ";", 4},
      {TokenKind::END, "end", "end", 5},
      {TokenKind::IDENT, "M", "M", 5},
      {TokenKind::SEMICOLON, ";", ";", 5},
  };
  const std::vector<Node> found = leaves(tree.root());
  ASSERT_EQ(found.size(), std::size(expected));
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Token token = found[i].token();
    EXPECT_EQ(found[i].tokenKind(), expected[i].kind) << i;
    EXPECT_EQ(found[i].text(), expected[i].text) << i;
    EXPECT_EQ(token.text, expected[i].text) << i;
    EXPECT_EQ(token.line, expected[i].line) << i;
    EXPECT_EQ(input.substr(token.offset, token.length), expected[i].bytes) << i;
    EXPECT_EQ(found[i].childCount(), 0u);
  }
  // The leaf of "M" after "model": its column, its token in the list.
  EXPECT_EQ(tree.column(found[4].token().offset), 7u);
  EXPECT_EQ(tree.token(found[4].tokenIndex()).text, "M");

  // An internal node covers its leaves; the class ends at its end name.
  std::size_t offset = 0, length = 0;
  ASSERT_TRUE(root.span(offset, length));
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(length, input.size() - 1);  // all but the final line feed
  Node definition;
  for (Node child : root.children())
    if (!child.isLeaf() && child.kind() == NodeKind::class_definition)
      definition = child;
  ASSERT_TRUE(definition);
  ASSERT_TRUE(definition.span(offset, length));
  EXPECT_EQ(input.substr(offset, length).substr(0, 8), "model M ");
  EXPECT_EQ(input.substr(offset + length - 5, 5), "end M");

  // The token list keeps the comment; the end of the input is a token of
  // length 0 at the input's size.
  ASSERT_EQ(tree.tokenCount(), 19u);
  EXPECT_EQ(tree.token(3).kind, TokenKind::COMMENT);
  EXPECT_EQ(tree.token(3).text, "// where\n");
  const Token end = tree.token(tree.tokenCount());
  EXPECT_EQ(end.kind, TokenKind::END_OF_INPUT);
  EXPECT_EQ(end.offset, input.size());
  EXPECT_EQ(end.length, 0u);
  // The kind alone is the token's, the end of the input and past it too,
  // and an empty tree's is NONE.
  for (std::size_t i = 0; i <= tree.tokenCount() + 1; ++i)
    EXPECT_EQ(tree.tokenKind(i), tree.token(i).kind) << i;
  EXPECT_EQ(SyntaxTree().tokenKind(0), TokenKind::NONE);
}

TEST(Library, EveryNodeSpansFromItsFirstToItsLastLeaf) {
  // Many nodes end in nodes without leaves (the empty comment of a
  // component, of an equation, of an import): their span ends at the last
  // leaf before them, however far up the tree that lies.
  const std::string input =
      "model M\n"
      "  import A.B;\n"
      "  Real x(start = 1), y;\n"
      "equation\n"
      "  x = y;\n"
      "end M;\n";
  const SyntaxTree tree = parse(input);
  ASSERT_TRUE(tree.ok());
  std::vector<Node> pending{tree.root()};
  int checked = 0;
  while (!pending.empty()) {
    const Node node = pending.back();
    pending.pop_back();
    for (Node child : node.children()) pending.push_back(child);
    const std::vector<Node> under = leaves(node);
    std::size_t offset = 0, length = 0;
    ASSERT_EQ(node.span(offset, length), !under.empty()) << node.kindName();
    const SourceRange range = node.range();
    if (under.empty()) {
      EXPECT_EQ(range.offset, 0u);
      EXPECT_EQ(range.length, 0u);
      EXPECT_EQ(node.source(), "");
      EXPECT_EQ(node.line(), 0u);
      EXPECT_EQ(node.column(), 0u);
      continue;
    }
    const Token first = under.front().token();
    const Token last = under.back().token();
    EXPECT_EQ(offset, first.offset) << node.kindName();
    EXPECT_EQ(offset + length, last.offset + last.length) << node.kindName();
    EXPECT_EQ(range.offset, offset) << node.kindName();
    EXPECT_EQ(range.length, length) << node.kindName();
    EXPECT_EQ(node.source(), std::string_view(input).substr(offset, length));
    EXPECT_EQ(node.line(), first.line) << node.kindName();
    EXPECT_EQ(node.column(), tree.characterColumn(first.offset));
    EXPECT_EQ(node.kind() == NodeKind::leaf, node.isLeaf());
    ++checked;
  }
  EXPECT_GT(checked, 30);
}

TEST(Library, WritesBothFormatsAsTheProgramDoes) {
  const SyntaxTree tree = parse("within a.b;");
  std::ostringstream calls, lines;
  tree.write(calls, TreeFormat::functionCall);
  tree.write(lines, TreeFormat::mFormat);
  EXPECT_EQ(calls.str(),
            "stored_definition(\n"
            "   \"within\",\n"
            "   name(\n"
            "      IDENT(\"a\"),\n"
            "      \".\",\n"
            "      IDENT(\"b\")),\n"
            "   \";\")");
  EXPECT_EQ(lines.str().substr(0, 22), "-%2stored_definitionG6");
}

// Where each kind of diagnostic lies: its range in bytes, its start and end
// in lines and character columns, and the line the one-line message names.
TEST(Library, DiagnosticPositions) {
  enum Options { plain, utf8, shallow };  // requireUtf8; a nesting limit of 2
  const struct {
    const char* name;
    std::string_view input;
    Options options;
    DiagnosticKind kind;
    std::uint64_t line;
    std::size_t column;
    std::uint64_t endLine;
    std::size_t endColumn;
    std::uint64_t reportedLine;
    std::size_t offset;
    std::size_t length;
    const char* message;  // null: "expected X but received Y"
  } cases[] = {
      {"syntax error", "model M\nequation\n  x := 1;\nend M;\n", plain,
       DiagnosticKind::syntax, 3, 5, 3, 7, 3, 21, 2, nullptr},
      {"lexical error after a tab", "model M\n\tReal x = 1 # 2;\nend M;\n",
       plain, DiagnosticKind::lexical, 2, 13, 2, 14, 2, 20, 1,
       "\"#\" unexpected"},
      {"lexical error after non-ASCII text",
       "model M\n  String s = \"\xC3\xA9\xE2\x82\xAC\"; # 2;\nend M;\n", plain,
       DiagnosticKind::lexical, 2, 20, 2, 21, 2, 30, 1, "\"#\" unexpected"},
      {"unexpected character of two bytes", "model M\n  Real \xC2\xA4;\n",
       plain, DiagnosticKind::lexical, 2, 8, 2, 9, 2, 15, 2,
       "\"\xC2\" unexpected"},
      {"unexpected byte that is not UTF-8", "model M\n  Real \xFF\xFE;\n",
       plain, DiagnosticKind::lexical, 2, 8, 2, 9, 2, 15, 1,
       "\"\xFF\" unexpected"},
      // Reported where the input ended: the line of the line feed the scan
      // adds after the input's own.
      {"comment not closed", "model M\n  /* open\n\nend M;\n", plain,
       DiagnosticKind::lexical, 2, 3, 4, 8, 5, 10, 16, "`<EOF>` unexpected"},
      {"string not closed", "model M\n  String s = \"ab\n c", plain,
       DiagnosticKind::lexical, 2, 14, 3, 3, 3, 21, 6, "`<EOF>` unexpected"},
      {"quoted identifier not closed", "model M\n  Real 'x\n", plain,
       DiagnosticKind::lexical, 2, 8, 2, 11, 3, 15, 3, "`<EOF>` unexpected"},
      {"end of the input", "model M\n  Real x;\n", plain,
       DiagnosticKind::syntax, 2, 10, 2, 10, 2, 17, 0, nullptr},
      {"end of the input after a line comment", "model M\n  Real x; // c\r\n",
       plain, DiagnosticKind::syntax, 2, 15, 2, 15, 2, 22, 0, nullptr},
      {"end of the input after a comment over lines",
       "model M\n  Real x; /* a\n b */", plain, DiagnosticKind::syntax, 3, 6, 3,
       6, 2, 28, 0, nullptr},
      {"nesting error", "model M\n  Real x = (((1)));\nend M;\n", shallow,
       DiagnosticKind::nesting, 2, 13, 2, 14, 2, 20, 1,
       "nesting too deep: more than 2 levels"},
      {"invalid bytes", "model M\n  String s = \"\xC3(\xFF\";\nend M;\n", utf8,
       DiagnosticKind::encoding, 2, 15, 2, 16, 2, 22, 1,
       "byte 0xC3 is not valid UTF-8"},
      {"a run of invalid bytes", "model M // \xE2\x82\n", utf8,
       DiagnosticKind::encoding, 1, 12, 1, 14, 1, 11, 2,
       "byte 0xE2 is not valid UTF-8"},
      {"byte order mark", "\xEF\xBB\xBFmodel M end M;\n", utf8,
       DiagnosticKind::encoding, 1, 1, 1, 1, 1, 0, 3, "byte order mark"},
      // At the same byte the encoding error takes the lexical one's place;
      // a lexical error before it stays; either comes before a syntax error.
      {"in place of a lexical error", "model M \xFF\xFE", utf8,
       DiagnosticKind::encoding, 1, 9, 1, 11, 1, 8, 2,
       "byte 0xFF is not valid UTF-8"},
      {"after a lexical error", "model M # \xFF", utf8, DiagnosticKind::lexical,
       1, 9, 1, 10, 1, 8, 1, "\"#\" unexpected"},
      {"after a syntax error", "model M end N; \"\xFF\"", utf8,
       DiagnosticKind::encoding, 1, 17, 1, 18, 1, 16, 1,
       "byte 0xFF is not valid UTF-8"},
      {"not asked for", "model M end N; \"\xFF\"", plain,
       DiagnosticKind::syntax, 1, 13, 1, 14, 1, 12, 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParseOptions options;
    options.requireUtf8 = c.options == utf8;
    if (c.options == shallow) options.nestingLimit = 2;
    const SyntaxTree tree = parse(std::string(c.input), options);
    ASSERT_FALSE(tree.ok());
    EXPECT_FALSE(tree.root());
    const Diagnostic* diagnostic = tree.diagnostic();
    ASSERT_NE(diagnostic, nullptr);
    EXPECT_EQ(diagnostic->kind, c.kind);
    EXPECT_EQ(diagnostic->line, c.line);
    EXPECT_EQ(diagnostic->column, c.column);
    EXPECT_EQ(diagnostic->endLine, c.endLine);
    EXPECT_EQ(diagnostic->endColumn, c.endColumn);
    EXPECT_EQ(diagnostic->reportedLine, c.reportedLine);
    EXPECT_EQ(diagnostic->offset, c.offset);
    EXPECT_EQ(diagnostic->length, c.length);
    EXPECT_EQ(tree.characterColumn(diagnostic->offset), c.column);
    if (c.message) {
      EXPECT_EQ(diagnostic->message, c.message);
      EXPECT_EQ(diagnostic->expected, "");
      EXPECT_EQ(diagnostic->received, "");
    } else {
      EXPECT_NE(diagnostic->expected, "");
      EXPECT_EQ(diagnostic->message, "expected " + diagnostic->expected +
                                         " but received " +
                                         diagnostic->received);
    }
  }
}

TEST(Library, DiagnosticTexts) {
  // What a syntax error expected and received.
  const SyntaxTree assignment = parse("model M\nequation\n  x := 1;\nend M;\n");
  ASSERT_NE(assignment.diagnostic(), nullptr);
  EXPECT_EQ(assignment.diagnostic()->expected, "`=`");
  EXPECT_EQ(assignment.diagnostic()->received, "`:=`");
  const SyntaxTree ended = parse("model M\n  Real x;\n");
  ASSERT_NE(ended.diagnostic(), nullptr);
  EXPECT_EQ(ended.diagnostic()->received, "`<EOF>`");
  // column() counts bytes, characterColumn() characters.
  const SyntaxTree wide = parse("model M\n  String s = \"\xC3\xA9\"; #\n");
  ASSERT_NE(wide.diagnostic(), nullptr);
  EXPECT_EQ(wide.column(wide.diagnostic()->offset), 20u);
  EXPECT_EQ(wide.characterColumn(wide.diagnostic()->offset), 19u);
  // After a lexical or an encoding error the tokens before it remain.
  const SyntaxTree partial = parse("model M ?");
  EXPECT_EQ(partial.tokenCount(), 2u);
  EXPECT_EQ(partial.token(1).text, "M");
  ParseOptions utf8;
  utf8.requireUtf8 = true;
  const SyntaxTree cut = parse("model M \"a\\tb\xFF\" \"c\\td\"", utf8);
  ASSERT_EQ(cut.tokenCount(), 2u);
  EXPECT_EQ(cut.token(1).text, "M");
  EXPECT_TRUE(parse("model M \"\xC3\xA9\" end M;", utf8).ok());
}

// Escapes are replaced in every mode: with a tree at once, without one when
// a token or a message is first asked for. A quoted identifier's name is
// compared with its escapes replaced.
TEST(Library, EscapedTextsInEveryMode) {
  const std::string input =
      "model 'a\"b' String s = \"x\\ty\"; end 'a\\\"b';\n"
      "\"c\\\"d\"";
  enum Mode { tree, checkOnly, scanOnly };
  for (const Mode mode : {tree, checkOnly, scanOnly}) {
    ParseOptions options;
    options.checkOnly = mode == checkOnly;
    options.scanOnly = mode == scanOnly;
    const SyntaxTree parsed = parse(input, options);
    if (mode == scanOnly) {
      EXPECT_TRUE(parsed.ok()) << mode;
    } else {
      ASSERT_NE(parsed.diagnostic(), nullptr) << mode;
      EXPECT_EQ(parsed.diagnostic()->received, "`\"c\"d\"`") << mode;
      EXPECT_EQ(parsed.diagnostic()->line, 2) << mode;
    }
    // Readers on several threads ask for the texts at once.
    std::vector<std::string> texts(4);
    std::vector<std::thread> threads;
    for (std::string& text : texts)
      threads.emplace_back([&parsed, &text] {
        for (std::size_t i = 0; i < parsed.tokenCount(); ++i)
          text += std::string(parsed.token(i).text) + ' ';
      });
    for (std::thread& thread : threads) thread.join();
    for (const std::string& text : texts)
      EXPECT_EQ(text,
                "model 'a\"b' String s = \"x\ty\" ; end 'a\"b' ; \"c\"d\" ")
          << mode;
    const Token last = parsed.token(parsed.tokenCount() - 1);
    EXPECT_EQ(input.substr(last.offset, last.length), "\"c\\\"d\"") << mode;
  }
}

TEST(Library, ParseFile) {
  const SyntaxTree missing = parseFile("no such directory/no such file.mo");
  ASSERT_NE(missing.diagnostic(), nullptr);
  EXPECT_EQ(missing.diagnostic()->kind, DiagnosticKind::open);
  EXPECT_EQ(missing.diagnostic()->message, "could not open");
  EXPECT_EQ(missing.diagnostic()->reason, std::strerror(ENOENT));
  EXPECT_EQ(missing.diagnostic()->line, 0u);
  EXPECT_EQ(missing.diagnostic()->reportedLine, 0u);
  // The program's line stays as it was: the reason is a field of its own.
  EXPECT_EQ(formatDiagnostic(*missing.diagnostic(), "M.mo"),
            "could not open \"M.mo\"");

  const SyntaxTree found =
      parseFile(TARNWICK_SOURCE_DIR "/examples/valid/Tank.mo");
  EXPECT_TRUE(found.ok());
  EXPECT_EQ(found.diagnostic(), nullptr);
#if !defined(_WIN32)
  // A directory opens and cannot be read.
  const SyntaxTree directory = parseFile(TARNWICK_SOURCE_DIR "/examples");
  ASSERT_NE(directory.diagnostic(), nullptr);
  EXPECT_EQ(directory.diagnostic()->kind, DiagnosticKind::read);
  EXPECT_EQ(directory.diagnostic()->message, "could not read");
  EXPECT_EQ(directory.diagnostic()->reason, std::strerror(EISDIR));
#endif
  // A parse's own diagnostics have no reason.
  const SyntaxTree wrong = parse("model M end N;");
  ASSERT_NE(wrong.diagnostic(), nullptr);
  EXPECT_EQ(wrong.diagnostic()->reason, "");
}

TEST(Library, Version) {
  EXPECT_EQ(version(), std::to_string(TARNWICK_VERSION_MAJOR) + "." +
                           std::to_string(TARNWICK_VERSION_MINOR) + "." +
                           std::to_string(TARNWICK_VERSION_PATCH));
  EXPECT_EQ(TARNWICK_VERSION_NUMBER, TARNWICK_VERSION_MAJOR * 10000 +
                                         TARNWICK_VERSION_MINOR * 100 +
                                         TARNWICK_VERSION_PATCH);
  // The API is in the inline namespace of the major version.
  static_assert(std::is_same_v<tarnwick::SyntaxTree, tarnwick::v1::SyntaxTree>);
  static_assert(TARNWICK_VERSION_MAJOR == 1, "the namespace is v1");
}

// A tree made by default and one moved from hold nothing and say so.
TEST(Library, EmptyTree) {
  SyntaxTree parsed = parse("model M end M;");
  const SyntaxTree moved = std::move(parsed);
  EXPECT_TRUE(moved.ok());
  const SyntaxTree made;
  for (const SyntaxTree* empty :
       {&made, static_cast<const SyntaxTree*>(&parsed)}) {
    EXPECT_FALSE(empty->ok());
    EXPECT_FALSE(empty->root());
    EXPECT_EQ(empty->tokenCount(), 0u);
    EXPECT_EQ(empty->source(), "");
    ASSERT_NE(empty->diagnostic(), nullptr);
    EXPECT_EQ(empty->diagnostic()->kind, DiagnosticKind::internal);
    EXPECT_EQ(empty->diagnostic()->message, "empty tree");
    EXPECT_EQ(empty->diagnostic()->line, 0u);
    EXPECT_EQ(empty->token(0).kind, TokenKind::NONE);
    EXPECT_EQ(empty->column(0), 1u);
    EXPECT_EQ(empty->column(1), 0u);
    std::ostringstream out;
    empty->write(out, TreeFormat::functionCall);
    EXPECT_EQ(out.str(), "");
  }
}

// Offsets past the source and indices past the end of the token list.
TEST(Library, OutOfRange) {
  const std::string input = "model M\nend M;";  // 14 bytes, 5 tokens
  const SyntaxTree tree = parse(input);
  ASSERT_TRUE(tree.ok());
  ASSERT_EQ(tree.tokenCount(), 5u);
  const struct {
    std::size_t offset;
    std::size_t column;  // the same in bytes and characters here
  } columns[] = {
      {0, 1},
      {7, 8},
      {8, 1},
      {14, 7},
      {15, 0},
      {1000000, 0},
      {std::numeric_limits<std::size_t>::max(), 0},
  };
  for (const auto& c : columns) {
    EXPECT_EQ(tree.column(c.offset), c.column) << c.offset;
    EXPECT_EQ(tree.characterColumn(c.offset), c.column) << c.offset;
  }
  // The free function takes the whole text's end for any offset past it.
  EXPECT_EQ(characterColumn(input, 1000000), 7u);

  const Token last = tree.token(4);
  EXPECT_EQ(last.kind, TokenKind::SEMICOLON);
  const Token end = tree.token(5);
  EXPECT_EQ(end.kind, TokenKind::END_OF_INPUT);
  EXPECT_EQ(end.text, "<EOF>");
  EXPECT_EQ(end.offset, input.size());
  EXPECT_EQ(end.line, 2u);
  for (std::size_t index : {std::size_t{6}, std::size_t{11},
                            std::numeric_limits<std::size_t>::max()}) {
    const Token none = tree.token(index);
    EXPECT_EQ(none.kind, TokenKind::NONE) << index;
    EXPECT_EQ(none.text, "") << index;
    EXPECT_EQ(none.line, 0u) << index;
    EXPECT_EQ(none.offset, 0u) << index;
    EXPECT_EQ(none.length, 0u) << index;
  }
}

// A null Node answers every call as a node with nothing in it.
TEST(Library, NullNode) {
  const Node null;
  EXPECT_FALSE(null);
  EXPECT_FALSE(null.isLeaf());
  EXPECT_EQ(null.kind(), NodeKind::leaf);
  EXPECT_EQ(null.kindName(), "");
  EXPECT_EQ(null.childCount(), 0u);
  EXPECT_FALSE(null.firstChild());
  EXPECT_FALSE(null.lastChild());
  EXPECT_FALSE(null.nextSibling());
  EXPECT_EQ(null.children().begin(), null.children().end());
  EXPECT_EQ(null.tokenKind(), TokenKind::NONE);
  EXPECT_EQ(null.text(), "");
  EXPECT_EQ(null.token().kind, TokenKind::NONE);
  EXPECT_EQ(null.tokenIndex(), 0u);
  EXPECT_EQ(null.range().length, 0u);
  EXPECT_EQ(null.source(), "");
  EXPECT_EQ(null.line(), 0u);
  EXPECT_EQ(null.column(), 0u);
  std::size_t offset = 7, length = 7;
  EXPECT_FALSE(null.span(offset, length));
  EXPECT_EQ(offset, 7u);
}

// An internal node's source is its bytes as written, comments and escapes
// included; a leaf has its line and column in characters.
TEST(Library, NodeSourceLineAndColumn) {
  const std::string input =
      "model M\n"
      "  /* \xC3\xA9 */ String s = \"a\\\"b\" /* c */ + \"d\";\n"
      "end M;\n";
  const SyntaxTree tree = parse(input);
  ASSERT_TRUE(tree.ok());
  const Node root = tree.root();
  EXPECT_EQ(root.source(), std::string_view(input).substr(0, input.size() - 1));
  EXPECT_EQ(root.line(), 1u);
  EXPECT_EQ(root.column(), 1u);
  std::vector<Node> found = leaves(root);
  // model M String s = "a\"b" + "d" ; end M ;
  ASSERT_EQ(found.size(), 12u);
  const Node string = found[5];
  EXPECT_EQ(string.kind(), NodeKind::leaf);
  EXPECT_EQ(string.text(), "\"a\"b\"");      // escapes replaced
  EXPECT_EQ(string.source(), "\"a\\\"b\"");  // as written
  EXPECT_EQ(string.line(), 2u);
  EXPECT_EQ(string.column(), 22u);  // the comment's character counts once
  EXPECT_EQ(tree.column(string.range().offset), 23u);  // in bytes
  // The expression around the two strings: from the first to the last,
  // the comment between them included.
  std::vector<Node> pending{root};
  bool seen = false;
  while (!pending.empty()) {
    const Node node = pending.back();
    pending.pop_back();
    for (Node child : node.children()) pending.push_back(child);
    if (node.kind() == NodeKind::arithmetic_expression) {
      seen = true;
      EXPECT_EQ(node.source(), "\"a\\\"b\" /* c */ + \"d\"");
      EXPECT_EQ(node.text(), "");
      EXPECT_EQ(node.line(), 2u);
      EXPECT_EQ(node.column(), 22u);
    }
  }
  EXPECT_TRUE(seen);
}

// A version below the oldest is the oldest, 2.2, where `model` is a keyword
// and `constrainedby` is not.
TEST(Library, VersionBelowTheOldestIsTheOldest) {
  for (int version : {21, 0, -1, std::numeric_limits<int>::min()}) {
    ParseOptions options;
    options.version = version;
    const SyntaxTree tree =
        parse("model M Real constrainedby; end M;", options);
    EXPECT_TRUE(tree.ok()) << version;
  }
}

// The nested inputs of the nesting tests: PREFIX, depth times OPEN, MIDDLE,
// depth times CLOSE, SUFFIX. The class and the binding take two levels of
// the limit where there is one.
struct Nesting {
  const char* name;
  const char* prefix;
  const char* open;
  const char* middle;
  const char* close;
  const char* suffix;
  int outer;  // levels taken outside the nested part
};
const Nesting nestings[] = {
    {"paren", "model M Real x = ", "(", "1", ")", "; end M;", 2},
    {"call", "model M Real x = ", "f(", "1", ")", "; end M;", 2},
    {"named_argument", "model M Real x = ", "f(a = ", "1", ")", "; end M;", 2},
    {"brace", "model M Real x = ", "{", "1", "}", "; end M;", 2},
    {"subscript", "model M Real x = ", "a[", "1", "]", "; end M;", 2},
    {"conditional", "model M Real x = ", "if c then 1 else ", "2", "",
     "; end M;", 2},
    {"modification", "model M A x", "(a", "", ")", "; end M;", 1},
    {"value", "model M A x", "(a", " = 1", ")", "; end M;", 2},
    {"signed", "model M Real x = ", "{-", "1", "}", "; end M;", 2},
    {"name", "model M Real x = ", "{", "a.b", "}", "; end M;", 2},
    {"class", "model M ", "model N ", "", "end N; ", "end M;", 1},
    {"while", "function F algorithm ", "while c loop ", "", "end while; ",
     "end F;", 2},
    {"if_equation", "model M equation ", "if c then ", "", "end if; ", "end M;",
     2},
};

std::string nested(const Nesting& n, int depth) {
  return n.prefix + repeat(n.open, depth) + n.middle + repeat(n.close, depth) +
         n.suffix;
}

// At the limit a parse succeeds and one level more fails with the nesting
// diagnostic, on a thread of the size threads get by default.
TEST(Library, NestingLimitOnAnOrdinaryThread) {
  for (int limit : {kDefaultNestingLimit, 40}) {
    for (const bool checkOnly : {false, true}) {
      ParseOptions options;
      options.nestingLimit = limit;
      options.checkOnly = checkOnly;
      for (const Nesting& n : nestings) {
        std::thread worker([&] {
          const int edge = limit - n.outer;
          const SyntaxTree at = parse(nested(n, edge), options);
          EXPECT_TRUE(at.ok()) << n.name << " " << edge;
          const SyntaxTree past = parse(nested(n, edge + 1), options);
          ASSERT_FALSE(past.ok()) << n.name;
          EXPECT_EQ(past.diagnostic()->kind, DiagnosticKind::nesting);
          EXPECT_EQ(past.diagnostic()->message, "nesting too deep: more than " +
                                                    std::to_string(limit) +
                                                    " levels");
          // Far past the limit the parse still stops there.
          const SyntaxTree far = parse(nested(n, 100 * limit), options);
          ASSERT_FALSE(far.ok());
          EXPECT_EQ(far.diagnostic()->kind, DiagnosticKind::nesting);
        });
        worker.join();
      }
    }
  }
}

#if !defined(_WIN32)
// The stack a parse takes, measured on a thread whose stack was filled with
// a pattern: the bytes the parse overwrote.
struct Measured {
  std::string input;
  int limit;
  bool ok = false;
};

std::size_t stackTaken(const std::string& input, int limit, bool& ok) {
  constexpr std::size_t kBytes = std::size_t{64} << 20;
  constexpr unsigned char kPattern = 0xA5;
  std::vector<unsigned char> stack(kBytes, kPattern);
  Measured measured{input, limit};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, stack.data(), stack.size());
  pthread_t thread;
  auto body = [](void* raw) -> void* {
    auto* job = static_cast<Measured*>(raw);
    ParseOptions options;
    options.nestingLimit = job->limit;
    job->ok = parse(job->input, options).ok();
    return nullptr;
  };
  EXPECT_EQ(pthread_create(&thread, &attributes, body, &measured), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  ok = measured.ok;
  std::size_t untouched = 0;
  while (untouched < stack.size() && stack[untouched] == kPattern) ++untouched;
  return stack.size() - untouched;
}

// The stack per level of nesting, for each kind of nesting, and what the
// default limit takes of an 8 MB thread: at most half of it, in every build
// type (the figures are printed for the header's comment).
TEST(Library, DefaultLimitFitsAnOrdinaryThreadWithAMargin) {
  constexpr int kShallow = 100;
  const int deep = kDefaultNestingLimit - 2;
  std::size_t worstPerLevel = 0, worstBase = 0;
  for (const Nesting& n : nestings) {
    bool ok = false;
    const std::size_t shallow = stackTaken(nested(n, kShallow), 100000, ok);
    EXPECT_TRUE(ok);
    const std::size_t full = stackTaken(nested(n, deep), 100000, ok);
    EXPECT_TRUE(ok);
    const std::size_t perLevel = (full - shallow) / (deep - kShallow);
    std::printf("  %-15s %6zu bytes per level\n", n.name, perLevel);
    worstPerLevel = std::max(worstPerLevel, perLevel);
    worstBase = std::max(worstBase, shallow - perLevel * kShallow);
  }
  const std::size_t atLimit =
      worstBase +
      worstPerLevel * static_cast<std::size_t>(kDefaultNestingLimit);
  std::printf("  at most %zu bytes per level; %zu bytes at the default limit\n",
              worstPerLevel, atLimit);
  EXPECT_LE(atLimit, std::size_t{4} << 20);
}
#endif

// Parses on several threads at once give what one thread gives (run under
// ThreadSanitizer in CI, which sees any state they share).
TEST(Library, ParsesOnSeveralThreadsAtOnce) {
  std::vector<std::string> inputs;
  for (int i = 0; i < 4; ++i)
    inputs.push_back("package P" + std::to_string(i) + "\n" +
                     repeat("  model M Real x(start = 1) = {1, 2} * (3 + y); "
                            "equation der(x) = -x; end M;\n",
                            50 * (i + 1)) +
                     "end P" + std::to_string(i) + ";\n");
  auto render = [](const std::string& input) {
    std::ostringstream out;
    const SyntaxTree tree = parse(input);
    tree.write(out, TreeFormat::mFormat);
    tree.write(out, TreeFormat::functionCall);
    return out.str();
  };
  std::vector<std::string> alone;
  for (const std::string& input : inputs) alone.push_back(render(input));
  std::vector<std::string> together(inputs.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 5; ++round) together[i] = render(inputs[i]);
    });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < inputs.size(); ++i)
    EXPECT_EQ(together[i], alone[i]) << i;

  // Nodes stay valid when their tree is moved.
  SyntaxTree first = parse("model M end M;");
  const Node name =  // class_definition, "model", class_specifier, "M"
      first.root().firstChild().firstChild().nextSibling().firstChild();
  SyntaxTree second = std::move(first);
  EXPECT_EQ(name.token().text, "M");
  EXPECT_EQ(name.token().offset, 6u);
  EXPECT_EQ(second.root().childCount(), 2u);

  // A tree moved to another thread stays whole there.
  SyntaxTree tree = parse(inputs[0]);
  std::string there;
  std::thread reader([&, moved = std::move(tree)] {
    std::ostringstream out;
    moved.write(out, TreeFormat::mFormat);
    moved.write(out, TreeFormat::functionCall);
    there = out.str();
  });
  reader.join();
  EXPECT_EQ(there, alone[0]);
}

}  // namespace
}  // namespace tarnwick
