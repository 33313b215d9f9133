#include "platform/linux/PathMapper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/FaultySystemCalls.h"
#include "tests/support/HostTempDirectory.h"
#include "text/Text.h"

namespace cg::testing {
namespace {

using cg::testing::FaultySystemCalls;

// <prefix>: dosdevices/c: -> ../drive_c (relative), dosdevices/d: -> <tmp>/mnt (absolute),
// no other drive. <bare>: a prefix without dosdevices/.
class PathMapperTest : public ::testing::Test {
  protected:
    PathMapperTest() {
        namespace fs = std::filesystem;
        fs::create_directories(tmp_.Path("pfx/dosdevices"));
        fs::create_directory_symlink("../drive_c", tmp_.Path("pfx/dosdevices/c:"));
        fs::create_directory_symlink(tmp_.Path("mnt"), tmp_.Path("pfx/dosdevices/d:"));
        WriteFile(tmp_.Path("pfx/drive_c/Games/Brasmoor/Wave/Hello.wav"), "wave");
        fs::create_directories(tmp_.Path("pfx/drive_c/Games/Brasmoor/Data"));
        fs::create_directories(tmp_.Path("pfx/drive_c/Games/Twins/Same"));
        fs::create_directories(tmp_.Path("pfx/drive_c/Games/Twins/same"));
        WriteFile(tmp_.Path("mnt/Music/Song.wav"), "song");
        WriteFile(tmp_.Path("Host/File.txt"), "host");
        WriteFile(tmp_.Path("Back\\slash/Pack.txt"), "pack");
        fs::create_directories(tmp_.Path("pfx/drive_c/Spiele/Brasmo\xC3\xB6r/Wave"));
        fs::create_directories(tmp_.Path("bare/drive_c/Games"));
    }

