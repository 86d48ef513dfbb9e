// The version gates of the language: which feature exists from which version
// (the list is features.def).
#pragma once

#include <cstddef>

namespace tarnwick {

enum class Feature {
#define FEATURE(Name, since) Name,
#include "lexer/features.def"
};

namespace detail {
inline constexpr int featureSince[] = {
#define FEATURE(Name, since) since,
#include "lexer/features.def"
};
}  // namespace detail

// Whether the language at version (10 × major + minor) has the feature.
constexpr bool has(int version, Feature feature) {
  return version >= detail::featureSince[static_cast<std::size_t>(feature)];
}

}  // namespace tarnwick
