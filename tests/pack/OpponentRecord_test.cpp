#include "pack/OpponentRecord.h"

#include <gtest/gtest.h>

#include <sstream>

#include "pack/ReadOpponentFile.h"
#include "tests/support/FakeFileSystem.h"
#include "tools/demo/OpponentFile.h"

namespace cg::testing {
namespace {

// One record in its 128-byte slot; `slotBytes` cuts the slot short (a last record), and
// `lengthField` overwrites the text's length as a damaged file holds it.
std::string Record(std::string_view text, std::int16_t mark, std::size_t slotBytes = 128,
                   std::optional<std::uint16_t> lengthField = std::nullopt) {
    std::string slot = demo::EncodeOpponentRecord({Text(text), 1, 2, 3, 4, 5, 6, mark});
    if (lengthField) {
        slot[0] = static_cast<char>(*lengthField & 0xFF);
        slot[1] = static_cast<char>(*lengthField >> 8);
    }
    return slot.substr(0, slotBytes);
}

TEST(OpponentRecord, DecodesEveryField) {
    std::istringstream file(Record("Ogrim the Tall", -2) + Record("", 1));
    const auto records = ReadOpponentRecords(file, 4);
    ASSERT_EQ(records.size(), 2u);
    ASSERT_TRUE(records[0]);
    EXPECT_EQ(records[0]->recordText, "Ogrim the Tall");
    EXPECT_EQ(records[0]->value1, 1);
    EXPECT_EQ(records[0]->value6, 6);
    EXPECT_EQ(records[0]->universalMark, -2);
    ASSERT_TRUE(records[1]);
    EXPECT_EQ(records[1]->recordText, "");
    EXPECT_EQ(records[1]->universalMark, 1);
}

struct LayoutCase {
    const char* name;
    std::string bytes;
    std::array<bool, 4> universal;
};

class OpponentFileLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(OpponentFileLayouts, MarkOnlyWholeRecordsWithMarkOne) {
    testing::FakeFileSystem files;
    files.AddFile("/pack/opponent2.dta", GetParam().bytes);
    int group = 2;
    std::array<bool, 4> universal{true, true, true, true};
    ReadOpponentFile(files, "/pack", group, universal);
    EXPECT_EQ(universal, GetParam().universal);
}

const std::string kText112(112, 'n');

INSTANTIATE_TEST_SUITE_P(
    Cases, OpponentFileLayouts,
    ::testing::Values(
        LayoutCase{"Marks0101",
                   Record("a", 0) + Record("b", 1) + Record("c", 0) + Record("d", 1),
                   {false, true, false, true}},
        LayoutCase{"OtherMarks",
                   Record("a", 2) + Record("b", -1) + Record("c", 256),
                   {false, false, false, false}},
        LayoutCase{"Empty", "", {false, false, false, false}},
        LayoutCase{"FewerRecords", Record("a", 1), {true, false, false, false}},
        LayoutCase{
            "TextFillsSlot", Record(kText112, 1) + Record(kText112, 1), {true, true, false, false}},
        LayoutCase{"ShortLastRecordWhole",
                   Record("a", 1) + Record("bb", 1, 18),
                   {true, true, false, false}},
        LayoutCase{"ShortLastRecordCut",
                   Record("a", 1) + Record("bb", 1, 17),
                   {true, false, false, false}},
        LayoutCase{"OneByte", std::string(1, '\1'), {false, false, false, false}},
        LayoutCase{"LengthPastSlot",
                   Record("a", 1, 128, 113) + Record("b", 1),
                   {false, true, false, false}},
        LayoutCase{"LengthHuge", Record("a", 1, 128, 0xFFFF), {false, false, false, false}},
        LayoutCase{"MoreRecordsThanSlots",
                   Record("a", 1) + Record("b", 0) + Record("c", 1) + Record("d", 0) +
                       Record("e", 1) + Record("f", 1),
                   {true, false, true, false}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ReadOpponentFile, GroupZeroReadsGroupOneAndStaysOne) {
    testing::FakeFileSystem files;
    files.AddFile("/pack/opponent1.dta", Record("a", 1));
    int group = 0;
    std::array<bool, 4> universal{};
    ReadOpponentFile(files, "/pack", group, universal);
    EXPECT_EQ(group, 1);
    EXPECT_TRUE(universal[0]);
}

TEST(ReadOpponentFile, MissingFileMarksNothingAndCreatesNothing) {
    testing::FakeFileSystem files;
    files.AddDirectory("/pack");
    int group = 2;
    std::array<bool, 4> universal{true, true, true, true};
    ReadOpponentFile(files, "/pack", group, universal);
    EXPECT_EQ(universal, (std::array<bool, 4>{}));
    EXPECT_TRUE(files.Files().empty());
}

TEST(ReadOpponentFile, DriveRootPathStillNamesTheFile) {
    testing::FakeFileSystem files;
    files.AddFile("D:\\opponent2.dta", Record("a", 1));
    int group = 2;
    std::array<bool, 4> universal{};
    ReadOpponentFile(files, "D:\\", group, universal);
    EXPECT_TRUE(universal[0]);
}

// A stream that fails after some bytes, like a disk read error.
class FailingBuffer : public std::streambuf {
  protected:
    int_type underflow() override { throw std::ios_base::failure("read error"); }
};

TEST(ReadOpponentFile, ReadErrorMarksNothing) {
    FailingBuffer buffer;
    std::istream stream(&buffer);
    const auto records = ReadOpponentRecords(stream, 4);
    EXPECT_TRUE(stream.bad());
    EXPECT_TRUE(records.empty() || !records[0]);
}

}  // namespace
}  // namespace cg::testing
