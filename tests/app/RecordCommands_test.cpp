/*
 * Tests undoing, listing and verifying recorded installations against a file system held in
 * memory. Install lays down files and writes the matching record, the command under test runs on
 * the same FakeFileSystem, and TreeOf compares the game directory before and after. The record
 * folder is left out of that comparison, because a record outlives its undo; states and kept
 * copies are checked separately. The last tests go through RunRecordCommand, which first finds the
 * game from the settings and may then ask, tell and remove an entry from the list of installed
 * programs.
 */
#include "app/RecordCommands.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/UninstallEntry.h"
#include "tests/record/RecordTesting.h"
#include "tests/support/FakeFileSystem.h"
#include "tests/support/FakeInstalledApps.h"
#include "tests/support/FakeSettingsStore.h"
#include "tests/support/FormHarness.h"

namespace cg::testing {
namespace {

using Kind = RecordLine::Kind;

const Text kGame = "C:\\Games\\Brasmoor\\";
const Text kPack = "C:\\Packs\\Knights of Ash";
const Text kOtherPack = "C:\\Packs\\Other";

// What a player sees of the game directory: our own folder aside.
struct Tree {
    // Paths are the keys of FakeFileSystem, so two trees compare equal only if the same keys hold
    // the same bytes.
    std::map<std::string, std::string> files;
    std::set<std::string> folders;

    friend bool operator==(const Tree&, const Tree&) = default;
};

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of Tree. A
// failed comparison then lists both trees in readable form.
void PrintTo(const Tree& tree, std::ostream* out) {
    for (const auto& folder : tree.folders) {
        *out << "\n  " << folder << "\\";
    }
    for (const auto& [path, bytes] : tree.files) {
        *out << "\n  " << path << " = " << bytes;
    }
}

// The "/" keeps out a neighbour whose name merely begins like the record folder's; the folder
// itself is matched by the equality.
bool Ours(const std::string& key) {
    const std::string ours = FakeFileSystem::Key(kGame + Text(kRecordFolder));
    return key == ours || key.starts_with(ours + "/");
}

Tree TreeOf(const FakeFileSystem& files) {
    Tree tree;
    for (const auto& [key, bytes] : files.Files()) {
        if (!Ours(key)) {
            tree.files.emplace(key, bytes);
        }
    }
    // Folders are compared as well as files, so an empty folder left behind by an undo counts as a
    // difference.
    for (const std::string& key : files.Directories()) {
        if (!Ours(key)) {
            tree.folders.insert(key);
        }
    }
    return tree;
}

// Installs as an installation does, and records it: each folder made, each file created,
// replaced (its previous content kept) or found identical.
InstallationRecord Install(FakeFileSystem& files, const std::string& id,
                           const std::vector<std::pair<std::string, std::string>>& targets,
                           const Text& pack = kPack) {
    InstallationRecord record;
    record.id = id;
    record.state = RecordState::Complete;
    // The time is the same whatever the ID, so a list shows 07:04:38 even for kSecond, whose ID
    // says 080000.
    record.when = At(2026, 12, 21, 7, 4, 38);
    record.program = "cginstall 0.1.0";
    record.pack = pack;
    record.group = 3;
    for (const auto& [target, bytes] : targets) {
        // Walks the parent folders from the outside in: "p9\Pos\p9tPlace.txt" gives "p9", then
        // "p9\Pos". A folder that exists already is not recorded, which is what lets an undo tell
        // the installation's folders from the game's.
        for (std::size_t end = target.find('\\'); end != std::string::npos;
             end = target.find('\\', end + 1)) {
            if (!files.HasDirectory(kGame + target.substr(0, end))) {
                files.AddDirectory(kGame + target.substr(0, end));
                record.lines.push_back({Kind::Folder, target.substr(0, end), {}, {}, {}, {}});
            }
        }
        // The old content must be read before the new is written below, or there would be nothing
        // to keep and every target would look identical.
        const std::optional<std::string> before = files.Contents(kGame + target);
        RecordLine line{Kind::Created, target, ContentOf(bytes), {}, {}, {}};
        // An empty optional equals no string, so a target that was missing, even one installed
        // with no bytes, passes both branches and stays Created.
        if (before == bytes) {
            line.kind = Kind::Identical;
        } else if (before) {
            line.kind = Kind::Replaced;
            // The kept path contains the installation's ID, so two installations that replace the
            // same file do not overwrite each other's copy.
            line.kept = KeptPathFor(id, target);
            line.keptContent = ContentOf(*before);
            files.AddFile(kGame + line.kept, *before);
        }
        files.AddFile(kGame + target, bytes);
        record.lines.push_back(line);
    }
    // The record is written last, when its lines are complete, and goes straight into the fake
    // file system instead of through a RecordStore.
    files.AddFile(kGame + RecordPath(id), WriteRecord(record));
    return record;
}

// The IDs begin with date and time, so kFirst comes before kSecond in plain text order too.
const std::string kFirst = "20261221T070438Z-001";
const std::string kSecond = "20261222T080000Z-001";

// Over a game that has its own wave1.wav, this makes one Replaced and two Created lines, besides
// the lines for "p9" and "p9\Pos".
const std::vector<std::pair<std::string, std::string>> kPackFiles = {
    {"p9\\Pos\\p9tPlace.txt", "place"},
    {"Data\\wave1.wav", "pack sound"},
    {"Data\\opponent3.dta", "opponents"},
};

struct Harness {
    // Data exists from the start, as part of the game, so Install does not record it and an undo
    // must leave it in place.
    Harness() { files.AddDirectory(kGame + "Data"); }

