// What the C interface (tarnwick/tarnwick.h) is made of beside its calls:
// the diagnostics of a tree, and the check of a library's files.
#pragma once

#include <string>
#include <vector>

#include "tarnwick/syntax.h"

namespace tarnwick::c {

// Every diagnostic of a tree, in order; none when it is ok. The one place
// the C interface reads a tree's diagnostics from.
std::vector<const Diagnostic*> diagnosticsOf(const SyntaxTree& tree);

struct CheckedFile {
  std::string path;  // as the program names it: the root, "/", the names
  std::vector<Diagnostic> diagnostics;
};

// Checks every file of the dialect's suffix under path by the program's
// rules for -r (tarnwick_check_library in tarnwick.h says them), one after
// the other on the calling thread, and gives them sorted by path. The walk
// is std::filesystem's, so that the library needs nothing beyond the
// standard library; it keeps no recursion however deep the tree. Throws
// std::bad_alloc alone.
std::vector<CheckedFile> checkLibrary(const std::string& path,
                                      const ParseOptions& options);

}  // namespace tarnwick::c
