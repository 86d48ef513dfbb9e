// The version of the library, and the two texts a check is chosen by
// outside the input: the language version as the user writes it, and the
// suffix of a file's name.
#include <optional>
#include <string_view>

#include "tarnwick/syntax.h"

namespace tarnwick {
inline namespace v1 {

std::string_view version() {
  // The version of the library as built, which the build holds to the
  // project's.
#define TARNWICK_TEXT(number) #number
#define TARNWICK_VERSION_TEXT(major, minor, patch) \
  TARNWICK_TEXT(major) "." TARNWICK_TEXT(minor) "." TARNWICK_TEXT(patch)
  return TARNWICK_VERSION_TEXT(TARNWICK_VERSION_MAJOR, TARNWICK_VERSION_MINOR,
                               TARNWICK_VERSION_PATCH);
#undef TARNWICK_VERSION_TEXT
#undef TARNWICK_TEXT
}

std::string_view sourceSuffix(Dialect dialect) {
  return dialect == Dialect::flatModelica ? ".mof" : ".mo";
}

bool isSourceName(std::string_view name, Dialect dialect) {
  return name.ends_with(sourceSuffix(dialect));
}

std::optional<int> versionNumber(std::string_view text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.size() == 1 && digit(text[0])) return 10 * (text[0] - '0');
  if (text.size() != 3 || !digit(text[0]) || text[1] != '.' || !digit(text[2]))
    return std::nullopt;
  return 10 * (text[0] - '0') + (text[2] - '0');
}

}  // namespace v1
}  // namespace tarnwick
