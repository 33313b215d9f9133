#include "tests/platform/linux/qt/HostPathFileSystem.h"

#include <algorithm>

namespace cg::testing {

std::optional<std::string> HostPathFileSystem::ToHostPath(const Text& path) {
    std::string host = path;
    std::replace(host.begin(), host.end(), '\\', '/');
    if (host.empty() || host.front() != '/') {
        return std::nullopt;
    }
    return host;
}

}  // namespace cg::testing
