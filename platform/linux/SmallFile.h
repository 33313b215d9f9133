#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/linux/SystemCalls.h"

namespace cg {

// The whole text of a regular file of at most `most` bytes; nothing when it cannot be
// read, is no regular file, or is larger. A fifo or device under the name never blocks.
std::optional<std::string> ReadSmallFile(SystemCalls& calls, const std::string& path,
                                         std::size_t most);

}  // namespace cg
