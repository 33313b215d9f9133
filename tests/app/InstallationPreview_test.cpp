/*
 * Checks the forecast of an installation: the state of each target, the room needed, the failures
 * and the exit status, worked out over a fake file system. Preview sets up a pack of two files and
 * an empty game directory; a test adds to them, and Run then lists the pack, plans it and previews
 * the plan together with what is known of the targets. RoomBySizes is checked beside it as a
 * coarser estimate that knows nothing of identical or taken-over files. The last test covers the
 * refusal when the free room is too small.
 */
#include "app/InstallationPreview.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "app/Installation.h"
#include "tests/support/FakeFileSystem.h"

namespace cg::testing {
namespace {

const Text kGame = "C:\\Games\\Brasmoor\\";
const Text kPack = "/packs/group/";
// Data, and p5 to p8 with their four subdirectories each.
constexpr std::uintmax_t kGroupTwoDirectories = 21;

// A pack of group 2 beside an empty game directory.
struct Preview {
    Preview() {
        files.AddDirectory(kPack);
        files.AddDirectory(kGame);
        // Each file's content is its own name, so the sizes are known: 13 and 12 bytes, 25 for the
        // pack.
        for (const char* name : {"opponent2.dta", "P5tPlace.txt"}) {
            files.AddFile(kPack + name, name);
        }
    }

    InstallationPreview Run(const TargetsFound& found = {}) {
        return PreviewInstallation(files, Plan(), kPack, found);
    }

    // Lists the pack anew on each call, so entries a test has added since are planned too.
    InstallationPlan Plan() {
        std::error_code error;
        return PlanInstallation(files.ListEntries(kPack, error), 2, kGame);
    }

    // Every directory the plan makes, there already.
    void AddGameTree() {
        // The plan has no step that makes Wave, but waves fail without it, so it is added with the
        // rest.
        files.AddDirectory(kGame + "Wave");
        files.AddDirectory(kGame + "Data");
        for (int player = 5; player <= 8; ++player) {
            for (const char* sub : {"Pos", "Text", "Pics", "Voice"}) {
                files.AddDirectory(kGame + "p" + NumberText(player) + "\\" + sub);
            }
        }
    }

