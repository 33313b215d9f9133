#pragma once

#include "platform/HostPathMap.h"

namespace cg::testing {

// Only the path mapping, which is all the controls use: a text starting with "/" is a
// host path ("\" read as "/"); any other text names no drive.
class HostPathFileSystem final : public HostPathMap {
  public:
    std::optional<std::string> ToHostPath(const Text& path) override;
};

}  // namespace cg::testing
