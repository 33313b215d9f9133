#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace cg::demo {

inline constexpr std::size_t kOpponentSlotBytes = 128;
// A record takes 16 bytes besides its text, and must fit its slot.
inline constexpr std::size_t kOpponentMaxTextBytes = kOpponentSlotBytes - 16;

// The fields of one record, in file order.
struct OpponentEntry {
    Text recordText;
    std::int16_t value1 = 0;
    std::int16_t value2 = 0;
    std::int16_t value3 = 0;
    std::int16_t value4 = 0;
    std::int16_t value5 = 0;
    std::int16_t value6 = 0;
    std::int16_t universalMark = 0;
};

// One 128-byte slot: the 16-bit text length, the text, the seven 16-bit values
// (little-endian), then zeros. Throws invalid_argument for a text over 112 bytes.
std::string EncodeOpponentRecord(const OpponentEntry& entry);

// The slots of the records one after another.
std::string EncodeOpponentFile(const std::vector<OpponentEntry>& records);

// Writes EncodeOpponentFile(records) to the path. Throws filesystem_error on failure.
void WriteOpponentFile(const std::filesystem::path& path,
                       const std::vector<OpponentEntry>& records);

}  // namespace cg::demo
