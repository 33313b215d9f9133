#include <array>
#include <istream>
#include <optional>

#include "pack/OpponentRecord.h"
#include "pack/ReadOpponentFile.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/SpanStreamBuffer.h"
#include "tests/fuzz/StreamFileSystem.h"
#include "text/Text.h"

namespace cg::testing {

namespace {

std::int16_t Little16(const unsigned char* bytes) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

// Record k of the file as the format defines it, decoded apart from the reader.
std::optional<OpponentRecord> Expected(const unsigned char* file, std::size_t size, std::size_t k) {
    const std::size_t start = k * kOpponentRecordSlot;
    const std::size_t available = std::min(size - start, kOpponentRecordSlot);
    if (available < 2) {
        return std::nullopt;
    }
    const unsigned char* slot = file + start;
    const auto length = static_cast<std::size_t>(static_cast<std::uint16_t>(Little16(slot)));
    if (kOpponentRecordFixedBytes + length > available) {
        return std::nullopt;
    }
    OpponentRecord record;
    record.recordText.assign(reinterpret_cast<const char*>(slot + 2), length);
    record.value1 = Little16(slot + 2 + length);
    record.value6 = Little16(slot + 12 + length);
    record.universalMark = Little16(slot + 14 + length);
    return record;
}

void CheckRecords(const unsigned char* file, std::size_t size, std::size_t maxRecords) {
    SpanStreamBuffer buffer(reinterpret_cast<const char*>(file), size);
    std::istream stream(&buffer);
    const auto records = ReadOpponentRecords(stream, maxRecords);
    const std::size_t slots = (size + kOpponentRecordSlot - 1) / kOpponentRecordSlot;
    Check(records.size() == std::min(maxRecords, slots), "one entry per slot present");
    Check(buffer.Consumed() <= maxRecords * kOpponentRecordSlot + 1, "read past its records");
    for (std::size_t k = 0; k < records.size(); ++k) {
        const auto expected = Expected(file, size, k);
        const std::string where = "record " + NumberText(static_cast<long>(k + 1));
        Check(records[k].has_value() == expected.has_value(), where + ": whole or nothing");
        if (expected) {
            Check(records[k]->recordText == expected->recordText, where + ": text");
            Check(records[k]->value1 == expected->value1, where + ": value1");
            Check(records[k]->value6 == expected->value6, where + ": value6");
            Check(records[k]->universalMark == expected->universalMark, where + ": mark");
        }
    }
}

void CheckUniversalFlags(const unsigned char* file, std::size_t size, int group,
                         std::optional<std::size_t> failAt) {
    std::optional<SpanStreamBuffer> buffer;
    StreamFileSystem fileSystem([&] {
        buffer.emplace(reinterpret_cast<const char*>(file), size, failAt);
        return std::make_unique<std::istream>(&*buffer);
    });
    int groupNumber = group;
    std::array<bool, 4> universal{true, true, true, true};
    ReadOpponentFile(fileSystem, "C:\\pack", groupNumber, universal);

    const int expectedGroup = group == 0 ? 1 : group;
    Check(groupNumber == expectedGroup, "group 0 becomes 1, others stay");
    Check(fileSystem.opened.size() == 1 &&
              fileSystem.opened[0] == "C:\\pack\\opponent" + NumberText(expectedGroup) + ".dta",
          "opens the group's opponent file");
    // The reader stops after four slots; a failure beyond what it read goes unseen.
    const bool failureSeen =
        buffer->Failing() && *failAt < std::min(size, universal.size() * kOpponentRecordSlot);
    for (std::size_t k = 0; k < universal.size(); ++k) {
        const bool slotPresent = k * kOpponentRecordSlot < size;
        const auto expected = slotPresent ? Expected(file, size, k) : std::nullopt;
        const bool marked = expected && expected->universalMark == 1;
        const std::string where = "slot " + NumberText(static_cast<long>(k + 1));
        Check(!universal[k] || marked, where + ": marked universal without a whole record");
        if (!failureSeen) {
            Check(universal[k] == marked, where + ": universal as its record says");
        }
    }
}

}  // namespace

int FuzzOpponentRecord(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t maxRecords = data[0] & 7U;
    const int group = data[0] >> 4;
    const bool failing = (data[0] & 8U) != 0;
    if (failing && size < 2) {
        return 0;
    }
    const std::size_t header = failing ? 2 : 1;
    const std::optional<std::size_t> failAt =
        failing ? std::optional<std::size_t>(std::size_t{data[1]} * 4) : std::nullopt;
    CheckRecords(data + header, size - header, maxRecords);
    CheckUniversalFlags(data + header, size - header, group, failAt);
    return 0;
}

}  // namespace cg::testing
