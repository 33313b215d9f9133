// The real program, started as a user starts it, where its surroundings are unusual.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/DiskInstallation.h"
#include "tests/reliability/InstallerProcess.h"
#include "tests/reliability/MemoryTemporaryDirectory.h"
#include "tests/reliability/Mounts.h"
#include "tests/reliability/PackFiles.h"
#include "tests/reliability/TreeFiles.h"
#include "tests/support/TempDirectory.h"

namespace cg::testing {
namespace {

namespace fs = std::filesystem;

class ProgramRuns : public ::testing::Test {
  protected:
    explicit ProgramRuns(const demo::PrefixOptions& prefix = {})
        : installation_(SystemCalls::Default(), prefix) {}

    void WritePack(const fs::path& pack) const {
        unsigned seed = 1;
        for (const auto& file : kGroupTwoFiles) {
            demo::WriteFileBytes(pack / file.name, PatternBytes(1000, seed++));
        }
    }

    InstallerProcess::Ended Install(const fs::path& pack, std::optional<int> output = {}) const {
        InstallerProcess process(pack, {"/cgi"},
                                 {{"WINEPREFIX", installation_.Prefix().string()},
                                  {"HOME", installation_.Root().string()}},
                                 output);
        const auto ended = process.Wait(std::chrono::minutes(2));
        EXPECT_TRUE(ended) << "did not end by itself";
        return ended ? *ended : process.Kill();
    }

    void ExpectInstalledFrom(const fs::path& pack) const {
        for (const auto& file : kGroupTwoFiles) {
            const fs::path target = installation_.Game() / file.target;
            EXPECT_TRUE(fs::exists(target) &&
                        demo::ReadFileBytes(target) == demo::ReadFileBytes(pack / file.name))
                << file.target;
        }
    }

    DiskInstallation installation_;
};

// `cginstall /cgi 2>&1 | head -1`: the reader is gone after the first line.
TEST_F(ProgramRuns, AClosedPipeNeitherEndsNorChangesARun) {
    WritePack(installation_.Pack());
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);
    const InstallerProcess::Ended ended = Install(installation_.Pack(), pipeEnds[1]);
    ::close(pipeEnds[1]);
    EXPECT_EQ(ended.signal, std::nullopt);
    EXPECT_EQ(ended.status, 0);
    ExpectInstalledFrom(installation_.Pack());
}

// A script reads which files were not installed from standard error, every one of them,
// however short the message is kept.
TEST_F(ProgramRuns, StandardErrorNamesEveryFileThatWasNotInstalled) {
    WritePack(installation_.Pack());
    fs::remove_all(installation_.Game() / "Wave");
    // The pack's own Battle.wav and Theme.wav, and 22 more shared waves between them.
    std::vector<std::string> waves = {"Battle.wav"};
    for (int i = 10; i < 32; ++i) {
        waves.push_back("Hall" + std::to_string(i) + ".wav");
        demo::WriteFileBytes(installation_.Pack() / waves.back(), "wave");
    }
    waves.push_back("Theme.wav");
    std::vector<std::string> expected;
    for (const std::string& wave : waves) {
        expected.push_back("cginstall: not installed: " + wave +
                           ": the game's Wave folder is missing");
    }
    InstallerProcess process(
        installation_.Pack(), {"/cgi"},
        {{"WINEPREFIX", installation_.Prefix().string()}, {"HOME", installation_.Root().string()}});
    const auto ended = process.Wait(std::chrono::minutes(2));
    ASSERT_TRUE(ended) << "did not end by itself";
    EXPECT_EQ(ended->status, 1);
    std::vector<std::string> named;
    std::istringstream output(process.Output());
    for (std::string line; std::getline(output, line);) {
        if (line.starts_with("cginstall: not installed: ")) {
            named.push_back(line);
        }
    }
    EXPECT_EQ(named, expected) << process.Output();
    EXPECT_NE(process.Output().find("... and 14 more.\n\nThe full list is on standard error.\n"),
              std::string::npos)
        << process.Output();
}

// The pack directory is a host path: "\" is part of a folder's name there.
TEST_F(ProgramRuns, APackInAFolderWhoseNameHoldsABackslashInstalls) {
    const fs::path pack = installation_.Root() / "Packs\\Group 2";
    WritePack(pack);
    const InstallerProcess::Ended ended = Install(pack);
    EXPECT_EQ(ended.status, 0);
    ExpectInstalledFrom(pack);
}

// SIGTERM, SIGINT and SIGHUP end a run as End does: status 4 during an installation, and
// no name of ours left in the game's tree, however far the run had come.
TEST_F(ProgramRuns, AnEndingSignalEndsARunAsEndDoes) {
    // Large enough that a copy is seen under way. (The first progress line is no sign of
    // a run going on: the copies run ahead of the window, and may all be done by then.)
    constexpr std::size_t kSize = 8 << 20;
    const std::vector<std::string> waves = {"A.wav", "B.wav", "C.wav", "D.wav", "E.wav", "F.wav"};
    const auto writeVersion = [&](unsigned seed) {
        WritePack(installation_.Pack());
        for (const std::string& wave : waves) {
            demo::WriteFileBytes(installation_.Pack() / wave, PatternBytes(kSize, seed++));
        }
    };
    writeVersion(1);
    ASSERT_EQ(Install(installation_.Pack()).status, 0);
    unsigned seed = 100;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Each run replaces the files of the one before.
        writeVersion(seed += 100);
        const std::set<ino_t> previous = InodesUnder(installation_.Game());
        InstallerProcess process(installation_.Pack(), {"/cgi"},
                                 {{"WINEPREFIX", installation_.Prefix().string()},
                                  {"HOME", installation_.Root().string()}});
        ASSERT_TRUE(WaitForCopiesUnderWay(process, installation_.Game(), previous, 1))
            << "no copy was seen under way:\n"
            << process.Output();
        process.Signal(signal);
        const auto ended = process.Wait(std::chrono::minutes(1));
        ASSERT_TRUE(ended) << "did not end";
        EXPECT_EQ(ended->signal, std::nullopt);
        EXPECT_EQ(ended->status, 4) << process.Output();
        EXPECT_EQ(TemporariesUnder(installation_.Game()), std::vector<std::string>{});
    }
}

