// Going on after a syntax error (ParserOptions::recover).
//
// An error is noted where it is found (note), unless it only follows from
// the error before: within kQuietTokens tokens of where the parse went on
// and on its line or the next, at or before the token of the error
// reported last, at an end of the input that the scan cut short, or a
// bracket that an error before it in its segment accounts for (below).
// Then the parse goes on from the nearest place that can take it:
//   - at the first error the brackets of the text are paired
//     (pairBrackets): the input is cut into segments at the `;` of items
//     and before the `end` of classes and blocks, and in each segment every
//     closer pairs with the opener it closes, or with none (a stray) when
//     the counts of its kind in the segment show it too many;
//   - a missing token is repaired in place (repair): a stray before it is
//     passed over; a token that stands before the one expected is passed
//     over, but never a bracket; a missing closer is looked for ahead where
//     the text closes what is open, else taken as present, like a missing
//     `;`, identifier, `=`, `then` or `loop`, and a missing opener where a
//     stray of its kind stands ahead; a `;` inside brackets that the next
//     segment closes is passed over;
//   - in a bracketed list (bracketedList) an item where the closer is
//     expected goes on the list (a `,` missing), strays before a `,` are
//     passed over, and an error inside that throws Recover goes on at the
//     list's next `,` or its closer, as the text pairs them;
//   - otherwise the rule throws Recover, which the loop over the items of
//     the nearest list catches (the elements of a class, the equations or
//     statements of a section or block, the classes of the file): it skips
//     to the end of the item, past its `;` with brackets balanced, or to a
//     section keyword, a class's restriction or `end`, and goes on with the
//     next item;
//   - an item that looks like one of another section ends the section
//     where the parse went on without a keyword, or whose keyword came
//     right after an error, and a token no section takes begins the
//     section of its item (leavesSection);
//   - a block or class whose `end` does not come is closed where the `end`
//     of an enclosing one stands (`end NAME` of an enclosing class closes
//     every class inside it), or a block at an annotation or section,
//     quietly when an error came inside it; a block whose header ends at a
//     `;` is not opened;
//   - an `end` that closes nothing is passed over and the body goes on in
//     the section it was in, as is `end` with another name or none where
//     the class's own `end NAME` comes later.
// What the parse passed over goes into error nodes, so that every token
// but the comments is still in a leaf. Every error either passes over a
// token or leaves a loop that a caller goes on after; at most a few errors
// are taken at one token before it is passed over, so the parse ends, and
// every token is skipped once. The look-aheads over the pairs go a bounded
// way, so the work stays linear in the tokens.
#include <algorithm>
#include <array>
#include <string>

#include "parser/parser.h"

