// The real program's commands on the records, over a game tree with a record and kept
// copies written by hand, as an installation leaves them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "record/InstallationRecord.h"
#include "tests/record/RecordTesting.h"
#include "tests/reliability/DiskInstallation.h"
#include "tests/reliability/InstallerProcess.h"
#include "tests/reliability/TreeFiles.h"

namespace cg::testing {
namespace {

namespace fs = std::filesystem;

// The id spells the time that the constructor puts into record.when, 2026-12-21 07:04:38. The
// record's own path and the paths of the kept copies are derived from it as well, so one constant
// ties them together.
const std::string kId = "20261221T070438Z-001";

// Record paths are written with backslashes, which on Linux are ordinary characters of a name.
// Unless they are turned, "p9\Pos" would name a single entry instead of Pos inside p9.
fs::path HostPath(const fs::path& root, const std::string& recordPath) {
    std::string path = recordPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    return root / path;
}

// gtest builds the fixture anew for each test, so what one test changes or uninstalls is not seen
// by the next.
class RecordCommandRuns : public ::testing::Test {
  protected:
    // The game with a file of its own that the installation replaced, and what the
    // installation left: a file in a folder it made, the replaced file and its kept copy,
    // and the record.
    RecordCommandRuns() {
        const fs::path game = installation_.Game();
        // The snapshot has to be taken here, with the game's own sound in place and nothing of the
        // installation yet: it is the state the uninstall test expects back.
        demo::WriteFileBytes(HostPath(game, "Data\\wave1.wav"), "the game's own sound");
        before_ = Snapshot(game);

        InstallationRecord record;
        record.id = kId;
        record.state = RecordState::Complete;
        record.when = At(2026, 12, 21, 7, 4, 38);
        record.program = "cginstall 0.1.0";
        // The pack as the program finds its own directory: links resolved.
        record.pack = fs::canonical(installation_.Pack()).string();
        record.group = 3;
        // The same bytes are described by ContentOf in the record's lines below. The two must
        // agree, or --verify would find changed files in an untouched tree.
        const std::map<std::string, std::string> installed = {
            {"p9\\Pos\\p9tPlace.txt", "a place"}, {"Data\\wave1.wav", "the pack's sound"}};
        // Folders come before what lies in them. The one Created and the one Replaced line are
        // what --list counts as "1 created" and "1 replaced"; the two Folder lines do not show in
        // those counts.
        record.lines = {
            {RecordLine::Kind::Folder, "p9", {}, {}, {}, {}},
            {RecordLine::Kind::Folder, "p9\\Pos", {}, {}, {}, {}},
            {RecordLine::Kind::Created, "p9\\Pos\\p9tPlace.txt", ContentOf("a place"), {}, {}, {}},
            {RecordLine::Kind::Replaced,
             "Data\\wave1.wav",
             ContentOf("the pack's sound"),
             KeptPathFor(kId, "Data\\wave1.wav"),
             ContentOf("the game's own sound"),
             {}},
        };
        fs::create_directories(HostPath(game, "p9\\Pos"));
        fs::create_directories(HostPath(game, KeptPathFor(kId, "Data")));
        // The game's file has to move to its kept place before the loop below writes the pack's
        // sound under the same name, which would otherwise overwrite the only copy. The target
        // folder is made first because a rename makes none.
        fs::rename(HostPath(game, "Data\\wave1.wav"),
                   HostPath(game, KeptPathFor(kId, "Data\\wave1.wav")));
        for (const auto& [target, bytes] : installed) {
            demo::WriteFileBytes(HostPath(game, target), bytes);
        }
        fs::create_directories(HostPath(game, std::string(kRecordsFolder)));
        demo::WriteFileBytes(HostPath(game, RecordPath(kId)), WriteRecord(record));
    }

    // Both variables point into the test's own installation, so that the program works on that
    // prefix and not on one of whoever runs the tests.
    RunResult Run(const std::vector<std::string>& arguments) const {
        return RunInstaller(installation_.Pack(), arguments,
                            {{"WINEPREFIX", installation_.Prefix().string()},
                             {"HOME", installation_.Root().string()}});
    }

    DiskInstallation installation_;
    std::map<std::string, std::string> before_;
};

TEST_F(RecordCommandRuns, ListAndVerifyTellTheRecordWithoutADisplay) {
    const RunResult list = Run({"--list"});
    EXPECT_EQ(list.ended.status, 0) << list.output;
    // The line is matched with its tabs and its line end, so a field added, dropped or moved fails
    // the test.
    EXPECT_NE(list.output.find(kId + "\t2026-12-21 07:04:38 UTC\tgroup 3\t" +
                               fs::canonical(installation_.Pack()).string() +
                               "\t1 created\t1 replaced\t0 identical\t0 failed\tcomplete\n"),
              std::string::npos)
        << list.output;

    const RunResult verified = Run({"--verify", kId});
    EXPECT_EQ(verified.ended.status, 0) << verified.output;

    // Only the created file is altered. The second run names no id, still has to find this record,
    // and must tell the change by status 1 as well as in its output.
    demo::WriteFileBytes(HostPath(installation_.Game(), "p9\\Pos\\p9tPlace.txt"), "changed");
    const RunResult changed = Run({"--verify"});
    EXPECT_EQ(changed.ended.status, 1) << changed.output;
    EXPECT_NE(changed.output.find("p9\\Pos\\p9tPlace.txt\tthe file has changed\n"),
              std::string::npos)
        << changed.output;
}

TEST_F(RecordCommandRuns, UninstallGivesBackTheTreeAsItWas) {
    const RunResult undone = Run({"--uninstall"});
    EXPECT_EQ(undone.ended.status, 0) << undone.output;
    // The record's folder is left out because the record outlives the uninstall: --list still
    // shows it below, as undone. All else must match, so p9 has to be gone and wave1.wav has to
    // hold the game's own bytes again.
    EXPECT_EQ(SnapshotExcept(installation_.Game(), {std::string(kRecordFolder)}), before_);
    EXPECT_FALSE(fs::exists(HostPath(installation_.Game(), std::string(kKeptFolder))));

    const RunResult list = Run({"--list"});
    EXPECT_NE(list.output.find("\tundone\n"), std::string::npos) << list.output;
}

}  // namespace
}  // namespace cg::testing