// End is seen within moments during one huge copy, however large the file: each copy call
// moves a few MiB at the most between looks at whether to give up. The game and the pack
// lie on a file system whose writes reach the disk before they return, so that a copy of a
// GiB is long under way (tens of seconds here); freeing what it wrote is slow there too.
TEST(ProgramRunsOnASlowDisk, AnEndingSignalDuringOneHugeCopyEndsTheRunWithinMoments) {
    if (::geteuid() != 0 || std::system("command -v mkfs.ext4 >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs root and mkfs.ext4";
    }
    constexpr std::size_t kHuge = std::size_t{1} << 30;
    TempDirectory scratch;
    const fs::path at = scratch.Path() / "disk";
    fs::create_directory(at);
    const Mount disk = Mount::Ext4OnLoop(at, scratch.Path() / "disk.img", "3G");
    ASSERT_TRUE(disk.Mounted()) << "could not mount an ext4 image";
    DiskInstallation installation(SystemCalls::Default(), {}, at);
    unsigned seed = 1;
    for (const auto& file : kGroupTwoFiles) {
        demo::WriteFileBytes(installation.Pack() / file.name, PatternBytes(1000, seed++));
    }
    {
        const std::string piece = PatternBytes(8 << 20, 99);
        std::ofstream huge(installation.Pack() / "Huge.wav", std::ios::binary);
        for (std::size_t written = 0; written < kHuge; written += piece.size()) {
            huge.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        }
    }
    ASSERT_TRUE(disk.MakeSynchronous());

    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        InstallerProcess process(installation.Pack(), {"/cgi"},
                                 {{"WINEPREFIX", installation.Prefix().string()},
                                  {"HOME", installation.Root().string()}});
        // The huge copy has data in it, and far from all: a file the process holds open in
        // the game's tree that has grown past 16 MiB but not to the pack file's size.
        const std::string game = installation.Game().string() + "/";
        const auto hugeCopyUnderWay = [&] {
            std::error_code error;
            for (const auto& fd :
                 fs::directory_iterator("/proc/" + std::to_string(process.Pid()) + "/fd", error)) {
                struct stat info {};
                const std::string opened = fs::read_symlink(fd.path(), error).string();
                if (opened.starts_with(game) && ::stat(fd.path().c_str(), &info) == 0 &&
                    info.st_size >= (16 << 20) && static_cast<std::size_t>(info.st_size) < kHuge) {
                    return true;
                }
            }
            return false;
        };
        const auto waitStart = std::chrono::steady_clock::now();
        while (!hugeCopyUnderWay() && !process.Wait(std::chrono::milliseconds(0)) &&
               std::chrono::steady_clock::now() - waitStart < std::chrono::minutes(1)) {
        }
        ASSERT_TRUE(hugeCopyUnderWay()) << "the huge copy was not seen under way:\n"
                                        << process.Output();
        const auto signalled = std::chrono::steady_clock::now();
        process.Signal(signal);
        const auto ended = process.Wait(std::chrono::minutes(1));
        const auto took = std::chrono::steady_clock::now() - signalled;
        ASSERT_TRUE(ended) << "did not end";
        EXPECT_EQ(ended->status, 4) << process.Output();
        // A generous bound: the program itself takes well under half a second, but on this
        // disk, under a loaded machine, giving the copy up can take seconds.
        EXPECT_LT(took, std::chrono::seconds(10))
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        EXPECT_EQ(TemporariesUnder(installation.Game()), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(installation.Game() / "Wave" / "Huge.wav"));
    }
}

