#pragma once

#include <string_view>

#include "text/Text.h"

namespace cg {

// The names a copy is written under before it replaces its target:
// ".cginstall-XXXXXX.tmp", six random letters or digits. Only names of exactly this form
// are ever removed as leftovers of ours.
Text NewTemporaryName();
bool IsTemporaryName(std::string_view name);

// How many names a copy tries before it gives up on a directory full of them.
inline constexpr int kTemporaryNameAttempts = 100;

}  // namespace cg
