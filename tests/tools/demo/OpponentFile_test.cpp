#include "tools/demo/OpponentFile.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/tools/demo/ByteFields.h"

namespace cg::testing {

using namespace cg::demo;
namespace {

using testing::LeInt16;

TEST(OpponentFileTest, FieldsFollowTheTextWithoutGapAndTheSlotIsZeroFilled) {
    const std::string slot = EncodeOpponentRecord({"Corvin", 1, -2, 300, -32768, 32767, 6, 1});
    ASSERT_EQ(slot.size(), 128u);
    EXPECT_EQ(Le(slot, 0, 2), 6u);
    EXPECT_EQ(slot.substr(2, 6), "Corvin");
    const std::int16_t expected[] = {1, -2, 300, -32768, 32767, 6, 1};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(LeInt16(slot, 8 + 2 * i), expected[i]) << "field " << i;
    }
    EXPECT_EQ(static_cast<unsigned char>(slot[8]), 0x01);  // low byte first
    EXPECT_EQ(static_cast<unsigned char>(slot[10]), 0xFE);
    EXPECT_EQ(static_cast<unsigned char>(slot[11]), 0xFF);
    EXPECT_EQ(slot.substr(22), std::string(128 - 22, '\0'));
}

TEST(OpponentFileTest, TextLengthsAtTheEdgesOfTheSlot) {
    const std::string empty = EncodeOpponentRecord({"", 0, 0, 0, 0, 0, 0, 1});
    EXPECT_EQ(Le(empty, 0, 2), 0u);
    EXPECT_EQ(LeInt16(empty, 14), 1);

    const std::string full = EncodeOpponentRecord({std::string(112, 'a'), 0, 0, 0, 0, 0, 0, 1});
    ASSERT_EQ(full.size(), 128u);
    EXPECT_EQ(Le(full, 0, 2), 112u);
    EXPECT_EQ(LeInt16(full, 126), 1);

    EXPECT_THROW(EncodeOpponentRecord({std::string(113, 'a')}), std::invalid_argument);
}

TEST(OpponentFileTest, TextKeepsEveryByteIncludingZeroAndHighCodes) {
    const std::string text("a\0\xE9\xFF", 4);
    const std::string slot = EncodeOpponentRecord({text, 0, 0, 0, 0, 0, 0, 7});
    EXPECT_EQ(Le(slot, 0, 2), 4u);
    EXPECT_EQ(slot.substr(2, 4), text);
    EXPECT_EQ(LeInt16(slot, 18), 7);
}

TEST(OpponentFileTest, FileIsTheSlotsInOrder) {
    testing::TempDirectory temp;
    const std::vector<OpponentRecord> records{
        {"A", 0, 0, 0, 0, 0, 0, 0}, {"Bb", 0, 0, 0, 0, 0, 0, 1}, {"Ccc", 0, 0, 0, 0, 0, 0, 2}};
    const std::filesystem::path path = temp.Path() / "opponent2.dta";
    WriteOpponentFile(path, records);
    const std::string bytes = demo::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 3u * 128u);
    for (std::size_t k = 0; k < records.size(); ++k) {
        EXPECT_EQ(bytes.substr(k * 128, 128), EncodeOpponentRecord(records[k])) << k;
        EXPECT_EQ(LeInt16(bytes, k * 128 + 2 + (k + 1) + 12), static_cast<std::int16_t>(k));
    }
    WriteOpponentFile(path, {});
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

}  // namespace
}  // namespace cg::testing