// Another installer into the same game holds the lock: this one says so and waits,
// touching nothing, not even what looks like a leftover of ours (it may be the other's
// copy in flight); an ending signal while it waits ends it as End does.
TEST_F(ProgramRuns, ASecondInstallerWaitsForTheFirstAndTouchesNothingMeanwhile) {
    WritePack(installation_.Pack());
    const fs::path inFlight = installation_.Game() / "Data" / ".cginstall-AbCd12.tmp";
    fs::create_directories(inFlight.parent_path());
    demo::WriteFileBytes(inFlight, "the other installer's copy");
    const int other = ::open(installation_.Game().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);

    const auto waitingOn = [&](const InstallerProcess& process) {
        const auto start = std::chrono::steady_clock::now();
        while (process.Output().find("is running; waiting for it to end") == std::string::npos &&
               std::chrono::steady_clock::now() - start < std::chrono::minutes(1)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return process.Output();
    };
    const std::map<std::string, std::string> environment = {
        {"WINEPREFIX", installation_.Prefix().string()}, {"HOME", installation_.Root().string()}};
    {
        InstallerProcess ended(installation_.Pack(), {"/cgi"}, environment);
        EXPECT_NE(waitingOn(ended).find("cginstall: another installation into"), std::string::npos);
        ended.Signal(SIGTERM);
        const auto status = ended.Wait(std::chrono::minutes(1));
        ASSERT_TRUE(status) << "did not end while waiting";
        EXPECT_EQ(status->status, 4) << ended.Output();
    }
    InstallerProcess later(installation_.Pack(), {"/cgi"}, environment);
    waitingOn(later);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(fs::exists(inFlight));
    EXPECT_FALSE(fs::exists(installation_.Game() / "Data" / "opponent2.dta"));

    ::close(other);
    const auto ended = later.Wait(std::chrono::minutes(2));
    ASSERT_TRUE(ended) << "did not end once the lock was free";
    EXPECT_EQ(ended->status, 0) << later.Output();
    ExpectInstalledFrom(installation_.Pack());
    EXPECT_EQ(TemporariesUnder(installation_.Game()), std::vector<std::string>{});
}

// The game stored its directory in other case than the disk spells it, with a letter
// beyond ASCII: Wine opens the one tree, and so must the installer.
class ProgramRunsWithGameInOtherCase : public ProgramRuns {
  protected:
    ProgramRunsWithGameInOtherCase() : ProgramRuns(Options()) {}

    static demo::PrefixOptions Options() {
        demo::PrefixOptions options;
        options.programPath = Text("C:\\SPIELE\\BRASMO\xC3\x96R");
        options.gameLocation = fs::path("Spiele") / "Brasmo\xC3\xB6r";
        return options;
    }
};

TEST_F(ProgramRunsWithGameInOtherCase, InstallsIntoTheTreeWineOpens) {
    WritePack(installation_.Pack());
    EXPECT_EQ(Install(installation_.Pack()).status, 0);
    ExpectInstalledFrom(installation_.Pack());
    std::vector<std::string> spelled;
    for (const auto& entry : fs::directory_iterator(installation_.Game().parent_path())) {
        spelled.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(spelled, std::vector<std::string>{"Brasmo\xC3\xB6r"});
}

// A user's limit of open files may be low: the copies side by side, the files waiting for
// their check and the rest of the program share it, and no copy fails for want of a
// descriptor.
TEST(ProgramRunsWithFewDescriptors, SeveralCopiesInstallEveryFile) {
    DiskInstallation installation(SystemCalls::Default(), {}, MemoryTemporaryDirectory());
    demo::WriteFileBytes(installation.Pack() / "opponent2.dta", std::string(512, '\0'));
    for (const char* player : {"5", "6", "7", "8"}) {
        demo::WriteFileBytes(installation.Pack() / (std::string("p") + player + "TPlace.txt"),
                             player);
    }
    constexpr int kWaves = 3000;
    for (int i = 0; i < kWaves; ++i) {
        demo::WriteFileBytes(installation.Pack() / ("Wave" + std::to_string(i) + ".wav"),
                             std::to_string(i));
    }
    for (const rlim_t limit : {24, 40, 64}) {
        SCOPED_TRACE(limit);
        fs::remove_all(installation.Game() / "Wave");
        fs::create_directory(installation.Game() / "Wave");
        // Taken over by the installer when it starts.
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        struct rlimit low = saved;
        low.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        InstallerProcess process(installation.Pack(), {"/cgi"},
                                 {{"WINEPREFIX", installation.Prefix().string()},
                                  {"HOME", installation.Root().string()},
                                  {kCopyThreadsVariable, "6"}});
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        const auto ended = process.Wait(std::chrono::minutes(2));
        ASSERT_TRUE(ended) << "did not end by itself";
        const std::string output = process.Output();
        EXPECT_EQ(ended->status, 0) << output.substr(0, 2000);
        int installed = 0;
        for (int i = 0; i < kWaves; ++i) {
            const fs::path target =
                installation.Game() / "Wave" / ("Wave" + std::to_string(i) + ".wav");
            installed +=
                fs::exists(target) && demo::ReadFileBytes(target) == std::to_string(i) ? 1 : 0;
        }
        EXPECT_EQ(installed, kWaves);
    }
}

}  // namespace
}  // namespace cg::testing
