// The scanner: a state machine that turns one input into its token list in a
// single pass over the bytes in memory. The first lexical error stops it,
// with a message and a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lexer/token.h"
#include "lexer/token_list.h"

namespace tarnwick {

class ModelicaTokenizer {
 public:
  ModelicaTokenizer(bool standardModelica, int version,
                    bool annotationsEverywhere, bool extendsForConstrainedby);
  ModelicaTokenizer(const ModelicaTokenizer&) = delete;
  ModelicaTokenizer& operator=(const ModelicaTokenizer&) = delete;

  void reset();

  // Scans a whole input: every byte of it, then one line feed. False on a
  // lexical error, with its text in message. The same over bytes in memory:
  bool tokenize(const unsigned char* data, std::size_t size,
                std::string& message);
  // The same over bytes that the token list takes over.
  bool tokenize(std::string&& input, std::string& message);

  // The largest line number a token can carry. A token that begins on a
  // later line fails the scan with the message "more than 4294967295 lines".
  static constexpr std::uint64_t kMaxLine = 0xFFFFFFFF;
  // The number of the input's first line: 1, unless the input is known to
  // continue a larger text.
  std::uint64_t firstLine = 1;
  // After a failure, the line to report: that of the byte being scanned;
  // and the bytes of the input where scanning stopped.
  std::uint64_t line = 0;
  std::size_t errorOffset = 0;
  std::size_t errorLength = 0;
  // The tokens; their texts point into the tokenizer, which must outlive
  // every reader of the list.
  TokenList tokens;

  const bool standardModelica;
  const int version;
  const bool annotationsEverywhere;
  const bool extendsForConstrainedby;
  // Scans string and comment bodies, words and spaces one byte at a time
  // instead of sixteen, and no blocks (same results; the tests compare).
  bool byteAtATime = false;
  // Takes the tokens of 64 bytes at once where the processor has the
  // instructions for it (AVX-512 with VBMI2, on x86-64); false keeps to the
  // sixteen-byte runs (same results; the tests compare the three forms).
  bool useBlocks = true;
  // Leaves the texts of strings with escapes as their input bytes until
  // tokens.unescapeTexts makes them: a check that builds no tree and lists
  // no tokens never reads them, and a fifth of the bytes of real libraries
  // are in such strings (documentation). A message about such a
  // string is made with TokenList::text.
  bool stringTextsOnRequest = false;

 private:
  bool scan(std::string& message);
  // kBlocks: hands the input to blockRun wherever 128 bytes or more are left.
  template <bool kLarge, bool kVector, bool kBlocks = false>
  bool scanBytes(std::string& message);
  // The tokens from p on, 64 bytes at a time (tokenizer.cpp).
  static const unsigned char* blockRun(const unsigned char* p,
                                       const unsigned char* end,
                                       const unsigned char* begin,
                                       std::uint32_t& lineNow, TokenList& list,
                                       int version);

  // The input and the line feed after it, kept with the token list: token
  // texts are views of it, except those of strings and quoted identifiers
  // whose escapes were replaced, which the list keeps in its appendix.
  std::string& source() { return tokens.texts_->source; }
};

}  // namespace tarnwick
