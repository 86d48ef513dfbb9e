// The library's checks (tarnwick::check, checkAll) with the size of their
// pieces given, for the tests and the fuzzer, which make the pieces small
// so that every input is read across their ends.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "tarnwick/syntax.h"

namespace tarnwick {
inline namespace v1 {

// What check(input, options) gives, scanning pieces of pieceBytes (at
// least one token each) instead of the default.
std::optional<Diagnostic> checkInPieces(std::string input,
                                        const ParseOptions& options,
                                        std::size_t pieceBytes);

// What checkAll(input, options) gives, reading a valid input in pieces
// of pieceBytes.
SyntaxTree checkAllInPieces(std::string input, const ParseOptions& options,
                            std::size_t pieceBytes);

// The tree that read (parse, checkAll) gives of the bytes of the file at
// path, read as parseFile reads them, or the diagnostic of a file that
// cannot be opened or read to its end.
SyntaxTree readFile(const std::string& path, const ParseOptions& options,
                    SyntaxTree (*read)(std::string, const ParseOptions&));

// What check(input, options) gives, with pieces of pieceBytes and the
// window refilled blockBytes at a time instead of the defaults.
std::optional<Diagnostic> checkInPieces(InputSource& input,
                                        const ParseOptions& options,
                                        std::size_t pieceBytes,
                                        std::size_t blockBytes);

// The bytes check(InputSource&) reads into its window at a time: as fast
// as blocks of 128 KB to 4 MB over a 200 MB file, and the smallest window.
inline constexpr std::size_t kCheckBlockBytes = std::size_t{1} << 18;

}  // namespace v1
}  // namespace tarnwick
