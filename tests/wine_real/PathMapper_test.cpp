// PathMapper against winepath -u in a real prefix, with drives added as dosdevices links.

#include "platform/linux/PathMapper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempDirectory.h"
#include "tests/wine_real/SharedPrefixTest.h"

namespace cg::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

// The same file whatever the links on the way; a part that does not exist is compared
// as written.
std::string Canonical(const std::string& path) {
    return fs::weakly_canonical(path).string();
}

class PathMapperWineTest : public SharedPrefixTest {
  protected:
    void SetUp() override {
        SharedPrefixTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const fs::path& scratch = Prefix().Directory();
        fs::create_directories(Prefix().DriveC() / "Games" / "Brasmoor" / "Wave");
        fs::create_directories(Prefix().DriveC() / "Spiele" / "Bräsmoor" / "Wave");
        fs::create_directories(scratch / "Host Files" / "Sub");
        fs::create_directories(scratch / "media" / "Disc" / "Setup" / "Brasmoor");
        fs::create_directories(scratch / "Drive E" / "Games");
        const fs::path dosdevices = Prefix().Prefix() / "dosdevices";
        std::error_code ignored;
        fs::remove(dosdevices / "d:", ignored);
        fs::remove(dosdevices / "e:", ignored);
        fs::create_directory_symlink(scratch / "media" / "Disc", dosdevices / "d:");
        // Relative to dosdevices/, as the kernel follows it.
        fs::create_directory_symlink("../../Drive E", dosdevices / "e:");
    }

    // The scratch directory as a path on drive Z:, which Wine links to "/".
    std::string OnDriveZ(const std::string& rest) const {
        std::string path = "Z:" + Prefix().Directory().string();
        for (char& c : path) {
            c = c == '/' ? '\\' : c;
        }
        return path + rest;
    }
};

TEST_F(PathMapperWineTest, MapsWindowsPathsAsWinepathDoes) {
    const std::vector<std::string> paths = {
        "C:\\Games\\Brasmoor\\Wave",
        "c:\\GAMES\\brasmoor\\WAVE",
        // What does not exist keeps the case given; what exists keeps its own.
        "C:\\games\\BRASMOOR\\p5\\Pos\\p5TPlace.txt",
        "C:/Games//Brasmoor/./Wave/",
        "C:\\Games\\..\\..\\Games\\Brasmoor",
        "C:\\",
        "C:Games\\Brasmoor",
        "c:\\SPIELE\\Bräsmoor\\wave",
        OnDriveZ("\\host files\\SUB\\New File.txt"),
        // A drive linked to an absolute path, and one linked relative to dosdevices/.
        "D:\\setup\\BRASMOOR\\Data",
        "d:\\",
        "E:\\games\\New",
        "e:\\GAMES",
    };
    std::vector<std::string> command = {"winepath", "-u"};
    command.insert(command.end(), paths.begin(), paths.end());
    const CommandResult winepath = Prefix().Run(command);
    ASSERT_EQ(winepath.status, 0) << winepath.err;
    const std::vector<std::string> expected = Lines(winepath.out);
    ASSERT_EQ(expected.size(), paths.size()) << winepath.out;

    PathMapper mapper(Prefix().Prefix().string());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        const auto mapped = mapper.Map(paths[i]);
        ASSERT_TRUE(mapped.has_value());
        EXPECT_EQ(Canonical(mapped->path), Canonical(expected[i]))
            << mapped->path << " vs " << expected[i];
    }
}

// What `cmd /c type` opens for a Windows path is what the mapper reaches: letters beyond
// ASCII in other case, and components with trailing dots or blanks.
TEST_F(PathMapperWineTest, ReachesTheFileWineOpens) {
    const fs::path game = Prefix().DriveC() / "Spiele" / "Brasmo\xC3\xB6r";
    demo::WriteFileBytes(game / "Data" / "f.txt", "data file");
    demo::WriteFileBytes(game / "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0" / "g.txt", "cyrillic file");
    const std::vector<std::string> paths = {
        "C:\\SPIELE\\BRASMO\xC3\x96R\\DATA\\F.TXT",
        "c:\\spiele\\brasmo\xC3\xB6r\\data\\f.txt",
        "C:\\Spiele\\Brasmo\xC3\xB6r.\\Data\\f.txt",
        "C:\\Spiele\\Brasmo\xC3\xB6r \\Data\\f.txt",
        "C:\\Spiele\\Brasmo\xC3\xB6r..\\Data\\f.txt",
        "C:\\Spiele\\Brasmo\xC3\xB6r\\Data.\\f.txt. .",
        "C:\\Spiele\\Brasmo\xC3\xB6r\\Data\\f.txt ",
        "C:\\Spiele\\Brasmoor\\Data\\f.txt",
        "C:\\Spiele\\BRASMO\xC3\x96R\\\xD0\xB8\xD0\x93\xD0\xa0\xD0\x90\\G.TXT",
    };
    PathMapper mapper(Prefix().Prefix().string());
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const CommandResult wine = Prefix().Run({"wine", "cmd", "/c", "type", path});
        const std::optional<std::string> opened =
            wine.status == 0 ? std::optional<std::string>(wine.out) : std::nullopt;
        const auto mapped = mapper.Map(path);
        ASSERT_TRUE(mapped.has_value());
        std::optional<std::string> reached;
        if (fs::is_regular_file(mapped->path)) {
            reached = demo::ReadFileBytes(mapped->path);
        }
        EXPECT_EQ(reached, opened) << mapped->path << "\n" << wine.err;
    }
}

TEST_F(PathMapperWineTest, ADriveWithoutALinkHoldsNothingForEither) {
    const CommandResult winepath = Prefix().Run({"winepath", "-u", "Q:\\Games"});
    ASSERT_EQ(winepath.status, 0) << winepath.err;
    const std::vector<std::string> lines = Lines(winepath.out);
    ASSERT_EQ(lines.size(), 1U) << winepath.out;
    EXPECT_FALSE(fs::exists(lines[0])) << lines[0];
    PathMapper mapper(Prefix().Prefix().string());
    EXPECT_FALSE(mapper.Map("Q:\\Games").has_value());
}

}  // namespace
}  // namespace cg::testing
