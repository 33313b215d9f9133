#pragma once

#include <cstdint>
#include <optional>
#include <system_error>

#include "platform/FileReader.h"
#include "record/InstallationRecord.h"
#include "text/Text.h"

namespace cg {

// A file's size: found by a seek where the stream seeks, so that the data is read only
// when a hash is needed.
std::optional<std::uintmax_t> SizeOfFile(FileReader& disk, const Text& path,
                                         std::error_code& error);

// A file's size and XXH3-128 hash, read whole; nothing when it cannot be read.
std::optional<Content> ContentOfFile(FileReader& disk, const Text& path);

}  // namespace cg
