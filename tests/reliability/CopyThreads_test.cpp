// Installations whose copies are made on several threads, on the real file system: the
// window and the disk show what a run making one copy at a time shows.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/TemporaryName.h"
#include "record/InstallationRecord.h"
#include "tests/reliability/DiskInstallation.h"
#include "tests/reliability/InstallerProcess.h"
#include "tests/reliability/TreeFiles.h"
#include "tests/support/FaultySystemCalls.h"

namespace cg::testing {
namespace {

namespace fs = std::filesystem;

// The files under the game directory that hold a whole target: no temporary of a copy
// under way.
std::set<std::string> TargetsUnder(const fs::path& game) {
    std::set<std::string> targets;
    for (const auto& entry : fs::recursive_directory_iterator(game)) {
        if (!entry.is_directory() && !IsTemporaryName(entry.path().filename().string())) {
            targets.insert(entry.path().lexically_relative(game).string());
        }
    }
    return targets;
}

// What one run showed and left.
struct Observed {
    std::optional<int> status;
    // The window's message stream and its message boxes, with the scratch directory's own
    // path taken out.
    std::string log;
    // At each yield of the window that follows a move of the progress bar, the targets on
    // the disk by then. The window also answers while it waits for a copy, as often as the
    // copy takes, so those yields are left out.
    std::vector<std::set<std::string>> targetsAtYields;
    std::map<std::string, std::string> game;
};

// A few hundred small files among which copies fail for reasons of their own, spread
// over the plan: more failures than the message names.
Observed InstallPackWithFailures(int copyThreads) {
    FaultySystemCalls calls;
    DiskInstallation installation(calls);
    const fs::path pack = installation.Pack();
    demo::WriteFileBytes(pack / "opponent2.dta", std::string(512, '\0'));
    for (const char* player : {"5", "6", "7", "8"}) {
        demo::WriteFileBytes(pack / (std::string("p") + player + "TPlace.txt"), player);
    }
    for (int i = 0; i < 300; ++i) {
        demo::WriteFileBytes(pack / ("Wave" + std::to_string(i) + ".wav"),
                             PatternBytes(100 + i, i));
    }
    for (int i = 0; i < 20; ++i) {
        demo::WriteFileBytes(pack / ("p5a" + std::to_string(i) + ".bmp"), PatternBytes(300, i));
    }
    // The folder of p6's pictures is a file in the game's tree.
    for (const char* picture : {"p6a3.bmp", "p6a11.bmp", "p6a17.bmp"}) {
        demo::WriteFileBytes(pack / picture, "picture");
    }
    demo::WriteFileBytes(installation.Game() / "p6" / "Pics", "not a folder");
    demo::WriteFileBytes(pack / "7.tlk", "talk");
    // A link out of the pack, fifos, a folder named as a pack file, unreadable files.
    demo::WriteFileBytes(installation.Outside() / "secret.bmp", "outside");
    fs::create_symlink(installation.Outside() / "secret.bmp", pack / "p5link.bmp");
    ::mkfifo((pack / "p5fifo.wav").c_str(), 0644);
    ::mkfifo((pack / "p8fifo.wav").c_str(), 0644);
    fs::create_directories(pack / "Extra.wav");
    for (const char* name : {"7.tlk", "Wave17.wav", "Wave150.wav", "Wave151.wav", "Wave299.wav"}) {
        calls.unreadable.insert((pack / name).string());
    }

    Observed observed;
    installation.SetCopyThreads(copyThreads);
    int percentShown = 0;
    installation.pendingEvents = [&](frm_characterGroup& form) {
        if (form.progressBar1->Percent() != percentShown) {
            percentShown = form.progressBar1->Percent();
            observed.targetsAtYields.push_back(TargetsUnder(installation.Game()));
        }
    };
    observed.status = installation.Run();
    observed.log = installation.Log() + installation.MessageText();
    const std::string root = installation.Root().string();
    for (std::size_t at = observed.log.find(root); at != std::string::npos;
         at = observed.log.find(root, at)) {
        observed.log.replace(at, root.size(), "<scratch>");
    }
    // The records tell the time of each run.
    observed.game = SnapshotExcept(installation.Game(), {std::string(kRecordFolder)});
    return observed;
}

TEST(CopyThreads, TheWindowAndTheDiskShowWhatOneCopyAtATimeShows) {
    const Observed one = InstallPackWithFailures(1);
    ASSERT_EQ(one.status, 1) << one.log;
    for (const char* shown : {"Progress: 50%", "Progress: 100%", "p5link.bmp: ", "p5fifo.wav: ",
                              "p6a3.bmp: ", "7.tlk: ", "Wave17.wav: ", "... and "}) {
        ASSERT_NE(one.log.find(shown), std::string::npos) << shown << " not in:\n" << one.log;
    }

    for (const int threads : {4, 8}) {
        SCOPED_TRACE(threads);
        const Observed several = InstallPackWithFailures(threads);
        EXPECT_EQ(several.status, one.status);
        EXPECT_EQ(several.log, one.log);
        EXPECT_TRUE(several.game == one.game) << "the game's tree differs";
        // A copy may be made ahead of the window, but none it has shown may be missing.
        ASSERT_EQ(several.targetsAtYields.size(), one.targetsAtYields.size());
        for (std::size_t yield = 0; yield < one.targetsAtYields.size(); ++yield) {
            const std::set<std::string>& before = one.targetsAtYields[yield];
            const std::set<std::string>& now = several.targetsAtYields[yield];
            std::vector<std::string> missing;
            std::set_difference(before.begin(), before.end(), now.begin(), now.end(),
                                std::back_inserter(missing));
            ASSERT_EQ(missing, std::vector<std::string>{}) << "at yield " << yield;
        }
    }
}

// End while several copies of large files are under way.
TEST(CopyThreads, EndInTheMiddleOfABatchLeavesEveryTargetWholeAndStopsTheCopies) {
    FaultySystemCalls calls;
    // Slow copies, in steps, so that End finds several of them under way.
    calls.clone.error = EOPNOTSUPP;
    calls.copyRangeChunk = 16 << 10;
    std::atomic<int> steps = 0;
    calls.afterData = [&] {
        ++steps;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    DiskInstallation installation(calls);
    std::map<std::string, std::string> older;
    std::map<std::string, std::string> newer;
    demo::WriteFileBytes(installation.Pack() / "opponent2.dta", std::string(512, '\0'));
    demo::WriteFileBytes(installation.Pack() / "p5TPlace.txt", "place");
    // Every other one replaces an older version.
    for (unsigned i = 1; i <= 60; ++i) {
        const std::string name = "Wave" + std::to_string(i) + ".wav";
        const std::string target = "Wave/" + name;
        newer[target] = PatternBytes(512 << 10, i);
        demo::WriteFileBytes(installation.Pack() / name, newer[target]);
        if (i % 2 == 0) {
            older[target] = PatternBytes(256 << 10, i + 1000);
            demo::WriteFileBytes(installation.Game() / target, older[target]);
        }
    }

    std::size_t underWay = 0;
    int stepsAtEnd = 0;
    const std::set<ino_t> previous = InodesUnder(installation.Game());
    installation.pendingEvents = [&](frm_characterGroup& form) {
        underWay = CopiesUnderWay(::getpid(), installation.Game(), previous);
        if (underWay >= 2) {
            stepsAtEnd = steps.load();
            dynamic_cast<HeadlessButton&>(*form.cmd_end).Click();
        }
    };
    EXPECT_EQ(installation.Run(), 4);
    ASSERT_GE(underWay, 2U) << "End found no copies under way";
    const int stepsAtExit = steps.load();
    const auto atExit = Snapshot(installation.Game());

    std::size_t installed = 0;
    for (const auto& [target, bytes] : newer) {
        const fs::path path = installation.Game() / target;
        if (fs::exists(path) && demo::ReadFileBytes(path) == bytes) {
            ++installed;
        } else if (older.count(target) != 0) {
            EXPECT_EQ(demo::ReadFileBytes(path), older[target])
                << target << " is neither old nor new";
        } else {
            EXPECT_FALSE(fs::exists(path)) << target << " is partial";
        }
    }
    EXPECT_LT(installed, newer.size()) << "End came after the last copy";
    EXPECT_EQ(TemporariesUnder(installation.Root()), std::vector<std::string>{});
    // The copies under way at End were cut short (a step or two more each, of the 32 a
    // file takes), and none went on after the end.
    EXPECT_LE(stepsAtExit - stepsAtEnd, 2 * kSeveralCopyThreads);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(steps.load(), stepsAtExit);
    EXPECT_TRUE(Snapshot(installation.Game()) == atExit) << "the game's tree changed after the end";

    installation.pendingEvents = nullptr;
    EXPECT_EQ(installation.Run(), 0) << installation.MessageText();
    for (const auto& [target, bytes] : newer) {
        EXPECT_EQ(demo::ReadFileBytes(installation.Game() / target), bytes) << target;
    }
    EXPECT_EQ(TemporariesUnder(installation.Root()), std::vector<std::string>{});
}

}  // namespace
}  // namespace cg::testing
