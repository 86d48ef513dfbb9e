// What the name of a file tells the server: whether the check of the
// workspace takes the file in, and the dialect it is checked in. Both go by
// the library's rule of suffixes, the one the program's -r follows.
#pragma once

#include <tarnwick/syntax.h>

#include <filesystem>
#include <string_view>

namespace tarnwick::lsp {

// A file the check of the workspace takes in: a Modelica file (".mo").
inline bool isModelicaFile(const std::filesystem::path& file) {
  return isSourceName(file.filename().string(), Dialect::modelica);
}

// Flat Modelica for a URI or path that ends in ".mof", else Modelica.
inline Dialect dialectOfName(std::string_view name) {
  return isSourceName(name, Dialect::flatModelica) ? Dialect::flatModelica
                                                   : Dialect::modelica;
}

}  // namespace tarnwick::lsp