namespace tarnwick {
namespace {

// Errors this many tokens after the place the parse went on from, and on
// its line, are taken as following from the error before.
constexpr std::size_t kQuietTokens = 10;
// Errors at one token before recovery passes over it.
constexpr int kRepairsAtOneToken = 3;

// The tokens whose absence the parse repairs by taking them as present.
bool insertable(TokenKind k) {
  switch (k) {
    case TokenKind::SEMICOLON:
    case TokenKind::RPAREN:
    case TokenKind::RBRACKET:
    case TokenKind::RBRACE:
    case TokenKind::IDENT:
    case TokenKind::EQUALS:
    case TokenKind::THEN:
    case TokenKind::LOOP:
      return true;
    default:
      return false;
  }
}

bool opens(TokenKind k) {
  return k == TokenKind::LPAREN || k == TokenKind::LBRACKET ||
         k == TokenKind::LBRACE;
}

bool closes(TokenKind k) {
  return k == TokenKind::RPAREN || k == TokenKind::RBRACKET ||
         k == TokenKind::RBRACE;
}

// How far a missing closing bracket is looked for.
constexpr std::size_t kCloserReach = 512;

// The kind of a bracket: 0 parentheses, 1 brackets, 2 braces; -1 for any
// other token.
int bracketOf(TokenKind k) {
  switch (k) {
    case TokenKind::LPAREN:
    case TokenKind::RPAREN:
      return 0;
    case TokenKind::LBRACKET:
    case TokenKind::RBRACKET:
      return 1;
    case TokenKind::LBRACE:
    case TokenKind::RBRACE:
      return 2;
    default:
      return -1;
  }
}

bool isBlockKeyword(TokenKind k) {
  return k == TokenKind::FOR || k == TokenKind::IF || k == TokenKind::WHEN ||
         k == TokenKind::WHILE;
}

}  // namespace

bool ModelicaParser::afterUnexpected(std::size_t index) const {
  // The scan keeps an unexpected character as a COMMENT token; a comment
  // proper begins with "/".
  const std::size_t from = index > kQuietTokens ? index - kQuietTokens : 0;
  for (std::size_t i = std::min(index, tokens_.size()); i-- > from;)
    if (tokens_.kind(i) == TokenKind::COMMENT &&
        tokens_[i].text.substr(0, 1) != "/")
      return true;
  return false;
}

std::size_t ModelicaParser::closerAhead(TokenKind k) const {
  if (!closes(k) || !paired()) return SIZE_MAX;
  // The first closing bracket ahead that the text pairs with one before
  // the current token, bracket pairs and strays passed over: the closer of
  // what is open here, as the text has it.
  const std::size_t from = here();
  if (from >= tokens_.size()) return SIZE_MAX;
  std::size_t i = from;
  for (std::size_t steps = 0; steps < kCloserReach; ++steps) {
    i = skipComments(i);
    if (i >= tokens_.size() || segment_[i] != segment_[from]) break;
    const TokenKind at = tokens_.kind(i);
    const std::uint32_t partner = partner_[i];
    if (opens(at) && partner < kInserted) {
      i = partner + std::size_t{1};
      continue;
    }
    if (closes(at) && partner < kInserted) {
      if (at != k || partner >= from || !innermostOpen(partner, from))
        return SIZE_MAX;
      return i;
    }
    ++i;
  }
  return SIZE_MAX;
}

bool ModelicaParser::innermostOpen(std::size_t opener,
                                   std::size_t index) const {
  // Back from index, pairs passed over as one: an opening bracket that the
  // text leaves unpaired before opener is the one open, whose closer is
  // missing.
  std::size_t i = index;
  for (std::size_t steps = 0; steps < kCloserReach && i > opener; ++steps) {
    --i;
    const TokenKind at = tokens_.kind(i);
    if (closes(at) && partner_[i] < kInserted)
      i = partner_[i];
    else if (opens(at) && partner_[i] != kInserted)
      return i == opener;
  }
  return i == opener;
}

void ModelicaParser::pairBrackets() {
  const std::size_t n = tokens_.size();
  if (n >= kInserted) return;
  partner_.assign(n, kUnpaired);
  segment_.assign(n + 1, 0);
  classEnds_.clear();
  for (std::size_t i = 0; i < n; ++i) {
    if (tokens_.kind(i) != TokenKind::END) continue;
    const std::size_t next = skipComments(i + 1);
    if (next >= n || tokens_.kind(next) != TokenKind::IDENT) continue;
    // Names whose text the list made (quoted, with escapes) are left out.
    const std::string_view name = tokens_[next].text;
    if (inInput(name))
      classEnds_[name].push_back(static_cast<std::uint32_t>(next));
  }
  for (std::vector<std::uint32_t>& strays : strays_) strays.clear();
  struct Open {
    std::uint32_t index;
    int bracket;
    bool matrix;  // a matrix's `[`, whose rows `;` separates
  };
  std::vector<Open> open;
  std::uint32_t number = 0;
  for (std::size_t begin = 0; begin < n; ++number) {
    // Where the segment ends, and the brackets of each kind in it, with the
    // brackets closed by kind only to tell a matrix's `;` from an item's.
    std::array<std::size_t, 3> openers{};
    std::array<std::size_t, 3> closers{};
    std::array<std::size_t, 3> held{};
    open.clear();
    std::size_t end = begin;
    TokenKind before = TokenKind::NONE;
    for (; end < n; ++end) {
      const TokenKind k = tokens_.kind(end);
      if (k == TokenKind::COMMENT) continue;
      if (k == TokenKind::END && end > begin) {
        const std::size_t next = skipComments(end + 1);
        const TokenKind after =
            next < n ? tokens_.kind(next) : TokenKind::END_OF_INPUT;
        if (after == TokenKind::IDENT || after == TokenKind::SEMICOLON ||
            after == TokenKind::END_OF_INPUT || isBlockKeyword(after))
          break;
      }
      const int b = bracketOf(k);
      if (b >= 0 && opens(k)) {
        ++openers[b];
        ++held[b];
        open.push_back(Open{static_cast<std::uint32_t>(end), b,
                            b == 1 && before != TokenKind::IDENT &&
                                before != TokenKind::RBRACKET});
      } else if (b >= 0) {
        ++closers[b];
        if (held[b] != 0) {
          while (open.back().bracket != b) {
            --held[open.back().bracket];
            open.pop_back();
          }
          --held[b];
          open.pop_back();
        }
      } else if (k == TokenKind::SEMICOLON &&
                 (open.empty() || !open.back().matrix)) {
        ++end;
        break;
      }
      before = k;
    }
    // The pairs: a closer pairs with the innermost opener of its kind; one
    // of another kind innermost is left unpaired when the segment holds
    // too few closers for it, else the closer is a stray when the segment
    // holds too many of its own kind.
    open.clear();
    held = {};
    for (std::size_t i = begin; i < end; ++i) {
      segment_[i] = number;
      const TokenKind k = tokens_.kind(i);
      const int b = bracketOf(k);
      if (b < 0) continue;
      if (opens(k)) {
        --openers[b];
        ++held[b];
        open.push_back(Open{static_cast<std::uint32_t>(i), b, false});
        continue;
      }
      --closers[b];  // now those after this one
      if (open.empty()) partner_[i] = kUnopened;
      while (!open.empty()) {
        const int top = open.back().bracket;
        if (top == b) {
          partner_[i] = open.back().index;
          partner_[open.back().index] = static_cast<std::uint32_t>(i);
          --held[b];
          open.pop_back();
          break;
        }
        if (closers[b] + 1 > held[b] + openers[b]) break;  // a stray
        if (held[top] + openers[top] <= closers[top] && held[b] == 0) break;
        --held[top];
        open.pop_back();
      }
      if (partner_[i] >= kUnopened)
        strays_[b].push_back(static_cast<std::uint32_t>(i));
    }
    begin = end;
  }
  segment_[n] = n != 0 ? segment_[n - 1] : 0;
}

bool ModelicaParser::endAhead(std::string_view name) const {
  if (name.empty()) return false;
  const auto ends = classEnds_.find(name);
  return ends != classEnds_.end() &&
         std::upper_bound(ends->second.begin(), ends->second.end(), here()) !=
             ends->second.end();
}

std::size_t ModelicaParser::enclosingNamed(std::string_view name) const {
  const auto named = openByName_.find(name);
  if (named == openByName_.end()) return SIZE_MAX;
  const std::vector<std::size_t>& open = named->second;
  // The innermost class itself does not count: its own name is tested
  // before.
  if (open.back() + 1 != classes_.size()) return open.back();
  return open.size() > 1 ? open[open.size() - 2] : SIZE_MAX;
}

bool ModelicaParser::stray(std::size_t index) const {
  return index < partner_.size() && closes(tokens_.kind(index)) &&
         partner_[index] >= kUnopened;
}

bool ModelicaParser::strayFollows(std::size_t index) const {
  // A closer with nothing open before it in its segment follows from any
  // error there before it (an opener missing); one of the wrong kind for
  // what is open, from an error where a bracket was expected.
  if (!paired() || index >= partner_.size()) return false;
  const std::size_t earlier =
      partner_[index] == kUnopened ? lastNoted_ : bracketNoted_;
  return earlier != SIZE_MAX && segment_[index] == segment_[earlier];
}

bool ModelicaParser::missingCloserFollows(std::size_t index) const {
  // A closer missing follows from an error in its segment, unless the
  // bracket that the text leaves open opened after that error.
  if (!paired() || lastNoted_ == SIZE_MAX || index >= segment_.size() ||
      segment_[index] != segment_[lastNoted_])
    return false;
  const std::size_t opener = openAt(index);
  return opener == SIZE_MAX || partner_[opener] < kInserted ||
         opener < lastNoted_ + kQuietTokens;
}

std::size_t ModelicaParser::openAt(std::size_t index) const {
  std::size_t i = std::min(index, tokens_.size());
  const std::uint32_t segment = segment_[i];
  for (std::size_t steps = 0; steps < kCloserReach && i > 0; ++steps) {
    --i;
    if (segment_[i] != segment) return SIZE_MAX;
    const TokenKind at = tokens_.kind(i);
    if (closes(at) && partner_[i] < kInserted)
      i = partner_[i];
    else if (opens(at) && partner_[i] != kInserted)
      return i;
  }
  return SIZE_MAX;
}

void ModelicaParser::passSpuriousSemicolon(Branch node) {
  // A token too many, and the brackets go on: the error noted before it
  // counts in the segment after it too.
  const std::size_t extra = here();
  nextToken();
  passedOver(node, extra, here());
  if (lastNoted_ != SIZE_MAX) lastNoted_ = here();
  if (bracketNoted_ != SIZE_MAX) bracketNoted_ = here();
}

std::size_t ModelicaParser::itemEndAhead() const {
  const std::size_t from = here();
  if (!paired() || from == 0 || from >= tokens_.size() || atSectionStart() ||
      at(TokenKind::END) || beginsClass(kind()))
    return SIZE_MAX;
  std::size_t before = from;
  while (before > 0 && tokens_.kind(before - 1) == TokenKind::COMMENT) --before;
  if (before == 0 || tokens_.line(before - 1) != tokens_.line(from))
    return SIZE_MAX;
  // The `;` that ends the segment, pairs passed over as one, before
  // anything that begins a section, a class or an `end`.
  std::size_t i = from;
  for (std::size_t steps = 0; steps < kCloserReach; ++steps) {
    i = skipComments(i);
    if (i >= tokens_.size() || segment_[i] != segment_[from]) break;
    const TokenKind k = tokens_.kind(i);
    if (k == TokenKind::SEMICOLON) return i;
    if (k == TokenKind::EQUATION || k == TokenKind::ALGORITHM ||
        k == TokenKind::PUBLIC || k == TokenKind::PROTECTED ||
        k == TokenKind::EXTERNAL || beginsClass(k))
      break;
    i = opens(k) && partner_[i] < kInserted ? partner_[i] + std::size_t{1}
                                            : i + 1;
  }
  return SIZE_MAX;
}

bool ModelicaParser::spuriousSemicolon() const {
  // The `;` ends its segment with a bracket left open, and the next
  // segment holds a closer of its kind with nothing open before it.
  const std::size_t at = here();
  if (!paired() || at >= tokens_.size()) return false;
  const std::size_t opener = openAt(at);
  if (opener == SIZE_MAX || partner_[opener] != kUnpaired) return false;
  const std::vector<std::uint32_t>& strays =
      strays_[bracketOf(tokens_.kind(opener))];
  const auto next = std::lower_bound(strays.begin(), strays.end(), at);
  return next != strays.end() && segment_[*next] == segment_[at] + 1 &&
         partner_[*next] == kUnopened;
}

bool ModelicaParser::strayAhead(TokenKind opener) const {
  const int b = bracketOf(opener);
  if (!paired() || b < 0) return false;
  const std::vector<std::uint32_t>& strays = strays_[b];
  const std::size_t from = here();
  const auto next = std::lower_bound(strays.begin(), strays.end(), from);
  return next != strays.end() && from < segment_.size() &&
         segment_[*next] == segment_[from];
}

void ModelicaParser::passStrays(Branch node) {
  const std::size_t first = here();
  while (stray(here())) nextToken();
  passedOver(node, first, here());
}

bool ModelicaParser::beginsListItem(bool expressions) const {
  switch (kind()) {
    case TokenKind::IDENT:
      return true;
    case TokenKind::EACH:
    case TokenKind::FINAL:
    case TokenKind::REDECLARE:
    case TokenKind::REPLACEABLE:
      return !expressions;
    case TokenKind::UNSIGNED_INTEGER:
    case TokenKind::UNSIGNED_REAL:
    case TokenKind::STRING:
    case TokenKind::TRUE_:
    case TokenKind::FALSE_:
    case TokenKind::LBRACE:
    case TokenKind::LBRACKET:
    case TokenKind::DER:
    case TokenKind::NOT:
      // An expression: in the arguments of a call, an array or a matrix,
      // or subscripts, but not in a class modification.
      return expressions;
    default:
      return false;
  }
}

bool ModelicaParser::closesList(Branch node, TokenKind k, bool expressions) {
  if (!recover_ || at(k)) {
    expect(node, k);
    return true;
  }
  if (!paired()) pairBrackets();
  if (at(TokenKind::SEMICOLON) && spuriousSemicolon()) {
    if (!noteHere(ModelicaToken{tokenKindSpelling(k), k, 0}.quotedText()))
      throw Recover{};
    passSpuriousSemicolon(node);
    if (at(TokenKind::COMMA)) {
      take(node, TokenKind::COMMA);
      return false;
    }
  }
  if (beginsListItem(expressions)) {
    // An item where the list's closer is expected: a `,` missing before
    // it.
    if (!noteHere(ModelicaToken{tokenKindSpelling(k), k, 0}.quotedText()))
      throw Recover{};
    return false;
  }
  if (!stray(here())) {
    expect(node, k);
    return true;
  }
  if (!noteHere(ModelicaToken{tokenKindSpelling(k), k, 0}.quotedText(),
                strayFollows(here())))
    throw Recover{};
  passStrays(node);
  if (at(TokenKind::COMMA)) {
    take(node, TokenKind::COMMA);
    return false;
  }
  expect(node, k);
  return true;
}

ModelicaParser::Resume ModelicaParser::resumeList(Branch node,
                                                  std::size_t opener,
                                                  std::size_t start) {
  if (!paired() || opener >= partner_.size() || !opens(tokens_.kind(opener)) ||
      opener >= start)
    return Resume::no;
  // From the opener, pairs passed over as one: the tokens met are those
  // of the list's own level.
  const std::size_t from = here();
  const std::uint32_t closer = partner_[opener];
  std::size_t i = opener + 1;
  for (std::size_t steps = 0;; ++steps) {
    i = skipComments(i);
    if (steps == kCloserReach || i >= tokens_.size() ||
        segment_[i] != segment_[opener])
      return Resume::no;
    const TokenKind at = tokens_.kind(i);
    if (i >= from && (i == closer || at == TokenKind::COMMA)) break;
    if (opens(at) && partner_[i] < kInserted) {
      i = partner_[i] + std::size_t{1};
      continue;
    }
    // A closer of what is open around the list: its own is missing.
    if (closes(at) && partner_[i] < kInserted && partner_[i] < opener)
      return Resume::no;
    ++i;
  }
  while (here() < i) nextToken();
  passedOver(node, start, here());
  quietUntil_ = std::max(quietUntil_, here() + kQuietTokens);
  quietLine_ = std::max(quietLine_, currentLine());
  if (!at(TokenKind::COMMA)) return Resume::atCloser;
  take(node, TokenKind::COMMA);
  return Resume::afterComma;
}

bool ModelicaParser::note(ParseError error, std::size_t index,
                          std::uint32_t line, bool quiet) {
  ++serial_;
  errorsAtLast_ = index == lastError_ ? errorsAtLast_ + 1 : 0;
  lastError_ = index;
  quiet = quiet || (index < quietUntil_ && line <= quietLine_ + 1) ||
          afterUnexpected(index) ||
          (!errors_.empty() && index <= errors_.back().token) ||
          (endCutShort_ && index == tokens_.size());
  quietUntil_ = std::max(quietUntil_, index + kQuietTokens);
  quietLine_ = std::max(quietLine_, line);
  if (!paired()) pairBrackets();
  if (!quiet) {
    lastNoted_ = index;
    // A bracket expected: what the error says names one.
    for (const char* bracket : {"`(`", "`)`", "`[`", "`]`", "`{`", "`}`"})
      if (error.expected.find(bracket) != std::string::npos)
        bracketNoted_ = index;
  }
  if (!quiet && (maxErrors_ == 0 || errors_.size() < maxErrors_)) {
    std::string message =
        "expected " + error.expected + " but received " + error.received;
    errors_.push_back(
        SyntaxError{std::move(error), false, std::move(message), index, line});
  }
  return errorsAtLast_ < kRepairsAtOneToken;
}

bool ModelicaParser::noteHere(std::string_view expected, bool quiet) {
  return note(errorHere(expected), here(), currentLine(), quiet);
}

bool ModelicaParser::repair(Branch node, TokenKind k,
                            std::string_view expected) {
  if (!recover_) {
    if (expected.empty()) failExpecting(k);
    fail(expected);
  }
  if (!paired()) pairBrackets();
  // A stray closing bracket, or a closer missing where the text leaves a
  // bracket open, follows from an error before it in its segment.
  bool strayHere = stray(here());
  std::size_t closer = strayHere ? SIZE_MAX : closerAhead(k);
  const bool quiet = strayHere ? strayFollows(here())
                               : closes(k) && closer == SIZE_MAX &&
                                     missingCloserFollows(here());
  const bool mayRepair =
      expected.empty()
          ? noteHere(ModelicaToken{tokenKindSpelling(k), k, 0}.quotedText(),
                     quiet)
          : noteHere(expected, quiet);
  if (!mayRepair) throw Recover{};
  if (at(TokenKind::SEMICOLON) && spuriousSemicolon()) {
    passSpuriousSemicolon(node);
    if (at(k)) return true;
    strayHere = stray(here());
    closer = strayHere ? SIZE_MAX : closerAhead(k);
  }
  if (strayHere) {
    const std::size_t first = here();
    while (stray(here())) nextToken();
    if (k == TokenKind::SEMICOLON &&
        (at(TokenKind::STRING) || at(TokenKind::ANNOTATION))) {
      // The comment of the item that the strays stood before. Nothing is
      // attached before it is read whole: what the item's loop passes over
      // after an error in it holds the strays too.
      const std::size_t last = here();
      Branch itemComment = comment();
      passedOver(node, first, last);
      attach(node, itemComment);
      return at(k);
    }
    passedOver(node, first, here());
    if (at(k)) return true;
    closer = closerAhead(k);
  }
  // A token that stands before the one expected is passed over, but not a
  // bracket, which the text pairs.
  if (!at(TokenKind::END) && !at(TokenKind::SEMICOLON) &&
      !at(TokenKind::END_OF_INPUT) && !atSectionStart() &&
      bracketOf(kind()) < 0 && peekKind() == k) {
    const std::size_t extra = here();
    nextToken();
    passedOver(node, extra, here());
    return true;
  }
  // An opener missing where the text holds a closer too many of its kind
  // ahead in the segment: taken as present, the closer then closes it.
  if (opens(k) && strayAhead(k)) return false;
  if (k == TokenKind::SEMICOLON) {
    // The `;` of an item, missing before a token on the line of the item's
    // last: the rest of the item, passed over to its `;`. On a line of its
    // own the token begins the next item, and the `;` is taken as present.
    const std::size_t end = itemEndAhead();
    if (end != SIZE_MAX) {
      const std::size_t extra = here();
      while (here() < end) nextToken();
      passedOver(node, extra, here());
      return true;
    }
  }
  if (closer != SIZE_MAX) {
    // What stands before the closer, passed over: it closes what it
    // opened.
    const std::size_t extra = here();
    while (here() < closer) nextToken();
    passedOver(node, extra, here());
    return true;
  }
  if (insertable(k)) {
    if (closes(k)) {
      // The closer taken as present closes what the text leaves open here,
      // for the look-aheads after it.
      const std::size_t opener = openAt(here());
      if (opener != SIZE_MAX && partner_[opener] == kUnpaired &&
          bracketOf(tokens_.kind(opener)) == bracketOf(k))
        partner_[opener] = kInserted;
    }
    return false;
  }
  throw Recover{};
}

void ModelicaParser::recoverBlockItem(Branch node, std::size_t start,
                                      const Recover& recover) {
  if (here() == start && atSectionStart()) throw Recover{false};
  recoverItem(node, start, recover);
  if (recover.closeTo != SIZE_MAX) throw recover;
}

void ModelicaParser::recoverItem(Branch node, std::size_t start,
                                 const Recover& recover) {
  if (recover.skip) skipItem(here() == start);
  passedOver(node, start, here());
  quietUntil_ = std::max(quietUntil_, here() + kQuietTokens);
  quietLine_ = std::max(quietLine_, currentLine());
}

void ModelicaParser::skipItem(bool force) {
  std::string open;  // the brackets open, innermost last
  for (bool first = true;; first = false) {
    const TokenKind k = kind();
    if (k == TokenKind::END_OF_INPUT) return;
    const bool inRow = !open.empty() && open.back() == '[';
    if (k == TokenKind::SEMICOLON && !inRow) {
      while (at(TokenKind::SEMICOLON)) nextToken();
      return;
    }
    if (!(force && first)) {
      if (k == TokenKind::END && open.find('[') == std::string::npos) return;
      if (atSectionStart()) return;
      // A class definition begins no later than its restriction, which
      // stands inside an item only in brackets (a redeclaration).
      if (open.empty() && beginsClass(k)) return;
    }
    char closes = 0;
    switch (k) {
      case TokenKind::LPAREN:
        open += '(';
        break;
      case TokenKind::LBRACKET:
        open += '[';
        break;
      case TokenKind::LBRACE:
        open += '{';
        break;
      case TokenKind::RPAREN:
        closes = '(';
        break;
      case TokenKind::RBRACKET:
        closes = '[';
        break;
      case TokenKind::RBRACE:
        closes = '{';
        break;
      default:
        break;
    }
    if (closes != 0) {
      // Closes its opener and what is open inside it; a closer without
      // one is passed over.
      const std::size_t opener = open.rfind(closes);
      if (opener != std::string::npos) open.resize(opener);
    }
    nextToken();
  }
}

void ModelicaParser::passedOver(Branch node, std::size_t first,
                                std::size_t last) {
  if (!buildTree_ || first >= last) return;
  Branch error = arena_.make<ModelicaInternalNode>(NodeKind::error);
  for (std::size_t i = first; i < last; ++i)
    if (tokens_.kind(i) != TokenKind::COMMENT)
      error->addChild(arena_.make<ModelicaLeafNode>(
          arena_, tokens_[i], static_cast<std::uint32_t>(i)));
  if (error->childCount() != 0) node->addChild(error);
}

ModelicaParser::Section ModelicaParser::sectionOfItemAt(
    std::size_t index) const {
  const std::size_t n = tokens_.size();
  std::size_t i = skipComments(index);
  if (i >= n) return lastSection_;
  switch (tokens_.kind(i)) {
    case TokenKind::IDENT:
    case TokenKind::DOT: {
      // A name, with subscripts, and a name after it: a declaration.
      if (tokens_.kind(i) == TokenKind::DOT) i = skipComments(i + 1);
      while (i < n && tokens_.kind(i) == TokenKind::IDENT) {
        i = skipComments(i + 1);
        if (i < n && tokens_.kind(i) == TokenKind::LBRACKET && paired() &&
            partner_[i] < kInserted)
          i = skipComments(partner_[i] + std::size_t{1});
        if (i >= n || tokens_.kind(i) != TokenKind::DOT) break;
        i = skipComments(i + 1);
      }
      if (i < n && tokens_.kind(i) == TokenKind::IDENT)
        return Section::elements;
      break;
    }
    case TokenKind::BREAK:
    case TokenKind::RETURN_:
    case TokenKind::WHILE:
      return Section::algorithms;
    case TokenKind::CONNECT:
      return Section::equations;
    default: {
      const TokenKind k = tokens_.kind(i);
      if (k == TokenKind::IMPORT || k == TokenKind::EXTENDS ||
          k == TokenKind::REDECLARE || k == TokenKind::REPLACEABLE ||
          k == TokenKind::FINAL || k == TokenKind::INNER ||
          k == TokenKind::OUTER || k == TokenKind::FLOW ||
          k == TokenKind::STREAM || k == TokenKind::DISCRETE ||
          k == TokenKind::PARAMETER || k == TokenKind::CONSTANT ||
          k == TokenKind::INPUT || k == TokenKind::OUTPUT || beginsClass(k))
        return Section::elements;
    }
  }
  // An equation, or a statement where `:=` comes before the item's end.
  const std::uint32_t segment =
      paired() && index < segment_.size() ? segment_[index] : 0;
  for (std::size_t steps = 0; steps < kCloserReach && i < n; ++steps, ++i) {
    i = skipComments(i);
    if (i >= n || (paired() && segment_[i] != segment)) break;
    const TokenKind k = tokens_.kind(i);
    if (k == TokenKind::ASSIGN) return Section::algorithms;
    if (k == TokenKind::SEMICOLON && !paired()) break;
  }
  return Section::equations;
}

bool ModelicaParser::atSectionStart() const {
  switch (kind()) {
    case TokenKind::EQUATION:
    case TokenKind::ALGORITHM:
    case TokenKind::PUBLIC:
    case TokenKind::PROTECTED:
    case TokenKind::EXTERNAL:
      return true;
    case TokenKind::INITIAL: {
      const TokenKind next = peekKind();
      return next == TokenKind::EQUATION || next == TokenKind::ALGORITHM;
    }
    default:
      return false;
  }
}

void ModelicaParser::unclosed(std::string_view expected, std::size_t serial) {
  if (!recover_) fail(expected);
  noteHere(expected, serial != serial_);
  throw Recover{false};
}

namespace {

// The quoted text of token index of tokens, or `<EOF>` at the end.
std::string quotedToken(const TokenList& tokens, std::size_t index) {
  if (index >= tokens.size()) return "`<EOF>`";
  std::string scratch;
  ModelicaToken token = tokens[index];
  token.text = tokens.text(index, scratch);
  return token.quotedText();
}

}  // namespace

bool ModelicaParser::blockEnd(Branch node, TokenKind keyword,
                              std::string_view expected, std::size_t serial) {
  if (!recover_) {
    take(node, TokenKind::END);
    expect(node, keyword, expected);
    return true;
  }
  const TokenKind next = peekKind();
  if (next == keyword) {
    take(node, TokenKind::END);
    take(node, keyword);
    return true;
  }
  if (next == TokenKind::SEMICOLON || next == TokenKind::END_OF_INPUT) {
    take(node, TokenKind::END);
    noteHere(expected);
    return true;
  }
  const TokenKind after = kindAfterNext();
  if (isBlockKeyword(next) ||
      (next == TokenKind::IDENT &&
       (after == TokenKind::SEMICOLON || after == TokenKind::END_OF_INPUT))) {
    // The end of an enclosing block or class: this one is not closed.
    const std::size_t at = nextIndex();
    note(ParseError{std::string(expected), quotedToken(tokens_, at)}, at,
         at < tokens_.size() ? tokens_.line(at) : currentLine(),
         serial != serial_);
    throw Recover{false};
  }
  // An `end` that ends nothing here.
  const std::size_t extra = here();
  nextToken();
  passedOver(node, extra, here());
  noteHere(expected);
  return false;
}

void ModelicaParser::classBody(Branch node, std::string_view className) {
  if (!recover_) {
    attach(node, composition());
    expect(node, TokenKind::END);
    endName(node, className);
    return;
  }
  recoveringClassBody(node, className);
}

// Out of line, so that the strict parse, which recurses through classBody
// once per nested class, does not pay for this frame's locals.
TARNWICK_OUT_OF_LINE void ModelicaParser::recoveringClassBody(
    Branch node, std::string_view className) {
  const std::string expectedName =
      "identifier `" + std::string(className) + "`";
  // The sections of this body are its own: those of a class around it go
  // on as they were after it.
  struct Switched {
    bool& flag;
    const bool outer;
    explicit Switched(bool& f) : flag(f), outer(f) { flag = false; }
    ~Switched() { flag = outer; }
    Switched(const Switched&) = delete;
    Switched& operator=(const Switched&) = delete;
  } switched(switched_);
  Section resume = Section::elements;
  for (;;) {
    attach(node, composition(resume));
    resume = lastSection_;
    if (at(TokenKind::END_OF_INPUT)) {
      noteHere("`end`");
      return;
    }
    if (!at(TokenKind::END)) {
      // A token no section takes: the section goes on that the item looks
      // like one of, without its keyword (quietly where the items left one
      // entered so), or the item is passed over.
      noteHere("`end`", switched_);
      resume = sectionOfItemAt(here());
      // What begins an operand alone (a literal, a bracket, a sign) says
      // too little of the item to choose a section by.
      const bool named = at(TokenKind::IDENT) || at(TokenKind::DOT) ||
                         at(TokenKind::DER) || at(TokenKind::CONNECT) ||
                         isBlockKeyword(kind()) || at(TokenKind::BREAK) ||
                         at(TokenKind::RETURN_);
      if ((named || resume != Section::equations) &&
          (resume == Section::elements    ? beginsElement()
           : resume == Section::equations ? beginsEquation()
                                          : beginsStatement())) {
        switched_ = true;
        continue;
      }
      resume = lastSection_;
      const std::size_t start = here();
      skipItem(true);
      passedOver(node, start, here());
      continue;
    }
    const TokenKind next = peekKind();
    const TokenKind after = kindAfterNext();
    if (next == TokenKind::IDENT) {
      const std::size_t at = nextIndex();
      const std::string_view name = tokens_[at].text;
      if (name == className) {
        take(node, TokenKind::END);
        take(node, TokenKind::IDENT);
        return;
      }
      if (const std::size_t i = enclosingNamed(name); i != SIZE_MAX) {
        // The end of an enclosing class: this one is left open, quietly
        // when an error came inside it.
        note(ParseError{expectedName, quotedToken(tokens_, at)}, at,
             tokens_.line(at), classes_.back().serial != serial_);
        throw Recover{false, i};
      }
      if (className.empty()) {
        // A class whose name was missing ends at the `end` of any other.
        take(node, TokenKind::END);
        take(node, TokenKind::IDENT);
        return;
      }
      if ((after == TokenKind::SEMICOLON || after == TokenKind::END_OF_INPUT) &&
          !endAhead(className)) {
        take(node, TokenKind::END);
        noteHere(expectedName);
        take(node, TokenKind::IDENT);
        return;
      }
    } else if ((next == TokenKind::SEMICOLON ||
                next == TokenKind::END_OF_INPUT) &&
               !endAhead(className)) {
      take(node, TokenKind::END);
      noteHere(expectedName);
      return;
    }
    if ((next == TokenKind::IDENT && after == TokenKind::SEMICOLON) ||
        next == TokenKind::SEMICOLON) {
      // `end` with another name or none, where this class's own `end`
      // comes later: an `end` too many, passed over with its name and `;`.
      Branch extra = make(NodeKind::error);
      take(extra, TokenKind::END);
      noteHere(expectedName);
      eat(extra, TokenKind::IDENT);
      eat(extra, TokenKind::SEMICOLON);
      attach(node, extra);
      continue;
    }
    // An `end` that ends nothing here: the body goes on after it.
    Branch extra = make(NodeKind::error);
    take(extra, TokenKind::END);
    noteHere(expectedName);
    if (isBlockKeyword(kind())) take(extra);
    attach(node, extra);
  }
}

}  // namespace tarnwick
