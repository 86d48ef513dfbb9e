// The class headers of a text from its tokens, and the match and ranking of
// workspace symbols.
#include "lsp/symbols.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace tarnwick::lsp {
namespace {

// The restriction a class keyword gives; false for any other token.
bool restriction(TokenKind kind, OutlineKind& out) {
  switch (kind) {
    case TokenKind::CLASS:
    case TokenKind::MODEL:
    case TokenKind::BLOCK:
    case TokenKind::OPERATOR:
      out = OutlineKind::classLike;
      return true;
    case TokenKind::PACKAGE_:
      out = OutlineKind::package;
      return true;
    case TokenKind::FUNCTION:
      out = OutlineKind::function;
      return true;
    case TokenKind::RECORD:
      out = OutlineKind::record;
      return true;
    case TokenKind::CONNECTOR:
      out = OutlineKind::connector;
      return true;
    case TokenKind::TYPE:
      out = OutlineKind::type;
      return true;
    default:
      return false;
  }
}

char folded(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool upper(char c) { return c >= 'A' && c <= 'Z'; }
bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Where a word of a name begins: at its start, after a dot, an underscore
// or a quote, at an upper-case letter after one that is not ("PowerPlant"),
// at the last of a run of capitals before a lower-case letter ("PIDGain"
// has "Gain"), and at the first digit of a number.
bool wordStart(std::string_view name, std::size_t at) {
  if (at == 0) return true;
  const char before = name[at - 1], c = name[at];
  if (before == '.' || before == '_' || before == '\'') return true;
  if (upper(c) && !upper(before)) return true;
  if (upper(c) && at + 1 < name.size() && lower(name[at + 1])) return true;
  return digit(c) && !digit(before);
}

bool sameFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return folded(x) == folded(y); });
}

bool containsFolded(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [](char x, char y) { return folded(x) == folded(y); }) !=
         text.end();
}

bool subsequence(std::string_view query, std::string_view name) {
  std::size_t i = 0;
  for (std::size_t j = 0; j < name.size() && i < query.size(); ++j)
    if (folded(name[j]) == folded(query[i])) ++i;
  return i == query.size();
}

// Whether the query can be cut into pieces that each match, in order, a
// run of the name that begins a word ("BlCoPI" in
// Modelica.Blocks.Continuous.PI). A walk over the name that keeps, for
// every length of the query matched so far, whether that match can go on
// in the current run (run) or must begin a new one at a word (free).
bool wordStarts(std::string_view query, std::string_view name,
                std::vector<std::uint8_t>& run,
                std::vector<std::uint8_t>& free) {
  const std::size_t m = query.size();
  run.assign(m + 1, 0);
  free.assign(m + 1, 0);
  free[0] = 1;
  for (std::size_t j = 0; j < name.size(); ++j) {
    const bool start = wordStart(name, j);
    // Downwards, so that each byte of the name matches once.
    for (std::size_t i = m; i-- > 0;) {
      const bool matches = folded(name[j]) == folded(query[i]);
      const bool extend = matches && (run[i] || (free[i] && start));
      // Passing over name[j] ends a run.
      free[i] = free[i] || run[i];
      run[i] = 0;
      if (extend) run[i + 1] = 1;
    }
    free[m] = free[m] || run[m];
    if (free[m]) return true;
  }
  return run[m] || free[m];
}

}  // namespace

