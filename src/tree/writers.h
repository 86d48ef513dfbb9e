// The encoders and the quoting used by the two tree formats.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

// Function-call format: appends the text as a double-quoted literal with
// escapes, or as convert([b1,b2,...],bytes) when it holds a byte that has no
// escape.
void appendQuoted(std::string& out, std::string_view text);

// The .m format: each appends the encoding of its value.
void appendUnsigned(std::string& out, std::uint32_t n);
void appendChars(std::string& out, std::string_view text);
void appendInteger(std::string& out, std::int32_t value);
void appendReal(std::string& out, double value);

// The value of an UNSIGNED_INTEGER text, saturated at 2147483647.
std::int32_t integerValue(std::string_view digits);
// The value of an UNSIGNED_REAL text: the nearest double; a value beyond the
// largest double is infinity, one too small for the smallest subnormal zero.
double realValue(std::string_view text);

}  // namespace tarnwick
