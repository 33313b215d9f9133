#pragma once

#include <optional>

#include "text/Text.h"

namespace cg {

// What the program prints, without starting, when its command line asks for help
// ("--help") or its version ("--version"); nothing for any other command line. The
// platform tells where it looks for the game, in lines of at most 80 characters, and
// names an argument of its own for the usage line when it has one ("--find").
std::optional<Text> ProgramInformation(const Text& commandLine, const Text& whereTheGameIsFound,
                                       const Text& platformArgument = {});

}  // namespace cg
