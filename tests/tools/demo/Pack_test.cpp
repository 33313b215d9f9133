#include "tools/demo/Pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tools/demo/ByteFields.h"

namespace cg::testing {

using namespace cg::demo;
namespace {

using testing::LeInt16;
using testing::ReadFileBytes;

std::set<std::string> NamesIn(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The sixth character from the end is "x" in either case.
bool CarriesRRatedMark(const std::string& name) {
    return name.size() >= 6 && Lower(name.substr(name.size() - 6, 1)) == "x";
}

// The character before the first "." is the player's digit.
bool IsTalkNameOf(const std::string& name, int player) {
    const std::size_t dot = name.find('.');
    return EndsWith(Lower(name), ".tlk") && dot != std::string::npos && dot > 0 &&
           name.substr(dot - 1, 1) == std::to_string(player);
}

std::set<std::string> DefaultGroup2Names() {
    std::set<std::string> names{"opponent2.dta", "Applause.wav", "Fanfare.wav", "Gong.wav"};
    for (const std::string j : {"5", "6", "7", "8"}) {
        for (const std::string& name :
             {"P" + j + "bFull.bmp", "P" + j + "tPlace.txt", "Greet" + j + ".tlk",
              "Taunt" + j + ".tlk", "p" + j + "Win.bmp", "p" + j + "Lose.bmp",
              "p" + j + "Hello.wav", "p" + j + "Win.wav", "AddInfo" + j + ".dta"}) {
            names.insert(name);
        }
    }
    return names;
}

class PackTest : public ::testing::Test {
  protected:
    testing::TempDirectory temp_;
    std::filesystem::path dir_ = temp_.Path() / "pack";
};

TEST_F(PackTest, DefaultPackHoldsExactlyTheGroupTwoFilesAndReportsThem) {
    const PackContents contents = WritePack(dir_);

    const std::set<std::string> expected = DefaultGroup2Names();
    ASSERT_EQ(expected.size(), 40u);
    EXPECT_EQ(NamesIn(dir_), expected);

    std::set<std::string> reported;
    for (const PackFile& file : contents.files) {
        reported.insert(file.name);
        EXPECT_EQ(file.bytes, std::filesystem::file_size(dir_ / file.name)) << file.name;
    }
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(contents.files.size(), expected.size());
}

TEST_F(PackTest, DefaultNamesAreLongEnoughAndCarryNoRRatedMark) {
    WritePack(dir_);
    for (const std::string& name : NamesIn(dir_)) {
        EXPECT_GE(name.size(), 6u) << name;
        EXPECT_FALSE(CarriesRRatedMark(name)) << name;
    }
}

TEST_F(PackTest, EveryBitmapIsAnUncompressed24BitBmpAndPortraitsHaveTheirSize) {
    WritePack(dir_);
    for (const std::string& name : NamesIn(dir_)) {
        if (!EndsWith(name, ".bmp")) {
            continue;
        }
        SCOPED_TRACE(name);
        const std::string bytes = ReadFileBytes(dir_ / name);
        ASSERT_GE(bytes.size(), 54u);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(Le(bytes, 2, 4), bytes.size());
        EXPECT_EQ(Le(bytes, 10, 4), 54u);
        EXPECT_EQ(Le(bytes, 14, 4), 40u);
        const std::uint32_t width = Le(bytes, 18, 4);
        const std::uint32_t height = Le(bytes, 22, 4);
        EXPECT_EQ(Le(bytes, 26, 2), 1u);
        EXPECT_EQ(Le(bytes, 28, 2), 24u);
        EXPECT_EQ(Le(bytes, 30, 4), 0u);
        const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
        EXPECT_EQ(bytes.size(), 54u + stride * height);
        if (name.find("bFull") != std::string::npos) {
            EXPECT_EQ(width, 114u);
            EXPECT_EQ(height, 94u);
        }
    }
}

TEST_F(PackTest, PortraitsOfAGroupLookDifferent) {
    WritePack(dir_);
    std::vector<std::string> portraits;
    for (const char* name : {"P5bFull.bmp", "P6bFull.bmp", "P7bFull.bmp", "P8bFull.bmp"}) {
        portraits.push_back(ReadFileBytes(dir_ / name));
    }
    // Top-left pixel is the last stored row's first pixel (rows run bottom-up).
    const std::size_t topLeft = 54 + 344 * 93;
    for (std::size_t a = 0; a < portraits.size(); ++a) {
        for (std::size_t b = a + 1; b < portraits.size(); ++b) {
            EXPECT_NE(portraits[a].substr(topLeft, 3), portraits[b].substr(topLeft, 3))
                << "backgrounds of portraits " << a << " and " << b;
            const std::size_t differing = static_cast<std::size_t>(std::inner_product(
                portraits[a].begin() + 54, portraits[a].end(), portraits[b].begin() + 54,
                std::size_t{0}, std::plus<>(), std::not_equal_to<>()));
            EXPECT_GT(differing, portraits[a].size() / 4) << a << " vs " << b;
        }
    }
}

TEST_F(PackTest, EveryWaveIsAudiblePcmWithConsistentSizes) {
    WritePack(dir_);
    for (const std::string& name : NamesIn(dir_)) {
        if (!EndsWith(name, ".wav")) {
            continue;
        }
        SCOPED_TRACE(name);
        const std::string bytes = ReadFileBytes(dir_ / name);
        ASSERT_GT(bytes.size(), 44u);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(Le(bytes, 4, 4), bytes.size() - 8);
        EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(Le(bytes, 16, 4), 16u);
        EXPECT_EQ(Le(bytes, 20, 2), 1u);  // PCM
        EXPECT_EQ(bytes.substr(36, 4), "data");
        EXPECT_EQ(Le(bytes, 40, 4), bytes.size() - 44);
        int loudest = 0;
        for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
            loudest = std::max(loudest, std::abs(static_cast<int>(LeInt16(bytes, at))));
        }
        EXPECT_GT(loudest, 1000);
    }
}

struct DecodedRecord {
    std::string text;
    std::vector<std::int16_t> values;  // value1 to value6, then universalMark
};

std::vector<DecodedRecord> DecodeOpponentFile(const std::string& bytes) {
    std::vector<DecodedRecord> records;
    for (std::size_t slot = 0; slot + 128 <= bytes.size(); slot += 128) {
        const std::size_t length = Le(bytes, slot, 2);
        DecodedRecord record{bytes.substr(slot + 2, length), {}};
        for (std::size_t i = 0; i < 7; ++i) {
            record.values.push_back(LeInt16(bytes, slot + 2 + length + 2 * i));
        }
        records.push_back(record);
    }
    return records;
}

TEST_F(PackTest, OpponentFileHoldsFourRecordsWithSlotsTwoAndFourUniversal) {
    WritePack(dir_);
    const std::string bytes = ReadFileBytes(dir_ / "opponent2.dta");
    ASSERT_EQ(bytes.size(), 4u * 128u);
    const std::vector<DecodedRecord> records = DecodeOpponentFile(bytes);
    ASSERT_EQ(records.size(), 4u);
    const std::int16_t expectedMarks[] = {0, 1, 0, 1};
    std::set<std::string> texts;
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(records[k].text.empty());
        texts.insert(records[k].text);
        EXPECT_EQ(records[k].values[6], expectedMarks[k]);
        const std::size_t used = 16 + records[k].text.size();
        EXPECT_EQ(bytes.substr(k * 128 + used, 128 - used), std::string(128 - used, '\0'));
    }
    EXPECT_EQ(texts.size(), 4u);
}

TEST_F(PackTest, UniversalSlotsFollowTheOption) {
    PackOptions options;
    options.universal = {true, false, true, true};
    WritePack(dir_, options);
    const std::vector<DecodedRecord> records =
        DecodeOpponentFile(ReadFileBytes(dir_ / "opponent2.dta"));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].values[6], 1);
    EXPECT_EQ(records[1].values[6], 0);
    EXPECT_EQ(records[2].values[6], 1);
    EXPECT_EQ(records[3].values[6], 1);
}

