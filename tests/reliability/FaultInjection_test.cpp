#include <gtest/gtest.h>
#include <linux/magic.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reliability/DiskInstallation.h"
#include "tests/reliability/TreeFiles.h"
#include "tests/support/FaultySystemCalls.h"

namespace cg::testing {
namespace {

using cg::testing::FaultySystemCalls;

namespace fs = std::filesystem;

constexpr std::size_t kFileSize = 96 * 1024;

// Each pack file with the place it is installed to, in the order the installer copies.
const std::pair<const char*, const char*> kTargets[] = {
    {"opponent2.dta", "Data/opponent2.dta"}, {"AddInfo5.dta", "Data/AddInfo5.dta"},
    {"p5TPlace.txt", "p5/Pos/p5TPlace.txt"}, {"5.tlk", "p5/Text/5.tlk"},
    {"p5a.bmp", "p5/Pics/p5a.bmp"},          {"p5a.wav", "p5/Voice/p5a.wav"},
    {"p6TPlace.txt", "p6/Pos/p6TPlace.txt"}, {"6.tlk", "p6/Text/6.tlk"},
    {"p6a.bmp", "p6/Pics/p6a.bmp"},          {"p7TPlace.txt", "p7/Pos/p7TPlace.txt"},
    {"p7a.wav", "p7/Voice/p7a.wav"},         {"p8TPlace.txt", "p8/Pos/p8TPlace.txt"},
    {"Battle.wav", "Wave/Battle.wav"},       {"Theme.wav", "Wave/Theme.wav"},
};
// Installed before, in an older version.
const char* const kOlder[] = {"Data/opponent2.dta", "p5/Text/5.tlk", "p6/Pics/p6a.bmp",
                              "Wave/Theme.wav"};

struct Report {
    std::vector<std::string> named;
    std::size_t more = 0;
};

// The names the failure message lists ("name: reason" lines) and how many more it counts.
Report ParseReport(const std::string& text) {
    Report report;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    // The list ends at the blank line before what the message says of it.
    while (std::getline(lines, line) && !line.empty()) {
        if (line.starts_with("... and ")) {
            report.more = std::stoul(line.substr(8));
        } else if (const std::size_t colon = line.find(": "); colon != std::string::npos) {
            report.named.push_back(line.substr(0, colon));
        }
    }
    return report;
}

struct FaultCase {
    const char* name;
    std::function<FaultySystemCalls::Fault&(FaultySystemCalls&)> fault;
    FaultySystemCalls::Fault armed;
    // Copies stop using copy_file_range, so the data goes through read and write.
    bool withoutCopyRange = false;
    // One copy at a time, so that a fault counted in bytes strikes the same read every run.
    bool oneCopyAtATime = false;

    friend void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }
};

class FaultInjection : public ::testing::TestWithParam<FaultCase> {
  protected:
    FaultInjection() : installation_(calls_) {
        // Cloning shares the source's blocks, so no data would pass the calls that fail.
        calls_.clone.error = EOPNOTSUPP;
        unsigned seed = 1;
        for (const auto& [name, target] : kTargets) {
            const std::string bytes = PatternBytes(kFileSize + seed * 1000, seed);
            demo::WriteFileBytes(installation_.Pack() / name, bytes);
            newer_[target] = bytes;
            ++seed;
        }
        for (const char* target : kOlder) {
            older_[target] = PatternBytes(kFileSize / 2, seed++);
            demo::WriteFileBytes(installation_.Game() / target, older_[target]);
        }
    }

