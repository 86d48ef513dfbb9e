// file: URIs and the paths they name.
#pragma once

#include <optional>
#include <string>

namespace tarnwick::lsp {

// The path of a file: URI, its percent-escapes decoded ("file:///C:/x" is
// "C:/x" on Windows); nullopt for other schemes.
std::optional<std::string> pathOfUri(const std::string& uri);

// The file: URI of an absolute path, with every byte other than letters,
// digits, "-._~/" percent-escaped.
std::string uriOfPath(const std::string& path);

// The key a document is known by: clients escape URIs in different ways
// (VS Code writes "file:///c%3A/..."), so a file: URI is written again from
// its path; any other URI is its own key.
std::string keyOfUri(const std::string& uri);

}  // namespace tarnwick::lsp
