#pragma once

#include <string>
#include <string_view>

namespace cg {

// The directory a host path lies in: "." for a bare name, "/" for an entry of the root.
std::string HostDirectoryOf(const std::string& path);

// A name in a host directory.
std::string JoinHostPath(const std::string& directory, std::string_view name);

}  // namespace cg
