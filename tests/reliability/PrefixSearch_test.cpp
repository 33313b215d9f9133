// The real program finding the game's prefix in a fake home, as a player starts it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "tests/reliability/DiskInstallation.h"
#include "tests/reliability/InstallerProcess.h"
#include "tests/reliability/Mounts.h"
#include "tests/reliability/TreeFiles.h"
#include "tools/demo/Pack.h"

namespace cg::testing {
namespace {

namespace fs = std::filesystem;

// A home whose plain Wine prefix holds the game, beside three prefixes without it.
class PrefixSearch : public ::testing::Test {
  protected:
    PrefixSearch() {
        demo::WritePack(installation_.Pack());
        fs::create_symlink(installation_.Prefix(), installation_.Root() / ".wine");
        demo::PrefixOptions without;
        without.programPath.reset();
        for (const char* name : {"a", "b", "c"}) {
            demo::WritePrefix(installation_.Root() / ".local/share/wineprefixes" / name, without);
        }
    }

    RunResult Run(const std::string& argument,
                  std::map<std::string, std::string> environment = {}) {
        environment.try_emplace("HOME", installation_.Root().string());
        return RunInstaller(installation_.Pack(), {argument}, environment);
    }

    DiskInstallation installation_;
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST_F(PrefixSearch, ThreadsThatCannotStartLeaveTheWorkToTheCallingThread) {
    if (kSanitized) {
        GTEST_SKIP() << "the sanitizers' runtime must come first, before LD_PRELOAD";
    }
    for (const char* threads : {"1", "0"}) {
        SCOPED_TRACE(std::string(threads) + " threads start");
        const std::map<std::string, std::string> limited = {{"LD_PRELOAD", CG_THREAD_START_FAULTS},
                                                            {"CG_THREADS_THAT_START", threads}};
        const RunResult found = Run("--find", limited);
        ASSERT_FALSE(found.timedOut);
        EXPECT_EQ(found.ended.status, 0) << found.output;
        EXPECT_NE(found.output.find("An installation would use: " + installation_.Root().string() +
                                    "/.wine\n"),
                  std::string::npos)
            << found.output;
        const RunResult installed = Run("/cgi", limited);
        ASSERT_FALSE(installed.timedOut);
        EXPECT_EQ(installed.ended.status, 0) << installed.output;
        EXPECT_NE(installed.output.find("Installation Complete."), std::string::npos)
            << installed.output;
    }
}

TEST_F(PrefixSearch, ARelativeWineprefixIsRefused) {
    for (const char* argument : {"--find", "/cgi"}) {
        const RunResult run = Run(argument, {{"WINEPREFIX", "prefix"}});
        EXPECT_EQ(run.ended.status, 5) << argument;
        EXPECT_EQ(run.output,
                  "cginstall: invalid directory prefix in WINEPREFIX: not an absolute path\n")
            << argument;
    }
}

// Wine keeps a REG_EXPAND_SZ as str(2):"..."; the game gets it expanded.
TEST_F(PrefixSearch, AGamePathWithEnvironmentVariablesIsFoundAndInstalledInto) {
    std::string userReg = demo::ReadFileBytes(installation_.Prefix() / "user.reg");
    const std::string stored = "\"Program Path\"=\"C:\\\\Games\\\\Brasmoor\"";
    ASSERT_NE(userReg.find(stored), std::string::npos) << userReg;
    userReg.replace(userReg.find(stored), stored.size(),
                    "\"Program Path\"=str(2):\"%SystemDrive%\\\\Games\\\\Brasmoor\"");
    demo::WriteFileBytes(installation_.Prefix() / "user.reg", userReg);
    const RunResult found = Run("--find");
    EXPECT_EQ(found.ended.status, 0) << found.output;
    EXPECT_NE(found.output.find("The game's directory: " + installation_.Game().string() + "\n"),
              std::string::npos)
        << found.output;
    const RunResult installed = Run("/cgi");
    EXPECT_EQ(installed.ended.status, 0) << installed.output;
    EXPECT_TRUE(fs::exists(installation_.Game() / "Data")) << installed.output;
}

// A prefix on a mount that stopped answering, newer than the one holding the game: its
// user.reg is passed over after its time, and the search and the program go on.
TEST_F(PrefixSearch, APrefixOnAMountThatDoesNotAnswerHoldsNothingUp) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting needs root";
    }
    const fs::path backing = installation_.Root() / "backing";
    demo::WritePrefix(backing / "stalled");
    const fs::path mountPoint = installation_.Root() / ".local/share/wineprefixes/d";
    fs::create_directories(mountPoint);
    const Mount mount =
        Mount::Fuse(mountPoint, CG_FAULTY_FUSE, "stalled-user-reg", backing / "stalled");
    ASSERT_TRUE(mount.Mounted()) << "the FUSE mount did not come up";
    // Its reads wait a minute; each candidate is waited for 2 seconds.
    const RunResult found =
        RunInstaller(installation_.Pack(), {"--find"}, {{"HOME", installation_.Root().string()}},
                     std::chrono::seconds(40));
    const RunResult installed =
        RunInstaller(installation_.Pack(), {"/cgi"}, {{"HOME", installation_.Root().string()}},
                     std::chrono::seconds(40));

    EXPECT_FALSE(found.timedOut) << found.output;
    EXPECT_EQ(found.ended.status, 0) << found.output;
    EXPECT_NE(found.output.find("  " + mountPoint.string() +
                                " (winetricks): a prefix passed over: its user.reg did not "
                                "answer within 2 seconds (a stalled mount?)\n"),
              std::string::npos)
        << found.output;
    EXPECT_NE(found.output.find("An installation would use: " + installation_.Root().string() +
                                "/.wine\n"),
              std::string::npos)
        << found.output;
    EXPECT_FALSE(installed.timedOut) << installed.output;
    EXPECT_EQ(installed.ended.status, 0) << installed.output;
}

}  // namespace
}  // namespace cg::testing