    HostTempDirectory tmp_;
};

TEST_F(PathMapperTest, MapsTextsToHostPaths) {
    const std::string c = tmp_.Path("pfx/dosdevices/c:");
    const std::string d = tmp_.Path("pfx/dosdevices/d:");
    const std::string host = tmp_.Path();
    const struct {
        std::string text;
        std::optional<std::string> expected;
    } cases[] = {
        {"C:\\Games\\Brasmoor", c + "/Games/Brasmoor"},
        {"c:\\GAMES\\brasmoor\\WAVE\\hello.WAV", c + "/Games/Brasmoor/Wave/Hello.wav"},
        {"C:/games//./Brasmoor\\\\Data\\", c + "/Games/Brasmoor/Data"},
        {"C:\\games\\NewDir\\Sub\\file.TXT", c + "/Games/NewDir/Sub/file.TXT"},
        {"C:\\Games\\Brasmoor\\newfile.wav", c + "/Games/Brasmoor/newfile.wav"},
        {"C:\\Games\\Brasmoor\\..\\BRASMOOR\\wave", c + "/Games/Brasmoor/Wave"},
        {"C:\\Games\\Twins\\same", c + "/Games/Twins/same"},
        {"C:\\Games\\Twins\\Same", c + "/Games/Twins/Same"},
        {"C:\\..\\..\\Games", c + "/Games"},
        {"C:\\Games\\..\\..\\..\\etc\\passwd", c + "/etc/passwd"},
        {"C:", c},
        {"c:\\", c},
        {"D:\\music\\song.WAV", d + "/Music/Song.wav"},
        {"d:\\Music\\New\\x", d + "/Music/New/x"},
        {"E:\\Games", std::nullopt},
        {"Games\\Brasmoor", std::nullopt},
        {"\\Games", std::nullopt},
        {"1:\\Games", std::nullopt},
        {"", std::nullopt},
        {host + "/host/FILE.TXT", host + "/Host/File.txt"},
        // A host path is the host's: "\\" is part of a name, trailing dots and blanks stay.
        {host + "\\HOST\\new.txt", host + "\\HOST\\new.txt"},
        {host + "/back\\SLASH/pack.TXT", host + "/Back\\slash/Pack.txt"},
        {host + "/Host./File.txt ", host + "/Host./File.txt "},
        // Letters beyond ASCII without regard to case.
        {"C:\\SPIELE\\BRASMO\xC3\x96R\\WAVE", c + "/Spiele/Brasmo\xC3\xB6r/Wave"},
        // A directory's name loses one trailing dot, the last component all dots and blanks.
        {"C:\\Games\\Brasmoor.\\Wave\\Hello.wav. .", c + "/Games/Brasmoor/Wave/Hello.wav"},
        {"C:\\Games\\Brasmoor \\Wave", c + "/Games/Brasmoor /Wave"},
        {"C:\\Games\\Brasmoor..\\Wave", c + "/Games/Brasmoor./Wave"},
        {"C:\\Games\\Brasmoor ", c + "/Games/Brasmoor"},
        {"C:\\Games\\Brasmoor.\\", c + "/Games/Brasmoor"},
        {"/", "/"},
        {"/../..", "/"},
        {host + "/../../../../../../../../..", "/"},
    };
    PathMapper mapper(tmp_.Path("pfx"));
    for (const auto& one : cases) {
        const std::optional<PathMapper::HostPath> mapped = mapper.Map(one.text);
        ASSERT_EQ(mapped.has_value(), one.expected.has_value()) << one.text;
        if (mapped) {
            EXPECT_EQ(mapped->path, *one.expected) << one.text;
        }
    }
}

TEST_F(PathMapperTest, DriveLinksLeadToTheirTargets) {
    PathMapper mapper(tmp_.Path("pfx"));
    struct stat info {};
    EXPECT_EQ(::stat(mapper.Map("C:\\GAMES\\Brasmoor\\Wave\\Hello.wav")->path.c_str(), &info), 0);
    EXPECT_EQ(::stat(mapper.Map("D:\\Music\\Song.wav")->path.c_str(), &info), 0);
}

TEST_F(PathMapperTest, DriveCWithoutLinkIsDriveC) {
    PathMapper mapper(tmp_.Path("bare/"));
    EXPECT_EQ(mapper.Map("C:\\GAMES\\x")->path, tmp_.Path("bare/drive_c/Games/x"));
    EXPECT_EQ(mapper.Map("C:")->path, tmp_.Path("bare/drive_c"));
    EXPECT_FALSE(mapper.Map("D:\\Games"));
}

TEST_F(PathMapperTest, RootsAreMarked) {
    PathMapper mapper(tmp_.Path("pfx"));
    EXPECT_TRUE(mapper.Map("C:")->isRoot);
    EXPECT_TRUE(mapper.Map("D:\\..")->isRoot);
    EXPECT_TRUE(mapper.Map("/")->isRoot);
    EXPECT_FALSE(mapper.Map("C:\\Games")->isRoot);
    EXPECT_FALSE(mapper.Map("/tmp")->isRoot);
}

TEST_F(PathMapperTest, ScansEachDirectoryOnceForManyNames) {
    FaultySystemCalls calls;
    PathMapper mapper(tmp_.Path("pfx"), calls);
    const std::string wave = tmp_.Path("pfx/dosdevices/c:/Games/Brasmoor/Wave/");
    EXPECT_EQ(mapper.Map("C:\\games\\brasmoor\\wave\\New0.wav")->path, wave + "New0.wav");
    const int scansForFirst = calls.readDirectoryCalls;
    for (int i = 1; i < 200; ++i) {
        const std::string name = "New" + std::to_string(i) + ".wav";
        EXPECT_EQ(mapper.Map("C:\\games\\brasmoor\\wave\\" + name)->path, wave + name);
    }
    EXPECT_EQ(mapper.Map("C:\\GAMES\\BRASMOOR\\WAVE\\HELLO.WAV")->path, wave + "Hello.wav");
    EXPECT_EQ(calls.readDirectoryCalls, scansForFirst);
}

TEST_F(PathMapperTest, NotedEntriesAreFoundWithoutRescan) {
    FaultySystemCalls calls;
    PathMapper mapper(tmp_.Path("pfx"), calls);
    const std::string games = tmp_.Path("pfx/dosdevices/c:/Games/");
    // Lists Games, where p5 is not yet.
    EXPECT_EQ(mapper.Map("C:\\Games\\p5")->path, games + "p5");
    ASSERT_EQ(::mkdir((games + "p5").c_str(), 0777), 0);
    mapper.NoteCreated("C:\\Games\\p5", games + "p5", true);
    WriteFile(games + "p5/Pos.txt", "pos");
    mapper.NoteCreated("C:\\Games\\p5\\Pos.txt", games + "p5/Pos.txt", false);

    const int scans = calls.readDirectoryCalls;
    EXPECT_EQ(mapper.Map("C:\\games\\P5")->path, games + "p5");
    EXPECT_EQ(mapper.Map("C:\\games\\P5\\POS.TXT")->path, games + "p5/Pos.txt");
    EXPECT_EQ(mapper.Map("C:\\games\\P5\\Other.txt")->path, games + "p5/Other.txt");
    EXPECT_EQ(calls.readDirectoryCalls, scans);
}

// Copies side by side map and note their targets at once, each in its own folder and
// all in one.
TEST_F(PathMapperTest, ThreadsMapAndNoteSideBySide) {
    PathMapper mapper(tmp_.Path("pfx"));
    const std::string games = tmp_.Path("pfx/dosdevices/c:/Games/");
    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            const std::string folder = "Dir" + std::to_string(t);
            const auto made = mapper.Map("C:\\games\\" + folder);
            if (!made || made->path != games + folder || ::mkdir(made->path.c_str(), 0777) != 0) {
                ++wrong;
                return;
            }
            mapper.NoteCreated("C:\\games\\" + folder, made->path, true);
            for (int i = 0; i < 100; ++i) {
                const std::string name = "T" + std::to_string(t) + "_" + std::to_string(i) + ".wav";
                for (const std::string& directory : {std::string("Brasmoor\\Wave"), folder}) {
                    const auto mapped = mapper.Map("C:\\Games\\" + directory + "\\" + name);
                    if (!mapped) {
                        ++wrong;
                        continue;
                    }
                    WriteFile(mapped->path, "x");
                    mapper.NoteCreated("C:\\Games\\" + directory + "\\" + name, mapped->path,
                                       false);
                    const auto again =
                        mapper.Map("c:\\GAMES\\" + directory + "\\" + LowerAscii(name));
                    wrong += !again || again->path != mapped->path;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(mapper.Map("C:\\GAMES\\dir3\\t3_99.WAV")->path, games + "Dir3/T3_99.wav");
}

}  // namespace
}  // namespace cg::testing
