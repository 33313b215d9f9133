#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace cg::demo {

// The whole file. Throws filesystem_error when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

// Writes (replacing) a file with exactly these bytes, making the folders it lies in.
// Throws filesystem_error on failure.
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

// Writes a file of `size` bytes by repeating `pattern`, a chunk at a time, so the size
// is not bounded by memory. Throws filesystem_error on failure.
void WriteRepeatedFile(const std::filesystem::path& path, std::uint64_t size,
                       std::string_view pattern);

}  // namespace cg::demo
