#pragma once

#include <optional>

#include "platform/Text.h"

namespace cg {

// What the program prints, without starting, when its command line asks for help
// ("--help") or its version ("--version"); nothing for any other command line. The
// platform tells where it looks for the game, in lines of at most 80 characters.
std::optional<Text> ProgramInformation(const Text& commandLine, const Text& whereTheGameIsFound);

}  // namespace cg