    // An empty ID leaves the choice to UndoInstallation, which is to take the latest installation
    // of kPack that is not undone yet.
    CommandReport Undo(const std::string& id = {}, const RecoverInterrupted& recover = {}) {
        return UndoInstallation(files, kGame, kPack, id, recover);
    }
    RecordStore Store() { return RecordStore(files, files, kGame); }
    RecordState StateOf(const std::string& id) {
        // std::get throws if Read gives anything but a record, so asking for the state of a
        // damaged one fails the test.
        return std::get<InstallationRecord>(Store().Read(id)).state;
    }
    bool HasKeptFolder(const std::string& id) {
        return files.HasDirectory(kGame + Text(kKeptFolder) + "\\" + id);
    }

    FakeFileSystem files;
};

TEST(UndoInstallation, GivesBackTheTreeAsItWasBeforeTheInstallation) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> gameFiles;
    };
    // The second case meets all three kinds of file: wave1.wav is replaced, opponent3.dta is
    // identical and must survive the undo, and p9tPlace.txt is created. The player's p9\Own.txt
    // must remain beside it.
    const Case cases[] = {
        {"an empty game", {}},
        {"the game's own files under the pack's names",
         {{"Data\\wave1.wav", "game sound"},
          {"Data\\opponent3.dta", "opponents"},
          {"p9\\Own.txt", "own"}}},
    };
    for (const Case& c : cases) {
        Harness h;
        for (const auto& [path, bytes] : c.gameFiles) {
            h.files.AddFile(kGame + path, bytes);
        }
        // Taken after the game's files are in place and before Install, so this is the state that
        // the undo has to restore.
        const Tree before = TreeOf(h.files);
        Install(h.files, kFirst, kPackFiles);

        const CommandReport report = h.Undo();
        EXPECT_EQ(report.status, 0) << c.name << "\n" << report.text;
        EXPECT_EQ(report.text, "installation " + kFirst + " is undone\n") << c.name;
        EXPECT_EQ(TreeOf(h.files), before) << c.name;
        EXPECT_EQ(h.StateOf(kFirst), RecordState::Undone) << c.name;
        EXPECT_FALSE(h.files.HasDirectory(kGame + Text(kKeptFolder))) << c.name;
        // One undo takes exactly one lock, on the game directory.
        EXPECT_EQ(h.files.locks, std::vector<Text>{kGame}) << c.name;
    }
}

