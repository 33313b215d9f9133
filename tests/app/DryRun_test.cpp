/*
 * Runs the dry run against a file system and settings held in memory, and compares its report and
 * status with what an installation would do. A harness sets up a pack and a registered game, each
 * test changes what it needs, and only then is the run made. Besides the text, the tests check
 * that the run copies nothing.
 */
#include "app/DryRun.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/InstallationPreview.h"
#include "app/RecordStore.h"
#include "tests/support/FakeFileSystem.h"
#include "tests/support/FakeSettingsStore.h"
#include "util/ContentHash.h"

namespace cg::testing {
namespace {

const Text kGame = "C:\\Games\\Brasmoor\\";
const Text kPack = "/packs/group";

const std::vector<Text> kFullPack = {"opponent2.dta", "P5tPlace.txt", "Sword.wav"};

// A pack of group 2 and the game registered with its Wave directory.
struct DryRunHarness {
    explicit DryRunHarness(const std::vector<Text>& pack = kFullPack) {
        files.AddDirectory(kPack);
        for (const Text& name : pack) {
            // Each file contains its own name, so sizes can be read off: 13 bytes for
            // opponent2.dta, 12 for P5tPlace.txt and 9 for Sword.wav. The room sums below rest on
            // this.
            files.AddFile(kPack + "/" + name, name);
        }
        files.AddDirectory(kGame + "Wave");
        settings.Write("Brasmoor", "Settings", "Program Path", "C:\\Games\\Brasmoor");
    }

    DryRunReport Run() { return DryRun(files, settings, kPack); }