struct OptionCase {
    const char* label;
    std::function<void(PackOptions&)> change;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

void PrintTo(const OptionCase& option, std::ostream* out) {
    *out << option.label;
}

class PackOptionTest : public PackTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(PackOptionTest, NamesFollowTheOptions) {
    PackOptions options;
    GetParam().change(options);
    WritePack(dir_, options);
    const std::set<std::string> names = NamesIn(dir_);
    for (const std::string& name : GetParam().present) {
        EXPECT_TRUE(names.count(name)) << name << " missing";
    }
    for (const std::string& name : GetParam().absent) {
        EXPECT_FALSE(names.count(name)) << name << " present";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, PackOptionTest,
    ::testing::Values(OptionCase{"NoOpponentFile",
                                 [](PackOptions& o) { o.opponentFile = false; },
                                 {"P5tPlace.txt", "AddInfo5.dta"},
                                 {"opponent2.dta"}},
                      OptionCase{"NoPlaceFiles",
                                 [](PackOptions& o) { o.placeFiles = kNoSlots; },
                                 {"P5bFull.bmp", "opponent2.dta"},
                                 {"P5tPlace.txt", "P6tPlace.txt", "P7tPlace.txt", "P8tPlace.txt"}},
                      OptionCase{"PortraitsOfSlotsTwoAndFourOnly",
                                 [](PackOptions& o) {
                                     o.portraits = {false, true, false, true};
                                 },
                                 {"P6bFull.bmp", "P8bFull.bmp", "P5tPlace.txt", "P7tPlace.txt"},
                                 {"P5bFull.bmp", "P7bFull.bmp"}},
                      OptionCase{"PlayerSevenWithoutTalkPicturesVoicesOrAddInfo",
                                 [](PackOptions& o) {
                                     o.talkFiles[2] = o.pictures[2] = o.voices[2] = o.addInfo[2] =
                                         false;
                                 },
                                 {"P7bFull.bmp", "P7tPlace.txt", "Greet8.tlk"},
                                 {"Greet7.tlk", "Taunt7.tlk", "p7Win.bmp", "p7Lose.bmp",
                                  "p7Hello.wav", "p7Win.wav", "AddInfo7.dta"}},
                      OptionCase{"NoSharedWaves",
                                 [](PackOptions& o) { o.sharedWaves = false; },
                                 {"p5Hello.wav"},
                                 {"Applause.wav", "Fanfare.wav", "Gong.wav"}},
                      OptionCase{"GroupOne",
                                 [](PackOptions& o) { o.group = 1; },
                                 {"P1bFull.bmp", "P4tPlace.txt", "opponent1.dta", "Greet1.tlk",
                                  "p4Win.wav"},
                                 {"P5bFull.bmp", "opponent2.dta"}},
                      // Players 10 to 12 cannot be named by a place or portrait file.
                      OptionCase{"GroupThree",
                                 [](PackOptions& o) { o.group = 3; },
                                 {"P9bFull.bmp", "P9tPlace.txt", "opponent3.dta", "Greet12.tlk",
                                  "p10Win.bmp", "p12Hello.wav", "AddInfo11.dta"},
                                 {"P10bFull.bmp", "P10tPlace.txt", "P8bFull.bmp"}},
                      OptionCase{"RRatedTalkFileForSlotTwo",
                                 [](PackOptions& o) { o.rRatedSlot = 2; },
                                 {"Flirtx6.tlk", "Greet6.tlk"},
                                 {}}),
    [](const ::testing::TestParamInfo<OptionCase>& param) { return param.param.label; });

TEST_F(PackTest, RRatedFileCarriesTheMarkAndIsATalkFileOfItsPlayer) {
    PackOptions options;
    options.rRatedSlot = 3;
    const PackContents contents = WritePack(dir_, options);
    std::vector<std::string> marked;
    for (const std::string& name : NamesIn(dir_)) {
        if (CarriesRRatedMark(name)) {
            marked.push_back(name);
        }
    }
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_TRUE(IsTalkNameOf(marked[0], 7)) << marked[0];
    EXPECT_EQ(contents.files.size(), 41u);
}

TEST_F(PackTest, ExtraFilesFollowTheNamingRulesAndClimbInSize) {
    PackOptions options;
    options.extras = {12, 4 * 1024, 2 * 1024 * 1024};
    const PackContents contents = WritePack(dir_, options);
    ASSERT_EQ(contents.files.size(), 40u + 12u);
    const std::set<std::string> defaults = DefaultGroup2Names();

    std::vector<PackFile> extras;
    for (const PackFile& file : contents.files) {
        if (!defaults.count(file.name)) {
            extras.push_back(file);
        }
    }
    ASSERT_EQ(extras.size(), 12u);
    int talk = 0;
    int pictures = 0;
    int voices = 0;
    int shared = 0;
    for (std::size_t i = 0; i < extras.size(); ++i) {
        const std::string& name = extras[i].name;
        SCOPED_TRACE(name);
        EXPECT_EQ(extras[i].bytes, std::filesystem::file_size(dir_ / name));
        EXPECT_FALSE(CarriesRRatedMark(name));
        if (i > 0) {
            EXPECT_GT(extras[i].bytes, extras[i - 1].bytes);
        }
        const std::string lower = Lower(name);
        const bool ofGroupPlayer = lower[0] == 'p' && lower[1] >= '5' && lower[1] <= '8';
        if (EndsWith(lower, ".tlk")) {
            EXPECT_TRUE(IsTalkNameOf(name, 5) || IsTalkNameOf(name, 6) || IsTalkNameOf(name, 7) ||
                        IsTalkNameOf(name, 8));
            ++talk;
        } else if (EndsWith(lower, ".bmp")) {
            EXPECT_TRUE(ofGroupPlayer);
            ++pictures;
        } else if (EndsWith(lower, ".wav")) {
            ofGroupPlayer ? ++voices : ++shared;
            EXPECT_TRUE(ofGroupPlayer || lower[0] != 'p');
        } else {
            ADD_FAILURE() << "extra of no known kind";
        }
    }
    EXPECT_EQ(talk, 3);
    EXPECT_EQ(pictures, 3);
    EXPECT_EQ(voices, 3);
    EXPECT_EQ(shared, 3);
    // Talk files take the exact size; the ends of the range are met within a picture row.
    EXPECT_EQ(extras.front().bytes, 4u * 1024u);
    EXPECT_NEAR(static_cast<double>(extras.back().bytes), 2.0 * 1024 * 1024, 4096.0);
}

TEST_F(PackTest, LargeSparseWaveIsASharedWaveOfTheAskedSize) {
    PackOptions options;
    options.largeWave = {256ull * 1024 * 1024, true};
    const PackContents contents = WritePack(dir_, options);
    ASSERT_EQ(contents.files.back().name, "Soundtrack.wav");
    EXPECT_EQ(contents.files.back().bytes, 256ull * 1024 * 1024);
    EXPECT_EQ(std::filesystem::file_size(dir_ / "Soundtrack.wav"), 256ull * 1024 * 1024);
}

TEST_F(PackTest, ImpossibleOptionsAreRefused) {
    const std::vector<std::function<void(PackOptions&)>> changes{
        [](PackOptions& o) { o.group = 0; },
        [](PackOptions& o) { o.group = 4; },
        [](PackOptions& o) { o.rRatedSlot = 5; },
        // Player 10 has two digits, so no talk-file name can carry the mark for it.
        [](PackOptions& o) {
            o.group = 3;
            o.rRatedSlot = 2;
        },
        [](PackOptions& o) {
            o.extras = {2, 8192, 4096};
        },
        [](PackOptions& o) { o.largeWave.bytes = 5ull << 30; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        PackOptions options;
        changes[i](options);
        EXPECT_THROW(WritePack(dir_, options), std::invalid_argument) << "case " << i;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_));
}

}  // namespace
}  // namespace cg::testing