    FakeFileSystem files;
};

std::uintmax_t PackBytes() {
    return Text("opponent2.dta").size() + Text("P5tPlace.txt").size();
}

TEST(InstallationPreview, TellsEachTargetAndTheRoomItTakes) {
    const Text wave = kGame + "Wave\\Sword.wav";
    struct Case {
        const char* name;
        // What lies at the target; nothing for no file.
        std::optional<std::string> there;
        TargetState state;
        // Room the wave takes.
        std::uintmax_t room;
        // What the look found of the wave's target: the pack file there, an earlier
        // installation's file.
        bool identical = false;
        bool takenOver = false;
    };
    // The new wave is the 5 bytes of "sound". Where the old file is kept, a replacement costs
    // those 5 whatever lay there. Where it is taken over, the room is the larger of both sizes: 14
    // for "an older sound", but 5 against the 3 of "old".
    const Case cases[] = {
        {"no file there", std::nullopt, TargetState::Created, 5},
        {"the same content", "sound", TargetState::Identical, 0, true},
        // A file replaced is kept, so its old data frees nothing.
        {"other content of the same size", "noise", TargetState::Replaced, 5},
        {"a smaller file", "old", TargetState::Replaced, 5},
        {"a larger file", "an older sound", TargetState::Replaced, 5},
        // Not kept, its old data stays beside the new until the replacement is complete.
        {"an earlier installation's larger file", "an older sound", TargetState::Replaced, 14,
         false, true},
        {"an earlier installation's smaller file", "old", TargetState::Replaced, 5, false, true},
        {"an earlier installation's file of the same content", "sound", TargetState::Identical, 0,
         true, true},
    };
    for (const Case& c : cases) {
        Preview preview;
        preview.AddGameTree();
        preview.files.AddFile(kPack + "Sword.wav", "sound");
        if (c.there) {
            preview.files.AddFile(wave, *c.there);
        }
        // Both sets hold target paths, not pack names. The flags are independent, and for a file
        // that is both, identical decides: it takes no room.
        TargetsFound found;
        if (c.identical) {
            found.identical.insert(wave);
        }
        if (c.takenOver) {
            found.takenOver.insert(wave);
        }
        const InstallationPreview seen = preview.Run(found);
        // Asserted because the checks below index into copies, which follow the plan: Data, then
        // the player's files, then Wave.
        ASSERT_EQ(seen.copies.size(), 3U) << c.name;
        EXPECT_EQ(seen.copies[0],
                  (PreviewedCopy{kGame + "Data\\opponent2.dta", TargetState::Created}))
            << c.name;
        EXPECT_EQ(seen.copies[1],
                  (PreviewedCopy{kGame + "p5\\Pos\\p5TPlace.txt", TargetState::Created}))
            << c.name;
        EXPECT_EQ(seen.copies[2], (PreviewedCopy{wave, c.state})) << c.name;
        EXPECT_EQ(seen.bytesNeeded, PackBytes() + c.room) << c.name;
        EXPECT_TRUE(seen.failures.empty()) << c.name;
        EXPECT_EQ(seen.Status(), ExitStatus::Installed) << c.name;
        // Told by sizes alone, every copy counts whole.
        EXPECT_EQ(RoomBySizes(preview.files, preview.Plan()), PackBytes() + 5) << c.name;
    }
}

TEST(InstallationPreview, AReinstallOverAnEarlierInstallationNeedsRoomForTheLargestFileOnce) {
    Preview preview;
    preview.AddGameTree();
    const Text opponents = kGame + "Data\\opponent2.dta";
    const Text place = kGame + "p5\\Pos\\p5TPlace.txt";
    // The same sizes, other bytes: the earlier version of the pack.
    preview.files.AddFile(opponents, "OPPONENT2.DTA");
    preview.files.AddFile(place, "P5TPLACE.TXT");
    // Nothing is taken over here, so both old files are kept and the new ones need their full 13 +
    // 12 = 25 bytes.
    EXPECT_EQ(preview.Run().bytesNeeded, PackBytes());
    // With both taken over, each replacement frees an old file of the same size, and that room
    // serves the next one: 13 bytes for the larger file instead of 25.
    EXPECT_EQ(preview.Run(TargetsFound{{}, {opponents, place}}).bytesNeeded,
              Text("opponent2.dta").size());
}

TEST(InstallationPreview, EachDirectoryToMakeTakesAnAllowance) {
    Preview preview;
    // The game directory is empty, so all 21 directories are still to be made. The pack has no
    // waves, so the absent Wave directory does not matter.
    EXPECT_EQ(preview.Run().bytesNeeded, PackBytes() + kGroupTwoDirectories * kRoomPerDirectory);
    EXPECT_EQ(RoomBySizes(preview.files, preview.Plan()),
              PackBytes() + kGroupTwoDirectories * kRoomPerDirectory);
    preview.AddGameTree();
    EXPECT_EQ(preview.Run().bytesNeeded, PackBytes());
    // Nothing was written.
    EXPECT_TRUE(preview.files.copies.empty());
}

// What the installation would tell, with the status it would end with.
TEST(InstallationPreview, NamesWhatWouldFailAsTheInstallationDoes) {
    using Outcome = FileResult::Outcome;
    struct Expected {
        Text name;
        Outcome outcome;
        Text reason;
    };
    // arrange alters a fresh Preview before the run; failures holds what has to be told, in that
    // order.
    struct Case {
        const char* name;
        std::function<void(Preview&)> arrange;
        std::vector<Expected> failures;
        ExitStatus status;
    };
    const Text isADirectory = std::make_error_code(std::errc::is_a_directory).message();
    const Case cases[] = {
        {"nothing in the way", [](Preview&) {}, {}, ExitStatus::Installed},
        {"the game's Wave directory missing",
         [](Preview& p) { p.files.AddFile(kPack + "Sword.wav"); },
         {{"Sword.wav", Outcome::Failed, MissingFolderReason(kGame + "Wave")}},
         ExitStatus::InstalledWithFailures},
        {"a directory at a target",
         [](Preview& p) { p.files.AddDirectory(kGame + "Data\\opponent2.dta"); },
         {{"opponent2.dta", Outcome::Failed, isADirectory}},
         ExitStatus::InstalledWithFailures},
        {"a pack file that cannot be read",
         [](Preview& p) {
             // The tree brings the Wave directory with it; if that were missing, the wave would
             // have a second reason to fail.
             p.AddGameTree();
             p.files.AddFile(kPack + "Sword.wav");
             p.files.unreadableFiles.insert(FakeFileSystem::Key(kPack + "Sword.wav"));
         },
         {{"Sword.wav", Outcome::Failed,
           std::make_error_code(std::errc::permission_denied).message()}},
         ExitStatus::InstalledWithFailures},
        {"a pack entry that is no file",
         [](Preview& p) { p.files.AddEntry(kPack + "Gong.wav", EntryKind::Other); },
         {{"Gong.wav", Outcome::Skipped, "it is not a regular file"}},
         ExitStatus::InstalledWithFailures},
        {"every target a directory",
         [](Preview& p) {
             // Both pack files are blocked, so nothing would go in and the status is
             // NothingInstalled; with one blocked it is InstalledWithFailures.
             p.files.AddDirectory(kGame + "Data\\opponent2.dta");
             p.files.AddDirectory(kGame + "p5\\Pos\\p5TPlace.txt");
         },
         {{"opponent2.dta", Outcome::Failed, isADirectory},
          {"P5tPlace.txt", Outcome::Failed, isADirectory}},
         ExitStatus::NothingInstalled},
    };
    for (const Case& c : cases) {
        Preview preview;
        c.arrange(preview);
        const InstallationPreview seen = preview.Run();
        ASSERT_EQ(seen.failures.size(), c.failures.size()) << c.name;
        for (std::size_t i = 0; i < c.failures.size(); ++i) {
            EXPECT_EQ(seen.failures[i].name, c.failures[i].name) << c.name;
            EXPECT_EQ(seen.failures[i].outcome, c.failures[i].outcome) << c.name;
            EXPECT_EQ(seen.failures[i].reason, c.failures[i].reason) << c.name;
        }
        EXPECT_EQ(seen.Status(), c.status) << c.name;
    }
}

TEST(InstallationPreview, RefusesTooLittleFreeRoomSayingHowMuch) {
    struct Case {
        std::optional<std::uintmax_t> free;
        bool refused;
    };
    // With 1000 bytes needed, exactly 1000 is enough and 999 is not. Free room that is not known
    // refuses nothing.
    const Case cases[] = {
        {std::nullopt, false}, {1000, false}, {5000, false}, {999, true}, {0, true}};
    for (const Case& c : cases) {
        const std::optional<Refusal> refusal = RefusalForRoom(kGame, c.free, 1000);
        // Unknown free room prints as the largest uintmax_t, since -1 wraps around.
        ASSERT_EQ(refusal.has_value(), c.refused) << c.free.value_or(-1);
        if (refusal) {
            EXPECT_EQ(refusal->status, ExitStatus::InstalledWithFailures);
            EXPECT_NE(refusal->message.find("needs 1000 bytes"), Text::npos) << refusal->message;
            // The free room is known here: the case without it expects no refusal, so the
            // assertion above would have ended the test.
            EXPECT_NE(refusal->message.find(std::to_string(*c.free) + " bytes are free"),
                      Text::npos)
                << refusal->message;
        }
    }
}

}  // namespace
}  // namespace cg::testing
