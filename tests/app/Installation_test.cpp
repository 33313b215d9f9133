#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/ExitStatus.h"
#include "app/Installation.h"
#include "app/InstallationPreview.h"
#include "tests/support/FormHarness.h"

namespace cg::testing {
namespace {

const Text kGame = "C:\\Games\\Brasmoor\\";
// The last line of a failure box: the first record made at FakeProcess's time.
const Text kRecordNamed =
    "\nThe record of this installation is "
    "c:/games/brasmoor/.cginstall/records/20261221t000000z-001.txt.";

// Starts the window over a pack and clicks the install button.
struct InstallRun {
    explicit InstallRun(std::initializer_list<const char*> packFiles, bool withGame = true) {
        h.AddPackFiles(packFiles);
        if (withGame) {
            h.AddGame();
        }
    }

    std::optional<int> StartAndInstall() {
        if (const auto ended = h.Start()) {
            return ended;
        }
        h.desktop.messages.clear();
        return h.Click(h.Form().cmd_install);
    }

    bool Installed(const Text& relative) { return h.files.FileExists(kGame + relative); }

    FormHarness h;
};

std::vector<Text> CopiedTargets(const FakeFileSystem& files) {
    std::vector<Text> targets;
    for (const auto& [source, target] : files.copies) {
        targets.push_back(target.substr(kGame.size()));
    }
    return targets;
}

TEST(Installation, CopiesAFullGroupInTheOrderOfItsKinds) {
    InstallRun run({"opponent2.dta", "AddInfo5.dta", "AddInfoB.dta", "P5tPlace.txt", "P6tPlace.txt",
                    "P7tPlace.txt", "P8tPlace.txt", "P5bFull.bmp", "Greet5.tlk", "p5Win.bmp",
                    "p5Hello.wav", "Greet8.tlk", "Thunder.wav", "cginstall"});
    run.h.files.AddFile("/packs/group/opponent2.dta", OpponentFileBytes({0, 1, 0, 1}));
    // Copies side by side may begin in another order.
    run.h.process.environment["CGINSTALL_COPY_THREADS"] = "1";
    EXPECT_EQ(run.StartAndInstall(), std::nullopt);

    const std::vector<Text> expected = {
        "Data\\opponent2.dta",   "Data\\AddInfo5.dta",     "Data\\AddInfoB.dta",
        "p5\\Pos\\p5TPlace.txt", "p5\\Text\\Greet5.tlk",   "p5\\Pics\\P5bFull.bmp",
        "p5\\Pics\\p5Win.bmp",   "p5\\Voice\\p5Hello.wav", "p6\\Pos\\p6TPlace.txt",
        "p7\\Pos\\p7TPlace.txt", "p8\\Pos\\p8TPlace.txt",  "p8\\Text\\Greet8.tlk",
        "Wave\\Thunder.wav"};
    EXPECT_EQ(CopiedTargets(run.h.files), expected);
    for (int player = 5; player <= 8; ++player) {
        for (const char* sub : {"", "\\Pos", "\\Text", "\\Pics", "\\Voice"}) {
            EXPECT_TRUE(run.h.files.HasDirectory(kGame + "p" + NumberText(player) + sub));
        }
    }
    EXPECT_EQ(run.h.files.Contents(kGame + "Data\\opponent2.dta"), OpponentFileBytes({0, 1, 0, 1}));
    EXPECT_EQ(run.h.Form().fxs_characterGroup->Caption(), "Installation Complete.");
    EXPECT_EQ(run.h.Form().fxs_characterGroup->Style(), 83);
    EXPECT_EQ(run.h.Form().progressBar1->Percent(), 100);
    EXPECT_TRUE(run.h.Form().cmd_install->Enabled());
    EXPECT_TRUE(run.h.desktop.messages.empty());
    EXPECT_EQ(run.h.Form().fle_characterGroup.Pattern(), "*.wav");
    EXPECT_EQ(run.h.Form().packFileCount, 14);
}

TEST(Installation, GroupThreeCreatesEveryPlayerOfTheGroup) {
    InstallRun run({"opponent3.dta", "P9tPlace.txt", "x9.tlk"});
    EXPECT_EQ(run.StartAndInstall(), std::nullopt);
    for (int player = 9; player <= 12; ++player) {
        for (const char* sub : {"\\Pos", "\\Text", "\\Pics", "\\Voice"}) {
            EXPECT_TRUE(run.h.files.HasDirectory(kGame + "p" + NumberText(player) + sub));
        }
    }
    EXPECT_TRUE(run.Installed("p9\\Text\\x9.tlk"));
    EXPECT_EQ(run.h.Form().fxs_characterGroup->Caption(), "Installation Complete.");
}

TEST(Installation, NamesThatAreNotFilesOfTheKindStayBehind) {
    InstallRun run({"opponent2.dta", "P5tPlace.txt", "ab.c5.tlk", "pop.wav", "Pip.wav", "p9x.wav",
                    "Sword.wav"});
    EXPECT_EQ(run.StartAndInstall(), std::nullopt);
    EXPECT_FALSE(run.Installed("p5\\Text\\ab.c5.tlk"));
    EXPECT_TRUE(run.Installed("Wave\\Sword.wav"));
    const auto targets = CopiedTargets(run.h.files);
    EXPECT_EQ(std::count_if(targets.begin(), targets.end(),
                            [](const Text& t) {
                                return t.find("op.wav") != Text::npos ||
                                       t.find("p9x") != Text::npos;
                            }),
              0);
    // Only the shared wave was counted: 1 of 7 files.
    EXPECT_EQ(run.h.ProgressShown(), (std::vector<int>{14, 100}));
}

TEST(Installation, ProgressRoundsHalvesToEven) {
    InstallRun run({"opponent2.dta", "P5tPlace.txt", "a5.tlk", "p5a.bmp", "p5b.bmp", "p5a.wav",
                    "Sword.wav", "Axe.wav"});
    EXPECT_EQ(run.StartAndInstall(), std::nullopt);
    EXPECT_EQ(run.h.ProgressShown(), (std::vector<int>{12, 25, 38, 50, 62, 75, 100}));
}

TEST(Installation, ASecondRunReplacesTheFilesThatChangedAndCopiesNoneOfTheOthers) {
    InstallRun run({"opponent2.dta", "P5tPlace.txt", "Greet5.tlk", "Sword.wav"});
    run.h.process.environment["CGINSTALL_COPY_THREADS"] = "1";
    EXPECT_EQ(run.StartAndInstall(), std::nullopt);
    run.h.files.AddFile("/packs/group/Greet5.tlk", "new words");
    run.h.files.AddFile("/packs/group/Sword.wav", "new sound");
    run.h.files.copies.clear();
    EXPECT_EQ(run.h.Click(run.h.Form().cmd_install), std::nullopt);
    EXPECT_EQ(CopiedTargets(run.h.files),
              (std::vector<Text>{"p5\\Text\\Greet5.tlk", "Wave\\Sword.wav"}));
    EXPECT_EQ(run.h.files.Contents(kGame + "p5\\Text\\Greet5.tlk"), "new words");
    EXPECT_EQ(run.h.files.Contents(kGame + "Wave\\Sword.wav"), "new sound");
    EXPECT_EQ(run.h.Form().fxs_characterGroup->Caption(), "Installation Complete.");
    EXPECT_TRUE(run.h.desktop.messages.empty());
}

// A disk that ran full halfway would leave the group half installed.
TEST(Installation, StopsBeforeWritingWhenTheGameDiskHasTooLittleRoom) {
    // The pack's 34 bytes and 21 directories to make: Data, p5 to p8 and theirs.
    const std::uintmax_t needed = 34 + 21 * kRoomPerDirectory;
    struct Case {
        const char* name;
        // Installed once already, with room enough: every file is there, the same.
        bool again;
        std::uintmax_t free;
        bool refused;
        // Identical files are not copied again.
        std::size_t copies;
    };
    const Case cases[] = {
        {"just enough", false, needed, false, 3},
        {"too little", false, needed - 1, true, 0},
        {"identical files and their directories take none", true, 0, false, 0},
    };
    for (const Case& c : cases) {
        InstallRun run({"opponent2.dta", "P5tPlace.txt", "Sword.wav"});
        if (c.again) {
            ASSERT_EQ(run.StartAndInstall(), std::nullopt) << c.name;
            run.h.files.copies.clear();
        } else {
            ASSERT_EQ(run.h.Start(), std::nullopt) << c.name;
        }
        run.h.files.freeSpace = c.free;
        const auto ended = run.h.Click(run.h.Form().cmd_install);
        if (!c.refused) {
            EXPECT_EQ(ended, std::nullopt) << c.name;
            EXPECT_EQ(run.h.files.copies.size(), c.copies) << c.name;
            continue;
        }
        EXPECT_EQ(ended, 1) << c.name;
        EXPECT_TRUE(run.h.files.copies.empty()) << c.name;
        EXPECT_FALSE(run.h.files.HasDirectory(kGame + "Data")) << c.name;
        ASSERT_EQ(run.h.desktop.messages.size(), 1U) << c.name;
        EXPECT_NE(
            run.h.desktop.messages[0].text.find("needs " + std::to_string(needed) + " bytes, and " +
                                                std::to_string(needed - 1) + " bytes are free"),
            Text::npos)
            << run.h.desktop.messages[0].text;
    }
}

TEST(Installation, ClearsOurStaleTemporariesOfEveryGroupBeforeTheFirstCopy) {
    InstallRun run({"opponent2.dta", "P5tPlace.txt"});
    std::size_t copiesBeforeLastCleanup = 99;
    run.h.files.onStaleTemporaryCleanup = [&] {
        copiesBeforeLastCleanup = run.h.files.copies.size();
    };
    EXPECT_EQ(run.StartAndInstall(), std::nullopt);
    EXPECT_EQ(copiesBeforeLastCleanup, 0u);
    const auto& cleaned = run.h.files.staleTemporaryCleanups;
    for (const Text& directory :
         {Text("Data"), Text("p5\\Pos"), Text("p8\\Voice"), Text("Wave"), Text("p1"),
          Text("p1\\Pics"), Text("p12\\Text"), Text(".cginstall\\records")}) {
        EXPECT_NE(std::find(cleaned.begin(), cleaned.end(), kGame + directory), cleaned.end())
            << directory;
    }
    EXPECT_FALSE(run.h.files.HasDirectory(kGame + "p1"));
    EXPECT_FALSE(run.h.files.HasDirectory(kGame + "p12"));
}

// A place file without a digit makes a pack of group 0, which an unattended run installs
// into p-3 to p0.
TEST(Installation, ClearsOurStaleTemporariesOfAGroupZeroPackToo) {
    InstallRun run({"opponent0.dta", "PXtPlace.txt"});
    run.h.process.commandLine = "/cgi";
    EXPECT_EQ(run.h.Start(), 0);
    EXPECT_TRUE(run.h.files.HasDirectory(kGame + "p-3\\Pos"));
    const auto& cleaned = run.h.files.staleTemporaryCleanups;
    for (const Text& directory :
         {Text("p-3"), Text("p-3\\Pos"), Text("p-2\\Text"), Text("p-1\\Pics"), Text("p0\\Voice")}) {
        EXPECT_NE(std::find(cleaned.begin(), cleaned.end(), kGame + directory), cleaned.end())
            << directory;
    }
}

TEST(Installation, MissingOpponentFileEndsWithStatusTwoBeforeCreatingAnything) {
    for (const Text commandLine : {"", "/cgi"}) {
        InstallRun run({"P5tPlace.txt", "Greet5.tlk"});
        run.h.process.commandLine = commandLine;
        const auto before = run.h.files.Directories();
        EXPECT_EQ(run.StartAndInstall(), 2) << commandLine;
        ASSERT_EQ(run.h.desktop.messages.size(), 1u);
        EXPECT_EQ(run.h.desktop.messages[0].text,
                  "Sorry, the file opponent2.dta is missing, this file is needed to complete "
                  "installation.");
        EXPECT_EQ(run.h.desktop.messages[0].icon, MessageIcon::Critical);
        EXPECT_EQ(run.h.files.Directories(), before);
        EXPECT_TRUE(run.h.files.copies.empty());
    }
}

TEST(Installation, UnattendedWithoutAGameEndsWithStatusThreeHavingTouchedNothing) {
    InstallRun run({"opponent2.dta", "P5tPlace.txt"}, false);
    run.h.settings.values.clear();
    run.h.process.commandLine = "/cgi";
    const auto before = run.h.files.Directories();
    EXPECT_EQ(run.h.Start(), 3);
    ASSERT_EQ(run.h.desktop.messages.size(), 1u);
    EXPECT_EQ(run.h.desktop.messages[0].text.rfind("The main game \"Brasmoor\"", 0), 0u);
    EXPECT_EQ(run.h.files.Directories(), before);
    EXPECT_TRUE(run.h.files.copies.empty());
}

TEST(Installation, AGamePathThatIsNoWindowsPathIsRefusedWithStatusThreeHavingMadeNothing) {
    for (const Text commandLine : {"", "/cgi"}) {
        InstallRun run({"opponent2.dta", "P5tPlace.txt", "Sword.wav"});
        run.h.files.AddDirectory("/home/player/hostgame");
        run.h.settings.Write("Brasmoor", "Settings", "Program Path", "/home/player/hostgame");
        run.h.process.commandLine = commandLine;
        const auto before = run.h.files.Directories();
        EXPECT_EQ(run.h.Start(), commandLine.empty() ? std::nullopt : std::optional(3));
        ASSERT_EQ(run.h.desktop.messages.size(), 1u) << commandLine;
        EXPECT_EQ(run.h.desktop.messages[0].text,
                  "Brasmoor recorded its directory as /home/player/hostgame, which is not a "
                  "Windows path (such as C:\\Games\\Brasmoor or \\\\server\\share\\Brasmoor): "
                  "nothing can be installed there. Run Brasmoor once so that it records where it "
                  "is.");
        EXPECT_EQ(run.h.desktop.messages[0].icon, MessageIcon::Critical);
        EXPECT_EQ(run.h.Form().fxs_characterGroup->Caption(), "Game Directory NOT found.");
        EXPECT_FALSE(run.h.Form().cmd_install->Enabled());
        EXPECT_EQ(run.h.files.Directories(), before);
        EXPECT_TRUE(run.h.files.copies.empty());
        EXPECT_TRUE(run.h.files.staleTemporaryCleanups.empty());
        EXPECT_TRUE(run.h.files.locks.empty());
    }
}

TEST(Installation, FailedCopiesAreReportedAndTheRunGoesOn) {
    InstallRun run({"opponent2.dta", "P5tPlace.txt", "Greet5.tlk", "p5Win.bmp", "Sword.wav"});
    run.h.files.copyFailures[FakeFileSystem::Key(kGame + "p5\\Text\\Greet5.tlk")] =
        std::make_error_code(std::errc::no_space_on_device);
    EXPECT_EQ(run.StartAndInstall(), std::nullopt);
    EXPECT_TRUE(run.Installed("p5\\Pics\\p5Win.bmp"));
    EXPECT_TRUE(run.Installed("Wave\\Sword.wav"));
    EXPECT_EQ(run.h.Form().fxs_characterGroup->Caption(), "Installation incomplete.");
    EXPECT_EQ(run.h.Form().fxs_characterGroup->Style(), ShapeControl::kFailedStyle);
    ASSERT_EQ(run.h.desktop.messages.size(), 1u);
    EXPECT_EQ(run.h.desktop.messages[0].icon, MessageIcon::Critical);
    EXPECT_NE(run.h.desktop.messages[0].text.find("Greet5.tlk: No space left on device"),
              Text::npos);
    EXPECT_TRUE(run.h.Form().cmd_install->Enabled());
}

TEST(Installation, ADirectoryThatCannotBeMadeIsTheReasonGiven) {
    InstallRun run({"opponent2.dta", "P5tPlace.txt", "Greet5.tlk"});
    const auto readOnly = std::make_error_code(std::errc::read_only_file_system);
    run.h.files.createFailures[FakeFileSystem::Key(kGame + "Data")] = readOnly;
    run.h.files.createFailures[FakeFileSystem::Key(kGame + "p5")] = readOnly;
    EXPECT_EQ(run.StartAndInstall(), std::nullopt);
    ASSERT_EQ(run.h.desktop.messages.size(), 1u);
    const Text& text = run.h.desktop.messages[0].text;
    for (const char* name : {"opponent2.dta", "P5tPlace.txt", "Greet5.tlk"}) {
        EXPECT_NE(text.find(Text(name) + ": its folder could not be made: " + readOnly.message()),
                  Text::npos)
            << name << "\n"
            << text;
    }
}

TEST(Installation, AMissingWaveDirectoryIsNamedAsTheReasonAndIsNeverCreated) {
    InstallRun run({"opponent2.dta", "P5tPlace.txt", "Sword.wav", "Axe.wav"}, false);
    run.h.files.AddDirectory(kGame);
    run.h.process.commandLine = "/cgi";
    EXPECT_EQ(run.h.Start(), 1);
    EXPECT_FALSE(run.h.files.HasDirectory(kGame + "Wave"));
    EXPECT_EQ(run.h.Form().fxs_characterGroup->Caption(), "Installation incomplete.");
    ASSERT_EQ(run.h.desktop.messages.size(), 1u);
    for (const char* wave : {"Axe.wav", "Sword.wav"}) {
        EXPECT_NE(
            run.h.desktop.messages[0].text.find(Text(wave) + ": the game's Wave folder is missing"),
            Text::npos)
            << run.h.desktop.messages[0].text;
    }
}

TEST(Installation, AGameDirectoryThatDoesNotExistGetsNoTreeAndEndsWithStatusThree) {
    for (const Text commandLine : {"", "/cgi"}) {
        InstallRun run({"opponent2.dta", "P5tPlace.txt", "Sword.wav"}, false);
        run.h.process.commandLine = commandLine;
        const auto before = run.h.files.Directories();
        EXPECT_EQ(commandLine.empty() ? run.StartAndInstall() : run.h.Start(), 3) << commandLine;
        EXPECT_EQ(run.h.Form().fxs_characterGroup->Caption(),
                  "Brasmoor is located in: C:\\Games\\Brasmoor\\");
        EXPECT_EQ(run.h.files.Directories(), before);
        EXPECT_TRUE(run.h.files.copies.empty());
        ASSERT_EQ(run.h.desktop.messages.size(), 1u);
        EXPECT_EQ(run.h.desktop.messages[0].text,
                  "The game directory C:\\Games\\Brasmoor\\ does not exist. The game may have "
                  "been moved or uninstalled: run Brasmoor once so that it records where it is.");
        EXPECT_EQ(run.h.desktop.messages[0].icon, MessageIcon::Critical);
    }
}

TEST(Installation, SettingsThatCannotBeReadEndWithStatusFiveBeforeAnything) {
    for (const Text commandLine : {"", "/cgi"}) {
        InstallRun run({"opponent2.dta", "P5tPlace.txt"});
        run.h.settings.failure = "/home/u/.wine/user.reg: is not a regular file";
        run.h.process.commandLine = commandLine;
        const auto before = run.h.files.Directories();
        EXPECT_EQ(run.h.Start(), 5) << commandLine;
        ASSERT_EQ(run.h.desktop.messages.size(), 1u);
        EXPECT_EQ(run.h.desktop.messages[0].text,
                  "The settings in which Brasmoor records its directory cannot be read: "
                  "/home/u/.wine/user.reg: is not a regular file");
        EXPECT_EQ(run.h.desktop.messages[0].icon, MessageIcon::Critical);
        EXPECT_FALSE(run.h.Window().Visible());
        EXPECT_EQ(run.h.files.Directories(), before);
        EXPECT_TRUE(run.h.files.copies.empty());
    }
}

TEST(Installation, TheBoxNamesTenFailuresAndStandardErrorEveryOne) {
    for (const Text commandLine : {"", "/cgi"}) {
        InstallRun run({"opponent2.dta", "P5tPlace.txt"}, false);
        run.h.files.AddDirectory(kGame);
        std::vector<Text> expected;
        for (int i = 0; i < 24; ++i) {
            const Text name = "Wave" + NumberText(10 + i) + ".wav";
            run.h.files.AddFile(Text(kPackDir) + "/" + name);
            expected.push_back("cginstall: not installed: " + name +
                               ": the game's Wave folder is missing");
        }
        run.h.process.commandLine = commandLine;
        EXPECT_EQ(commandLine.empty() ? run.StartAndInstall() : run.h.Start(),
                  commandLine.empty() ? std::nullopt : std::optional(1));
        EXPECT_EQ(run.h.process.errorLines, expected);
        ASSERT_EQ(run.h.desktop.messages.size(), 1u);
        const Text& text = run.h.desktop.messages[0].text;
        EXPECT_TRUE(text.starts_with("These files could not be installed:\n\nWave10.wav: "))
            << text;
        EXPECT_NE(text.find("Wave19.wav"), Text::npos);
        EXPECT_EQ(text.find("Wave20.wav"), Text::npos);
        EXPECT_TRUE(text.ends_with("\n... and 14 more.\n\nThe full list is on standard error." +
                                   kRecordNamed))
            << text;
    }
}

TEST(Installation, TheBoxNamesTheFoldersThatCouldNotBeWritten) {
    InstallRun run({"opponent2.dta", "AddInfo5.dta", "P5tPlace.txt", "Greet5.tlk", "P6tPlace.txt",
                    "p6Win.bmp"});
    const auto denied = std::make_error_code(std::errc::permission_denied);
    // A folder that takes no file, and one in which no folder can be made.
    run.h.files.copyFailures[FakeFileSystem::Key(kGame + "Data\\opponent2.dta")] = denied;
    run.h.files.copyFailures[FakeFileSystem::Key(kGame + "Data\\AddInfo5.dta")] = denied;
    run.h.files.AddDirectory(kGame + "p6");
    run.h.files.createFailures[FakeFileSystem::Key(kGame + "p5")] =
        std::make_error_code(std::errc::read_only_file_system);
    // A pack file that cannot be read says nothing of its folder.
    run.h.files.unreadableFiles.insert(FakeFileSystem::Key(Text(kPackDir) + "/p6Win.bmp"));
    EXPECT_EQ(run.StartAndInstall(), std::nullopt);
    ASSERT_EQ(run.h.desktop.messages.size(), 1u);
    const Text& text = run.h.desktop.messages[0].text;
    EXPECT_NE(text.find("\np6Win.bmp: "), Text::npos) << text;
    EXPECT_TRUE(
        text.ends_with("\n\nThese folders could not be written: c:/games/brasmoor/data, "
                       "c:/games/brasmoor.\nThe full list is on standard error." +
                       kRecordNamed))
        << text;

    InstallRun one({"opponent2.dta", "P5tPlace.txt"});
    one.h.files.copyFailures[FakeFileSystem::Key(kGame + "p5\\Pos\\p5TPlace.txt")] =
        std::make_error_code(std::errc::no_space_on_device);
    EXPECT_EQ(one.StartAndInstall(), std::nullopt);
    ASSERT_EQ(one.h.desktop.messages.size(), 1u);
    EXPECT_TRUE(one.h.desktop.messages[0].text.ends_with(
        "\n\nThe folder c:/games/brasmoor/p5/pos could not be written.\nThe full list is on "
        "standard error." +
        kRecordNamed))
        << one.h.desktop.messages[0].text;
}

TEST(Installation, AFailingFlushMakesTheRunIncomplete) {
    InstallRun run({"opponent2.dta", "P5tPlace.txt"});
    run.h.files.flushFailure = std::make_error_code(std::errc::io_error);
    run.h.process.commandLine = "/cgi";
    EXPECT_EQ(run.h.Start(), 1);
    EXPECT_EQ(run.h.Form().fxs_characterGroup->Caption(), "Installation incomplete.");
    ASSERT_EQ(run.h.desktop.messages.size(), 1u);
    EXPECT_NE(run.h.desktop.messages[0].text.find("(all files): could not be written to the disk"),
              Text::npos);
}

TEST(Installation, ACopyTheFlushFindsUnwrittenIsNamedAsNotInstalled) {
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        InstallRun run({"opponent2.dta", "P5tPlace.txt", "Sword.wav", "Shield.wav"});
        run.h.process.environment["CGINSTALL_COPY_THREADS"] = NumberText(threads);
        run.h.files.beforeCopy = [&](const Text& target) {
            if (target.ends_with("Sword.wav")) {
                run.h.files.unwrittenCopies.push_back(
                    {target, std::make_error_code(std::errc::io_error)});
            }
            return std::error_code();
        };
        run.h.process.commandLine = "/cgi";
        EXPECT_EQ(run.h.Start(), 1);
        EXPECT_EQ(run.h.Form().fxs_characterGroup->Caption(), "Installation incomplete.");
        ASSERT_EQ(run.h.desktop.messages.size(), 1u);
        EXPECT_EQ(run.h.desktop.messages[0].text,
                  "These files could not be installed:\n\nSword.wav: could not be written to the "
                  "disk: " +
                      std::make_error_code(std::errc::io_error).message() +
                      "\n\nThe full list is on standard error." + kRecordNamed);
    }
}

TEST(Installation, AFlushFailingWhenNothingWasWrittenIsNoFailureOfItsOwn) {
    InstallRun run({"opponent2.dta", "P5tPlace.txt", "Sword.wav"}, false);
    run.h.files.AddDirectory(kGame);
    run.h.files.createFailures[FakeFileSystem::Key(kGame + "Data")] =
        std::make_error_code(std::errc::read_only_file_system);
    run.h.files.createFailures[FakeFileSystem::Key(kGame + "p5")] =
        std::make_error_code(std::errc::read_only_file_system);
    run.h.files.flushFailure = std::make_error_code(std::errc::no_such_file_or_directory);
    run.h.process.commandLine = "/cgi";
    EXPECT_EQ(run.h.Start(), 6);
    ASSERT_EQ(run.h.desktop.messages.size(), 1u);
    EXPECT_EQ(run.h.desktop.messages[0].text.find("(all files)"), Text::npos)
        << run.h.desktop.messages[0].text;
}

TEST(Installation, NamesThatCouldLeaveTheirDirectoryAreSkippedAndReported) {
    for (const Text name : {"..\\..\\evil.wav", "a\\b5.tlk", "AddInfo/../x.dta", "..", "."}) {
        InstallRun run({"opponent2.dta", "P5tPlace.txt"});
        run.h.files.extraListedNames = {name};
        run.h.process.commandLine = "/cgi";
        const auto ended = run.h.Start();
        for (const auto& [source, target] : run.h.files.copies) {
            EXPECT_EQ(target.find(".."), Text::npos) << target;
            if (name.size() > 2) {
                EXPECT_EQ(source.find(name), Text::npos) << source;
            }
        }
        if (name.size() > 2) {
            EXPECT_EQ(ended, 1) << name;
            ASSERT_FALSE(run.h.desktop.messages.empty()) << name;
            EXPECT_NE(run.h.desktop.messages.back().text.find(name), Text::npos);
        }
    }
}

TEST(Installation, EntriesThatAreNoFilesUnderInstalledNamesAreReported) {
    InstallRun run({"opponent2.dta", "P5tPlace.txt"});
    for (const char* entry : {"Sounds.wav", "p5Fifo.bmp", "Archive", "p6TPlace.txt"}) {
        run.h.files.AddEntry(Text(kPackDir) + "/" + entry, EntryKind::Other);
    }
    run.h.files.AddEntry(Text(kPackDir) + "/p5Env.wav", EntryKind::LinkOutside);
    EXPECT_EQ(run.StartAndInstall(), std::nullopt);
    EXPECT_EQ(run.h.Form().fxs_characterGroup->Caption(), "Installation incomplete.");
    ASSERT_EQ(run.h.desktop.messages.size(), 1u);
    const Text& text = run.h.desktop.messages[0].text;
    for (const char* entry : {"Sounds.wav", "p5Fifo.bmp", "p6TPlace.txt"}) {
        EXPECT_NE(text.find(Text(entry) + ": it is not a regular file"), Text::npos) << entry;
    }
    EXPECT_NE(text.find("p5Env.wav: it links outside the pack"), Text::npos) << text;
    EXPECT_EQ(text.find("Archive"), Text::npos);
    EXPECT_FALSE(run.Installed("p5\\Voice\\p5Env.wav"));
    // Nothing to copy, so nothing counted: only 100 at the end.
    EXPECT_EQ(run.h.ProgressShown(), (std::vector<int>{100}));
}

TEST(Installation, FoldersInThePackAreNoPackFiles) {
    InstallRun run({"opponent2.dta", "P5tPlace.txt", "Sword.wav"});
    for (const char* folder : {"Extra.wav", "p5Folder.bmp", "AddInfoOld.dta"}) {
        run.h.files.AddDirectory(Text(kPackDir) + "/" + folder);
    }
    EXPECT_EQ(run.StartAndInstall(), std::nullopt);
    EXPECT_EQ(run.h.Form().fxs_characterGroup->Caption(), "Installation Complete.");
    EXPECT_TRUE(run.h.desktop.messages.empty());
}

TEST(Installation, EndingDuringTheRunLeavesWhatWasCopiedAndExitsWithFour) {
    InstallRun run({"opponent2.dta", "P5tPlace.txt", "P6tPlace.txt", "Greet5.tlk"});
    // One copy at a time, so that nothing is copied ahead of what the window shows.
    run.h.process.environment["CGINSTALL_COPY_THREADS"] = "1";
    ASSERT_EQ(run.h.Start(), std::nullopt);
    // At the yield after the talk file's copy: the window may also answer while it waits
    // for a copy, so the yields are not counted.
    run.h.desktop.pendingEvents = [&] {
        if (run.Installed("p5\\Text\\Greet5.tlk")) {
            dynamic_cast<HeadlessButton&>(*run.h.Form().cmd_end).Click();
        }
    };
    EXPECT_EQ(run.h.Click(run.h.Form().cmd_install), 4);
    EXPECT_TRUE(run.Installed("p5\\Text\\Greet5.tlk"));
    EXPECT_FALSE(run.Installed("p6\\Pos\\p6TPlace.txt"));

    InstallRun closing({"opponent2.dta", "P5tPlace.txt"});
    ASSERT_EQ(closing.h.Start(), std::nullopt);
    closing.h.desktop.pendingEvents = [&] { closing.h.Window().Close(); };
    EXPECT_EQ(closing.h.Click(closing.h.Form().cmd_install), 4);
}

TEST(Installation, EndAfterARunTellsTheWriterThatTheProgramIsEnding) {
    // With no copy under way the writer still removes what the copies shared.
    InstallRun run({"opponent2.dta", "P5tPlace.txt"});
    EXPECT_EQ(run.StartAndInstall(), std::nullopt);
    EXPECT_FALSE(run.h.files.cancelled);
    EXPECT_EQ(run.h.Click(run.h.Form().cmd_end), 0);
    EXPECT_TRUE(run.h.files.cancelled);
}

// The final flush lasts as long as a slow device takes: the window answers meanwhile, and
// End, Escape or the close box end the program there and then, telling what is not known.
TEST(Installation, EndingDuringTheFinalFlushEndsAtOnceAndSaysTheFilesAreNotConfirmed) {
    for (const auto& end : std::vector<std::function<void(FormHarness&)>>{
             [](FormHarness& h) { dynamic_cast<HeadlessButton&>(*h.Form().cmd_end).Click(); },
             [](FormHarness& h) { h.Window().PressEscape(); },
             [](FormHarness& h) { h.Window().Close(); },
         }) {
        InstallRun run({"opponent2.dta", "P5tPlace.txt"});
        FormHarness& h = run.h;
        std::atomic<bool> flushing = false;
        std::atomic<bool> cutShort = false;
        h.files.beforeFlush = [&] {
            flushing = true;
            const auto start = std::chrono::steady_clock::now();
            while (!h.files.cancelled &&
                   std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            cutShort = h.files.cancelled.load();
        };
        ASSERT_EQ(h.Start(), std::nullopt);
        h.desktop.pendingEvents = [&] {
            if (flushing) {
                end(h);
            }
        };
        EXPECT_EQ(h.Click(h.Form().cmd_install), 4);
        EXPECT_TRUE(cutShort) << "the window did not answer during the flush";
        EXPECT_TRUE(run.Installed("p5\\Pos\\p5TPlace.txt"));
        EXPECT_EQ(h.process.errorLines,
                  std::vector<Text>{"cginstall: ended before the disk confirmed the installation: "
                                    "every file copied is in place, but the system may still be "
                                    "writing some of them to the disk"});
    }
}

TEST(Installation, TheButtonCannotStartASecondRunDuringARun) {
    InstallRun run({"opponent2.dta", "P5tPlace.txt"});
    ASSERT_EQ(run.h.Start(), std::nullopt);
    int runs = 0;
    run.h.desktop.pendingEvents = [&] {
        EXPECT_FALSE(run.h.Form().cmd_install->Enabled());
        ++runs;
        dynamic_cast<HeadlessButton&>(*run.h.Form().cmd_install).Click();
    };
    EXPECT_EQ(run.h.Click(run.h.Form().cmd_install), std::nullopt);
    EXPECT_EQ(std::count(run.h.files.copies.begin(), run.h.files.copies.end(),
                         run.h.files.copies.front()),
              1);
}

TEST(Installation, AClickDuringActivationsYieldInstallsThereAndThen) {
    InstallRun run({"opponent2.dta", "P5tPlace.txt"});
    bool clicked = false;
    run.h.desktop.pendingEvents = [&] {
        if (!clicked && !run.h.desktop.inMessageBox) {
            clicked = true;
            dynamic_cast<HeadlessButton&>(*run.h.Form().cmd_install).Click();
            EXPECT_FALSE(run.h.Form().Label1->Visible());
        }
    };
    EXPECT_EQ(run.h.Start(), std::nullopt);
    EXPECT_TRUE(run.Installed("p5\\Pos\\p5TPlace.txt"));
    EXPECT_TRUE(run.h.Form().Label1->Visible());
}

TEST(Installation, NamesInTheFailureBoxCannotForgeLines) {
    InstallRun run({"opponent2.dta", "P5tPlace.txt"});
    run.h.files.extraListedNames = {"Bad\nInstallation Complete.\x1b[2J.wav"};
    EXPECT_EQ(run.StartAndInstall(), std::nullopt);
    ASSERT_EQ(run.h.desktop.messages.size(), 1u);
    const Text& text = run.h.desktop.messages[0].text;
    EXPECT_NE(text.find("\nBad\\nInstallation Complete.\\x1B[2J.wav: "), Text::npos) << text;
    EXPECT_EQ(text.find('\x1b'), Text::npos);
}

TEST(Installation, AHeadlessRunEndsWithItsCaptionAndTheGameDirectory) {
    InstallRun run({"opponent2.dta", "P5tPlace.txt", "Sword.wav"});
    run.h.process.commandLine = "/cgi";
    EXPECT_EQ(run.h.Start(), 0);
    const Text log = run.h.desktop.log.str();
    const Text ending = "Progress: 100%\nInstallation Complete.\nGame directory: " +
                        *run.h.files.ToHostPath(kGame) + "\n";
    EXPECT_TRUE(log.ends_with(ending)) << log;
}

TEST(ExitStatus, TellsNothingInstalledFromSomeInstalled) {
    using Outcome = FileResult::Outcome;
    const struct {
        std::vector<Outcome> files;
        bool writeFailure;
        ExitStatus status;
    } cases[] = {
        {{Outcome::Installed, Outcome::Replaced}, false, ExitStatus::Installed},
        {{Outcome::Installed, Outcome::Failed}, false, ExitStatus::InstalledWithFailures},
        {{Outcome::Skipped, Outcome::Replaced}, false, ExitStatus::InstalledWithFailures},
        {{Outcome::Installed}, true, ExitStatus::InstalledWithFailures},
        {{Outcome::Failed, Outcome::Skipped}, false, ExitStatus::NothingInstalled},
        {{Outcome::Failed}, false, ExitStatus::NothingInstalled},
    };
    for (const auto& c : cases) {
        InstallationResult result;
        for (const Outcome outcome : c.files) {
            result.files.push_back({"f", outcome, {}, {}});
        }
        if (c.writeFailure) {
            result.writeFailure = "I/O error";
        }
        EXPECT_EQ(ExitStatusAfter(&result), c.status) << c.files.size() << c.writeFailure;
    }
    EXPECT_EQ(ExitStatusAfter(nullptr), ExitStatus::Installed);
}

enum class Failing { None, Some, All };

TEST(ExitStatus, AnInteractiveRunEndsWithItsLastInstallationsOutcome) {
    const auto endAfter = [](Failing failing, const std::function<void(FormHarness&)>& end) {
        InstallRun run({"opponent2.dta", "P5tPlace.txt", "Sword.wav"});
        if (failing != Failing::None) {
            run.h.files.copyFailures[FakeFileSystem::Key(kGame + "Wave\\Sword.wav")] =
                std::make_error_code(std::errc::io_error);
        }
        if (failing == Failing::All) {
            run.h.files.createFailures[FakeFileSystem::Key(kGame + "Data")] =
                std::make_error_code(std::errc::permission_denied);
            run.h.files.createFailures[FakeFileSystem::Key(kGame + "p5")] =
                std::make_error_code(std::errc::permission_denied);
        }
        EXPECT_EQ(run.StartAndInstall(), std::nullopt);
        try {
            end(run.h);
        } catch (const ProgramEnded& ended) {
            return ended.status;
        }
        return -1;
    };
    const std::function<void(FormHarness&)> ends[] = {
        [](FormHarness& h) { dynamic_cast<HeadlessButton&>(*h.Form().cmd_end).Click(); },
        [](FormHarness& h) { h.Window().PressEscape(); },
        [](FormHarness& h) { h.Window().Close(); },
    };
    for (const auto& end : ends) {
        EXPECT_EQ(endAfter(Failing::All, end), 6);
        EXPECT_EQ(endAfter(Failing::Some, end), 1);
        EXPECT_EQ(endAfter(Failing::None, end), 0);
    }
}

// A pack of many counted files, some of which cannot be installed: a copy fails, a
// folder cannot be made, a link leads out of the pack.
struct BusyRun {
    explicit BusyRun(int threads) : run({"opponent2.dta", "P5tPlace.txt", "P6tPlace.txt"}) {
        for (int i = 0; i < 30; ++i) {
            for (const Text& name : {"p5a" + NumberText(i) + ".bmp", "p6v" + NumberText(i) + ".wav",
                                     "Hall" + NumberText(i) + ".wav"}) {
                run.h.files.AddFile(Text(kPackDir) + "/" + name, name);
            }
        }
        run.h.files.AddEntry(Text(kPackDir) + "/p5Link.bmp", EntryKind::LinkOutside);
        run.h.files.copyFailures[FakeFileSystem::Key(kGame + "p5\\Pics\\p5a7.bmp")] =
            std::make_error_code(std::errc::io_error);
        run.h.files.createFailures[FakeFileSystem::Key(kGame + "p6\\Voice")] =
            std::make_error_code(std::errc::read_only_file_system);
        run.h.process.environment["CGINSTALL_COPY_THREADS"] = NumberText(threads);
    }

    InstallRun run;
};

// What a copy throws (a failure of memory, say) reaches the window's thread, on which the
// windowing system called the handler: nothing beyond the handler may see it.
TEST(CopyThreads, AFailureThrownByACopyStopsTheRunTellsTheUserAndEndsWithStatusFive) {
    for (const int threads : {1, 4}) {
        for (const Text commandLine : {"", "/cgi"}) {
            BusyRun busy(threads);
            busy.run.h.process.commandLine = commandLine;
            busy.run.h.files.beforeCopy = [](const Text& target) {
                if (target.ends_with("p5a3.bmp")) {
                    throw std::runtime_error("out of memory");
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return std::error_code();
            };
            std::optional<int> status;
            EXPECT_NO_THROW(status = busy.run.StartAndInstall()) << threads << commandLine;
            EXPECT_EQ(status, 5) << threads << commandLine;
            ASSERT_EQ(busy.run.h.desktop.messages.size(), 1u) << threads << commandLine;
            EXPECT_EQ(busy.run.h.desktop.messages[0].text,
                      "The installation stopped at an unexpected failure: out of memory");
            EXPECT_EQ(busy.run.h.desktop.messages[0].icon, MessageIcon::Critical);
            EXPECT_EQ(busy.run.h.process.errorLines,
                      std::vector<Text>{"cginstall: the installation stopped at an unexpected "
                                        "failure: out of memory"});
            // The copies under way, on their own threads even one at a time, were told to
            // give up.
            EXPECT_TRUE(busy.run.h.files.cancelled) << threads << commandLine;
        }
    }
}

// Each copy takes its own while, so that copies side by side end in another order than
// they began.
std::error_code UnevenlySlow(const Text& target) {
    std::this_thread::sleep_for(std::chrono::microseconds(std::hash<Text>{}(target) % 800));
    return {};
}

TEST(CopyThreads, TheWindowShowsWhatOneCopyAtATimeShows) {
    struct Shown {
        std::optional<int> status;
        std::string log;
        std::vector<Text> messages;
        std::map<std::string, std::string> files;
        bool operator==(const Shown&) const = default;
    };
    const auto install = [](int threads) {
        BusyRun busy(threads);
        busy.run.h.files.beforeCopy = UnevenlySlow;
        Shown shown;
        shown.status = busy.run.StartAndInstall();
        shown.log = busy.run.h.desktop.log.str();
        for (const ShownMessage& message : busy.run.h.desktop.messages) {
            shown.messages.push_back(message.text);
        }
        shown.files = busy.run.h.files.Files();
        return shown;
    };
    const Shown oneAtATime = install(1);
    ASSERT_EQ(oneAtATime.messages.size(), 1u);
    ASSERT_NE(oneAtATime.messages[0].find("p5a7.bmp"), Text::npos) << oneAtATime.messages[0];
    for (const int threads : {2, 4, 8}) {
        const Shown sideBySide = install(threads);
        EXPECT_EQ(sideBySide.log, oneAtATime.log) << threads;
        EXPECT_TRUE(sideBySide == oneAtATime) << threads;
    }
}

TEST(CopyThreads, EndingMidBatchStopsEveryCopyBeforeTheProgramEnds) {
    for (const auto& end : std::vector<std::function<void(FormHarness&)>>{
             [](FormHarness& h) { dynamic_cast<HeadlessButton&>(*h.Form().cmd_end).Click(); },
             [](FormHarness& h) { h.Window().PressEscape(); },
             [](FormHarness& h) { h.Window().Close(); },
         }) {
        BusyRun busy(4);
        FormHarness& h = busy.run.h;
        h.files.beforeCopy = [](const Text&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return std::error_code();
        };
        ASSERT_EQ(h.Start(), std::nullopt);
        int yields = 0;
        h.desktop.pendingEvents = [&] {
            if (++yields == 12) {
                end(h);
            }
        };
        EXPECT_EQ(h.Click(h.Form().cmd_install), 4);
        EXPECT_TRUE(h.files.cancelled);
        // The workers are gone: nothing is copied once the program has ended.
        const std::size_t copied = h.files.copies.size();
        EXPECT_LT(copied, 90u);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(h.files.copies.size(), copied);
    }
}

// The window answers while one copy goes on for long (a huge file), one copy at a time
// or several: End, Escape and the close box reach it and end the program.
TEST(CopyThreads, EndingDuringOneLongCopyEndsItWhateverTheThreads) {
    for (const int threads : {1, 4}) {
        for (const auto& end : std::vector<std::function<void(FormHarness&)>>{
                 [](FormHarness& h) { dynamic_cast<HeadlessButton&>(*h.Form().cmd_end).Click(); },
                 [](FormHarness& h) { h.Window().PressEscape(); },
                 [](FormHarness& h) { h.Window().Close(); },
             }) {
            SCOPED_TRACE(threads);
            InstallRun run({"opponent2.dta", "P5tPlace.txt", "Huge.wav"});
            FormHarness& h = run.h;
            h.process.environment["CGINSTALL_COPY_THREADS"] = NumberText(threads);
            // The huge copy lasts until it is cancelled, or gives up after a long while.
            std::atomic<bool> hugeUnderWay = false;
            std::atomic<bool> cutShort = false;
            h.files.beforeCopy = [&](const Text& target) {
                if (target.find("Huge.wav") == Text::npos) {
                    return std::error_code();
                }
                hugeUnderWay = true;
                const auto start = std::chrono::steady_clock::now();
                while (!h.files.cancelled &&
                       std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                cutShort = h.files.cancelled.load();
                return std::make_error_code(std::errc::operation_canceled);
            };
            ASSERT_EQ(h.Start(), std::nullopt);
            h.desktop.pendingEvents = [&] {
                if (hugeUnderWay) {
                    end(h);
                }
            };
            EXPECT_EQ(h.Click(h.Form().cmd_install), 4);
            EXPECT_TRUE(cutShort) << "the window did not answer during the copy";
        }
    }
}

TEST(CopyThreads, ACopyThatFindsTheDiskFullOrNoDescriptorFreeBesideOthersIsMadeAgainAlone) {
    for (const std::errc error : {std::errc::no_space_on_device, std::errc::too_many_files_open,
                                  std::errc::too_many_files_open_in_system}) {
        SCOPED_TRACE(std::make_error_code(error).message());
        BusyRun busy(4);
        busy.run.h.files.copyFailures.clear();
        busy.run.h.files.createFailures.clear();
        // Room, or descriptors, for one new file at a time.
        std::atomic<int> underWay = 0;
        busy.run.h.files.beforeCopy = [&](const Text&) {
            const bool crowded = ++underWay > 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --underWay;
            return crowded ? std::make_error_code(error) : std::error_code();
        };
        EXPECT_EQ(busy.run.StartAndInstall(), std::nullopt);
        ASSERT_EQ(busy.run.h.desktop.messages.size(), 1u);
        // Only the link out of the pack is left out.
        EXPECT_EQ(busy.run.h.desktop.messages[0].text,
                  "These files could not be installed:\n\np5Link.bmp: it links outside the "
                  "pack\n\nThe full list is on standard error." +
                      kRecordNamed);
    }
}

TEST(CopyThreads, HowManyCopiesRunAtOnce) {
    const struct {
        std::optional<std::string> asked;
        bool rotating;
        int threads;
        // How many the writer has the open files for.
        int most = 64;
    } cases[] = {
        {std::nullopt, false, kCopyThreads},
        {std::nullopt, true, 1},
        {"1", false, 1},
        {"8", true, 8},
        {"64", false, 64},
        // Not a count: the program's own choice.
        {"0", true, 1},
        {"65", false, kCopyThreads},
        {"-2", false, kCopyThreads},
        {"4x", false, kCopyThreads},
        {"", false, kCopyThreads},
        {" 2", false, kCopyThreads},
        // Few descriptors free.
        {std::nullopt, false, 3, 3},
        {"8", false, 2, 2},
        {std::nullopt, false, 1, 0},
    };
    for (const auto& one : cases) {
        FakeProcess process;
        if (one.asked) {
            process.environment["CGINSTALL_COPY_THREADS"] = *one.asked;
        }
        FakeFileSystem files;
        files.rotatingDisk = one.rotating;
        files.mostCopiesAtOnce = one.most;
        EXPECT_EQ(CopyThreadsFor(process, files, kGame), one.threads)
            << one.asked.value_or("(unset)") << (one.rotating ? " rotating" : "") << " most "
            << one.most;
    }
}

}  // namespace
}  // namespace cg::testing
