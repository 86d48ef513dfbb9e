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

// The tokens a walk over a text looks at outside a class header: brackets,
// "end" and the restrictions that begin a class.
bool matters(TokenKind kind) {
  switch (kind) {
    case TokenKind::LPAREN:
    case TokenKind::LBRACKET:
    case TokenKind::LBRACE:
    case TokenKind::RPAREN:
    case TokenKind::RBRACKET:
    case TokenKind::RBRACE:
    case TokenKind::END:
    case TokenKind::CLASS:
    case TokenKind::MODEL:
    case TokenKind::BLOCK:
    case TokenKind::OPERATOR:
    case TokenKind::PACKAGE_:
    case TokenKind::FUNCTION:
    case TokenKind::RECORD:
    case TokenKind::CONNECTOR:
    case TokenKind::TYPE:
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
  // One look at each token, in a walk that remembers what the tokens
  // before it began: the check of a whole workspace goes through them all,
  // so that reading them is the cost that counts.
  enum class State {
    start,       // before the first token: "within" may come
    within,      // in the name after "within"
    free,        // anywhere else
    afterEnd,    // after "end": a name closes a class
    restricted,  // after the restriction of a class: its name comes
    named,       // after its name: "=" makes it short
  };
  std::vector<ClassHeader> classes;
  // The full name of the innermost class open at the token, and the length
  // it had before each class around that one was opened.
  std::string prefix;
  std::vector<std::size_t> open;
  // Classes are elements outside any bracket: those in a modification
  // ("redeclare model M = N" in parentheses) are not the text's own, nor
  // is the "function" of a function argument.
  std::size_t depth = 0;
  State state = State::start;
  OutlineKind kind = OutlineKind::classLike;
  bool extended = false;  // "model extends M"
  ClassHeader header;
  const std::size_t count = tree.tokenCount();
  for (std::size_t t = 0; t < count; ++t) {
    // Most tokens by their kind alone; only the names of a class and of
    // "within" whole. Outside a header the tokens that change nothing are
    // passed over in a loop of their own.
    if (state == State::free)
      while (t < count && !matters(tree.tokenKind(t))) ++t;
    if (t == count) break;
    const TokenKind kindOfToken = tree.tokenKind(t);
    if (kindOfToken == TokenKind::COMMENT) continue;
    Token token;
    token.kind = kindOfToken;
    if ((state == State::within || state == State::restricted) &&
        (kindOfToken == TokenKind::IDENT || kindOfToken == TokenKind::DOT))
      token = tree.token(t);
    // The token is looked at again, as if free, when it does not go on
    // what came before it.
    for (bool again = true; again;) {
      again = false;
      switch (state) {
        case State::start:
          state = token.kind == TokenKind::WITHIN ? State::within : State::free;
          again = state == State::free;
          break;
        case State::within:
          if (token.kind == TokenKind::IDENT || token.kind == TokenKind::DOT) {
            prefix += token.text;
          } else {
            state = State::free;
            again = true;
          }
          break;
        case State::afterEnd:
          // "end Name" closes a class ("end for", "end if" are keywords, the
          // "end" of a subscript is in brackets). It stands nowhere inside
          // brackets, so that a bracket a broken text left open ends there.
          state = State::free;
          if (token.kind != TokenKind::IDENT) {
            again = true;
            break;
          }
          depth = 0;
          if (!open.empty()) {
            prefix.resize(open.back());
            open.pop_back();
          }
          break;
        case State::restricted: {
          // The last word of "operator record", "expandable connector"
          // (whose first word is no restriction), "pure operator function"
          // counts.
          OutlineKind later;
          if (restriction(token.kind, later)) {
            kind = later;
          } else if (token.kind == TokenKind::EXTENDS && !extended) {
            extended = true;
          } else if (token.kind == TokenKind::IDENT) {
            header.shortName = prefix.empty() ? 0 : prefix.size() + 1;
            header.name.clear();
            header.name.reserve(header.shortName + token.text.size());
            header.name += prefix;
            if (!prefix.empty()) header.name += '.';
            header.name += token.text;
            header.kind = kind;
            header.nameBegin = token.offset;
            header.nameEnd = token.offset + token.length;
            state = State::named;
          } else {
            state = State::free;
            again = true;
          }
          break;
        }
        case State::named:
          // A short class ("type T = Real", "model M = N(...)") holds no
          // class; a long one holds those up to its "end".
          if (token.kind != TokenKind::EQUALS) {
            open.push_back(prefix.size());
            prefix = header.name;
          }
          classes.push_back(std::move(header));
          header = ClassHeader();
          state = State::free;
          again = true;
          break;
        case State::free:
          switch (token.kind) {
            case TokenKind::LPAREN:
            case TokenKind::LBRACKET:
            case TokenKind::LBRACE:
              ++depth;
              break;
            case TokenKind::RPAREN:
            case TokenKind::RBRACKET:
            case TokenKind::RBRACE:
              if (depth > 0) --depth;
              break;
            case TokenKind::END:
              state = State::afterEnd;
              break;
            default:
              if (depth == 0 && restriction(token.kind, kind)) {
                state = State::restricted;
                extended = false;
              }
              break;
          }
          break;
      }
    }
  }
  if (state == State::named) classes.push_back(std::move(header));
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