    FaultySystemCalls calls_;
    DiskInstallation installation_;
    std::map<std::string, std::string> newer_;
    std::map<std::string, std::string> older_;
};

// Everything in the scratch directory but the game's tree, which is all a run may change.
std::map<std::string, std::string> OutsideTheGame(const DiskInstallation& installation) {
    return SnapshotExcept(installation.Root(),
                          {installation.Game().lexically_relative(installation.Root()).string()});
}

TEST_P(FaultInjection, IsReportedAndLeavesEveryTargetWholeAndNoTemporary) {
    const fs::path game = installation_.Game();
    const auto untouched = OutsideTheGame(installation_);
    if (GetParam().withoutCopyRange) {
        calls_.copyRange = {EXDEV, 0};
    }
    if (GetParam().oneCopyAtATime) {
        installation_.SetCopyThreads(1);
    }
    FaultySystemCalls::Fault& fault = GetParam().fault(calls_);
    fault = GetParam().armed;

    EXPECT_EQ(installation_.Run(), 1);
    EXPECT_GT(fault.failed, 0U) << "the fault never struck";
    ASSERT_EQ(installation_.Messages().size(), 1U) << installation_.MessageText();
    const std::string& message = installation_.Messages()[0].text;
    EXPECT_TRUE(message.starts_with("These files could not be installed:")) << message;
    const Report report = ParseReport(message);
    const auto reported = [&](const std::string& name) {
        return std::find(report.named.begin(), report.named.end(), name) != report.named.end();
    };

    // Each target is whole: the new file, or what was there before the run; each one
    // that is not the new file is reported.
    std::size_t notInstalled = 0;
    for (const auto& [target, bytes] : newer_) {
        const fs::path path = game / target;
        if (fs::exists(path) && demo::ReadFileBytes(path) == bytes) {
            continue;
        }
        ++notInstalled;
        if (older_.count(target) != 0) {
            EXPECT_EQ(demo::ReadFileBytes(path), older_[target])
                << target << " is neither old nor new";
        } else {
            EXPECT_FALSE(fs::exists(path)) << target << " is partial";
        }
        const std::string name = fs::path(target).filename().string();
        EXPECT_TRUE(report.more != 0 || reported(name))
            << name << " is not installed, and not reported:\n"
            << message;
    }
    // Beside the files, the message may name the flush of them all and the record.
    const auto record = std::count_if(
        report.named.begin(), report.named.end(),
        [](const std::string& name) { return name.find(".cginstall") != std::string::npos; });
    EXPECT_EQ(report.named.size() + report.more,
              notInstalled + (reported("(all files)") ? 1 : 0) + static_cast<std::size_t>(record))
        << message;
    EXPECT_EQ(TemporariesUnder(installation_.Root()), std::vector<std::string>{});
    EXPECT_TRUE(OutsideTheGame(installation_) == untouched)
        << "something outside the game's tree changed";

    // Once the fault is gone, the next run installs everything.
    fault = {};
    calls_.copyRange = {};
    EXPECT_EQ(installation_.Run(), 0) << installation_.MessageText();
    for (const auto& [target, bytes] : newer_) {
        EXPECT_TRUE(fs::exists(game / target) && demo::ReadFileBytes(game / target) == bytes)
            << target;
    }
    EXPECT_EQ(TemporariesUnder(installation_.Root()), std::vector<std::string>{});
}

using Fault = FaultySystemCalls::Fault;
constexpr std::size_t kEver = SIZE_MAX;

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultInjection,
    ::testing::Values(
        // Halfway through the fourth file; the disk stays full.
        FaultCase{"NoSpaceInCopyRange",
                  [](auto& c) -> Fault& { return c.copyRange; },
                  {ENOSPC, 3 * kFileSize + kFileSize / 2, kEver}},
        FaultCase{"NoSpaceInWrite",
                  [](auto& c) -> Fault& { return c.write; },
                  {ENOSPC, 5 * kFileSize + kFileSize / 3, kEver},
                  true},
        FaultCase{"ReadErrorInCopyRange",
                  [](auto& c) -> Fault& { return c.copyRange; },
                  {EIO, 2 * kFileSize + 100, 1}},
        // Within the third copy, after the installation has read the files it replaces and
        // the copies before read back what they wrote.
        FaultCase{"ReadErrorInRead",
                  [](auto& c) -> Fault& { return c.read; },
                  {EIO, 7 * kFileSize + 4096, 1},
                  true,
                  true},
        FaultCase{
            "FileCreationRefused", [](auto& c) -> Fault& { return c.create; }, {EACCES, 3, 1}},
        FaultCase{"DirectoryCreationRefused",
                  [](auto& c) -> Fault& { return c.mkdir; },
                  {EROFS, 3, kEver}},
        FaultCase{"RenameRefused", [](auto& c) -> Fault& { return c.rename; }, {EACCES, 1, 2}},
        FaultCase{"WriteErrorOnClose", [](auto& c) -> Fault& { return c.close; }, {EIO, 5, 1}},
        FaultCase{"FinalFlushFails", [](auto& c) -> Fault& { return c.syncfs; }, {EIO, 0, kEver}}),
    [](const ::testing::TestParamInfo<FaultCase>& fault) { return std::string(fault.param.name); });

// A copy whose data the device failed to write is named, though the flush of the file
// system reports nothing (another process's syncfs took its report): each file is checked
// on its own, by waiting for its writeback where syncfs covers the files, and by an
// fdatasync where it does not (FUSE).
TEST(FaultsAfterTheCopy, AFileWhoseDataDidNotReachTheDiskIsNamed) {
    const struct {
        const char* name;
        std::optional<long> fileSystemType;
        Fault FaultySystemCalls::*fault;
    } cases[] = {
        {"ext4", std::nullopt, &FaultySystemCalls::waitForWriteback},
        {"FUSE", FUSE_SUPER_MAGIC, &FaultySystemCalls::fdatasync},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        FaultySystemCalls calls;
        calls.fileSystemType = one.fileSystemType;
        DiskInstallation installation(calls);
        for (const auto& [name, target] : kTargets) {
            demo::WriteFileBytes(installation.Pack() / name, PatternBytes(1000, 1));
        }
        calls.*one.fault = {.error = EIO, .after = 3, .times = 1};

        EXPECT_EQ(installation.Run(), 1);
        const std::string message = installation.MessageText();
        const Report report = ParseReport(message);
        ASSERT_EQ(report.named.size(), 1U) << message;
        EXPECT_NE(message.find(report.named[0] + ": could not be written to the disk: " +
                               std::error_code(EIO, std::generic_category()).message()),
                  std::string::npos)
            << message;
        const std::size_t copies = std::size(kTargets);
        EXPECT_EQ(one.fileSystemType ? calls.fdatasyncsOfCreatedFiles : calls.waitsOfCreatedFiles,
                  static_cast<int>(copies));

        calls.*one.fault = {};
        EXPECT_EQ(installation.Run(), 0) << installation.MessageText();
    }
}

}  // namespace
}  // namespace cg::testing
