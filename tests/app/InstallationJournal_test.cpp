/*
 * Runs whole installations against a fake file system and checks the records they leave in the
 * game directory: what a target is recorded as, which earlier bytes are kept, and whether recovery
 * and undo give the tree back. RecordedRun drives the form and reads the records from the disk,
 * Interrupted lays out by hand the disk of a run cut short, and GameTree is the snapshot compared
 * before and after. Ids count up with the installations of a run, so the first Install writes
 * kFirstId and the next kSecondId, and the checks depend on that order. Faults are set as entries
 * or hooks on the fake before the step they should hit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <variant>

#include "app/BuildSettings.h"
#include "app/InstallationJournal.h"
#include "app/RecordCommands.h"
#include "app/RecordStore.h"
#include "record/RecordPlans.h"
#include "tests/support/FakeInstalledApps.h"
#include "tests/support/FormHarness.h"
#include "util/ContentHash.h"

namespace cg::testing {
namespace {

using Kind = RecordLine::Kind;

// Ends with a separator, so that a target such as Wave\Sword.wav is simply appended.
const Text kGame = "C:\\Games\\Brasmoor\\";
// Both ids carry the same timestamp, so the suffix alone tells two installations of one test
// apart.
const std::string kFirstId = "20261221T000000Z-001";
const std::string kSecondId = "20261221T000000Z-002";

// Size and hash together, the form in which a record line states content. Two texts of equal size,
// such as Sword.wav and Sword.WAV with nine bytes, still differ by the hash.
Content ContentOf(const std::string& bytes) {
    return {bytes.size(), HashOf(bytes)};
}

// A group 2 pack of one file of each kind of folder; each file holds its name.
struct RecordedRun {
    // The targets are not spelled as the pack files are: P5tPlace.txt goes to p5\Pos\p5TPlace.txt,
    // opponent2.dta to Data and Sword.wav to Wave. The checks compare the target's spelling.
    RecordedRun() {
        h.AddPackFiles({"opponent2.dta", "P5tPlace.txt", "Sword.wav"});
        h.AddGame();
        // The copies in the plan's order, for `copies` to compare.
        h.process.environment["CGINSTALL_COPY_THREADS"] = "1";
    }

    // Starts the window, or clicks again once started; the status when that ended it.
    std::optional<int> Install() {
        // The window is started once and then reused, so a second call is a second installation in
        // the same running program.
        if (!h.form) {
            if (const auto ended = h.Start()) {
                return ended;
            }
        }
        // Emptied before the click, so that afterwards both lists tell of this installation alone;
        // an empty copies list then means that it copied nothing.
        h.desktop.messages.clear();
        h.files.copies.clear();
        return h.Click(h.Form().cmd_install);
    }

    // Where the system lists installed programs, as on Windows.
    void ListPrograms() {
        const Text program = Text(kPackDir) + "\\cginstall.exe";
        h.files.AddFile(program, "the program");
        entries.emplace(UninstallEntries{apps, program});
        h.uninstallEntries = &*entries;
    }

    // Built anew for each call, so that a check sees what is on the disk and nothing an earlier
    // store may have held in memory.
    RecordStore Store() { return RecordStore(h.files, h.files, kGame); }

    InstallationRecord Record(const std::string& id) {
        RecordStore store = Store();
        // A record that cannot be read fails the test here with its id, and an empty one is
        // returned so that the caller still gets a value.
        const auto read = store.Read(id);
        EXPECT_TRUE(std::holds_alternative<InstallationRecord>(read)) << id;
        return std::holds_alternative<InstallationRecord>(read) ? std::get<InstallationRecord>(read)
                                                                : InstallationRecord{};
    }

    // The record's file lines (folders aside): kind and target.
    std::vector<std::tuple<Kind, std::string>> FileLines(const std::string& id) {
        std::vector<std::tuple<Kind, std::string>> lines;
        for (const RecordLine& line : Record(id).lines) {
            if (line.kind != Kind::Folder) {
                lines.emplace_back(line.kind, line.target);
            }
        }
        return lines;
    }

    // What Verify finds wrong with every record against the tree.
    std::vector<Problem> Problems() {
        // The records are judged together, since two of them may name the same target: when the
        // first record could not be rewritten, both list the sword, and Verify must still find
        // nothing wrong.
        RecordStore store = Store();
        std::vector<InstallationRecord> records;
        for (const std::string& id : store.Ids()) {
            records.push_back(Record(id));
        }
        return Verify(records, store.Observe(records));
    }

    // Gives nullopt where there is no file, so comparing the result with a text checks both that
    // the file is there and what it holds.
    std::optional<std::string> At(const Text& relative) {
        return h.files.Contents(kGame + relative);
    }

    FormHarness h;
    FakeInstalledApps apps;
    // Empty unless ListPrograms was called. The harness then points at the value inside, so a
    // RecordedRun must stay where it was built.
    std::optional<UninstallEntries> entries;
};

// The id is part of the path, so two installations that keep the same target do not overwrite one
// another's copy. The path is relative to the game directory, as it is written in the record.
std::string KeptOf(const std::string& id, const std::string& target) {
    return ".cginstall\\kept\\" + id + "\\" + target;
}

TEST(InstallationRecord, OverAnEmptyGameNamesEveryFileCreatedAndEveryFolderMade) {
    RecordedRun run;
    EXPECT_EQ(run.Install(), std::nullopt);
    RecordStore store = run.Store();
    ASSERT_EQ(store.Ids(), std::vector<std::string>{kFirstId});
    const InstallationRecord record = run.Record(kFirstId);
    EXPECT_EQ(record.state, RecordState::Complete);
    EXPECT_EQ(record.when, run.h.process.now);
    EXPECT_EQ(record.program, "cginstall " + Text(build::kVersion));
    EXPECT_EQ(record.pack, kPackDir);
    EXPECT_EQ(record.group, 2);
    // Expected are Data, which is one, and four folders p5 to p8 that count five each with their
    // subfolders: 1 + 4 * 5 = 21.
    std::vector<std::string> folders;
    for (const RecordLine& line : record.lines) {
        if (line.kind == Kind::Folder) {
            folders.push_back(line.target);
        }
    }
    // Data and p5 to p8 with their four folders each; the game's Wave folder was there.
    EXPECT_EQ(folders.size(), 21u);
    EXPECT_EQ(folders[0], "Data");
    // Rolling back removes the folders a record names, so one that was there before the
    // installation must not be among them.
    EXPECT_EQ(std::count(folders.begin(), folders.end(), "Wave"), 0);
    EXPECT_EQ(run.FileLines(kFirstId),
              (std::vector<std::tuple<Kind, std::string>>{{Kind::Created, "Data\\opponent2.dta"},
                                                          {Kind::Created, "p5\\Pos\\p5TPlace.txt"},
                                                          {Kind::Created, "Wave\\Sword.wav"}}));
    // The plan puts the sword last, so it is the last line of the record. Other tests count on
    // this when they take lines.back().
    EXPECT_EQ(record.lines.back().content, ContentOf("Sword.wav"));
    EXPECT_EQ(run.Problems(), std::vector<Problem>{});
}

TEST(InstallationRecord, OverTheGamesOwnFilesKeepsTheirBytesWithOrWithoutLinks) {
    for (const bool linksRefused : {false, true}) {
        SCOPED_TRACE(linksRefused);
        RecordedRun run;
        // With links the previous file is kept by a second name for it; where they are refused it
        // is moved aside instead. The two ways must leave the same files and the same record,
        // hence one set of checks for both.
        run.h.files.linksRefused = linksRefused;
        run.h.files.AddFile(kGame + "Wave\\Sword.wav", "the game's own sword");
        run.h.files.AddFile(kGame + "Data\\opponent2.dta", "the game's own opponents");
        EXPECT_EQ(run.Install(), std::nullopt);
        EXPECT_EQ(run.h.Form().fxs_characterGroup->Caption(), "Installation Complete.");
        EXPECT_EQ(run.At("Wave\\Sword.wav"), "Sword.wav");
        EXPECT_EQ(run.At(KeptOf(kFirstId, "Wave\\Sword.wav")), "the game's own sword");
        EXPECT_EQ(run.At(KeptOf(kFirstId, "Data\\opponent2.dta")), "the game's own opponents");
        const InstallationRecord record = run.Record(kFirstId);
        const RecordLine& sword = record.lines.back();
        EXPECT_EQ(sword.kind, Kind::Replaced);
        // The line holds both contents: keptContent is what an undo has to put back, and content
        // is what the target should hold until then. A kept copy can be checked against the first
        // before it is trusted to restore anything.
        EXPECT_EQ(sword.kept, KeptOf(kFirstId, "Wave\\Sword.wav"));
        EXPECT_EQ(sword.keptContent, ContentOf("the game's own sword"));
        EXPECT_EQ(sword.content, ContentOf("Sword.wav"));
        EXPECT_EQ(run.Problems(), std::vector<Problem>{});
    }
}

TEST(InstallationRecord, AReinstallCopiesNothingAndAChangedFileIsReplacedAlone) {
    RecordedRun run;
    EXPECT_EQ(run.Install(), std::nullopt);
    // Saved to compare with the next run, which copies nothing and must still show the same
    // progress values as one that copied three files.
    const std::vector<int> progress = run.h.ProgressShown();

    run.h.desktop.log.str("");
    EXPECT_EQ(run.Install(), std::nullopt);
    EXPECT_TRUE(run.h.files.copies.empty());
    EXPECT_EQ(run.h.ProgressShown(), progress);
    EXPECT_EQ(run.h.Form().fxs_characterGroup->Caption(), "Installation Complete.");
    const std::string second = "20261221T000000Z-002";
    const std::vector<std::tuple<Kind, std::string>> allCreated{
        {Kind::Created, "Data\\opponent2.dta"},
        {Kind::Created, "p5\\Pos\\p5TPlace.txt"},
        {Kind::Created, "Wave\\Sword.wav"}};
    // The files pass to the latest installation to undo.
    EXPECT_EQ(run.FileLines(second), allCreated);
    // The first record is still there but claims no file, so the second alone answers for the
    // three targets and one undo of it is enough to remove them.
    EXPECT_EQ(run.FileLines(kFirstId), (std::vector<std::tuple<Kind, std::string>>{}));

    // Same size, other bytes.
    run.h.files.AddFile(Text(kPackDir) + "/Sword.wav", "Sword.WAV");
    // The new sword has nine bytes like the old one, so a comparison of sizes would skip it. The
    // other two files are unchanged and must not be copied again.
    EXPECT_EQ(run.Install(), std::nullopt);
    ASSERT_EQ(run.h.files.copies.size(), 1u);
    EXPECT_EQ(run.h.files.copies[0].second, kGame + "Wave\\Sword.wav");
    const std::string third = "20261221T000000Z-003";
    // Created and not Replaced, although a file was there: what the third run wrote over came from
    // the second, and before the first there was no sword to give back.
    EXPECT_EQ(run.FileLines(third), allCreated);
    // The second installation's sword is the installer's own: the third takes it over.
    EXPECT_EQ(run.At(KeptOf(third, "Wave\\Sword.wav")), std::nullopt);
    EXPECT_EQ(run.FileLines(second), (std::vector<std::tuple<Kind, std::string>>{}));
    EXPECT_EQ(run.Problems(), std::vector<Problem>{});
}

// What the disk tells of a target (its size and identity) says whether it still holds what
// its record says: only then is it not read again.
TEST(InstallationRecord, AReinstallReadsNoTargetTheDiskTellsUnchangedSinceItsRecord) {
    RecordedRun run;
    EXPECT_EQ(run.Install(), std::nullopt);
    // Guards the set below, which the hook fills from whichever thread does the reading.
    std::mutex mutex;
    std::set<Text> read;
    run.h.files.beforeRead = [&](const Text& path) {
        std::lock_guard lock(mutex);
        read.insert(path);
    };
    const auto targetsRead = [&] {
        std::lock_guard lock(mutex);
        std::vector<Text> targets;
        for (const Text& path : read) {
            // Pack files lie outside the game directory and records are read by the run itself, so
            // neither says anything about the targets. What is left is stripped to the relative
            // path and, coming from a set, is sorted.
            if (path.starts_with(kGame) && !path.starts_with(kGame + ".cginstall")) {
                targets.push_back(path.substr(kGame.size()));
            }
        }
        // Emptied after each look, so that the next call tells only of reads made since this one.
        read.clear();
        return targets;
    };
    EXPECT_EQ(run.Install(), std::nullopt);
    EXPECT_EQ(targetsRead(), std::vector<Text>{});
    EXPECT_TRUE(run.h.files.copies.empty());
    const std::string second = "20261221T000000Z-002";
    // The second run copied nothing, and its lines must have an identity all the same: the next
    // run compares it with the disk to know which targets it may leave unread. The loop keeps the
    // whole temporary record alive, as its range is a member of it.
    for (const RecordLine& line : run.Record(second).lines) {
        EXPECT_TRUE(line.kind == Kind::Folder || !line.identity.empty()) << line.target;
    }

    // Written over with bytes of the same size, the target is read, and kept as found.
    run.h.files.AddFile(kGame + "Wave\\Sword.wav", "SWORD.wav");
    // And one written again with what it held is read and found the same.
    run.h.files.AddFile(kGame + "Data\\opponent2.dta", "opponent2.dta");
    // Both rewritten files have their old size, so it is the changed identity that sends the
    // installer to read them. The place file was not touched and stays unread.
    EXPECT_EQ(run.Install(), std::nullopt);
    EXPECT_EQ(targetsRead(), (std::vector<Text>{"Data\\opponent2.dta", "Wave\\Sword.wav"}));
    const std::string third = "20261221T000000Z-003";
    // The opponents were found to hold what the record says and pass on as Created. The sword
    // holds bytes that no installation wrote, so it counts as the player's and is kept before it
    // is replaced.
    EXPECT_EQ(run.FileLines(third),
              (std::vector<std::tuple<Kind, std::string>>{{Kind::Created, "Data\\opponent2.dta"},
                                                          {Kind::Created, "p5\\Pos\\p5TPlace.txt"},
                                                          {Kind::Replaced, "Wave\\Sword.wav"}}));
    EXPECT_EQ(run.At("Wave\\Sword.wav"), "Sword.wav");
    EXPECT_EQ(run.At(KeptOf(third, "Wave\\Sword.wav")), "SWORD.wav");
    EXPECT_EQ(run.Problems(), std::vector<Problem>{});
}

TEST(InstallationRecord, ACopyThatCannotBeReadBackIsRecordedWithThePackFilesContent) {
    RecordedRun run;
    // The target alone is unreadable. The pack file still can be read, and the content in the
    // record is taken from there.
    run.h.files.unreadableFiles.insert(FakeFileSystem::Key(kGame + "Wave\\Sword.wav"));
    EXPECT_EQ(run.Install(), std::nullopt);
    EXPECT_EQ(run.h.Form().fxs_characterGroup->Caption(), "Installation Complete.");
    // Copied and not held by reference: the record is a temporary that is gone at the end of this
    // statement, and back() would refer into it.
    const RecordLine sword = run.Record(kFirstId).lines.back();
    EXPECT_EQ(sword.kind, Kind::Created);
    EXPECT_EQ(sword.content, ContentOf("Sword.wav"));
}

// Where the system lists installed programs, an installation adds itself there with a
// copy of the program in our folder that undoes it; one left unrecorded does not.
TEST(InstallationRecord, WhereTheSystemListsProgramsTheInstallationAddsItsUndo) {
    for (const bool recorded : {true, false}) {
        RecordedRun run;
        run.ListPrograms();
        FakeInstalledApps& apps = run.apps;
        if (!recorded) {
            // Stops the record from being written but not the files, so the installation itself
            // ends complete. An entry for it would offer an undo that finds no record.
            run.h.files.writeFailures[FakeFileSystem::Key(kGame + RecordPath(kFirstId))] =
                std::make_error_code(std::errc::read_only_file_system);
        }
        EXPECT_EQ(run.Install(), std::nullopt);
        EXPECT_EQ(run.h.Form().fxs_characterGroup->Caption(), "Installation Complete.");
        if (!recorded) {
            EXPECT_TRUE(apps.entries.empty());
            continue;
        }
        // The key holds the id, so each installation has an entry of its own. The count is
        // asserted first because the [] below would otherwise add an empty entry.
        ASSERT_EQ(apps.entries.count("cginstall " + kFirstId), 1u);
        const InstalledApp& app = apps.entries["cginstall " + kFirstId];
        EXPECT_EQ(app.displayName, run.h.Window().Caption());
        // The command starts the copy in the game directory and not the program in the pack
        // folder, so it still works once the pack is gone. The path is quoted, which keeps a
        // directory with spaces in one argument.
        EXPECT_EQ(app.uninstallCommand,
                  "\"C:\\Games\\Brasmoor\\.cginstall\\cginstall.exe\" "
                  "--uninstall " +
                      kFirstId + " --confirm");
        EXPECT_EQ(app.installLocation, kGame);
        EXPECT_EQ(run.At(".cginstall\\cginstall.exe"), "the program");
    }
}

// An installation whose every file a later one took over has nothing left to undo: the
// list of installed programs shows only the later one, listed before its first copy, so
// that a run ended part way is listed too; one that keeps a file stays.
TEST(InstallationRecord, AnInstallationLeftWithNoFileLeavesTheInstalledPrograms) {
    // The second run takes over all three files, takes over two because the pack lost its sword,
    // or is ended while its first copy is under way.
    enum class Second { Unchanged, LosingAFile, EndedAtItsCopy };
    for (const Second second : {Second::Unchanged, Second::LosingAFile, Second::EndedAtItsCopy}) {
        SCOPED_TRACE(static_cast<int>(second));
        RecordedRun run;
        run.ListPrograms();
        EXPECT_EQ(run.Install(), std::nullopt);
        // Atomic because the copy hook sets it and the event hook reads it, and the two may run on
        // different threads.
        std::atomic<bool> copying = false;
        if (second == Second::LosingAFile) {
            // The call returns an error code, so false means that the file was removed. Without it
            // the second plan has no sword, and that line stays with the first record.
            EXPECT_FALSE(run.h.files.RemoveFile(Text(kPackDir) + "/Sword.wav"));
        } else if (second == Second::EndedAtItsCopy) {
            run.h.files.AddFile(Text(kPackDir) + "/Sword.wav", "Sword.wav, version 2");
            run.h.files.beforeCopy = [&](const Text&) {
                copying = true;
                // Holds the copy open long enough for the window to handle its events, so that the
                // click on End falls within it.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return std::error_code();
            };
            run.h.desktop.pendingEvents = [&] {
                // Clicking before a copy has begun would end the run too early to show that the
                // new entry is listed before the first copy.
                if (copying) {
                    dynamic_cast<HeadlessButton&>(*run.h.Form().cmd_end).Click();
                }
            };
        }
        // 4 is the status of a run ended through End; the other two finish and leave the window
        // open, which gives no status.
        EXPECT_EQ(run.Install(),
                  second == Second::EndedAtItsCopy ? std::optional<int>(4) : std::nullopt);
        std::set<Text> keys;
        for (const auto& [key, app] : run.apps.entries) {
            keys.insert(key);
        }
        // The second is expected in all three cases. The first is added where it still answers for
        // the sword, since removing its entry would leave that file with no way to be undone from
        // the list.
        std::set<Text> expected{"cginstall " + kSecondId};
        if (second == Second::LosingAFile) {
            expected.insert("cginstall " + kFirstId);
        }
        EXPECT_EQ(keys, expected);
    }
}

// Neither the copy nor the pack file can be read back: the copy is taken back, so that the
// file told as not installed is not, and the game's own file is there as it was.
TEST(InstallationRecord, ACopyThatCannotBeReadBackAtAllIsTakenBack) {
    RecordedRun run;
    run.h.files.AddFile(kGame + "Wave\\Sword.wav", "the game's own");
    bool copied = false;
    run.h.files.beforeCopy = [&](const Text& target) {
        // Stays true once set, so that copies to other targets afterwards do not switch the fault
        // off again.
        copied = copied || target == kGame + "Wave\\Sword.wav";
        return std::error_code();
    };
    run.h.files.beforeRead = [&](const Text& path) {
        // Reads must work until the sword is copied, because the installer looks at the targets
        // first. From then on the fault hits the target and the pack file alike, as both paths end
        // in Sword.wav, which leaves no source for the content to record.
        if (copied && path.ends_with("Sword.wav")) {
            run.h.files.unreadableFiles.insert(FakeFileSystem::Key(path));
        }
    };
    EXPECT_EQ(run.Install(), std::nullopt);
    EXPECT_EQ(run.h.Form().fxs_characterGroup->Caption(), "Installation incomplete.");
    EXPECT_EQ(run.h.files.Contents(kGame + "Wave\\Sword.wav"), "the game's own");
    const RecordLine sword = run.Record(kFirstId).lines.back();
    EXPECT_EQ(sword.kind, Kind::Failed);
    EXPECT_EQ(sword.reason, "it could not be read back after the copy");
    // The game's file is back at its target, so a copy left in the kept folder would be one that
    // no record needs.
    for (const auto& [key, bytes] : run.h.files.Files()) {
        EXPECT_EQ(key.find("kept"), std::string::npos) << key;
    }
}

TEST(InstallationRecord, TheWindowAnswersWhileTheTargetsAreLookedAtAndEndEndsTheProgram) {
    RecordedRun run;
    // The targets exist with foreign content and no record tells of them, so the installer has to
    // read them before the first copy. That gives the slow reads below something to slow down.
    for (const char* target : {"Data\\opponent2.dta", "p5\\Pos\\p5TPlace.txt", "Wave\\Sword.wav"}) {
        run.h.files.AddFile(kGame + target, "the game's own");
    }
    // Started apart from the click, so that the hooks set below act on the installation and not on
    // the start of the window.
    ASSERT_EQ(run.h.Start(), std::nullopt);
    // A disk slow enough that the look before the first copy outlasts the window's patience.
    run.h.files.beforeRead = [](const Text&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    // Clicks End as soon as the window handles events. If the look at the targets blocked the
    // window, this would come too late and the copies would have begun.
    run.h.desktop.pendingEvents = [&] {
        dynamic_cast<HeadlessButton&>(*run.h.Form().cmd_end).Click();
    };
    EXPECT_EQ(run.h.Click(run.h.Form().cmd_install), 4);
    // Ended before the first copy, so no target was changed.
    EXPECT_TRUE(run.h.files.copies.empty());
}

// A replacement that fails, however, leaves the game's file as it was and nothing kept.
TEST(InstallationRecord, AFailedReplacementLeavesThePreviousContentAtTheTarget) {
    const std::error_code full = std::make_error_code(std::errc::no_space_on_device);
    const std::error_code broken = std::make_error_code(std::errc::io_error);
    const Text sword = kGame + "Wave\\Sword.wav";
    const Text kept = kGame + KeptOf(kFirstId, "Wave\\Sword.wav");
    const struct {
        const char* name;
        bool linksRefused;
        // Takes the file system as an argument because each case gets a fresh run, made later in
        // the loop. The other names it captures live for the whole test.
        std::function<void(FakeFileSystem&)> fault;
        Text reason;
        // How many copies were asked for: a disk found full is tried again alone.
        std::size_t copies;
    } cases[] = {
        {"a failed copy beside a link", false,
         [&](FakeFileSystem& files) { files.copyFailures[FakeFileSystem::Key(sword)] = full; },
         full.message(), 4},
        {"a failed copy after a move aside", true,
         [&](FakeFileSystem& files) { files.copyFailures[FakeFileSystem::Key(sword)] = full; },
         full.message(), 4},
        {"a copy the flush finds unwritten", false,
         [&](FakeFileSystem& files) {
             // The copy itself reports success and the error comes with the later flush. The
             // target has been written over by then, so its old bytes must come back from the kept
             // copy.
             files.unwrittenCopies.push_back({sword, broken});
         },
         "could not be written to the disk: " + broken.message(), 3},
        {"a link that fails", false,
         [&](FakeFileSystem& files) { files.writeFailures[FakeFileSystem::Key(kept)] = broken; },
         "its previous content could not be kept: " + broken.message(), 2},
        {"a move aside that fails", true,
         [&](FakeFileSystem& files) { files.writeFailures[FakeFileSystem::Key(kept)] = broken; },
         "its previous content could not be kept: " + broken.message(), 2},
        {"a kept folder that cannot be made", false,
         [&](FakeFileSystem& files) {
             // Fails one step earlier than the two cases above: there is no folder to link or move
             // into. The target is untouched, as the copy is not begun until its previous content
             // is kept.
             files.createFailures[FakeFileSystem::Key(kGame + KeptOf(kFirstId, "Wave"))] = broken;
         },
         "its previous content could not be kept: " + broken.message(), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedRun run;
        run.h.files.linksRefused = c.linksRefused;
        run.h.files.AddFile(sword, "the game's own sword");
        c.fault(run.h.files);
        EXPECT_EQ(run.Install(), std::nullopt);
        // Three files are asked for once each. A full disk adds one more try for the sword, 3 + 1
        // = 4; a failed flush is not tried again, so 3; and where the old sword could not be kept
        // its copy is not asked for, which leaves 2.
        EXPECT_EQ(run.h.files.copies.size(), c.copies);
        EXPECT_EQ(run.h.files.Contents(sword), "the game's own sword");
        EXPECT_EQ(run.h.files.Contents(kept), std::nullopt);
        ASSERT_EQ(run.h.desktop.messages.size(), 1u);
        // The line breaks on both sides make this match a whole line of the message. The message
        // names the pack file, whereas the record below names the target.
        EXPECT_NE(run.h.desktop.messages[0].text.find("\nSword.wav: " + c.reason + "\n"),
                  Text::npos)
            << run.h.desktop.messages[0].text;
        const RecordLine line = run.Record(kFirstId).lines.back();
        EXPECT_EQ(line.kind, Kind::Failed);
        EXPECT_EQ(line.target, "Wave\\Sword.wav");
        EXPECT_EQ(line.reason, c.reason);
        // A Failed line claims nothing about the target, so the game's own sword in that place is
        // no problem to Verify.
        EXPECT_EQ(run.Problems(), std::vector<Problem>{});
    }
}

TEST(InstallationRecord, WithoutARecordTheRunGoesOnAsBeforeRecordsAndLeavesNoFolderOfOurs) {
    RecordedRun run;
    run.h.files.AddFile(kGame + "Wave\\Sword.wav", "the game's own sword");
    // Set before the first click, so even the record in progress, written ahead of the copies,
    // cannot be made.
    run.h.files.writeFailures[FakeFileSystem::Key(kGame + RecordPath(kFirstId))] =
        std::make_error_code(std::errc::no_space_on_device);
    EXPECT_EQ(run.Install(), std::nullopt);
    EXPECT_EQ(run.h.Form().fxs_characterGroup->Caption(), "Installation Complete.");
    EXPECT_EQ(run.At("Wave\\Sword.wav"), "Sword.wav");
    // Kept copies would lie in this folder too, so there is none: without a record, the game's own
    // sword is replaced for good.
    EXPECT_FALSE(run.h.files.HasDirectory(kGame + ".cginstall"));
    // Installed, but no undo will find it: said, though every file is in place.
    EXPECT_EQ(run.h.process.errorLines,
              std::vector<Text>{"cginstall: this installation is not recorded, so it cannot be "
                                "undone: No space left on device"});
}

TEST(InstallationRecord, ARecordThatCannotBeWrittenCompleteIsToldAndMakesTheStatusOne) {
    RecordedRun run;
    // With this command line the installation runs inside Start, without a click, and the status
    // comes back from there.
    run.h.process.commandLine = "/cgi";
    const Text record = kGame + RecordPath(kFirstId);
    // Room for the record in progress, none for the complete one.
    run.h.files.beforeCopy = [&](const Text&) {
        // Set at the first copy, when the record in progress is already on the disk, so that the
        // next write of it fails. An entry made before Start would stop the first write as well
        // and give the case without a record.
        run.h.files.writeFailures[FakeFileSystem::Key(record)] =
            std::make_error_code(std::errc::no_space_on_device);
        return std::error_code();
    };
    EXPECT_EQ(run.h.Start(), 1);
    EXPECT_EQ(run.h.process.errorLines,
              std::vector<Text>{"cginstall: not installed: " + record +
                                ": the record of this installation could not be written: " +
                                std::make_error_code(std::errc::no_space_on_device).message()});
    // The files are in place, but what stays on the disk is the earlier state of the record, which
    // recovery takes for an interrupted run.
    EXPECT_EQ(run.Record(kFirstId).state, RecordState::InProgress);
}

// A run killed part way, with a target in every state it can leave.
struct Interrupted {
    // The order matters: first the old files, then the snapshot, then what the killed run had
    // done. The file system is held by reference, so the test can go on using it and it has to
    // outlive this object.
    explicit Interrupted(FakeFileSystem& game) : files(game) {
        files.AddFile(kGame + "Wave\\NotBegun.wav", "not begun, old");
        files.AddFile(kGame + "Wave\\KeptOnly.wav", "kept only, old");
        files.AddFile(kGame + "Wave\\Replaced.wav", "replaced, old");
        files.AddDirectory(kGame + "p5\\Pics");
        before = files.Files();
        beforeFolders = files.Directories();
        // These two were made by the killed run and are named in its record, although they are
        // still empty. They are taken out of the snapshot because recovery has to remove them.
        for (const char* folder : {"p5", "p5/Pics"}) {
            beforeFolders.erase(FakeFileSystem::Key(kGame + folder));
        }

        // The kept copies made, one file replaced, one created.
        files.AddFile(kGame + Kept("KeptOnly.wav"), "kept only, old");
        files.AddFile(kGame + Kept("Replaced.wav"), "replaced, old");
        files.AddFile(kGame + "Wave\\Replaced.wav", "replaced, new");
        files.AddFile(kGame + "p6\\Pos\\Created.txt", "created, new");
        InstallationRecord record{
            kFirstId, RecordState::InProgress, {}, "cginstall 0.1.0", "/packs/group", 2, {}};
        const auto folder = [](const std::string& path) {
            return RecordLine{Kind::Folder, path, {}, {}, {}, {}};
        };
        // Replacing and Creating are what a line says before the outcome is known. The old content
        // is stated already, as it is needed to check the kept copy, while the new content is left
        // empty.
        const auto replacing = [](const std::string& name, const std::string& old) {
            return RecordLine{Kind::Replacing, "Wave\\" + name, {}, Kept(name), ContentOf(old), {}};
        };
        // The record names everything the run meant to do, so it cannot tell how far it got; the
        // disk does. NotBegun.wav has no kept copy yet, KeptOnly.wav has one beside an untouched
        // target, Replaced.wav holds new bytes, Created.txt exists and NotCreated.txt does not.
        record.lines = {folder("p5"),
                        folder("p5\\Pics"),
                        folder("p6"),
                        folder("p6\\Pos"),
                        replacing("NotBegun.wav", "not begun, old"),
                        replacing("KeptOnly.wav", "kept only, old"),
                        replacing("Replaced.wav", "replaced, old"),
                        {Kind::Creating, "p6\\Pos\\Created.txt", {}, {}, {}, {}},
                        {Kind::Creating, "p6\\Pos\\NotCreated.txt", {}, {}, {}, {}}};
        RecordStore store(files, files, kGame);
        EXPECT_FALSE(store.Write(record));
    }

    static std::string Kept(const std::string& name) { return KeptOf(kFirstId, "Wave\\" + name); }

    FakeFileSystem& files;
    std::map<std::string, std::string> before;
    std::set<std::string> beforeFolders;
};

TEST(Recovery, RollsBackEveryTargetOfARecordInProgressAndRemovesTheFoldersItMade) {
    FakeFileSystem game;
    const Interrupted interrupted(game);
    RecordStore store(interrupted.files, interrupted.files, kGame);
    std::vector<Text> told;
    EXPECT_EQ(
        RecoverInterruptedInstallations(store, [&](const Text& line) { told.push_back(line); }), 0);

    std::map<std::string, std::string> files = interrupted.files.Files();
    // The record was written after the snapshot and stays after recovery, so it is left out of the
    // comparison. A kept copy that was not removed would make it fail.
    files.erase(FakeFileSystem::Key(kGame + RecordPath(kFirstId)));
    EXPECT_EQ(files, interrupted.before);
    std::set<std::string> folders = interrupted.files.Directories();
    // Our own folders stay, and only they: the kept copies' are gone.
    for (const char* ours : {".cginstall", ".cginstall\\records", ".cginstall\\kept"}) {
        EXPECT_EQ(folders.erase(FakeFileSystem::Key(kGame + ours)), 1u) << ours;
    }
    EXPECT_EQ(folders, interrupted.beforeFolders);

    const auto read = store.Read(kFirstId);
    ASSERT_TRUE(std::holds_alternative<InstallationRecord>(read));
    const InstallationRecord& recovered = std::get<InstallationRecord>(read);
    EXPECT_EQ(recovered.state, RecordState::Complete);
    // Complete means here that nothing is left to do, not that anything is installed. With its
    // lines turned to Failed, folders included, the record claims nothing that an undo would later
    // remove.
    EXPECT_TRUE(std::all_of(recovered.lines.begin(), recovered.lines.end(),
                            [](const RecordLine& line) { return line.kind == Kind::Failed; }));
    // Of the five files two needed work and are named. NotBegun.wav and KeptOnly.wav held their
    // old bytes and NotCreated.txt was not there, so nothing is said of them.
    EXPECT_EQ(
        told,
        (std::vector<Text>{
            "cginstall: put back Wave\\Replaced.wav of the interrupted installation " + kFirstId,
            "cginstall: removed p6\\Pos\\Created.txt of the interrupted installation " + kFirstId,
            "cginstall: rolled back the interrupted installation " + kFirstId}));

    // Nothing is left in progress: a second recovery does nothing.
    told.clear();
    EXPECT_EQ(
        RecoverInterruptedInstallations(store, [&](const Text& line) { told.push_back(line); }), 0);
    EXPECT_TRUE(told.empty());
}

TEST(Recovery, NamesEachFileItCannotPutBackAndLeavesTheRecordToBePlannedAgain) {
    FakeFileSystem game;
    // There is no kept copy for this one, and its bytes match neither what the record says was
    // there before nor anything recovery could restore.
    game.AddFile(kGame + "Wave\\Changed.wav", "changed since");
    game.AddFile(kGame + "Wave\\Replaced.wav", "replaced, new");
    game.AddFile(kGame + KeptOf(kFirstId, "Wave\\Replaced.wav"), "replaced, old");
    InstallationRecord record{
        kFirstId, RecordState::InProgress, {}, "cginstall 0.1.0", "/packs/group", 2, {}};
    for (const std::string name : {"Changed.wav", "Replaced.wav"}) {
        const std::string target = "Wave\\" + name;
        record.lines.push_back({Kind::Replacing,
                                target,
                                {},
                                KeptOf(kFirstId, target),
                                ContentOf(name == "Changed.wav" ? "lost" : "replaced, old"),
                                {}});
    }
    RecordStore store(game, game, kGame);
    ASSERT_FALSE(store.Write(record));
    // The disk refuses the restore at first.
    game.writeFailures[FakeFileSystem::Key(kGame + "Wave\\Replaced.wav")] =
        std::make_error_code(std::errc::io_error);
    std::vector<Text> told;
    const auto tell = [&](const Text& line) { told.push_back(line); };
    const Text of = " of the interrupted installation " + kFirstId;

    // Two files are named and the result is still 1, so it does not count files. The wording tells
    // them apart: one was left because its content is lost, the other could not be written and may
    // succeed later, which is why the record stays in progress.
    EXPECT_EQ(RecoverInterruptedInstallations(store, tell), 1);
    EXPECT_EQ(told, (std::vector<Text>{
                        "cginstall: left Wave\\Changed.wav" + of +
                            ": its previous content is lost: the kept copy is missing or changed",
                        "cginstall: could not roll back Wave\\Replaced.wav" + of + ": " +
                            std::make_error_code(std::errc::io_error).message()}));
    EXPECT_EQ(std::get<InstallationRecord>(store.Read(kFirstId)).state, RecordState::InProgress);

    // With the fault gone the restore works, yet the result is 1 again because Changed.wav is
    // still not back. The record is completed all the same: its old content is lost, so another
    // attempt would find nothing more to do.
    game.writeFailures.clear();
    told.clear();
    EXPECT_EQ(RecoverInterruptedInstallations(store, tell), 1);
    EXPECT_EQ(game.Contents(kGame + "Wave\\Replaced.wav"), "replaced, old");
    // Neither removed nor written over: with no good copy to put in its place, what is there now
    // is the best left.
    EXPECT_EQ(game.Contents(kGame + "Wave\\Changed.wav"), "changed since");
    EXPECT_EQ(std::get<InstallationRecord>(store.Read(kFirstId)).state, RecordState::Complete);
    EXPECT_EQ(told.back(), "cginstall: rolled back the interrupted installation " + kFirstId);
}

TEST(Recovery, AnInstallationRollsBackTheRunItFindsInterruptedBeforeAnythingElse) {
    RecordedRun run;
    const Interrupted interrupted(run.h.files);
    // The hook is called from within the installation, which lets the test look at the tree at
    // that moment and not only after the end.
    run.h.files.onStaleTemporaryCleanup = [&] {
        // By then the interrupted run is rolled back.
        EXPECT_EQ(run.At("Wave\\Replaced.wav"), "replaced, old");
    };
    EXPECT_EQ(run.Install(), std::nullopt);
    ASSERT_FALSE(run.h.process.errorLines.empty());
    EXPECT_EQ(run.h.process.errorLines.back(),
              "cginstall: rolled back the interrupted installation " + kFirstId);
    EXPECT_EQ(run.Record(kFirstId).state, RecordState::Complete);
    // The interrupted run holds the first id, so the new installation gets the second. Both
    // records end complete, the first of them with nothing installed.
    EXPECT_EQ(run.Record("20261221T000000Z-002").state, RecordState::Complete);
    EXPECT_EQ(run.Problems(), std::vector<Problem>{});
}

// The game directory as the player sees it, our own folder aside, and the kept copies in
// it.
struct GameTree {
    // Paths here and in folders are the keys of the fake file system, with case folded and forward
    // slashes, so spelling does not affect a comparison.
    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    // Keyed by the path below the kept folder, which begins with the id, so a test can say which
    // installation kept a file.
    std::map<std::string, std::string> kept;

    // Compares all three members, so a leftover folder or kept copy makes two trees differ just as
    // a wrong file does.
    friend bool operator==(const GameTree&, const GameTree&) = default;
};

// GoogleTest finds this by the argument's type and uses it when a comparison fails, so the message
// lists both trees by path.
void PrintTo(const GameTree& tree, std::ostream* out) {
    for (const auto& folder : tree.folders) {
        *out << "\n  " << folder << "/";
    }
    for (const auto& [path, bytes] : tree.files) {
        *out << "\n  " << path << " = " << bytes;
    }
    for (const auto& [path, bytes] : tree.kept) {
        *out << "\n  kept " << path << " = " << bytes;
    }
}

GameTree TreeOf(const FakeFileSystem& files) {
    // Without a separator at the end, because the folder itself has to match as well as what lies
    // in it. The two prefixes below get one, so that a folder whose name merely begins the same is
    // not taken in.
    const std::string ours = FakeFileSystem::Key(kGame + Text(kRecordFolder));
    const std::string kept = FakeFileSystem::Key(kGame + Text(kKeptFolder)) + "/";
    const std::string game = FakeFileSystem::Key(kGame) + "/";
    const auto isOurs = [&](const std::string& key) {
        return key == ours || key.starts_with(ours + "/");
    };
    GameTree tree;
    for (const auto& [key, bytes] : files.Files()) {
        if (!key.starts_with(game)) {
            continue;
        }
        if (!isOurs(key)) {
            // Records fall in neither branch and are left out: they stay on the disk after an
            // undo, and would make the tree differ from the one before it.
            tree.files.emplace(key, bytes);
        } else if (key.starts_with(kept)) {
            tree.kept.emplace(key.substr(kept.size()), bytes);
        }
    }
    for (const std::string& key : files.Directories()) {
        if (key.starts_with(game) && !isOurs(key)) {
            tree.folders.insert(key);
        }
    }
    return tree;
}

const char* const kGameSword = "the game's own sword";

// Installs the pack, then every file of it changed, over an empty game or the game's own
// sword; failing the rewrite of the first record where asked. The tree before both.
GameTree InstallTwoVersions(RecordedRun& run, bool overGameFiles, bool firstUnwritten,
                            const Text& copyFails = {}) {
    if (overGameFiles) {
        run.h.files.AddFile(kGame + "Wave\\Sword.wav", kGameSword);
    }
    // Taken once the game's own sword is in place and before the first installation, so this is
    // the tree that both undos together must give back.
    const GameTree before = TreeOf(run.h.files);
    EXPECT_EQ(run.Install(), std::nullopt);
    for (const std::string name : {"opponent2.dta", "P5tPlace.txt", "Sword.wav"}) {
        run.h.files.AddFile(Text(kPackDir) + "/" + name, name + ", version 2");
    }
    // Set between the two installations: the first record exists, and what fails is the rewrite
    // that would drop the files now passed to the second. Both records then name the same targets.
    if (firstUnwritten) {
        run.h.files.writeFailures[FakeFileSystem::Key(kGame + RecordPath(kFirstId))] =
            std::make_error_code(std::errc::io_error);
    }
    // An empty path, the default, asks for no failure. A failed copy is reported in the window, so
    // Install still returns no status below.
    if (!copyFails.empty()) {
        run.h.files.copyFailures[FakeFileSystem::Key(kGame + copyFails)] =
            std::make_error_code(std::errc::io_error);
    }
    EXPECT_EQ(run.Install(), std::nullopt);
    // The undo that follows has to write the records, which a fault left in place would prevent.
    run.h.files.writeFailures.clear();
    return before;
}

TEST(TakeOver, AChangedReinstallKeepsNothingOfTheEarlierOneAndBothUndoInEitherOrder) {
    for (const bool overGameFiles : {false, true}) {
        for (const bool firstUnwritten : {false, true}) {
            for (const bool laterFirst : {true, false}) {
                SCOPED_TRACE(::testing::Message() << overGameFiles << firstUnwritten << laterFirst);
                RecordedRun run;
                const GameTree before = InstallTwoVersions(run, overGameFiles, firstUnwritten);
                EXPECT_EQ(run.At("Wave\\Sword.wav"), "Sword.wav, version 2");
                // The game's sword is kept once, where the first installation kept it.
                std::map<std::string, std::string> kept;
                if (overGameFiles) {
                    kept.emplace(FoldCase(kFirstId + "/wave/sword.wav"), kGameSword);
                }
                EXPECT_EQ(TreeOf(run.h.files).kept, kept);
                // The second run wrote over the first one's sword, but what its line must lead
                // back to is the state before both: the game's sword where there was one,
                // otherwise no file.
                const Kind sword = overGameFiles ? Kind::Replaced : Kind::Created;
                EXPECT_EQ(run.FileLines(kSecondId), (std::vector<std::tuple<Kind, std::string>>{
                                                        {Kind::Created, "Data\\opponent2.dta"},
                                                        {Kind::Created, "p5\\Pos\\p5TPlace.txt"},
                                                        {sword, "Wave\\Sword.wav"}}));
                // Where the rewrite failed, the first record still lists its three files, and the
                // undo has to cope with two records for one target.
                EXPECT_EQ(run.FileLines(kFirstId).empty(), !firstUnwritten);
                EXPECT_EQ(run.Problems(), std::vector<Problem>{});

                // When the first is undone first, the kept sword in its folder must survive, since
                // the second still needs it. Removing the kept folder together with its own
                // installation would lose the game's file.
                for (const std::string& id : laterFirst ? std::vector{kSecondId, kFirstId}
                                                        : std::vector{kFirstId, kSecondId}) {
                    const CommandReport undone =
                        UndoInstallation(run.h.files, kGame, kPackDir, id, {});
                    EXPECT_EQ(undone.status, 0) << undone.text;
                }
                // The snapshot has no kept copies, so this also requires the last undo to have
                // cleared the kept sword away.
                EXPECT_EQ(TreeOf(run.h.files), before);
            }
        }
    }
}

// What a preview is told of the targets, found as the installation finds them.
TEST(TakeOver, ThePreviewFindsTheTargetsHoldingThePackAndThoseStillTheEarlierOnes) {
    RecordedRun run;
    run.h.files.AddFile(kGame + "Wave\\Sword.wav", kGameSword);
    EXPECT_EQ(run.Install(), std::nullopt);
    // Same size, other bytes: a new version of the sword; the place file written over.
    run.h.files.AddFile(Text(kPackDir) + "/Sword.wav", "SWORD.wav");
    // This changes the target and not the pack file, with twelve bytes as before. It stands for a
    // file the player altered after the installation.
    run.h.files.AddFile(kGame + "p5\\Pos\\p5TPlace.txt", "P5tPlace.TXT");
    std::error_code error;
    const InstallationPlan plan =
        PlanInstallation(run.h.files.ListEntries(kPackDir, error), 2, kGame);
    RecordStore store = run.Store();
    // One thread and several must find the same sets; the order in which targets are read may not
    // show in the result.
    for (const int threads : {1, 4}) {
        const TargetsFound found =
            FindTargets(store, run.h.files, plan, Text(kPackDir) + "/", threads);
        // The sword is missing because the pack has a new one, and the place file because its
        // target was written over.
        EXPECT_EQ(found.identical, (std::set<Text, PathOrder>{kGame + "Data\\opponent2.dta"}));
        // A target is taken over while it still holds what the earlier record says, whatever the
        // pack holds now, so the sword is in. The place file is in neither set, so its present
        // bytes are previous content to be kept.
        EXPECT_EQ(found.takenOver, (std::set<Text, PathOrder>{kGame + "Data\\opponent2.dta",
                                                              kGame + "Wave\\Sword.wav"}));
    }
}

// An unchanged reinstall passes the files on: a pack installed twice is taken back by one
// undo of the latest, and with a new version after it, the three undone newest first give
// back the tree before them.
TEST(TakeOver, AnUnchangedReinstallPassesTheFilesOnToBeUndone) {
    for (const bool overGameFiles : {false, true}) {
        for (const bool newVersionAfter : {false, true}) {
            SCOPED_TRACE(::testing::Message() << overGameFiles << newVersionAfter);
            RecordedRun run;
            if (overGameFiles) {
                run.h.files.AddFile(kGame + "Wave\\Sword.wav", kGameSword);
            }
            const GameTree before = TreeOf(run.h.files);
            EXPECT_EQ(run.Install(), std::nullopt);
            EXPECT_EQ(run.Install(), std::nullopt);
            EXPECT_TRUE(run.h.files.copies.empty());
            // Passed on although nothing was copied: if the second record left the files out,
            // undoing the latest installation would remove nothing.
            EXPECT_EQ(run.FileLines(kFirstId), (std::vector<std::tuple<Kind, std::string>>{}));
            std::vector<std::string> undos{""};
            if (newVersionAfter) {
                run.h.files.AddFile(Text(kPackDir) + "/Sword.wav", "Sword.wav, version 2");
                EXPECT_EQ(run.Install(), std::nullopt);
                // Newest first. The third holds the files by now, so its undo does the work, and
                // the two others must still end with status 0 though they have nothing left.
                undos = {"20261221T000000Z-003", kSecondId, kFirstId};
            }
            std::map<std::string, std::string> kept;
            if (overGameFiles) {
                kept.emplace(FoldCase(kFirstId + "/wave/sword.wav"), kGameSword);
            }
            // The game's sword stays in the first installation's folder however often the file is
            // passed on; later records point there and make no copy of their own.
            EXPECT_EQ(TreeOf(run.h.files).kept, kept);
            EXPECT_EQ(run.Problems(), std::vector<Problem>{});
            for (const std::string& id : undos) {
                const CommandReport undone = UndoInstallation(run.h.files, kGame, kPackDir, id, {});
                EXPECT_EQ(undone.status, 0) << undone.text;
            }
            EXPECT_EQ(TreeOf(run.h.files), before);
        }
    }
}

// The earlier version stays, and the record of the later one holds it.
TEST(TakeOver, ACopyThatFailsOverAnEarlierInstallationsFileLeavesItInstalled) {
    for (const bool overGameFiles : {false, true}) {
        SCOPED_TRACE(overGameFiles);
        RecordedRun run;
        // The sword's copy fails in the second installation alone, while the two other files get
        // version 2.
        const GameTree before = InstallTwoVersions(run, overGameFiles, false, "Wave\\Sword.wav");
        EXPECT_EQ(run.At("Wave\\Sword.wav"), "Sword.wav");
        EXPECT_EQ(run.At("Data\\opponent2.dta"), "opponent2.dta, version 2");
        // Not Failed, as it would be over a file of the game's own: the earlier version is still
        // installed, and the first record no longer lists it, so a Failed line here would leave it
        // with no record.
        EXPECT_EQ(std::get<0>(run.FileLines(kSecondId).back()),
                  overGameFiles ? Kind::Replaced : Kind::Created);
        EXPECT_EQ(run.Problems(), std::vector<Problem>{});
        for (const std::string& id : {kFirstId, kSecondId}) {
            const CommandReport undone = UndoInstallation(run.h.files, kGame, kPackDir, id, {});
            EXPECT_EQ(undone.status, 0) << undone.text;
        }
        EXPECT_EQ(TreeOf(run.h.files), before);
    }
}

// Killed at the first copy, after the records were written, the earlier one rewritten or
// not: the next run finds every file as it was, and both undo to the tree before both.
TEST(TakeOver, ARunKilledAfterItsRecordIsWrittenLosesNoPreviousContent) {
    for (const bool overGameFiles : {false, true}) {
        for (const bool firstUnwritten : {false, true}) {
            SCOPED_TRACE(::testing::Message() << overGameFiles << firstUnwritten);
            RecordedRun run;
            // Holds the files as they were at the first copy of the second run. It stays empty if
            // that moment does not come, which the assertion below catches before the value is
            // used.
            std::optional<std::map<std::string, std::string>> atCopy;
            std::set<std::string> foldersAtCopy;
            run.h.files.beforeCopy = [&](const Text&) {
                // The first installation's copies call the hook too. They are passed over because
                // the second record does not exist yet, and after the snapshot later copies are
                // ignored.
                if (!atCopy && run.h.files.Contents(kGame + RecordPath(kSecondId))) {
                    atCopy = run.h.files.Files();
                    foldersAtCopy = run.h.files.Directories();
                }
                return std::error_code();
            };
            const GameTree before = InstallTwoVersions(run, overGameFiles, firstUnwritten);
            ASSERT_TRUE(atCopy);

            // The disk as the kill left it.
            FakeFileSystem killed;
            // Folders are added on their own, since one made before the kill may still be empty
            // and no file would bring it along.
            for (const std::string& folder : foldersAtCopy) {
                killed.AddDirectory(folder);
            }
            for (const auto& [key, bytes] : *atCopy) {
                killed.AddFile(key, bytes);
            }
            for (const std::string& id : {kFirstId, kSecondId}) {
                // The files above were added by their folded keys. The records are added again by
                // their own paths, which give the ids in their real case, as the store is asked
                // for them.
                killed.AddFile(kGame + RecordPath(id),
                               atCopy->at(FakeFileSystem::Key(kGame + RecordPath(id))));
            }
            RecordStore store(killed, killed, kGame);
            EXPECT_EQ(RecoverInterruptedInstallations(store, [](const Text&) {}), 0);
            // The first installation's files stay installed, and the records tell them.
            EXPECT_EQ(killed.Contents(kGame + "Wave\\Sword.wav"), "Sword.wav");
            std::vector<InstallationRecord> records;
            for (const std::string& id : store.Ids()) {
                records.push_back(std::get<InstallationRecord>(store.Read(id)));
            }
            EXPECT_EQ(Verify(records, store.Observe(records)), std::vector<Problem>{});
            // Where the first record was rewritten, it lists no file and the second, now
            // recovered, has to answer for the first one's files. Marking them Failed there would
            // leave them behind, and the final comparison would show it.
            for (const std::string& id : {kSecondId, kFirstId}) {
                const CommandReport undone = UndoInstallation(killed, kGame, kPackDir, id, {});
                EXPECT_EQ(undone.status, 0) << undone.text;
            }
            EXPECT_EQ(TreeOf(killed), before);
        }
    }
}

}  // namespace
}  // namespace cg::testing
