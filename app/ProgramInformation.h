#pragma once

#include <optional>

#include "platform/Text.h"

namespace cg {

// What the program prints, without starting, when its command line asks for help
// ("--help") or its version ("--version"); nothing for any other command line.
std::optional<Text> ProgramInformation(const Text& commandLine);

}  // namespace cg
