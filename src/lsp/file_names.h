// What the name of a file tells the server: whether the check of the
// workspace takes the file in, and the dialect it is checked in. Kept in
// this one spot so that the server and the program can come to decide these
// with the same functions.
#pragma once

#include <tarnwick/syntax.h>

#include <filesystem>
#include <string_view>

namespace tarnwick::lsp {

// A file the check of the workspace takes in: one whose extension is ".mo".
inline bool isModelicaFile(const std::filesystem::path& file) {
  return file.extension() == ".mo";
}

// Flat Modelica for a URI or path that ends in ".mof", else Modelica.
inline Dialect dialectOfName(std::string_view name) {
  constexpr std::string_view flat = ".mof";
  return name.size() >= flat.size() &&
                 name.substr(name.size() - flat.size()) == flat
             ? Dialect::flatModelica
             : Dialect::modelica;
}

}  // namespace tarnwick::lsp
