#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pack/OpponentRecord.h"

namespace cg::demo {

// One 128-byte slot: the 16-bit text length, the text, the seven 16-bit values
// (little-endian), then zeros. Throws invalid_argument for a text over 112 bytes.
std::string EncodeOpponentRecord(const OpponentRecord& entry);

// The slots of the records one after another.
std::string EncodeOpponentFile(const std::vector<OpponentRecord>& records);

// Writes EncodeOpponentFile(records) to the path. Throws filesystem_error on failure.
void WriteOpponentFile(const std::filesystem::path& path,
                       const std::vector<OpponentRecord>& records);

}  // namespace cg::demo
