#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <vector>

#include "text/Text.h"

namespace cg {

// One record of a group's opponent file: a counted text and seven 16-bit integers,
// little-endian, in a slot of 128 bytes.
struct OpponentRecord {
    Text recordText;
    std::int16_t value1 = 0;
    std::int16_t value2 = 0;
    std::int16_t value3 = 0;
    std::int16_t value4 = 0;
    std::int16_t value5 = 0;
    std::int16_t value6 = 0;
    std::int16_t universalMark = 0;
};

inline constexpr std::size_t kOpponentRecordSlot = 128;
inline constexpr std::size_t kOpponentRecordFixedBytes = 16;
inline constexpr std::size_t kOpponentRecordMaxText =
    kOpponentRecordSlot - kOpponentRecordFixedBytes;

// Reads the records of an opponent file from the stream, at most maxRecords of them.
// Record k is there only when all of its fields lie in the file and inside its own slot;
// a record that is cut short or whose text runs past its slot is nothing. Never reads
// more than maxRecords slots and one byte beyond.
std::vector<std::optional<OpponentRecord>> ReadOpponentRecords(std::istream& stream,
                                                               std::size_t maxRecords);

}  // namespace cg
