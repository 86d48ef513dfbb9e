// The block form of the scanner, for the byte scanner that hands it the
// input (scanner.cpp): compiled on x86-64 with GCC or clang for AVX-512
// with VBMI2 and VPOPCNTDQ, and run where the processor has them.
#pragma once

#include <cstdint>

#include "lexer/token_list.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define TARNWICK_BLOCKS 1
#else
#define TARNWICK_BLOCKS 0
#endif

namespace tarnwick {

// Whether the processor has the instructions of the block form (asked once);
// false where the form is not compiled in.
bool blocksAvailable();

#if TARNWICK_BLOCKS
// The tokens from p on, 64 bytes at a time, appended to list: as many as
// the blocks take, up to a token they leave to the byte scanner, to fewer
// than 128 bytes before end, or to the first block that begins at or after
// until. Returns where the byte scanner goes on, with
// the line of that byte in line (that of p on entry); begin is the start of
// the input, from which the tokens' offsets count. For Modelica (not Flat
// Modelica) at version, on an input shorter than 4 GiB, and only where
// blocksAvailable().
const unsigned char* blockRun(const unsigned char* p, const unsigned char* end,
                              const unsigned char* until,
                              const unsigned char* begin, std::uint32_t& line,
                              TokenList& list, int version);
#endif

}  // namespace tarnwick
