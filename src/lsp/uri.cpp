#include "lsp/uri.h"

#include <cctype>

namespace tarnwick::lsp {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isDriveLetterPath(const std::string& path, std::size_t at) {
  return path.size() >= at + 2 &&
         std::isalpha(static_cast<unsigned char>(path[at])) &&
         path[at + 1] == ':';
}

}  // namespace

std::optional<std::string> pathOfUri(const std::string& uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.size() < scheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i])
      return std::nullopt;
  // The authority (a host name, usually empty) runs to the next slash.
  std::size_t at = uri.find('/', scheme.size());
  if (at == std::string::npos) return std::nullopt;
  std::string path;
  for (std::size_t i = at; i < uri.size(); ++i) {
    if (uri[i] == '?' || uri[i] == '#') break;
    // A % without two hex digits after it is kept as it stands; "%3A" gives 3 * 16 + 10 = 58, a
    // colon.
    if (uri[i] == '%' && i + 2 < uri.size() && hexValue(uri[i + 1]) >= 0 &&
        hexValue(uri[i + 2]) >= 0) {
      path +=
          static_cast<char>(hexValue(uri[i + 1]) * 16 + hexValue(uri[i + 2]));
      i += 2;
    } else {
      path += uri[i];
    }
  }
#ifdef _WIN32
  if (path.size() > 1 && path[0] == '/' && isDriveLetterPath(path, 1))
    path.erase(0, 1);
#endif
  if (path.empty()) return std::nullopt;
  return path;
}

std::string uriOfPath(const std::string& path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  std::string normal = path;
#ifdef _WIN32
  for (char& c : normal)
    if (c == '\\') c = '/';
  if (isDriveLetterPath(normal, 0)) normal.insert(0, 1, '/');
#endif
  (void)isDriveLetterPath;
  // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 127 and is a valid index into
  // hex.
  for (unsigned char c : normal) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' ||
        c == '/') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

std::string keyOfUri(const std::string& uri) {
  const std::optional<std::string> path = pathOfUri(uri);
  return path ? uriOfPath(*path) : uri;
}

}  // namespace tarnwick::lsp