TEST(UndoInstallation, TwoInstallationsOverTheSameFilesUndoneInEitherOrder) {
    for (const bool earlierFirst : {true, false}) {
        Harness h;
        h.files.AddFile(kGame + "Data\\wave1.wav", "game sound");
        const Tree before = TreeOf(h.files);
        Install(h.files, kFirst, kPackFiles);
        // The second installation puts "game sound" over the first one's "pack sound" and keeps
        // the latter, finds opponent3.dta identical, and adds p9bFull.bmp to a folder that the
        // first one made. Undoing the earlier first therefore meets files and a folder that the
        // later one still uses.
        Install(h.files, kSecond,
                {{"p9\\Pos\\p9tPlace.txt", "another place"},
                 {"Data\\wave1.wav", "game sound"},
                 {"Data\\opponent3.dta", "opponents"},
                 {"p9\\Pos\\p9bFull.bmp", "picture"}},
                kOtherPack);

        for (const std::string& id :
             earlierFirst ? std::vector{kFirst, kSecond} : std::vector{kSecond, kFirst}) {
            const CommandReport report = h.Undo(id);
            // Even the earlier installation, undone while the later one lies over it, must report
            // success and not name those files as changed.
            EXPECT_EQ(report.status, 0) << id << "\n" << report.text;
            EXPECT_EQ(h.StateOf(id), RecordState::Undone) << id;
        }
        // The tree is compared only after both undos; what lies there between them is not checked.
        EXPECT_EQ(TreeOf(h.files), before) << (earlierFirst ? "earlier first" : "later first");
        EXPECT_FALSE(h.files.HasDirectory(kGame + Text(kKeptFolder)));
    }
}

TEST(UndoInstallation, LeavesAndNamesAFileChangedSinceAndKeepsItsKeptCopy) {
    Harness h;
    h.files.AddFile(kGame + "Data\\wave1.wav", "game sound");
    Install(h.files, kFirst, kPackFiles);
    // One edited file was replaced and the other created, so both ways of undoing are tried:
    // neither the old content nor a removal may destroy the player's edit.
    h.files.AddFile(kGame + "Data\\wave1.wav", "edited by the player");
    h.files.AddFile(kGame + "p9\\Pos\\p9tPlace.txt", "edited too");

    const CommandReport report = h.Undo();
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(report.text,
              "left\tC:\\Games\\Brasmoor\\p9\\Pos\\p9tPlace.txt\tchanged since it was installed\n"
              "left\tC:\\Games\\Brasmoor\\Data\\wave1.wav\tchanged since it was installed\n");
    EXPECT_EQ(h.files.Contents(kGame + "Data\\wave1.wav"), "edited by the player");
    EXPECT_EQ(h.files.Contents(kGame + "p9\\Pos\\p9tPlace.txt"), "edited too");
    // The kept copy must stay as long as its target is not restored, since it is the one place
    // that still holds the game's own sound.
    EXPECT_EQ(h.files.Contents(kGame + KeptPathFor(kFirst, "Data\\wave1.wav")), "game sound");
    EXPECT_FALSE(h.files.Contents(kGame + "Data\\opponent3.dta"));
    // With files left over the record stays Undoing, not Undone, so a later run can take it up
    // again.
    EXPECT_EQ(h.StateOf(kFirst), RecordState::Undoing);
}

TEST(UndoInstallation, KeepsAFolderItMadeThatHoldsAFileOfThePlayer) {
    Harness h;
    Install(h.files, kFirst, kPackFiles);
    h.files.AddFile(kGame + "p9\\Pos\\mine.txt", "mine");

    const CommandReport report = h.Undo();
    // Unlike an edited file, a folder that is not empty does not count as left over: the status is
    // 0 and the record becomes Undone.
    EXPECT_EQ(report.status, 0) << report.text;
    EXPECT_EQ(h.files.Contents(kGame + "p9\\Pos\\mine.txt"), "mine");
    EXPECT_FALSE(h.files.Contents(kGame + "p9\\Pos\\p9tPlace.txt"));
    EXPECT_EQ(h.StateOf(kFirst), RecordState::Undone);
}

