#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "tests/reliability/DiskInstallation.h"
#include "tests/reliability/InstallerProcess.h"
#include "tests/reliability/TreeFiles.h"
#include "tools/demo/Pack.h"

namespace cg::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotFound = "was not detected";
constexpr const char* kNoSuchDirectory = "does not exist";
constexpr const char* kNoWindowsPath = "which is not a Windows path";
constexpr const char* kGameTree = "prefix/drive_c/Games/Brasmoor";

struct PrefixCase {
    const char* name;
    std::optional<Text> programPath;
    std::function<void(DiskInstallation&)> spoil;
    std::set<int> statuses;
    const char* said;
    // The only directory, relative to the scratch directory, that the run may change.
    std::string tree;

    friend void PrintTo(const PrefixCase& one, std::ostream* out) { *out << one.name; }
};

demo::PrefixOptions OptionsFor(const PrefixCase& one) {
    demo::PrefixOptions options;
    options.programPath = one.programPath;
    return options;
}

void ReplaceUserReg(DiskInstallation& installation, const std::string& bytes) {
    demo::WriteFileBytes(installation.Prefix() / "user.reg", bytes);
}

void RelinkDrive(DiskInstallation& installation, const char* drive, const fs::path& target) {
    const fs::path link = installation.Prefix() / "dosdevices" / drive;
    fs::remove(link);
    fs::create_symlink(target, link);
}

class HostilePrefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(HostilePrefix, FindsNoGameOrFailsClearlyAndWritesNothingElsewhere) {
    const PrefixCase& one = GetParam();
    DiskInstallation installation(SystemCalls::Default(), OptionsFor(one));
    demo::WritePack(installation.Pack());
    if (one.spoil) {
        one.spoil(installation);
    }
    const auto outsideTheTree = [&] {
        return SnapshotExcept(installation.Root(),
                              {"installer-output.txt", "pack/cginstall", one.tree});
    };
    const auto before = outsideTheTree();

    const RunResult run = RunInstaller(
        installation.Pack(), {"/cgi"},
        {{"WINEPREFIX", installation.Prefix().string()}, {"HOME", installation.Root().string()}});
    ASSERT_FALSE(run.timedOut) << "hangs:\n" << run.output.substr(0, 2000);
    ASSERT_FALSE(run.ended.signal.has_value()) << "killed by signal " << *run.ended.signal << ":\n"
                                               << run.output.substr(0, 4000);
    EXPECT_EQ(one.statuses.count(run.ended.status.value_or(-1)), 1U)
        << "status " << run.ended.status.value_or(-1) << ":\n"
        << run.output.substr(0, 4000);
    EXPECT_NE(run.output.find(one.said), std::string::npos) << run.output.substr(0, 4000);
    EXPECT_TRUE(outsideTheTree() == before) << "something outside the game's tree changed";
    EXPECT_EQ(TemporariesUnder(installation.Root()), std::vector<std::string>{});
}

const std::string kRegistryHeader = "WINE REGISTRY Version 2\n#arch=win64\n";
const std::string kGameKey = "[Software\\\\VB and VBA Program Settings\\\\Brasmoor\\\\Settings]\n";

