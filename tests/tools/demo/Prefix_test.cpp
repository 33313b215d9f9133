#include "tools/demo/Prefix.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/demo/ByteFields.h"

namespace cg::testing {

using namespace cg::demo;
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;

constexpr const char* kHeader =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win64\n";

class PrefixTest : public ::testing::Test {
  protected:
    testing::TempDirectory temp_;
    fs::path prefix_ = temp_.Path() / "prefix";
};

TEST_F(PrefixTest, UserRegRegistersTheGameExactly) {
    const PrefixPaths paths = WritePrefix(prefix_);
    EXPECT_EQ(paths.userRegistry, prefix_ / "user.reg");
    EXPECT_EQ(ReadFileBytes(prefix_ / "user.reg"),
              std::string(kHeader) +
                  "\n"
                  "[Software\\\\VB and VBA Program Settings\\\\Brasmoor\\\\Settings] 1700000000\n"
                  "#time=1da1747c66d0000\n"
                  "\"Program Path\"=\"C:\\\\Games\\\\Brasmoor\"\n");
}

TEST_F(PrefixTest, KeyTimeGivesBothTheUnixStampAndTheFileTime) {
    PrefixOptions options;
    options.keyTime = 0;
    const std::string text = UserRegistryText(options);
    EXPECT_NE(text.find("\\\\Settings] 0\n#time=19db1ded53e8000\n"), std::string::npos) << text;
}

struct PathCase {
    const char* label;
    const char* stored;
    const char* written;
};

void PrintTo(const PathCase& path, std::ostream* out) {
    *out << path.label;
}

class ProgramPathTest : public PrefixTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(ProgramPathTest, StoredTextIsEscapedAsWineWritesIt) {
    PrefixOptions options;
    options.programPath = GetParam().stored;
    WritePrefix(prefix_, options);
    const std::string text = ReadFileBytes(prefix_ / "user.reg");
    const std::string line = std::string("\"Program Path\"=\"") + GetParam().written + "\"\n";
    ASSERT_GE(text.size(), line.size());
    EXPECT_EQ(text.substr(text.size() - line.size()), line);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ProgramPathTest,
    ::testing::Values(PathCase{"FinalSeparator", "C:\\Games\\Brasmoor\\",
                               "C:\\\\Games\\\\Brasmoor\\\\"},
                      PathCase{"OtherDriveRoot", "D:\\", "D:\\\\"}, PathCase{"Empty", "", ""},
                      PathCase{"Blanks", " C:\\Brasmoor ", " C:\\\\Brasmoor "},
                      PathCase{"Quotes", "C:\\\"Quoted\"", "C:\\\\\\\"Quoted\\\""},
                      PathCase{"Utf8", "C:\\Spi\xC3\xA9le", "C:\\\\Spi\\x00e9le"},
                      PathCase{"StrayBytes", "C:\\\xE9t\xE9", "C:\\\\\\x00e9t\\x00e9"},
                      PathCase{"SurrogatePair", "C:\\\xF0\x9F\x8E\xB2", "C:\\\\\\xd83c\\xdfb2"},
                      PathCase{"Control", "a\tb", "a\\x0009b"}),
    [](const ::testing::TestParamInfo<PathCase>& param) { return param.param.label; });

TEST_F(PrefixTest, UnregisteredGameLeavesOnlyTheHeader) {
    PrefixOptions options;
    options.programPath.reset();
    WritePrefix(prefix_, options);
    EXPECT_EQ(ReadFileBytes(prefix_ / "user.reg"), kHeader);
}

TEST_F(PrefixTest, DriveLinksAreThoseWineMakes) {
    PrefixOptions options;
    options.extraDrives = {{'D', "/mnt/games"}};
    WritePrefix(prefix_, options);
    const fs::path devices = prefix_ / "dosdevices";
    ASSERT_TRUE(fs::is_symlink(devices / "c:"));
    EXPECT_EQ(fs::read_symlink(devices / "c:"), "../drive_c");
    EXPECT_TRUE(fs::equivalent(devices / "c:", prefix_ / "drive_c"));
    ASSERT_TRUE(fs::is_symlink(devices / "z:"));
    EXPECT_EQ(fs::read_symlink(devices / "z:"), "/");
    ASSERT_TRUE(fs::is_symlink(devices / "d:"));
    EXPECT_EQ(fs::read_symlink(devices / "d:"), "/mnt/games");
    EXPECT_FALSE(fs::exists(fs::symlink_status(devices / "D:")));
}

TEST_F(PrefixTest, GameTreeIsReachableThroughDriveC) {
    const PrefixPaths paths = WritePrefix(prefix_);
    const fs::path game = prefix_ / "dosdevices" / "c:" / "Games" / "Brasmoor";
    EXPECT_TRUE(fs::equivalent(paths.gameDirectory, game));
    EXPECT_TRUE(fs::is_directory(game / "Wave"));
    EXPECT_TRUE(fs::is_directory(game / "Data"));
    EXPECT_TRUE(fs::is_regular_file(game / "Brasmoor.exe"));
    EXPECT_FALSE(fs::exists(game / "p1"));
}

TEST_F(PrefixTest, OptionsLeaveOutTheirParts) {
    {
        PrefixOptions options;
        options.waveDirectory = false;
        const PrefixPaths paths = WritePrefix(temp_.Path() / "nowave", options);
        EXPECT_TRUE(fs::is_directory(paths.gameDirectory));
        EXPECT_FALSE(fs::exists(paths.gameDirectory / "Wave"));
    }
    {
        PrefixOptions options;
        options.gameDirectory = false;
        const PrefixPaths paths = WritePrefix(temp_.Path() / "nogame", options);
        EXPECT_FALSE(fs::exists(paths.gameDirectory));
        EXPECT_TRUE(fs::is_directory(paths.driveC));
        EXPECT_TRUE(fs::is_regular_file(paths.userRegistry));
    }
    {
        PrefixOptions options;
        options.userRegistry = false;
        const PrefixPaths paths = WritePrefix(temp_.Path() / "noreg", options);
        EXPECT_FALSE(fs::exists(paths.userRegistry));
        EXPECT_TRUE(fs::is_directory(paths.gameDirectory / "Wave"));
    }
}

TEST_F(PrefixTest, MainGroupPortraitsLieWhereGroupOneInstallsThem) {
    PrefixOptions options;
    options.mainGroupInstalled = true;
    const PrefixPaths paths = WritePrefix(prefix_, options);
    for (const std::string s : {"1", "2", "3", "4"}) {
        const fs::path player = paths.gameDirectory / ("p" + s);
        for (const char* sub : {"Pos", "Text", "Pics", "Voice"}) {
            EXPECT_TRUE(fs::is_directory(player / sub)) << player / sub;
        }
        const std::string portrait = ReadFileBytes(player / "Pics" / ("P" + s + "bFull.bmp"));
        EXPECT_EQ(portrait.substr(0, 2), "BM");
    }
}

TEST_F(PrefixTest, WritingAgainOverAnExistingPrefixReplacesIt) {
    WritePrefix(prefix_);
    PrefixOptions options;
    options.programPath = "E:\\Brasmoor";
    options.extraDrives = {{'e', "/srv"}};
    WritePrefix(prefix_, options);
    WritePrefix(prefix_, options);
    EXPECT_EQ(fs::read_symlink(prefix_ / "dosdevices" / "c:"), "../drive_c");
    EXPECT_EQ(fs::read_symlink(prefix_ / "dosdevices" / "e:"), "/srv");
    EXPECT_NE(ReadFileBytes(prefix_ / "user.reg").find("\"Program Path\"=\"E:\\\\Brasmoor\"\n"),
              std::string::npos);
}

}  // namespace
}  // namespace cg::testing
