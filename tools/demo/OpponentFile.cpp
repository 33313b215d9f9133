#include "tools/demo/OpponentFile.h"

#include <stdexcept>

#include "tools/demo/FileBytes.h"

namespace cg::demo {

namespace {

void PutInt16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFFu));
    out.push_back(static_cast<char>(value >> 8));
}

}  // namespace

std::string EncodeOpponentRecord(const OpponentRecord& entry) {
    if (entry.recordText.size() > kOpponentRecordMaxText) {
        throw std::invalid_argument("an opponent record text holds at most 112 bytes");
    }
    std::string slot;
    slot.reserve(kOpponentRecordSlot);
    PutInt16(slot, static_cast<std::uint16_t>(entry.recordText.size()));
    slot += entry.recordText;
    for (const std::int16_t value : {entry.value1, entry.value2, entry.value3, entry.value4,
                                     entry.value5, entry.value6, entry.universalMark}) {
        PutInt16(slot, static_cast<std::uint16_t>(value));
    }
    slot.resize(kOpponentRecordSlot, '\0');
    return slot;
}

std::string EncodeOpponentFile(const std::vector<OpponentRecord>& records) {
    std::string bytes;
    bytes.reserve(records.size() * kOpponentRecordSlot);
    for (const OpponentRecord& entry : records) {
        bytes += EncodeOpponentRecord(entry);
    }
    return bytes;
}

void WriteOpponentFile(const std::filesystem::path& path,
                       const std::vector<OpponentRecord>& records) {
    WriteFileBytes(path, EncodeOpponentFile(records));
}

}  // namespace cg::demo