// Observe cannot tell a file it cannot read from a missing one.
TEST(UndoInstallation, NeverTouchesATargetItCannotRead) {
    Harness h;
    h.files.AddFile(kGame + "Data\\wave1.wav", "game sound");
    Install(h.files, kFirst, kPackFiles);
    // Again one created and one replaced target. If an unreadable file were taken for a missing
    // one, the undo could count the first as removed already and put the kept copy over the
    // second.
    h.files.unreadableFiles = {FakeFileSystem::Key(kGame + "p9\\Pos\\p9tPlace.txt"),
                               FakeFileSystem::Key(kGame + "Data\\wave1.wav")};

    const CommandReport report = h.Undo();
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(report.text,
              "left\tC:\\Games\\Brasmoor\\p9\\Pos\\p9tPlace.txt\tit cannot be read\n"
              "left\tC:\\Games\\Brasmoor\\Data\\wave1.wav\tit cannot be read\n");
    // Contents still gives the bytes of a file marked unreadable, which is how the test can see
    // that nothing was touched.
    EXPECT_EQ(h.files.Contents(kGame + "p9\\Pos\\p9tPlace.txt"), "place");
    EXPECT_EQ(h.files.Contents(kGame + "Data\\wave1.wav"), "pack sound");
    EXPECT_EQ(h.files.Contents(kGame + KeptPathFor(kFirst, "Data\\wave1.wav")), "game sound");
    EXPECT_EQ(h.StateOf(kFirst), RecordState::Undoing);
}

TEST(UndoInstallation, AFailurePartWayStopsAndTheNextRunFinishes) {
    struct Case {
        std::string failing;
        RecordState left;
    };
    // The path that fails is paired with the state left on record. If the record itself cannot be
    // written it still says Complete; a failure at a file or at the folder "p9\Pos" leaves
    // Undoing.
    const Case cases[] = {
        {RecordPath(kFirst), RecordState::Complete},
        {"Data\\wave1.wav", RecordState::Undoing},
        {"Data\\opponent3.dta", RecordState::Undoing},
        {"p9\\Pos", RecordState::Undoing},
    };
    for (const Case& c : cases) {
        Harness h;
        h.files.AddFile(kGame + "Data\\wave1.wav", "game sound");
        const Tree before = TreeOf(h.files);
        Install(h.files, kFirst, kPackFiles);
        h.files.writeFailures[FakeFileSystem::Key(kGame + c.failing)] =
            std::make_error_code(std::errc::permission_denied);

        const CommandReport failed = h.Undo();
        EXPECT_EQ(failed.status, 1) << c.failing;
        // The report must name the path that failed and give the system's own message for the
        // error.
        EXPECT_NE(failed.text.find(c.failing + ": " +
                                   std::make_error_code(std::errc::permission_denied).message()),
                  Text::npos)
            << failed.text;
        EXPECT_EQ(h.StateOf(kFirst), c.left) << c.failing;

        h.files.writeFailures.clear();
        // The second run starts from a half undone tree, so it has to accept targets that the
        // first run already removed or restored.
        const CommandReport finished = h.Undo();
        EXPECT_EQ(finished.status, 0) << c.failing << "\n" << finished.text;
        EXPECT_EQ(TreeOf(h.files), before) << c.failing;
        EXPECT_EQ(h.StateOf(kFirst), RecordState::Undone) << c.failing;
    }
}

