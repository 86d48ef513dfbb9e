// The scanner: a byte-at-a-time state machine that turns one input into its
// token list. The first lexical error stops it, with a message and a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lexer/token.h"

namespace tarnwick {

enum class ScanState : std::uint8_t {
  START,
  WORD,
  INTEGER_PART,
  FRACTION_PART,
  EXPONENT_PART,
  AFTER_DOT,
  IN_STRING,
  IN_QIDENT,
  AFTER_SLASH,
  AFTER_COLON,
  AFTER_LT,
  AFTER_EQUALS,
  AFTER_GT,
  LINE_COMMENT,
  BLOCK_COMMENT,
  BLOCK_COMMENT_STAR,
};

class ModelicaTokenizer {
 public:
  ModelicaTokenizer(bool standardModelica, int version,
                    bool annotationsEverywhere, bool extendsForConstrainedby);

  void reset();

  // Feeds one byte. False on a lexical error, with the text in message.
  bool feed(unsigned char c, std::string& message);

  // Scans a whole input: every byte of it, then one line feed. Does not close
  // the stream.
  bool tokenize(std::FILE* input, std::string& message);

  // The same over bytes already in memory.
  bool tokenize(const unsigned char* data, std::size_t size,
                std::string& message);

  // The line of the byte being fed: after a failure, the line to report.
  std::int32_t line = 0;
  std::vector<ModelicaToken> tokens;

  const bool standardModelica;
  const int version;
  const bool annotationsEverywhere;
  const bool extendsForConstrainedby;

 private:
  bool begin(std::string& message);
  // Feeds the bytes [p, end); the fast paths inside consume whole runs of
  // word, string and comment bytes with the same result as feeding them one
  // at a time.
  bool scan(const unsigned char* p, const unsigned char* end,
            std::string& message);
  bool finish(std::string& message);
  void emit(TokenKind kind);
  bool unexpected(unsigned char c, std::string& message);

  unsigned char previousChar_ = '\n';
  bool escapePending_ = false;
  ScanState state_ = ScanState::START;
  ModelicaToken current_;
  std::uint64_t bytesFed_ = 0;  // for the byte order mark at the start
  int bomSkipped_ = 0;
};

}  // namespace tarnwick
