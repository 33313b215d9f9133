#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "tests/reliability/DiskInstallation.h"
#include "tests/reliability/InstallerProcess.h"
#include "tests/reliability/TreeFiles.h"

namespace cg::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr int kKills = 24;

// Pack files and where they are installed; the large ones take a while to copy.
const struct {
    const char* name;
    const char* target;
    std::size_t size;
} kFiles[] = {
    {"opponent2.dta", "Data/opponent2.dta", 512}, {"AddInfo5.dta", "Data/AddInfo5.dta", 4 * kMiB},
    {"p5TPlace.txt", "p5/Pos/p5TPlace.txt", 300}, {"p5a.bmp", "p5/Pics/p5a.bmp", 12 * kMiB},
    {"p6TPlace.txt", "p6/Pos/p6TPlace.txt", 300}, {"p6a.wav", "p6/Voice/p6a.wav", 12 * kMiB},
    {"p7TPlace.txt", "p7/Pos/p7TPlace.txt", 300}, {"7.tlk", "p7/Text/7.tlk", 8 * kMiB},
    {"p8TPlace.txt", "p8/Pos/p8TPlace.txt", 300}, {"p8b.bmp", "p8/Pics/p8b.bmp", 8 * kMiB},
    {"Battle.wav", "Wave/Battle.wav", 12 * kMiB}, {"Theme.wav", "Wave/Theme.wav", 16 * kMiB},
};

std::size_t Digest(const std::string& bytes) {
    return std::hash<std::string>{}(bytes);
}

// Two versions of one pack, each in a directory of its own with the installer in it, and
// a prefix whose game has the older one installed.
class CrashSafety : public ::testing::Test {
  protected:
    CrashSafety() {
        unsigned seed = 1;
        for (const auto& file : kFiles) {
            for (int version = 0; version < 2; ++version) {
                const std::string bytes = PatternBytes(file.size + version * 4096, seed++);
                demo::WriteFileBytes(Pack(version) / file.name, bytes);
                digests_[file.target][version] = Digest(bytes);
            }
        }
    }

    fs::path Pack(int version) const {
        return installation_.Root() / (version == 0 ? "older" : "newer");
    }

    InstallerProcess Start(int version) const {
        return InstallerProcess(Pack(version), {"/cgi"},
                                {{"WINEPREFIX", installation_.Prefix().string()},
                                 {"HOME", installation_.Root().string()}});
    }

    // Runs the version's installer to its end; its exit status.
    int Install(int version) const {
        InstallerProcess process = Start(version);
        const auto ended = process.Wait(std::chrono::minutes(2));
        EXPECT_TRUE(ended && ended->status) << "did not end by itself:\n" << process.Output();
        return ended && ended->status ? *ended->status : -1;
    }

    // The version each target holds; fails the test for a target that is neither.
    std::map<std::string, int> Versions() const {
        std::map<std::string, int> versions;
        for (const auto& [target, digests] : digests_) {
            const fs::path path = installation_.Game() / target;
            const std::size_t digest = fs::exists(path) ? Digest(demo::ReadFileBytes(path)) : 0;
            if (digest == digests[0] || digest == digests[1]) {
                versions[target] = digest == digests[0] ? 0 : 1;
            } else {
                ADD_FAILURE() << target << " is neither the older nor the newer file";
            }
        }
        return versions;
    }

    DiskInstallation installation_;
    std::map<std::string, std::array<std::size_t, 2>> digests_;
};