TEST(UndoInstallation, FindsTheLatestInstallationOfThisPack) {
    Harness h;
    // kSecond is the later installation but comes from another pack, so an undo without an ID must
    // pass it over and choose kFirst.
    Install(h.files, kFirst, {{"Data\\a.wav", "first"}});
    Install(h.files, kSecond, {{"Data\\b.wav", "other"}}, kOtherPack);

    // The pack folder is told without regard to case or a final separator.
    const CommandReport report =
        UndoInstallation(h.files, kGame, "c:\\packs\\KNIGHTS OF ASH\\", {}, {});
    EXPECT_EQ(report.status, 0) << report.text;
    EXPECT_EQ(h.StateOf(kFirst), RecordState::Undone);
    EXPECT_EQ(h.StateOf(kSecond), RecordState::Complete);
    // Named by its ID, an installation that is already undone is no error. Without an ID it is no
    // longer a candidate, so the next undo finds none and gives status 1.
    EXPECT_EQ(h.Undo(kFirst).text, "installation " + kFirst + " is undone already\n");
    EXPECT_EQ(h.Undo(kFirst).status, 0);

    const CommandReport none = h.Undo();
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.text,
              "cginstall: no installation of the pack in C:\\Packs\\Knights of Ash is recorded "
              "in C:\\Games\\Brasmoor\\\n");
    EXPECT_EQ(h.Undo("20270101T000000Z-001").status, 1);
}

TEST(UndoInstallation, RecoversAnInterruptedInstallationUnderTheLockFirst) {
    Harness h;
    Install(h.files, kFirst, {{"Data\\a.wav", "first"}});
    InstallationRecord interrupted = std::get<InstallationRecord>(h.Store().Read(kFirst));
    interrupted.state = RecordState::InProgress;
    // Write gives an error that tests false on success, hence the ASSERT_FALSE.
    ASSERT_FALSE(h.Store().Write(interrupted));

    // The callback stands in for the recovery. One lock must be held by the time it runs, and the
    // undo must go by the record as the callback leaves it, since it then removes a.wav.
    const CommandReport report = h.Undo({}, [&](RecordStore& store) {
        EXPECT_EQ(h.files.locks.size(), 1u);
        interrupted.state = RecordState::Complete;
        EXPECT_FALSE(store.Write(interrupted));
    });
    EXPECT_EQ(report.status, 0) << report.text;
    EXPECT_FALSE(h.files.Contents(kGame + "Data\\a.wav"));
}

TEST(ListInstallations, OneLinePerRecordOldestFirst) {
    Harness h;
    h.files.AddFile(kGame + "Data\\wave1.wav", "game sound");
    Install(h.files, kFirst, kPackFiles);
    // This ID falls between the other two and its content is no record. The list must name it in
    // its place, go on to the next, and end with status 1.
    h.files.AddFile(kGame + RecordPath("20261221T070439Z-001"), "no record");
    Install(h.files, kSecond, {{"Data\\wave1.wav", "pack sound"}}, kOtherPack);
    // An undone installation keeps its record, so it is still listed, with the counts it was
    // installed with.
    ASSERT_EQ(h.Undo(kSecond).status, 0);

    RecordStore store = h.Store();
    const CommandReport report = ListInstallations(store);
    // The first record has five lines but counts 2 created and 1 replaced: its two folders are not
    // counted. The second finds the first one's "pack sound" already there, hence 1 identical.
    EXPECT_EQ(
        report.text,
        kFirst +
            "\t2026-12-21 07:04:38 UTC\tgroup 3\tC:\\Packs\\Knights of Ash\t2 created\t1 "
            "replaced\t0 identical\t0 failed\tcomplete\n"
            "20261221T070439Z-001\tcannot be read: line 1: not a cginstall installation record\n" +
            kSecond +
            "\t2026-12-21 07:04:38 UTC\tgroup 3\tC:\\Packs\\Other\t0 created\t0 "
            "replaced\t1 identical\t0 failed\tundone\n");
    EXPECT_EQ(report.status, 1);

    Harness empty;
    RecordStore none = empty.Store();
    // Having no records is not a failure: the status is 0 and the text says so.
    EXPECT_EQ(ListInstallations(none).text,
              "no installation is recorded in C:\\Games\\Brasmoor\\\n");
    EXPECT_EQ(ListInstallations(none).status, 0);
}

