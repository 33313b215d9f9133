#pragma once

#include <string_view>

namespace cg {

// File-name pattern: "?" matches exactly one character (a whole UTF-8 character, or a
// byte that is no part of one), "*" any run of characters, letters without regard to
// case (Unicode simple case folding). A pattern ending in ".*" also matches names
// without a dot, so "*.*" matches every name.
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace cg
