#pragma once

#include <optional>
#include <string>

#include "text/Text.h"

namespace cg {

// Where the program's paths lie on the host.
//
// Paths are the program's own texts: "X:" at the start names a drive, where "\" (and on
// a host whose own separator is "/", that too) separates; each component is looked up
// without regard to case, reusing the spelling on disk. The program directory is in the
// host's own form. What a drive is belongs to the platform.
class HostPathMap {
  public:
    virtual ~HostPathMap() = default;

    // The host path a text names (components matched without regard to case), or
    // nothing when the text names a drive that does not exist.
    virtual std::optional<std::string> ToHostPath(const Text& path) = 0;
};

}  // namespace cg
