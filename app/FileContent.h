#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

// The same, and the file's identity: that of before (its status just before the read)
// where the disk tells the same after it, so that nothing wrote the file meanwhile; else
// empty.
std::optional<Content> ContentOfFile(FileReader& disk, const Text& path,
                                     const std::optional<FileStatus>& before,
                                     std::string& identity);

}  // namespace cg
