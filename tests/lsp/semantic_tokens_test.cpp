// The semantic tokens of texts: what each token is classed as, where it is
// in both encodings and split over lines, ranges, broken texts, and the
// edit between two results.
#include "lsp/semantic_tokens.h"

#include <gtest/gtest.h>
#include <tarnwick/syntax.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lsp/positions.h"

namespace tarnwick::lsp {
namespace {

struct Decoded {
  std::int64_t line, character;
  std::uint32_t length, type, modifiers;
};

std::vector<Decoded> decode(const std::vector<std::uint32_t>& data) {
  EXPECT_EQ(data.size() % 5, 0u);
  std::vector<Decoded> tokens;
  std::int64_t line = 0, character = 0;
  for (std::size_t i = 0; i + 5 <= data.size(); i += 5) {
    if (data[i] != 0) character = 0;
    line += data[i];
    character += data[i + 1];
    tokens.push_back(
        Decoded{line, character, data[i + 2], data[i + 3], data[i + 4]});
  }
  return tokens;
}

std::vector<std::uint32_t> tokensOf(const std::string& text,
                                    SemanticRequest request = {},
                                    int version = 36) {
  ParseOptions options;
  options.version = version;
  options.maxErrors = 0;
  const SyntaxTree tree = parse(text, options);
  const LineIndex lines(tree.source());
  return semanticTokens(tree, tree.source(), lines, request);
}

// Each token as "text=type.modifier.modifier", its text read back from its
// position in UTF-8.
std::vector<std::string> classes(const std::string& text,
                                 SemanticRequest request = {},
                                 int version = 36) {
  request.encoding = Encoding::utf8;
  const LineIndex lines(text);
  std::vector<std::string> out;
  for (const Decoded& token : decode(tokensOf(text, request, version))) {
    const std::size_t at =
        lines.offset(Position{token.line, token.character}, Encoding::utf8);
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of
    // operator+ on strings here.
    std::string entry = text.substr(at, token.length);
    entry += '=';
    entry += semanticTypeNames().at(token.type);
    for (std::size_t bit = 0; bit < semanticModifierNames().size(); ++bit)
      if (token.modifiers >> bit & 1) {
        entry += '.';
        entry += semanticModifierNames()[bit];
      }
    out.push_back(entry);
  }
  return out;
}

struct ClassCase {
  const char* text;
  std::vector<std::string> expected;
};

TEST(SemanticTokens, ClassesTokensByTheRuleTheyStandIn) {
  const ClassCase cases[] = {
      // Classes by their restriction, declared and after `end`; the
      // references in equations get no token.
      {"package P model M end M; end P;",
       {"package=keyword", "P=namespace.declaration", "model=keyword",
        "M=class.declaration", "end=keyword", "M=class", "end=keyword",
        "P=namespace"}},
      {"operator function f end f;",
       {"operator=keyword", "function=keyword", "f=function.declaration",
        "end=keyword", "f=function"}},
      {"model extends A(x = 1) end A;",
       {"model=keyword", "extends=keyword", "A=class.declaration", "==operator",
        "1=number", "end=keyword", "A=class"}},
      // Types where they are used, the predefined ones as such; components
      // at their declaration, those of parameters read-only; description
      // strings as documentation.
      {"model M\n  parameter Real k = 2 \"gain\";\n  A.B c;\nequation\n"
       "  c = k * 2.5;\nend M;",
       {"model=keyword", "M=class.declaration", "parameter=keyword",
        "Real=type.defaultLibrary", "k=variable.declaration.readonly",
        "==operator", "2=number", "\"gain\"=string.documentation", "A=type",
        "B=type", "c=variable.declaration", "equation=keyword", "==operator",
        "*=operator", "2.5=number", "end=keyword", "M=class"}},
      // Short classes, extends and constraining clauses name types; a
      // redeclared component is not read-only for the clause around it.
      {"type T = Real(unit = \"m\");",
       {"type=keyword", "T=type.declaration", "==operator",
        "Real=type.defaultLibrary", "==operator", "\"m\"=string"}},
      {"model M\n  extends B;\n  replaceable C c constrainedby D;\nend M;",
       {"model=keyword", "M=class.declaration", "extends=keyword", "B=type",
        "replaceable=keyword", "C=type", "c=variable.declaration",
        "constrainedby=keyword", "D=type", "end=keyword", "M=class"}},
      {"model M\n  constant Q q(redeclare R r);\nend M;",
       {"model=keyword", "M=class.declaration", "constant=keyword", "Q=type",
        "q=variable.declaration.readonly", "redeclare=keyword", "R=type",
        "r=variable.declaration", "end=keyword", "M=class"}},
      // Enumeration literals, loop indices, comments anywhere.
      {"type E = enumeration(a, b \"x\"); // c\n",
       {"type=keyword", "E=type.declaration", "==operator",
        "enumeration=keyword", "a=enumMember.declaration",
        "b=enumMember.declaration", "\"x\"=string.documentation",
        "// c=comment"}},
      {"model M algorithm for i in 1:2 loop end for; end M;",
       {"model=keyword", "M=class.declaration", "algorithm=keyword",
        "for=keyword", "i=variable.declaration", "in=keyword", "1=number",
        "2=number", "loop=keyword", "end=keyword", "for=keyword", "end=keyword",
        "M=class"}},
      // Everything in an annotation, its names and the comments between
      // its tokens too, carries the modifier; a comment after it not.
      {"model M annotation(a(b = 1) /* i */, c = \"s\") /* o */; end M;",
       {"model=keyword", "M=class.declaration", "annotation=keyword.annotation",
        "a=property.annotation", "b=property.annotation",
        "==operator.annotation", "1=number.annotation",
        "/* i */=comment.annotation", "c=property.annotation",
        "==operator.annotation", "\"s\"=string.annotation", "/* o */=comment",
        "end=keyword", "M=class"}},
      // The `.*` of an import is punctuation, the elementwise product not.
      {"model M import A.*; equation x = y .* z; end M;",
       {"model=keyword", "M=class.declaration", "import=keyword",
        "equation=keyword", "==operator", ".*=operator", "end=keyword",
        "M=class"}},
      // A broken text: the tree recovery made, what it passed over by its
      // kind alone; a character the scan did not expect is no comment.
      {"model M\n  Real x = ;\n  ) junk + 1 \"s\" end;\nend M;",
       {"model=keyword", "M=class.declaration", "Real=type.defaultLibrary",
        "x=variable.declaration", "==operator", "+=operator", "1=number",
        "\"s\"=string", "end=keyword", "end=keyword", "M=class"}},
      {"model M\n  Real x | y;\nend M;",
       {"model=keyword", "M=class.declaration", "Real=type.defaultLibrary",
        "x=variable.declaration", "end=keyword", "M=class"}},
      // A comment or a string left open runs to the end of the text.
      {"model M\n  /* open\nend M;",
       {"model=keyword", "M=class.declaration", "/* open=comment",
        "end M;=comment"}},
      {"model M\n  String s = \"open;\nend M;",
       {"model=keyword", "M=class.declaration", "String=type.defaultLibrary",
        "s=variable.declaration", "==operator", "\"open;=string",
        "end M;=string"}},
  };
  for (const ClassCase& c : cases)
    EXPECT_EQ(classes(c.text), c.expected) << c.text;
}

TEST(SemanticTokens, KeywordsFollowTheLanguageVersion) {
  // "stream" is a name before 3.1.
  const std::string text = "model M Real stream; end M;";
  EXPECT_EQ(classes(text, {}, 30).at(3), "stream=variable.declaration");
  EXPECT_EQ(classes(text, {}, 31).at(3), "stream=keyword");
}

struct PlaceCase {
  const char* text;
  Encoding encoding;
  bool multiline;
  // line, character, length of each token
  std::vector<std::array<std::int64_t, 3>> expected;
};

TEST(SemanticTokens, PlacesTokensInTheEncodingAndSplitsThemOverLines) {
  // "ä" is 2 bytes and 1 UTF-16 unit, "😀" 4 bytes and 2 units.
  const char* unicode = "\"\xC3\xA4\xF0\x9F\x98\x80\" 1";
  const char* comment = "/* a\r\n\r\n  b\xC3\xA4 */ 1\r2";
  const PlaceCase cases[] = {
      {unicode, Encoding::utf16, false, {{0, 0, 5}, {0, 6, 1}}},
      {unicode, Encoding::utf8, false, {{0, 0, 8}, {0, 9, 1}}},
      // Split at each line break, which no piece holds; an empty line has
      // none.
      {comment,
       Encoding::utf16,
       false,
       {{0, 0, 4}, {2, 0, 7}, {2, 8, 1}, {3, 0, 1}}},
      {comment,
       Encoding::utf8,
       false,
       {{0, 0, 4}, {2, 0, 8}, {2, 9, 1}, {3, 0, 1}}},
      // Whole, the line breaks counted in its length.
      {comment, Encoding::utf16, true, {{0, 0, 15}, {2, 8, 1}, {3, 0, 1}}},
      {comment, Encoding::utf8, true, {{0, 0, 16}, {2, 9, 1}, {3, 0, 1}}},
      // A byte that is not UTF-8 is one unit in both.
      {"// \xFF\n1", Encoding::utf16, false, {{0, 0, 4}, {1, 0, 1}}},
  };
  for (const PlaceCase& c : cases) {
    SemanticRequest request;
    request.encoding = c.encoding;
    request.multiline = c.multiline;
    std::vector<std::array<std::int64_t, 3>> got;
    for (const Decoded& token : decode(tokensOf(c.text, request)))
      got.push_back({token.line, token.character, token.length});
    EXPECT_EQ(got, c.expected) << c.text << (c.multiline ? " multiline" : "");
  }
}

TEST(SemanticTokens, RangesGiveTheTokensWithAByteInThem) {
  const std::string text = "/* one\ntwo */ model M\n  Real x;\nend M;\n";
  const auto range = [&](std::size_t begin, std::size_t end) {
    SemanticRequest request;
    request.begin = begin;
    request.end = end;
    return classes(text, request);
  };
  const std::size_t model = text.find("model"), real = text.find("Real");
  // The comment that begins before the range, and the pieces of it on the
  // lines the range does not reach, are given.
  EXPECT_EQ(range(text.find("two"), model + 1),
            (std::vector<std::string>{"/* one=comment", "two */=comment",
                                      "model=keyword"}));
  EXPECT_EQ(range(real + 2, text.find(';')),
            (std::vector<std::string>{"Real=type.defaultLibrary",
                                      "x=variable.declaration"}));
  EXPECT_EQ(range(model - 1, model), std::vector<std::string>{});
  EXPECT_EQ(range(0, text.size()), classes(text));
}

TEST(SemanticTokens, EveryRangeGivesTheTokensOfTheWholeTextInIt) {
  // Whatever the range, its tokens are those of the whole text that have
  // a byte in it, classed alike: the walk passes over what lies before the
  // range without losing what a later token's class depends on.
  const std::string text =
      "package P \"d\" /* c1 */\n"
      "  model M\n    parameter Real k(min = 0) = 1 annotation(a(b = 2));\n"
      "    constant Integer n = 2; Q q(redeclare R r);\n"
      "    String s = \"two\nlines\"; // c2\n"
      "  equation\n    der(x) = -k * x + ) \"junk\" 3;\n"
      "  annotation(Icon(/* c3 */ x = {1, 2}));\n  end M;\n"
      "  type E = enumeration(a \"A\", b);\nend P;\n";
  ParseOptions options;
  options.maxErrors = 0;
  const SyntaxTree tree = parse(text, options);
  ASSERT_FALSE(tree.ok());  // the junk, which recovery passes over
  const LineIndex lines(text);
  struct Placed {
    std::size_t offset, length;
    std::uint32_t type, modifiers;
    bool operator==(const Placed&) const = default;
  };
  const auto placed = [&](std::size_t begin, std::size_t end) {
    SemanticRequest request;
    request.encoding = Encoding::utf8;  // lengths in bytes
    request.multiline = true;           // one token each
    request.begin = begin;
    request.end = end;
    std::vector<Placed> out;
    for (const Decoded& token :
         decode(semanticTokens(tree, text, lines, request)))
      out.push_back(Placed{
          lines.offset(Position{token.line, token.character}, Encoding::utf8),
          token.length, token.type, token.modifiers});
    return out;
  };
  const std::vector<Placed> whole = placed(0, text.size());
  ASSERT_EQ(whole.size(), 59u);  // "two\nlines" one token
  for (std::size_t begin = 0; begin <= text.size(); ++begin)
    for (const std::size_t width : {0, 1, 9, 60, 1000}) {
      const std::size_t end = begin + width;
      std::vector<Placed> expected;
      for (const Placed& token : whole)
        if (token.offset < end && token.offset + token.length > begin)
          expected.push_back(token);
      ASSERT_EQ(placed(begin, end), expected) << begin << " to " << end;
    }
}

TEST(SemanticTokens, PositionsLeadBackToTheTokens) {
  // A text of every kind of line break and character width, tokens placed
  // in both encodings: each position read back by the line index is the
  // first byte of a token, or of a line inside one.
  const std::string text =
      "within '\xC3\xA4';\r\nmodel M \"d\xF0\x9F\x98\x80\" /* x\ry */\n"
      "  parameter Real 'q\xC3\xA4' = 1e3 annotation(a = \"\xC3\xA4\");\r"
      "end M;";
  ParseOptions options;
  options.maxErrors = 0;
  const SyntaxTree tree = parse(text, options);
  const LineIndex lines(text);
  for (const Encoding encoding : {Encoding::utf16, Encoding::utf8}) {
    SemanticRequest request;
    request.encoding = encoding;
    const std::vector<Decoded> tokens =
        decode(semanticTokens(tree, text, lines, request));
    ASSERT_EQ(tokens.size(), 17u);  // the comment in two pieces
    for (const Decoded& token : tokens) {
      const std::size_t at =
          lines.offset(Position{token.line, token.character}, encoding);
      const Position end{token.line, token.character + token.length};
      bool found = false;
      for (std::size_t i = 0; i < tree.tokenCount(); ++i) {
        const Token t = tree.token(i);
        const std::size_t last = t.offset + t.length;
        if (at < t.offset || at >= last) continue;
        found |= at == t.offset || text[at - 1] == '\n' || text[at - 1] == '\r';
        EXPECT_LE(lines.offset(end, encoding), last) << token.line;
      }
      EXPECT_TRUE(found) << token.line << ":" << token.character;
    }
  }
}

TEST(SemanticTokens, TheEditBetweenTwoResultsMakesTheSecond) {
  using Data = std::vector<std::uint32_t>;
  struct EditCase {
    Data before, after;
    std::size_t start, deleteCount, insertEnd;
  };
  const EditCase cases[] = {
      {{1, 2, 3}, {1, 2, 3}, 3, 0, 3},
      {{}, {1, 2}, 0, 0, 2},
      {{1, 2}, {}, 0, 2, 0},
      {{1, 2, 3, 4}, {1, 9, 4}, 1, 2, 2},
      {{1, 2, 2, 3}, {1, 2, 3}, 2, 1, 2},  // the prefix and suffix overlap
      {{5, 5, 5}, {5, 5, 5, 5, 5}, 3, 0, 5},
  };
  for (const EditCase& c : cases) {
    const SemanticEdit edit = semanticEdit(c.before, c.after);
    EXPECT_EQ(edit.start, c.start);
    EXPECT_EQ(edit.deleteCount, c.deleteCount);
    EXPECT_EQ(edit.insertEnd, c.insertEnd);
  }
  // Applied to the first, the edit gives the second, for any two.
  std::mt19937 random(7);
  for (int round = 0; round < 500; ++round) {
    Data before(random() % 12), after;
    for (std::uint32_t& value : before) value = random() % 3;
    after = before;
    for (int change = random() % 4; change > 0; --change) {
      const std::size_t at = after.empty() ? 0 : random() % after.size();
      if (random() % 2 && !after.empty())
        after.erase(after.begin() + static_cast<std::ptrdiff_t>(at));
      else
        after.insert(after.begin() + static_cast<std::ptrdiff_t>(at),
                     random() % 3);
    }
    const SemanticEdit edit = semanticEdit(before, after);
    Data applied = before;
    applied.erase(applied.begin() + static_cast<std::ptrdiff_t>(edit.start),
                  applied.begin() + static_cast<std::ptrdiff_t>(
                                        edit.start + edit.deleteCount));
    applied.insert(applied.begin() + static_cast<std::ptrdiff_t>(edit.start),
                   after.begin() + static_cast<std::ptrdiff_t>(edit.start),
                   after.begin() + static_cast<std::ptrdiff_t>(edit.insertEnd));
    EXPECT_EQ(applied, after);
    EXPECT_EQ(edit.empty(), before == after);
  }
}

TEST(SemanticTokens, DataIsWrittenAsAJsonArray) {
  std::string out = "x";
  const std::uint32_t data[] = {0, 4294967295u, 12};
  appendIntegers(out, data, 3);
  appendIntegers(out, data, 0);
  EXPECT_EQ(out, "x[0,4294967295,12][]");
}

}  // namespace
}  // namespace tarnwick::lsp