    FakeFileSystem files;
    FakeSettingsStore settings;
};

// The identical opponent file costs no room. The place file takes 12 bytes and the new sound 9,
// and the 20 directories are five for each of p5 to p8.
TEST(DryRun, TellsEachTargetAndTheRoomAndWritesNothing) {
    DryRunHarness h;
    h.files.AddFile(kGame + "Data\\opponent2.dta", "opponent2.dta");
    h.files.AddFile(kGame + "Wave\\Sword.wav", "an older sound");
    h.files.freeSpace = 123456789;
    // Taken after the arranging and before the run, so that any directory or file the run made
    // would show as a difference.
    const auto directories = h.files.Directories();
    const auto before = h.files.Files();

    const DryRunReport report = h.Run();
    // Data is there already; p5 to p8 with their subdirectories are not.
    EXPECT_EQ(report.text,
              "identical C:\\Games\\Brasmoor\\Data\\opponent2.dta\n"
              "created   C:\\Games\\Brasmoor\\p5\\Pos\\p5TPlace.txt\n"
              "replaced  C:\\Games\\Brasmoor\\Wave\\Sword.wav\n"
              "room needed: " +
                  std::to_string(12 + 9 + 20 * kRoomPerDirectory) +
                  " bytes; free: 123456789 bytes\n");
    // The status foretells the installation's result; it does not mean that anything was
    // installed.
    EXPECT_EQ(report.status, ExitStatus::Installed);
    EXPECT_EQ(h.files.Directories(), directories);
    EXPECT_EQ(h.files.Files(), before);
    EXPECT_TRUE(h.files.copies.empty());
    EXPECT_TRUE(h.files.locks.empty());
    EXPECT_TRUE(h.files.staleTemporaryCleanups.empty());
}

// Not kept again, an earlier installation's files need only what they grow by, and room
// for the largest once, as the installation counts them.
TEST(DryRun, CountsTheFilesOfAnEarlierInstallationAsFreedOnceReplaced) {
    DryRunHarness h;
    InstallationRecord earlier{
        "20261221T000000Z-001", RecordState::Complete, {}, "cginstall 0.1.0", kPack, 2, {}};
    // Old sizes are 9 bytes for "opponents" and 14 for "an older sound". Against the pack's 13 and
    // 9, the first grows by 4 and the second by nothing, while 14 is the largest file to allow for
    // once.
    for (const auto& [target, bytes] :
         {std::pair<Text, std::string>{"Data\\opponent2.dta", "opponents"},
          {"Wave\\Sword.wav", "an older sound"}}) {
        h.files.AddFile(kGame + target, bytes);
        // Size and hash are taken from the very bytes put on the disk, so the record and the files
        // agree.
        earlier.lines.push_back(
            {RecordLine::Kind::Created, target, {bytes.size(), HashOf(bytes)}, {}, {}, {}});
    }
    // The sums below hold only with the earlier record in place, so a failed write ends the test.
    ASSERT_FALSE(RecordStore(h.files, h.files, kGame).Write(earlier));

    const DryRunReport report = h.Run();
    // The place file whole; the opponents grow by 4, the sword shrinks; the sword once.
    EXPECT_NE(report.text.find("room needed: " +
                               std::to_string(12 + 4 + 14 + 20 * kRoomPerDirectory) + " bytes"),
              std::string::npos)
        << report.text;
}

// Each refusal in the installation's words, with the status it would end with.
TEST(DryRun, EndsWithTheStatusOfTheInstallation) {
    struct Case {
        const char* name;
        std::vector<Text> pack;
        std::function<void(DryRunHarness&)> arrange;
        const char* told;
        ExitStatus status;
    };
    const auto asIs = [](DryRunHarness&) {};
    // In the empty pack no file gives a group number, hence opponent0.dta in its message. In the
    // last case the files come to 34 bytes, so it is the room for directories that exceeds the 100
    // free.
    const Case cases[] = {
        {"the game not registered", kFullPack,
         [](DryRunHarness& h) { h.settings.Write("Brasmoor", "Settings", "Program Path", ""); },
         "was not detected, this game must be installed", ExitStatus::NoGameDirectory},
        {"a game path that is no Windows path", kFullPack,
         [](DryRunHarness& h) {
             h.settings.Write("Brasmoor", "Settings", "Program Path", "/home/games");
         },
         "which is not a Windows path", ExitStatus::NoGameDirectory},
        {"the settings unreadable", kFullPack,
         [](DryRunHarness& h) { h.settings.failure = "broken"; },
         "records its directory cannot be read: broken", ExitStatus::OtherFailure},
        {"the opponent file missing",
         {"P5tPlace.txt"},
         asIs,
         "Sorry, the file opponent2.dta is missing",
         ExitStatus::OpponentFileMissing},
        {"no place file",
         {},
         asIs,
         "Sorry, some of the files for this character group are missing or are corrupt.\n"
         "Sorry, the file opponent0.dta is missing",
         ExitStatus::OpponentFileMissing},
        {"the game directory gone", kFullPack,
         [](DryRunHarness& h) {
             h.settings.Write("Brasmoor", "Settings", "Program Path", "D:\\Gone");
         },
         "The game directory D:\\Gone\\ does not exist", ExitStatus::NoGameDirectory},
        {"the game's Wave directory missing", kFullPack,
         [](DryRunHarness& h) {
             h.settings.Write("Brasmoor", "Settings", "Program Path", "D:\\Other");
             // The directory exists but has no Wave folder, so only the sound fails and the status
             // is that of a partial installation.
             h.files.AddDirectory("D:\\Other");
         },
         "not installed: Sword.wav: the game's Wave folder is missing\n",
         ExitStatus::InstalledWithFailures},
        {"too little room", kFullPack, [](DryRunHarness& h) { h.files.freeSpace = 100; },
         " bytes, and 100 bytes are free.\n", ExitStatus::InstalledWithFailures},
    };
    for (const Case& c : cases) {
        // A fresh harness for each case, as the arranging overwrites settings and disk state that
        // would otherwise leak into the next.
        DryRunHarness h(c.pack);
        c.arrange(h);
        const DryRunReport report = h.Run();
        // Looks for a part of the report, because the whole text also carries lines that the case
        // is not about.
        EXPECT_NE(report.text.find(c.told), Text::npos) << c.name << ":\n" << report.text;
        EXPECT_EQ(report.status, c.status) << c.name;
        EXPECT_TRUE(h.files.copies.empty()) << c.name;
    }
}

}  // namespace
}  // namespace cg::testing