INSTANTIATE_TEST_SUITE_P(
    Prefixes, HostilePrefix,
    ::testing::Values(
        PrefixCase{"UserRegOfRandomBytes",
                   "C:\\Games\\Brasmoor",
                   [](auto& at) { ReplaceUserReg(at, PatternBytes(64 * 1024, 7)); },
                   {5},
                   "user.reg: is not a Wine registry file",
                   ""},
        PrefixCase{"UserRegWithoutItsHeader",
                   "C:\\Games\\Brasmoor",
                   [](auto& at) {
                       ReplaceUserReg(at,
                                      kGameKey + "\"Program Path\"=\"C:\\\\Games\\\\Brasmoor\"\n");
                   },
                   {5},
                   "user.reg: is not a Wine registry file",
                   ""},
        // Wine takes a line as ending at its first NUL: the value is malformed, as it is
        // to the game.
        PrefixCase{"UserRegWithANulInTheValue",
                   "C:\\Games\\Brasmoor",
                   [](auto& at) {
                       ReplaceUserReg(at, kRegistryHeader + kGameKey +
                                              std::string("\"Program Path\"=\"C:\\\\G\0\"\n", 24));
                   },
                   {3},
                   kNotFound,
                   ""},
        // What an unclean shutdown leaves: a tail of zeros.
        PrefixCase{"UserRegEndingInZeros",
                   "C:\\Games\\Brasmoor",
                   [](auto& at) {
                       ReplaceUserReg(at, kRegistryHeader + kGameKey +
                                              "\"Program Path\"=\"C:\\\\Games\\\\Brasmoor\"\n" +
                                              std::string(4096, '\0'));
                   },
                   {0},
                   "Progress: 100%",
                   kGameTree},
        PrefixCase{"UserRegOverTheSizeLimit",
                   "C:\\Games\\Brasmoor",
                   [](auto& at) {
                       // Sparse: 300 MiB that take no room.
                       ASSERT_EQ(::truncate((at.Prefix() / "user.reg").c_str(), off_t{300} << 20),
                                 0);
                   },
                   {5},
                   "user.reg: is too large to be a registry file",
                   ""},
        PrefixCase{"UserRegLargeButValid",
                   "C:\\Games\\Brasmoor",
                   [](auto& at) {
                       std::string bytes = kRegistryHeader;
                       for (int i = 0; bytes.size() < (std::size_t{24} << 20); ++i) {
                           bytes +=
                               "[Software\\\\Filler\\\\Key" + std::to_string(i) +
                               "] 1\n\"Value\"=hex:01,02,03,\\\n  04,05\n\"Text\"=\"x\\\\y\"\n";
                       }
                       ReplaceUserReg(
                           at, bytes + kGameKey + "\"Program Path\"=\"C:\\\\Games\\\\Brasmoor\"\n");
                   },
                   {0},
                   "Progress: 100%",
                   kGameTree},
        PrefixCase{"UserRegIsADirectory",
                   "C:\\Games\\Brasmoor",
                   [](auto& at) {
                       fs::remove(at.Prefix() / "user.reg");
                       fs::create_directory(at.Prefix() / "user.reg");
                   },
                   {5},
                   "user.reg: is a directory",
                   ""},
        PrefixCase{"UserRegIsAFifo",
                   "C:\\Games\\Brasmoor",
                   [](auto& at) {
                       fs::remove(at.Prefix() / "user.reg");
                       ASSERT_EQ(::mkfifo((at.Prefix() / "user.reg").c_str(), 0644), 0);
                   },
                   {5},
                   "user.reg: is not a regular file",
                   ""},
        PrefixCase{"UserRegLinksToItself",
                   "C:\\Games\\Brasmoor",
                   [](auto& at) {
                       fs::remove(at.Prefix() / "user.reg");
                       fs::create_symlink("user.reg", at.Prefix() / "user.reg");
                   },
                   {5},
                   "user.reg: cannot be opened",
                   ""},
        PrefixCase{"DriveLinksToItself",
                   "C:\\Games\\Brasmoor",
                   [](auto& at) { RelinkDrive(at, "c:", "c:"); },
                   {3},
                   kNoSuchDirectory,
                   ""},
        PrefixCase{"DriveLinksInACircle",
                   "C:\\Games\\Brasmoor",
                   [](auto& at) {
                       RelinkDrive(at, "c:", "d:");
                       RelinkDrive(at, "d:", "c:");
                   },
                   {3},
                   kNoSuchDirectory,
                   ""},
        PrefixCase{"DriveLinksToNothing",
                   "C:\\Games\\Brasmoor",
                   [](auto& at) { RelinkDrive(at, "c:", at.Root() / "gone"); },
                   {3},
                   kNoSuchDirectory,
                   ""},
        PrefixCase{"DriveLinksToAFile",
                   "C:\\Games\\Brasmoor",
                   [](auto& at) { RelinkDrive(at, "c:", at.Prefix() / "user.reg"); },
                   {3},
                   kNoSuchDirectory,
                   ""},
        PrefixCase{"NoDriveAtAll", "Q:\\Games\\Brasmoor", nullptr, {3}, kNoSuchDirectory, ""},
        PrefixCase{"ProgramPathOfOneLongName",
                   "C:\\" + std::string(31997, 'a'),
                   nullptr,
                   {3},
                   kNoSuchDirectory,
                   ""},
        PrefixCase{"ProgramPathOfManyNames",
                   [] {
                       std::string path = "C:";
                       while (path.size() < 32000) {
                           path += "\\a";
                       }
                       return path;
                   }(),
                   nullptr,
                   {3},
                   kNoSuchDirectory,
                   ""},
        PrefixCase{"ProgramPathHoldingNul",
                   Text("C:\\Games\\Bras\0moor", 18),
                   nullptr,
                   {3},
                   kNoSuchDirectory,
                   ""},
        // A directory the game never made: nothing is made there.
        PrefixCase{"ProgramPathHoldingControls",
                   "C:\\Games\\Bras\x01\nmoor",
                   nullptr,
                   {3},
                   kNoSuchDirectory,
                   ""},
        PrefixCase{"ProgramPathClimbingAboveTheDrive",
                   "C:\\..\\..\\..\\Games\\.\\Brasmoor\\..\\Brasmoor",
                   nullptr,
                   {0},
                   "Progress: 100%",
                   kGameTree},
        PrefixCase{"ProgramPathOfANetworkShare",
                   "\\\\server\\share\\Brasmoor",
                   nullptr,
                   {3},
                   kNoSuchDirectory,
                   ""},
        PrefixCase{"ProgramPathOfSeparatorsOnly", "\\\\\\", nullptr, {3}, kNoWindowsPath, ""},
        // A folder of the host named where the game's Windows path belongs: nothing is made
        // in it.
        PrefixCase{"ProgramPathOfAHostFolder",
                   "C:\\Games\\Brasmoor",
                   [](auto& at) {
                       fs::create_directory(at.Root() / "hostgame");
                       ReplaceUserReg(at, kRegistryHeader + kGameKey + "\"Program Path\"=\"" +
                                              (at.Root() / "hostgame").string() + "\"\n");
                   },
                   {3},
                   kNoWindowsPath,
                   ""},
        PrefixCase{"ProgramPathEmpty", "", nullptr, {3}, kNotFound, ""}),
    [](const ::testing::TestParamInfo<PrefixCase>& one) { return std::string(one.param.name); });

}  // namespace
}  // namespace cg::testing
