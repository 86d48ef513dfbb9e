// Semantic tokens: what each token of a text is (a keyword, the name of a
// class where it is declared, a component's name, a description string, a
// comment, ...), worked out from its syntax tree, and the data of the
// protocol's answers: five integers per token, each token placed relative
// to the one before it. Nothing here knows of documents or of messages.
#pragma once

#include <tarnwick/syntax.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/positions.h"

namespace tarnwick::lsp {

// The token types, by their index in the legend.
enum class SemanticType : std::uint32_t {
#define SEMANTIC_TYPE(Name, wire) Name,
#include "lsp/semantic_legend.def"
};

// The token modifiers, by their bit in a token's set.
enum class SemanticModifier : std::uint32_t {
#define SEMANTIC_MODIFIER(Name, wire) Name,
#include "lsp/semantic_legend.def"
};

// The legend as initialize declares it: the names of the types and of the
// modifiers, in index order.
const std::vector<std::string_view>& semanticTypeNames();
const std::vector<std::string_view>& semanticModifierNames();

// The largest text whose tokens are given whole (full and full/delta): 4
// MiB, past which only ranges are served (full and full/delta answer null,
// as the protocol allows, rather than an error the editor would show). The
// largest file of the Modelica Standard Library is under 1 MB; the answer
// for a whole text takes one to two times the text's bytes (4 MB dense with
// declarations: 7.5 MB in 0.25 s), and a text of several megabytes is one
// that a program wrote, which an editor shows a screen at a time.
inline constexpr std::size_t kLargestWholeText = std::size_t{4} << 20;

struct SemanticRequest {
  Encoding encoding = Encoding::utf16;
  // The client takes tokens that span lines: a block comment or a string
  // over several lines is one token, else one per line (lines it leaves
  // empty, none).
  bool multiline = false;
  // The bytes asked for: the tokens that have a byte in [begin, end).
  std::size_t begin = 0;
  std::size_t end = static_cast<std::size_t>(-1);
};

// The tokens of a text from its tree (which may be one that recovery made:
// what recovery passed over is classed by the kind of each token alone),
// in the protocol's relative form. text is the tree's source, lines its
// index. Identifiers that are neither declared nor used as types (the
// references in equations and expressions) get no token, but inside an
// annotation, where they are properties. Walks the tree without recursion;
// for a range it goes down the one path to the range's start, passing over
// the nodes before it, and stops at its end (a range at the end of 34 MB
// takes 30 ms, the whole text 470 ms).
std::vector<std::uint32_t> semanticTokens(const SyntaxTree& tree,
                                          std::string_view text,
                                          const LineIndex& lines,
                                          const SemanticRequest& request);

// Appends the integers as a JSON array ("[1,2,3]").
void appendIntegers(std::string& out, const std::uint32_t* data,
                    std::size_t count);

// The one edit that turns before into after: from the first integer where
// they differ, deleteCount integers of before replaced by after's
// [start, insertEnd). None (deleteCount and the insertion empty) when they
// are equal.
struct SemanticEdit {
  std::size_t start = 0;
  std::size_t deleteCount = 0;
  std::size_t insertEnd = 0;
  bool empty() const { return deleteCount == 0 && insertEnd == start; }
};
SemanticEdit semanticEdit(const std::vector<std::uint32_t>& before,
                          const std::vector<std::uint32_t>& after);

}  // namespace tarnwick::lsp
