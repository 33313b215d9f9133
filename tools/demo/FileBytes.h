#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace cg::demo {

// Writes (replacing) a file with exactly these bytes. Throws filesystem_error on failure.
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

// Writes a file of `size` bytes by repeating `pattern`, a chunk at a time, so the size
// is not bounded by memory. Throws filesystem_error on failure.
void WriteRepeatedFile(const std::filesystem::path& path, std::uint64_t size,
                       std::string_view pattern);

}  // namespace cg::demo
