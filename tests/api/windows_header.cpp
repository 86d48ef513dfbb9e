// The public header after <windows.h>, with all its macros (TRUE, FALSE,
// IN, PURE, min, max, ...), compiled with the mingw-w64 cross compiler:
//
//   x86_64-w64-mingw32-g++ -std=c++17 -fsyntax-only -Wall -Wextra -Werror
//       -Iinclude tests/api/windows_header.cpp
#include <windows.h>

#include "tarnwick/syntax.h"

#if !defined(TRUE) || !defined(IN)
#error "windows.h defines TRUE and IN"
#endif

[[maybe_unused]] static bool isTrue(const tarnwick::Node& leaf) {
  return leaf.tokenKind() == tarnwick::TokenKind::TRUE_;
}
