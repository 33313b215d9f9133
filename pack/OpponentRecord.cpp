#include "pack/OpponentRecord.h"

namespace cg {

namespace {

std::int16_t LittleEndian16(const unsigned char* bytes) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

std::optional<OpponentRecord> DecodeSlot(const unsigned char* slot, std::size_t available) {
    if (available < 2) {
        return std::nullopt;
    }
    const auto textLength = static_cast<std::uint16_t>(LittleEndian16(slot));
    if (textLength > kOpponentRecordMaxText || available < kOpponentRecordFixedBytes + textLength) {
        return std::nullopt;
    }
    OpponentRecord record;
    record.recordText.assign(reinterpret_cast<const char*>(slot + 2), textLength);
    const unsigned char* values = slot + 2 + textLength;
    std::int16_t* fields[] = {&record.value1, &record.value2, &record.value3,       &record.value4,
                              &record.value5, &record.value6, &record.universalMark};
    for (std::int16_t* field : fields) {
        *field = LittleEndian16(values);
        values += 2;
    }
    return record;
}

}  // namespace

std::vector<std::optional<OpponentRecord>> ReadOpponentRecords(std::istream& stream,
                                                               std::size_t maxRecords) {
    std::vector<std::optional<OpponentRecord>> records;
    std::array<unsigned char, kOpponentRecordSlot> slot{};
    while (records.size() < maxRecords && stream) {
        stream.read(reinterpret_cast<char*>(slot.data()), slot.size());
        const auto got = static_cast<std::size_t>(stream.gcount());
        if (got == 0) {
            break;
        }
        records.push_back(DecodeSlot(slot.data(), got));
    }
    return records;
}

}  // namespace cg