std::vector<ClassHeader> classHeaders(const SyntaxTree& tree) {
  std::vector<ClassHeader> classes;
  const std::size_t count = tree.tokenCount();
  auto next = [&](std::size_t t) {
    while (t < count && tree.token(t).kind == TokenKind::COMMENT) ++t;
    return t;  // count at the end
  };
  auto kindAt = [&](std::size_t t) {
    return t < count ? tree.token(t).kind : TokenKind::END_OF_INPUT;
  };
  // The full name of the innermost class open at the token, and the length
  // it had before each class around that one was opened.
  std::string prefix;
  std::vector<std::size_t> open;
  std::size_t t = next(0);
  if (kindAt(t) == TokenKind::WITHIN) {
    for (t = next(t + 1);
         kindAt(t) == TokenKind::IDENT || kindAt(t) == TokenKind::DOT;
         t = next(t + 1))
      prefix += tree.token(t).text;
  }
  // Classes are elements outside any bracket: those in a modification
  // ("redeclare model M = N" in parentheses) are not the text's own, nor
  // is the "function" of a function argument.
  std::size_t depth = 0;
  for (; t < count; t = next(t + 1)) {
    const TokenKind kind = tree.token(t).kind;
    switch (kind) {
      case TokenKind::LPAREN:
      case TokenKind::LBRACKET:
      case TokenKind::LBRACE:
        ++depth;
        continue;
      case TokenKind::RPAREN:
      case TokenKind::RBRACKET:
      case TokenKind::RBRACE:
        if (depth > 0) --depth;
        continue;
      case TokenKind::END: {
        // "end Name" closes a class ("end for", "end if" are keywords, the
        // "end" of a subscript is in brackets). It stands nowhere inside
        // brackets, so that a bracket a broken text left open ends there.
        const std::size_t name = next(t + 1);
        if (kindAt(name) != TokenKind::IDENT) continue;
        depth = 0;
        if (!open.empty()) {
          prefix.resize(open.back());
          open.pop_back();
        }
        t = name;
        continue;
      }
      default:
        break;
    }
    OutlineKind classKind;
    if (depth > 0 || !restriction(kind, classKind)) continue;
    // The last word of "operator record", "expandable connector" (whose
    // first word is no restriction), "pure operator function" counts.
    std::size_t at = next(t + 1);
    for (OutlineKind later; restriction(kindAt(at), later); at = next(at + 1))
      classKind = later;
    if (kindAt(at) == TokenKind::EXTENDS) at = next(at + 1);  // model extends M
    if (kindAt(at) != TokenKind::IDENT) {
      t = at - 1;
      continue;
    }
    const Token name = tree.token(at);
    ClassHeader header;
    header.shortName = prefix.empty() ? 0 : prefix.size() + 1;
    header.name.reserve(header.shortName + name.text.size());
    header.name = prefix;
    if (!prefix.empty()) header.name += '.';
    header.name += name.text;
    header.kind = classKind;
    header.nameBegin = name.offset;
    header.nameEnd = name.offset + name.length;
    // A short class ("type T = Real", "model M = N(...)") holds no class;
    // a long one holds those up to its "end".
    if (kindAt(next(at + 1)) != TokenKind::EQUALS) {
      open.push_back(prefix.size());
      prefix = header.name;
    }
    classes.push_back(std::move(header));
    t = at;
  }
  return classes;
}

std::vector<IndexedClass> indexClasses(const std::vector<ClassHeader>& headers,
                                       const LineIndex& lines,
                                       Encoding encoding) {
  std::vector<IndexedClass> indexed;
  indexed.reserve(headers.size());
  for (const ClassHeader& header : headers)
    indexed.push_back(
        IndexedClass{header.name, header.shortName, header.kind,
                     lines.position(header.nameBegin, encoding),
                     lines.position(header.nameEnd, encoding, true)});
  return indexed;
}

json symbolInformation(const IndexedClass& symbol, const std::string& uri) {
  auto position = [](const Position& p) {
    return json{{"line", p.line}, {"character", p.character}};
  };
  json result{
      {"name", symbol.name},
      {"kind", static_cast<int>(symbolKind(symbol.kind))},
      {"location",
       {{"uri", uri},
        {"range",
         {{"start", position(symbol.start)}, {"end", position(symbol.end)}}}}}};
  if (symbol.shortName > 0)
    result["containerName"] = symbol.name.substr(0, symbol.shortName - 1);
  return result;
}

std::vector<std::size_t> rankSymbols(
    std::string_view query, const std::vector<SymbolCandidate>& candidates,
    std::size_t limit) {
  // The order a user looks for, best first:
  //   0  the class's own name is the query ("PI" finds ...Continuous.PI)
  //   1  its own name begins with it
  //   2  its own name holds it
  //   3  the full name holds it ("Continuous.PI")
  //   4  the query's pieces begin words of the full name, in order
  //      ("BlCoPI" for Modelica.Blocks.Continuous.PI)
  //   5  the full name holds its characters in order
  // ASCII case aside. Within a tier the shorter full name first (a class
  // nearer the top before one deep inside), then by full name, then in the
  // order given, so that the same query always lists the same.
  struct Match {
    int tier;
    std::size_t index;
  };
  std::vector<Match> matches;
  std::vector<std::uint8_t> run, free;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::string_view name = candidates[i].name;
    if (!subsequence(query, name)) continue;
    const std::string_view own =
        name.substr(std::min(candidates[i].shortName, name.size()));
    int tier = 5;
    if (sameFolded(own, query))
      tier = 0;
    else if (own.size() >= query.size() &&
             sameFolded(own.substr(0, query.size()), query))
      tier = 1;
    else if (containsFolded(own, query))
      tier = 2;
    else if (containsFolded(name, query))
      tier = 3;
    else if (wordStarts(query, name, run, free))
      tier = 4;
    matches.push_back(Match{tier, i});
  }
  auto better = [&](const Match& a, const Match& b) {
    if (a.tier != b.tier) return a.tier < b.tier;
    const std::string_view x = candidates[a.index].name;
    const std::string_view y = candidates[b.index].name;
    if (x.size() != y.size()) return x.size() < y.size();
    if (x != y) return x < y;
    return a.index < b.index;
  };
  const std::size_t kept = std::min(limit, matches.size());
  std::partial_sort(matches.begin(), matches.begin() + kept, matches.end(),
                    better);
  std::vector<std::size_t> ranked;
  ranked.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) ranked.push_back(matches[i].index);
  return ranked;
}

}  // namespace tarnwick::lsp