TEST_F(CrashSafety, KilledAtRandomEveryTargetIsOldOrNewAndTheNextRunFinishes) {
    ASSERT_EQ(Install(0), 0);
    ASSERT_EQ(Versions().size(), digests_.size());
    ASSERT_EQ(TemporariesUnder(installation_.Game()), std::vector<std::string>{});

    // How long copies are under way in a run over the other version, from the first one
    // seen: the longest of a few. The start before and the flush after take most of a
    // run and change nothing, so the kills are dealt out over this span.
    Clock::duration copying{};
    for (int version : {1, 0, 1, 0}) {
        const std::set<ino_t> previous = InodesUnder(installation_.Game());
        InstallerProcess process = Start(version);
        ASSERT_TRUE(WaitForCopiesUnderWay(process, installation_.Game(), previous, 1));
        const Clock::time_point first = Clock::now();
        Clock::time_point last = first;
        while (!process.Wait(std::chrono::milliseconds(0))) {
            if (CopiesUnderWay(process.Pid(), installation_.Game(), previous) > 0) {
                last = Clock::now();
            }
        }
        ASSERT_EQ(process.Wait(std::chrono::milliseconds(0))->status, 0) << process.Output();
        copying = std::max(copying, last - first);
    }

    std::mt19937 random(20240601);
    std::uniform_real_distribution<double> moment(0.0, 1.0);
    int killed = 0;
    int midway = 0;
    for (int attempt = 0; killed < kKills && attempt < 4 * kKills; ++attempt) {
        // Newer and older in turn, so that each run has files to replace.
        const std::set<ino_t> previous = InodesUnder(installation_.Game());
        InstallerProcess process = Start(attempt % 2);
        if (!WaitForCopiesUnderWay(process, installation_.Game(), previous, 1)) {
            continue;
        }
        // A little past the span too, into the renames, removals and flush at the end.
        std::this_thread::sleep_for(
            std::chrono::duration_cast<Clock::duration>(copying * 1.25 * moment(random)));
        const bool copyUnderWay = CopiesUnderWay(process.Pid(), installation_.Game(), previous) > 0;
        const InstallerProcess::Ended ended = process.Kill();
        if (!ended.signal) {
            continue;
        }
        ++killed;
        const std::map<std::string, int> versions = Versions();
        int newer = 0;
        for (const auto& [target, version] : versions) {
            newer += version;
        }
        const bool mixed = newer != 0 && newer != static_cast<int>(versions.size());
        midway += copyUnderWay || mixed || !TemporariesUnder(installation_.Game()).empty() ? 1 : 0;
        if (HasFailure()) {
            FAIL() << "after the kill at attempt " << attempt;
        }
    }
    RecordProperty("killed", killed);
    RecordProperty("midway", midway);
    EXPECT_GE(killed, kKills) << "the installer ended before most kills";
    EXPECT_GT(midway, 0) << "no kill struck in the middle of an installation";

    EXPECT_EQ(Install(1), 0);
    for (const auto& [target, version] : Versions()) {
        EXPECT_EQ(version, 1) << target;
    }
    EXPECT_EQ(TemporariesUnder(installation_.Game()), std::vector<std::string>{});
}

// A kill, and an ending signal, while several copies are under way.
TEST_F(CrashSafety, StoppedWhileSeveralCopiesAreUnderWayEveryTargetIsOldOrNew) {
    ASSERT_EQ(Install(0), 0);
    int installed = 0;
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        // A run may end before it is caught with copies side by side; the next one
        // installs the other version.
        bool caught = false;
        for (int attempt = 0; !caught && attempt < 5; ++attempt) {
            const std::set<ino_t> previous = InodesUnder(installation_.Game());
            InstallerProcess process = Start(1 - installed);
            caught = WaitForCopiesUnderWay(process, installation_.Game(), previous, 2);
            if (!caught) {
                ASSERT_TRUE(process.Wait(std::chrono::minutes(1))) << process.Output();
                installed = 1 - installed;
                continue;
            }
            process.Signal(signal);
            const auto ended = process.Wait(std::chrono::minutes(1));
            ASSERT_TRUE(ended) << "did not end";
            if (signal == SIGKILL) {
                EXPECT_EQ(ended->signal, SIGKILL);
            } else {
                EXPECT_EQ(ended->status, 4) << process.Output();
                EXPECT_EQ(TemporariesUnder(installation_.Game()), std::vector<std::string>{});
                // Nothing it started goes on writing.
                const auto atExit = Snapshot(installation_.Game());
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                EXPECT_TRUE(Snapshot(installation_.Game()) == atExit)
                    << "the game's tree changed after the end";
            }
            Versions();
        }
        ASSERT_TRUE(caught) << "no run was caught with several copies under way";

        installed = 1 - installed;
        EXPECT_EQ(Install(installed), 0);
        for (const auto& [target, version] : Versions()) {
            EXPECT_EQ(version, installed) << target;
        }
        EXPECT_EQ(TemporariesUnder(installation_.Game()), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace cg::testing
