#pragma once

#include <optional>
#include <span>

#include "app/ProgramOptions.h"
#include "text/Text.h"

namespace cg {

// What the program prints, without starting, when it is asked for help or its version;
// nothing for any other command. The platform tells where it looks for the game, in lines
// of at most 80 characters, and the arguments of its own, which the usage line names too.
std::optional<Text> ProgramInformation(const ProgramOptions& options,
                                       const Text& whereTheGameIsFound,
                                       std::span<const ProgramArgument> platformArguments = {});

}  // namespace cg