TEST(VerifyInstallations, NamesEachFileMissingOrChanged) {
    Harness h;
    h.files.AddFile(kGame + "Data\\wave1.wav", "game sound");
    Install(h.files, kFirst, kPackFiles);
    Install(h.files, kSecond, {{"Data\\b.wav", "b"}}, kOtherPack);
    RecordStore store = h.Store();

    // The empty ID verifies all records, the others one each.
    for (const std::string& id : {std::string(), kFirst, kSecond}) {
        EXPECT_EQ(VerifyInstallations(store, id).text,
                  "every file matches its installation record\n");
        EXPECT_EQ(VerifyInstallations(store, id).status, 0);
    }

    h.files.AddFile(kGame + "Data\\opponent3.dta", "changed");
    // Removes only the kept copy; the installed wave1.wav still matches. Verifying has to look at
    // kept copies too, because an undo depends on them.
    ASSERT_FALSE(h.files.RemoveFile(kGame + KeptPathFor(kFirst, "Data\\wave1.wav")));
    // The problems come in the order of the record's lines, wave1.wav before opponent3.dta.
    const Text problems = "C:\\Games\\Brasmoor\\.cginstall\\kept\\" + kFirst +
                          "\\Data\\wave1.wav\tthe kept copy of Data\\wave1.wav is missing\n"
                          "C:\\Games\\Brasmoor\\Data\\opponent3.dta\tthe file has changed\n";
    EXPECT_EQ(VerifyInstallations(store, {}).text, problems);
    EXPECT_EQ(VerifyInstallations(store, {}).status, 1);
    EXPECT_EQ(VerifyInstallations(store, kFirst).text, problems);
    // A problem in one installation does not spoil the result of another that is asked for by its
    // ID.
    EXPECT_EQ(VerifyInstallations(store, kSecond).status, 0);
    // Observed as missing, but there.
    h.files.unreadableFiles = {FakeFileSystem::Key(kGame + "Data\\b.wav")};
    EXPECT_EQ(VerifyInstallations(store, kSecond).text,
              "C:\\Games\\Brasmoor\\Data\\b.wav\tit cannot be read\n");

    const CommandReport unknown = VerifyInstallations(store, "20270101T000000Z-001");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.text,
              "cginstall: no installation 20270101T000000Z-001 is recorded in "
              "C:\\Games\\Brasmoor\\\n");
    // A record that cannot be read must fail as well, or damage would pass for a match.
    h.files.AddFile(kGame + RecordPath(kSecond), "damaged");
    EXPECT_EQ(VerifyInstallations(store, kSecond).status, 1);
}

TEST(RunRecordCommand, FindsTheGameAsAnInstallationDoes) {
    FakeFileSystem files;
    FakeSettingsStore settings;
    for (const Command command :
         {Command::ListInstallations, Command::VerifyInstallations, Command::UndoInstallation}) {
        const auto report = RunRecordCommand(files, settings, kPack, {command}, {});
        ASSERT_TRUE(report);
        // With no game directory in the settings the commands end with 3, the status that the help
        // text gives for a game that was not found.
        EXPECT_EQ(report->status, 3);
        EXPECT_NE(report->text.find("was not detected"), Text::npos) << report->text;
    }
    // No lock may be taken before the game is found, not even for an undo.
    EXPECT_TRUE(files.locks.empty());
    // The path is stored without a final separator, yet the messages show one, so it has to be
    // added on the way.
    settings.Write("Brasmoor", "Settings", "Program Path", "C:\\Games\\Brasmoor");
    files.AddDirectory(kGame);
    const auto listed = RunRecordCommand(files, settings, kPack, {Command::ListInstallations}, {});
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->text, "no installation is recorded in C:\\Games\\Brasmoor\\\n");
    for (const Command command : {Command::ShowWindow, Command::InstallUnattended,
                                  Command::PreviewInstallation, Command::PrintHelp}) {
        // An empty optional tells the caller that the command is not one on the records and has to
        // be handled elsewhere.
        EXPECT_FALSE(RunRecordCommand(files, settings, kPack, {command}, {}));
    }
}

