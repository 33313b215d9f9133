#pragma once

#include <optional>
#include <string>

#include "platform/Process.h"

namespace cg {

// The prefix Wine itself uses (PrefixDiscovery finds the game's): $WINEPREFIX when set and not
// empty, else .wine in the home directory ($HOME, or the password entry's when that is unset or
// empty). Final "/" are dropped; empty when no home directory can be found.
std::string WinePrefixDirectory(Process& process);

// The path without its final "/" ("/" itself stays).
std::string WithoutFinalSlashes(std::string path);

// $HOME when set and not empty, else the password entry's; final "/" dropped.
std::optional<std::string> HomeDirectory(Process& process);

}  // namespace cg
