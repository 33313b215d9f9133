#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <variant>

#include "record/InstallationRecord.h"
#include "record/RecordPlans.h"
#include "tests/reliability/DiskInstallation.h"
#include "tests/reliability/InstallerProcess.h"
#include "tests/reliability/TreeFiles.h"
#include "util/ContentHash.h"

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

    // Starts the version's installer and kills it at a random moment of the span its copies
    // take, and a little past it, into the renames, removals and flush at the end. Whether
    // a copy was under way just before; nothing when the run was not seen copying, or ended
    // before the kill.
    std::optional<bool> KillWhileCopying(int version, Clock::duration copying,
                                         std::mt19937& random) const {
        const std::set<ino_t> previous = InodesUnder(installation_.Game());
        InstallerProcess process = Start(version);
        if (!WaitForCopiesUnderWay(process, installation_.Game(), previous, 1)) {
            return std::nullopt;
        }
        std::uniform_real_distribution<double> moment(0.0, 1.0);
        std::this_thread::sleep_for(
            std::chrono::duration_cast<Clock::duration>(copying * 1.25 * moment(random)));
        const bool copyUnderWay = CopiesUnderWay(process.Pid(), installation_.Game(), previous) > 0;
        if (!process.Kill().signal) {
            return std::nullopt;
        }
        return copyUnderWay;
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

    // The records of the game directory, oldest first.
    std::vector<InstallationRecord> Records() const {
        const fs::path folder = installation_.Game() / ".cginstall" / "records";
        std::vector<fs::path> paths;
        if (fs::exists(folder)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
                paths.push_back(entry.path());
            }
        }
        std::sort(paths.begin(), paths.end());
        std::vector<InstallationRecord> records;
        for (const fs::path& path : paths) {
            const auto read = ReadRecord(demo::ReadFileBytes(path));
            if (const auto* record = std::get_if<InstallationRecord>(&read)) {
                records.push_back(*record);
            } else {
                ADD_FAILURE() << path << ": " << std::get<RecordError>(read).what;
            }
        }
        return records;
    }

    // Every file of the game directory, or those of the paths given, by its path as records
    // name it.
    ObservedFiles Observed(const std::set<std::string>* only = nullptr) const {
        ObservedFiles files;
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(installation_.Game())) {
            if (entry.is_regular_file()) {
                std::string path = fs::relative(entry.path(), installation_.Game()).string();
                std::replace(path.begin(), path.end(), '/', '\\');
                // Hashing is what a sanitized build is slowest at.
                if (only != nullptr && only->count(path) == 0) {
                    continue;
                }
                const std::string bytes = demo::ReadFileBytes(entry.path());
                files.emplace(path, Content{bytes.size(), HashOf(bytes)});
            }
        }
        return files;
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
    int killed = 0;
    int midway = 0;
    for (int attempt = 0; killed < kKills && attempt < 4 * kKills; ++attempt) {
        // Newer and older in turn, so that each run has files to replace.
        const std::optional<bool> copyUnderWay = KillWhileCopying(attempt % 2, copying, random);
        if (!copyUnderWay) {
            continue;
        }
        ++killed;
        const std::map<std::string, int> versions = Versions();
        int newer = 0;
        for (const auto& [target, version] : versions) {
            newer += version;
        }
        const bool mixed = newer != 0 && newer != static_cast<int>(versions.size());
        midway += *copyUnderWay || mixed || !TemporariesUnder(installation_.Game()).empty() ? 1 : 0;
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

// A replacement keeps the previous content first: a run killed at any moment leaves it at
// the target or under its kept name, the next run rolls that run back, and in the end the
// records tell the whole tree.
TEST_F(CrashSafety, KilledAtRandomNoPreviousContentIsLostAndTheRecordsTellTheTree) {
    ASSERT_EQ(Install(0), 0);
    // Installed again, the same pack copies nothing, and the files pass to the latest.
    const std::set<ino_t> installed = InodesUnder(installation_.Game());
    ASSERT_EQ(Install(0), 0);
    const std::vector<InstallationRecord> two = Records();
    ASSERT_EQ(two.size(), 2u);
    for (const RecordLine& line : two.front().lines) {
        EXPECT_EQ(line.kind, RecordLine::Kind::Folder) << line.target;
    }
    for (const RecordLine& line : two.back().lines) {
        EXPECT_TRUE(line.kind == RecordLine::Kind::Folder || line.kind == RecordLine::Kind::Created)
            << line.target;
    }
    std::set<ino_t> now = InodesUnder(installation_.Game());
    EXPECT_TRUE(std::includes(now.begin(), now.end(), installed.begin(), installed.end()))
        << "a file identical to the pack's was copied again";

    // How long the copies of a run over the other version take, from the first one seen.
    Clock::duration copying{};
    {
        const std::set<ino_t> previous = InodesUnder(installation_.Game());
        InstallerProcess process = Start(1);
        ASSERT_TRUE(WaitForCopiesUnderWay(process, installation_.Game(), previous, 1));
        const Clock::time_point first = Clock::now();
        ASSERT_TRUE(process.Wait(std::chrono::minutes(2))) << process.Output();
        copying = Clock::now() - first;
    }

    std::mt19937 random(20270104);
    int killed = 0;
    for (int attempt = 0; killed < kKills / 3 && attempt < 4 * kKills; ++attempt) {
        if (!KillWhileCopying(attempt % 2, copying, random)) {
            continue;
        }
        ++killed;
        std::vector<InstallationRecord> interrupted;
        std::set<std::string> paths;
        for (const InstallationRecord& record : Records()) {
            if (record.state == RecordState::InProgress) {
                interrupted.push_back(record);
                for (const RecordLine& line : record.lines) {
                    paths.insert(line.target);
                    paths.insert(line.kept);
                }
            }
        }
        const ObservedFiles files = Observed(&paths);
        const int inProgress = static_cast<int>(interrupted.size());
        for (const InstallationRecord& record : interrupted) {
            for (const RecordLine& line : record.lines) {
                if (line.kind != RecordLine::Kind::Replacing) {
                    continue;
                }
                const auto target = files.find(line.target);
                const auto kept = files.find(line.kept);
                EXPECT_TRUE((target != files.end() && target->second == line.keptContent) ||
                            (kept != files.end() && kept->second == line.keptContent))
                    << "the previous content of " << line.target << " is lost";
            }
        }
        EXPECT_LE(inProgress, 1);
        Versions();
        if (HasFailure()) {
            FAIL() << "after the kill at attempt " << attempt;
        }
    }
    EXPECT_GE(killed, kKills / 3) << "the installer ended before most kills";

    EXPECT_EQ(Install(1), 0);
    for (const auto& [target, version] : Versions()) {
        EXPECT_EQ(version, 1) << target;
    }
    const std::vector<InstallationRecord> records = Records();
    std::set<std::string, PathOrder> keptNamed;
    for (const InstallationRecord& record : records) {
        EXPECT_EQ(record.state, RecordState::Complete) << record.id;
        for (const RecordLine& line : record.lines) {
            if (line.kind == RecordLine::Kind::Replaced) {
                keptNamed.insert(line.kept);
            }
        }
    }
    const ObservedFiles files = Observed();
    EXPECT_EQ(Verify(records, files), std::vector<Problem>{});
    for (const auto& [path, content] : files) {
        if (path.starts_with(kKeptFolder)) {
            EXPECT_EQ(keptNamed.count(path), 1u) << path << " is kept for no record";
        }
    }
}

// An undo killed at any moment loses no file of the game: each is at its place or kept,
// and the next undo finishes, giving back the tree as it was before the installation.
TEST_F(CrashSafety, AnUndoKilledAtRandomLosesNothingAndTheNextOneFinishes) {
    const fs::path game = installation_.Game();
    // The game's own files under some of the pack's names.
    std::map<std::string, std::string> own;
    for (const char* target : {"Data/AddInfo5.dta", "p5/Pics/p5a.bmp", "Wave/Theme.wav"}) {
        own[target] = PatternBytes(kMiB, static_cast<unsigned>(own.size()) + 100);
        fs::create_directories((game / target).parent_path());
        demo::WriteFileBytes(game / target, own[target]);
    }
    const auto before = SnapshotExcept(game, {std::string(kRecordFolder)});
    const auto undo = [&] {
        return InstallerProcess(Pack(1), {"--uninstall"},
                                {{"WINEPREFIX", installation_.Prefix().string()},
                                 {"HOME", installation_.Root().string()}});
    };
    // How long an undo takes, start-up included.
    ASSERT_EQ(Install(1), 0);
    Clock::duration undoing{};
    {
        const Clock::time_point start = Clock::now();
        InstallerProcess process = undo();
        const auto ended = process.Wait(std::chrono::minutes(2));
        ASSERT_TRUE(ended && ended->status == 0) << process.Output();
        undoing = Clock::now() - start;
    }
    ASSERT_TRUE(SnapshotExcept(game, {std::string(kRecordFolder)}) == before);

    std::mt19937 random(20270105);
    std::uniform_real_distribution<double> moment(0.0, 1.0);
    int killedMidway = 0;
    for (int attempt = 0; attempt < kKills / 4; ++attempt) {
        ASSERT_EQ(Install(1), 0);
        InstallerProcess process = undo();
        std::this_thread::sleep_for(
            std::chrono::duration_cast<Clock::duration>(undoing * moment(random)));
        const InstallerProcess::Ended killed = process.Kill();
        if (killed.signal) {
            ++killedMidway;
        }
        // Each file of the game is at its place, or whole under the kept folder.
        for (const auto& [target, bytes] : own) {
            if (fs::exists(game / target) && demo::ReadFileBytes(game / target) == bytes) {
                continue;
            }
            bool kept = false;
            for (const fs::directory_entry& entry :
                 fs::recursive_directory_iterator(game / std::string(kRecordFolder))) {
                kept = kept || (entry.is_regular_file() &&
                                entry.path().generic_string().ends_with(target) &&
                                demo::ReadFileBytes(entry.path()) == bytes);
            }
            EXPECT_TRUE(kept) << target << " is lost at attempt " << attempt;
        }
        const RunResult finished = RunInstaller(Pack(1), {"--uninstall"},
                                                {{"WINEPREFIX", installation_.Prefix().string()},
                                                 {"HOME", installation_.Root().string()}});
        // A kill that came as the undo was ending leaves it done.
        const bool doneAlready =
            finished.output.find("cginstall: no installation of the pack") != std::string::npos;
        EXPECT_EQ(finished.ended.status, doneAlready ? 1 : 0) << finished.output;
        EXPECT_TRUE(SnapshotExcept(game, {std::string(kRecordFolder)}) == before)
            << "the tree differs after the undo killed at attempt " << attempt;
        if (HasFailure()) {
            FAIL() << "at attempt " << attempt;
        }
    }
    EXPECT_GT(killedMidway, 0) << "no kill struck before an undo ended";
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