// As the list of installed programs starts it: asked once before, told once after, and
// its entry goes with the installation.
TEST(RunRecordCommand, AnUndoToConfirmAsksFirstAndTellsInABox) {
    for (const bool yes : {false, true}) {
        Harness h;
        FakeSettingsStore settings;
        settings.Write("Brasmoor", "Settings", "Program Path", "C:\\Games\\Brasmoor");
        h.files.AddFile(kGame + "Data\\wave1.wav", "game sound");
        const Tree before = TreeOf(h.files);
        Install(h.files, kFirst, kPackFiles);
        const Tree installed = TreeOf(h.files);
        FakeInstalledApps apps;
        apps.entries[UninstallEntryKey(kFirst)] = {};
        // A second entry, for which nothing is installed, shows that an undo removes its own entry
        // and no other.
        apps.entries[UninstallEntryKey(kSecond)] = {};
        TestDesktop desktop;
        desktop.answer = yes;

        ProgramOptions options{Command::UndoInstallation, kFirst, true};
        const auto report =
            RunRecordCommand(h.files, settings, "C:\\Elsewhere", options, {}, {&desktop, &apps});
        ASSERT_TRUE(report);
        // Answering no is not a failure either, so the status is 0 for both answers.
        EXPECT_EQ(report->status, 0) << report->text;
        ASSERT_EQ(desktop.questions.size(), 1u);
        EXPECT_EQ(desktop.questions[0].question,
                  "Undo the installation of character group 3 from C:\\Packs\\Knights of Ash, "
                  "made 2026-12-21 07:04:38 UTC? The files it added are removed and those it "
                  "replaced are put back.");
        // After a no, the files, the list of programs and the screen must be as before: nothing
        // undone, no entry gone, no message shown.
        if (!yes) {
            EXPECT_EQ(TreeOf(h.files), installed);
            EXPECT_TRUE(desktop.messages.empty());
            EXPECT_EQ(apps.entries.size(), 2u);
            continue;
        }
        EXPECT_EQ(TreeOf(h.files), before);
        ASSERT_EQ(desktop.messages.size(), 1u);
        EXPECT_EQ(desktop.messages[0].text, "installation " + kFirst + " is undone\n");
        EXPECT_EQ(apps.entries.count(UninstallEntryKey(kFirst)), 0u);
        EXPECT_EQ(apps.entries.count(UninstallEntryKey(kSecond)), 1u);
    }
}

// Typed by hand, an undo asks nothing; the entry goes only once the installation is undone.
TEST(RunRecordCommand, AnUndoTakesItsEntryFromTheListOnlyOnceUndone) {
    Harness h;
    FakeSettingsStore settings;
    settings.Write("Brasmoor", "Settings", "Program Path", "C:\\Games\\Brasmoor");
    Install(h.files, kFirst, kPackFiles);
    // The game had no wave1.wav of its own here, so the record says Created, and the changed file
    // must be left alone.
    h.files.AddFile(kGame + "Data\\wave1.wav", "changed by the player");
    FakeInstalledApps apps;
    apps.entries[UninstallEntryKey(kFirst)] = {};
    TestDesktop desktop;
    const ProgramOptions options{Command::UndoInstallation, kFirst, false};

    auto report = RunRecordCommand(h.files, settings, kPack, options, {}, {&desktop, &apps});
    ASSERT_TRUE(report);
    EXPECT_EQ(report->status, 1);
    // The entry stays after an incomplete undo, so the player can still start it again from the
    // list.
    EXPECT_EQ(apps.entries.size(), 1u);

    // With the pack's bytes back the file matches its record again, and the second run can finish
    // what the first left as Undoing.
    h.files.AddFile(kGame + "Data\\wave1.wav", "pack sound");
    report = RunRecordCommand(h.files, settings, kPack, options, {}, {&desktop, &apps});
    ASSERT_TRUE(report);
    EXPECT_EQ(report->status, 0) << report->text;
    EXPECT_TRUE(apps.entries.empty());
    // A desktop was passed in both runs, so it is confirm being false that keeps the question and
    // the message away.
    EXPECT_TRUE(desktop.questions.empty());
    EXPECT_TRUE(desktop.messages.empty());
}

}  // namespace
}  // namespace cg::testing
