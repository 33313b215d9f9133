// The installer itself, run unattended from a pack, on a game that Wine registered in a
// real prefix.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "record/InstallationRecord.h"
#include "tests/support/TempDirectory.h"
#include "tests/wine_real/SharedPrefixTest.h"
#include "text/Text.h"

namespace cg::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSettingsKey = "Software\\VB and VBA Program Settings\\Brasmoor\\Settings";

// Where the files of cgdemo's default pack (group 2) belong, under the game directory.
std::set<std::string> ExpectedFiles() {
    std::set<std::string> files = {"Data/opponent2.dta", "Wave/Applause.wav", "Wave/Fanfare.wav",
                                   "Wave/Gong.wav"};
    for (int player = 5; player <= 8; ++player) {
        const std::string j = std::to_string(player);
        const std::string p = "p" + j + "/";
        files.insert({"Data/AddInfo" + j + ".dta", p + "Pos/p" + j + "TPlace.txt",
                      p + "Text/Greet" + j + ".tlk", p + "Text/Taunt" + j + ".tlk",
                      p + "Pics/P" + j + "bFull.bmp", p + "Pics/p" + j + "Lose.bmp",
                      p + "Pics/p" + j + "Win.bmp", p + "Voice/p" + j + "Hello.wav",
                      p + "Voice/p" + j + "Win.wav"});
    }
    return files;
}

std::set<std::string> CrlfLines(const std::string& text) {
    std::set<std::string> lines;
    std::size_t begin = 0;
    for (std::size_t end = 0; (end = text.find("\r\n", begin)) != std::string::npos;
         begin = end + 2) {
        lines.insert(text.substr(begin, end - begin));
    }
    return lines;
}

// The installer's own folder of records and kept copies aside.
std::set<std::string> FilesUnder(const fs::path& directory) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (entry.is_regular_file() &&
            !entry.path().lexically_relative(directory).string().starts_with(kRecordFolder)) {
            files.insert(entry.path().lexically_relative(directory).generic_string());
        }
    }
    return files;
}

class CginstallWineTest : public SharedPrefixTest {
  protected:
    // A pack of group 2 written by cgdemo, with the installer copied into it.
    fs::path MakePack(const std::string& name) {
        const fs::path pack = Prefix().Directory() / name;
        const CommandResult demo = Prefix().Run({CGDEMO_PATH, "pack", pack.string()});
        EXPECT_EQ(demo.status, 0) << demo.err;
        fs::copy_file(CGINSTALL_PATH, pack / "cginstall");
        return pack;
    }

    // The game's tree holds the pack's files where they belong, byte for byte.
    static void ExpectInstalled(const fs::path& game, const fs::path& pack) {
        EXPECT_EQ(FilesUnder(game), ExpectedFiles());
        std::map<std::string, fs::path> packFiles;
        for (const auto& entry : fs::directory_iterator(pack)) {
            packFiles[LowerAscii(entry.path().filename().string())] = entry.path();
        }
        for (const std::string& file : ExpectedFiles()) {
            const auto source = packFiles.find(LowerAscii(fs::path(file).filename().string()));
            ASSERT_NE(source, packFiles.end()) << file;
            EXPECT_TRUE(demo::ReadFileBytes(game / file) == demo::ReadFileBytes(source->second))
                << file;
        }
    }
};

TEST_F(CginstallWineTest, InstallsIntoTheGameThatWineRegistered) {
    Prefix().Cmd({"mkdir", "C:\\Games\\Brasmoor\\Wave"});
    Prefix().RegAdd(kSettingsKey, "Program Path", "C:\\Games\\Brasmoor");
    Prefix().WaitForServer();
    const fs::path pack = MakePack("pack");

    const CommandResult run = Prefix().Run({(pack / "cginstall").string(), "/cgi"});
    ASSERT_EQ(run.status, 0) << run.err;

    const fs::path game = Prefix().DriveC() / "Games" / "Brasmoor";
    ExpectInstalled(game, pack);
    // Wine sees them where the game will look.
    std::set<std::string> seen =
        CrlfLines(Prefix().Cmd({"dir", "/b", "/s", "/a-d", "C:\\Games\\Brasmoor"}));
    std::erase_if(seen, [](const std::string& file) {
        return file.starts_with("C:\\Games\\Brasmoor\\" + std::string(kRecordFolder) + "\\");
    });
    std::set<std::string> expected;
    for (std::string file : ExpectedFiles()) {
        for (char& c : file) {
            c = c == '/' ? '\\' : c;
        }
        expected.insert("C:\\Games\\Brasmoor\\" + file);
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(CginstallWineTest, FollowsTheRegisteredPathWhateverItsCase) {
    Prefix().Cmd({"mkdir", "C:\\Spiele\\Bräsmoor\\Wave"});
    Prefix().RegAdd(kSettingsKey, "Program Path", "c:\\SPIELE\\Bräsmoor\\");
    Prefix().WaitForServer();
    const fs::path pack = MakePack("pack-spiele");

    const CommandResult run = Prefix().Run({(pack / "cginstall").string(), "/cgi"});
    ASSERT_EQ(run.status, 0) << run.err;

    ExpectInstalled(Prefix().DriveC() / "Spiele" / "Bräsmoor", pack);
    int spelled = 0;
    for (const auto& entry : fs::directory_iterator(Prefix().DriveC())) {
        spelled += LowerAscii(entry.path().filename().string()) == "spiele" ? 1 : 0;
    }
    EXPECT_EQ(spelled, 1) << "a second spelling of Spiele was made";
}

}  // namespace
}  // namespace cg::testing
