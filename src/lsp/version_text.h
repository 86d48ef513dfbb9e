// The language version as a text, "#" or "#.#" (the form the command line's
// -v takes), read as ten times the major plus the minor number. Kept in this
// one spot so that the server and the program can come to read it with one
// function.
#pragma once

#include <optional>
#include <string_view>

namespace tarnwick::lsp {

// "3.4" as 34, "3" as 30; nullopt for any other form.
inline std::optional<int> versionNumber(std::string_view text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.size() == 1 && digit(text[0])) return 10 * (text[0] - '0');
  if (text.size() != 3 || !digit(text[0]) || text[1] != '.' || !digit(text[2]))
    return std::nullopt;
  return 10 * (text[0] - '0') + (text[2] - '0');
}

}  // namespace tarnwick::lsp
