/*
 * Fills a pack with odd names, links, fifos, devices and files that change during the run, lets
 * the installer loose on it and compares two trees. The game's tree must match installed_, which
 * the constructor and Add fill and some tests extend by hand; the rest of the scratch directory
 * must equal a snapshot taken just before the run. So a test first prepares the pack, then takes
 * the snapshot, then runs and compares. Tests that must notice a hang, or act while files are
 * being copied, start the installer as a process of its own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "record/InstallationRecord.h"
#include "tests/reliability/DiskInstallation.h"
#include "tests/reliability/InstallerProcess.h"
#include "tests/reliability/TreeFiles.h"

namespace cg::testing {
namespace {

namespace fs = std::filesystem;

// A pack of group 2 whose game lives in the prefix of the installation, with the files
// every pack has; tests add the hostile ones. In memory where possible: what is tried
// here is names and kinds of file, and one test makes ten thousand files.
class HostilePack : public ::testing::Test {
  protected:
    HostilePack() : installation_(SystemCalls::Default(), {}, MemoryTemporaryDirectory()) {
        // The game's own files stay as they are.
        for (const auto& entry : fs::recursive_directory_iterator(installation_.Game())) {
            if (entry.is_regular_file()) {
                // Keys are relative to the game directory, the same form as the targets given to
                // Add, so old and new files are checked by one map.
                installed_[entry.path().lexically_relative(installation_.Game()).string()] =
                    demo::ReadFileBytes(entry.path());
            }
        }
        Add("opponent2.dta", "Data/opponent2.dta", std::string(512, '\0'));
        // Each player's file goes to that player's folder: p5TPlace.txt is expected at
        // p5/Pos/p5TPlace.txt.
        for (const char* player : {"5", "6", "7", "8"}) {
            const std::string name = std::string("p") + player + "TPlace.txt";
            Add(name, std::string("p") + player + "/Pos/" + name, "place " + name);
        }
        Add("Theme.wav", "Wave/Theme.wav", "theme");
    }

    // A pack file that must land at the target, relative to the game directory.
    void Add(const std::string& name, const std::string& target, const std::string& bytes) {
        demo::WriteFileBytes(installation_.Pack() / name, bytes);
        // A target the game already had gets the pack's bytes as its new expectation.
        installed_[target] = bytes;
    }

    // Everything but the game's tree, which is all an installation may change, and the
    // installer's own copy and output.
    std::map<std::string, std::string> OutsideTheGame() const {
        // The pack itself stays in the snapshot, so a run that alters or removes a pack file is
        // noticed too. The program is left out because it is put into the pack only when a run
        // starts, after the first snapshot.
        return SnapshotExcept(
            installation_.Root(),
            {installation_.Game().lexically_relative(installation_.Root()).string(),
             "installer-output.txt", "pack/cginstall"});
    }

    // Every file under the game directory must be one the pack installs there, whole and
    // a plain file; the installer's own folder of records aside.
    void ExpectOnlyTheInstalledFiles() const {
        // The comparison goes both ways: the first loop finds files that are unexpected or
        // altered, and seen lets the second find those that are missing.
        std::set<std::string> seen;
        for (const auto& entry : fs::recursive_directory_iterator(installation_.Game())) {
            const std::string relative =
                entry.path().lexically_relative(installation_.Game()).string();
            // A link to a directory is not skipped: the iterator does not descend into it, so it
            // is judged here as an entry of its own and fails.
            if ((entry.is_directory() && !entry.is_symlink()) ||
                relative.starts_with(std::string(kRecordFolder) + "/")) {
                continue;
            }
            seen.insert(relative);
            const auto expected = installed_.find(relative);
            if (expected == installed_.end()) {
                ADD_FAILURE() << "unexpected in the game's tree: " << relative;
            } else {
                EXPECT_TRUE(entry.is_regular_file() && !entry.is_symlink()) << relative;
                EXPECT_EQ(demo::ReadFileBytes(entry.path()), expected->second) << relative;
            }
        }
        for (const auto& [target, bytes] : installed_) {
            EXPECT_EQ(seen.count(target), 1U) << "not installed: " << target;
        }
        // The whole scratch directory is searched, since a temporary left beside the game would be
        // as wrong as one inside it.
        EXPECT_EQ(TemporariesUnder(installation_.Root()), std::vector<std::string>{});
    }

    DiskInstallation installation_;
    // Path relative to the game directory, mapped to the bytes the file must hold after the run.
    std::map<std::string, std::string> installed_;
};

TEST_F(HostilePack, OddNamesStayInTheGameTreeAndUnusableOnesAreReported) {
    // 2 + 249 + 4 = 255 bytes, the longest file name common Linux file systems take, so a
    // temporary name made by lengthening this one would not fit.
    const std::string longName = "p5" + std::string(249, 'x') + ".bmp";
    ASSERT_EQ(longName.size(), 255U);
    Add(longName, "p5/Pics/" + longName, "long");
    Add("p5\xFF\xFE\x80.bmp", "p5/Pics/p5\xFF\xFE\x80.bmp", "not UTF-8");
    Add("p5\nline.wav", "p5/Voice/p5\nline.wav", "newline voice");
    Add("Bad\nwave.wav", "Wave/Bad\nwave.wav", "newline wave");
    Add("p6..bmp", "p6/Pics/p6..bmp", "dots");
    Add("7..7.tlk", "p7/Text/7..7.tlk", "dots talk");
    // Names a Windows path would read as climbing out of the directory.
    const std::vector<std::string> unusable = {
        "p5\\..\\..\\..\\..\\..\\..\\escape.wav",
        "Up\\..\\..\\..\\..\\..\\..\\..\\escape.wav",
        "p6\\Pics.bmp",
        "a\\b5.tlk",
    };
    // Written without Add, so installed_ does not know them and a copy anywhere in the game's tree
    // fails the test. To Linux a backslash is an ordinary character, so each is a single file
    // directly in the pack.
    for (const std::string& name : unusable) {
        demo::WriteFileBytes(installation_.Pack() / name, "escape");
    }
    // Kept out of the unusable list: the test asks only that this file lands nowhere, not that it
    // is reported.
    demo::WriteFileBytes(installation_.Pack() / "..\\..\\..\\hidden.wav", "hidden");
    // Links out of the pack: a file's data stays where it is, a directory is no file.
    demo::WriteFileBytes(installation_.Outside() / "secret.bmp", "outside");
    fs::create_symlink(installation_.Outside() / "secret.bmp", installation_.Pack() / "p5link.bmp");
    // A link to a file of the pack is that file.
    demo::WriteFileBytes(installation_.Pack() / "P6Real.bmp", "inside");
    // The capital P still leads to the folder p6: the player's prefix counts in either case, while
    // the file keeps its own spelling.
    installed_["p6/Pics/P6Real.bmp"] = "inside";
    fs::create_symlink("P6Real.bmp", installation_.Pack() / "p6alias.bmp");
    installed_["p6/Pics/p6alias.bmp"] = "inside";
    // A directory named like a wave file, so that only its kind, not its name, can rule it out.
    fs::create_directories(installation_.Outside() / "folder.wav");
    fs::create_directory_symlink(installation_.Outside() / "folder.wav",
                                 installation_.Pack() / "p5folder.wav");
    fs::create_directory_symlink(installation_.Prefix() / "drive_c",
                                 installation_.Pack() / "Drive.wav");
    // Taken after the last change to the pack; earlier, the test's own files would count as
    // changes.
    const auto before = OutsideTheGame();

    EXPECT_EQ(installation_.Run(), 1);
    ASSERT_EQ(installation_.Messages().size(), 1U) << installation_.MessageText();
    const std::string& message = installation_.Messages()[0].text;
    for (const std::string& name : unusable) {
        // The leading newline ties the name to the start of a line of the message, so it cannot
        // match as the tail of a longer name.
        EXPECT_NE(message.find("\n" + name + ": "), std::string::npos)
            << name << " is not reported in:\n"
            << message;
    }
    EXPECT_NE(message.find("\np5link.bmp: it links outside the pack"), std::string::npos)
        << message;
    // Linked directories are passed over in silence, unlike the linked file p5link.bmp, which is
    // reported.
    for (const char* folder : {"p5folder.wav", "Drive.wav"}) {
        EXPECT_EQ(message.find(folder), std::string::npos) << message;
    }
    ExpectOnlyTheInstalledFiles();
    EXPECT_TRUE(OutsideTheGame() == before) << "something outside the game's tree changed";
}

TEST_F(HostilePack, FifosDevicesAndDeadLinksNeitherHangNorAreCopied) {
    // Opening a fifo for reading blocks until a writer comes, and none ever does here. The names
    // resemble those of different kinds of pack file.
    for (const char* name : {"p5fifo.wav", "Fifo.wav", "p6fifo.bmp", "8.tlk", "AddInfoFifo.dta"}) {
        ASSERT_EQ(::mkfifo((installation_.Pack() / name).c_str(), 0644), 0) << name;
    }
    // Devices can be made only with the right to; without it the fifos stand for them.
    ::mknod((installation_.Pack() / "p5null.wav").c_str(), S_IFCHR | 0644, makedev(1, 3));
    ::mknod((installation_.Pack() / "p7zero.bmp").c_str(), S_IFCHR | 0644, makedev(1, 5));
    fs::create_symlink(installation_.Root() / "nowhere.wav", installation_.Pack() / "p5gone.wav");
    // A link to itself, which the kernel gives up on with an error instead of resolving.
    fs::create_symlink("p6loop.wav", installation_.Pack() / "p6loop.wav");
    const auto before = OutsideTheGame();

    const RunResult run = RunInstaller(
        installation_.Pack(), {"/cgi"},
        {{"WINEPREFIX", installation_.Prefix().string()}, {"HOME", installation_.Root().string()}});
    ASSERT_FALSE(run.timedOut) << run.output;
    // The message is evaluated only when the assertion fails, which is when the signal has a value
    // to read.
    ASSERT_FALSE(run.ended.signal.has_value()) << "signal " << *run.ended.signal << run.output;
    // Either status will do, because this test is about not hanging and not copying; the reports
    // are checked in the next one.
    EXPECT_TRUE(run.ended.status == 0 || run.ended.status == 1) << run.output;
    ExpectOnlyTheInstalledFiles();
    EXPECT_TRUE(OutsideTheGame() == before) << "something outside the game's tree changed";
}

// Just one fifo and one dead link, neither of which needs special rights, so the exact wording can
// be demanded.
TEST_F(HostilePack, FilesThatAreNoRegularFilesAreReported) {
    const std::vector<std::string> odd = {"p5fifo.wav", "p5gone.wav"};
    ASSERT_EQ(::mkfifo((installation_.Pack() / odd[0]).c_str(), 0644), 0);
    fs::create_symlink(installation_.Root() / "nowhere.wav", installation_.Pack() / odd[1]);

    const std::optional<int> status = installation_.Run();
    const std::string message = installation_.MessageText();
    EXPECT_EQ(status, 1);
    for (const std::string& name : odd) {
        EXPECT_NE(message.find(name + ": it is not a regular file"), std::string::npos)
            << name << " not reported:\n"
            << message;
    }
}

// A real directory is ignored without complaint and the run ends with 0, whereas a fifo of a
// similar name makes it end with 1.
TEST_F(HostilePack, FoldersInThePackAreNoPackFiles) {
    fs::create_directories(installation_.Pack() / "Extra.wav");
    fs::create_directories(installation_.Pack() / "p5folder.bmp");
    EXPECT_EQ(installation_.Run(), 0) << installation_.MessageText();
    ExpectOnlyTheInstalledFiles();
}

TEST_F(HostilePack, TenThousandEntriesAreInstalledInOneRun) {
    for (int i = 0; i < 10000; ++i) {
        // Each file holds its own number, so contents swapped between two files would show.
        const std::string name = "Wave" + std::to_string(i) + ".wav";
        Add(name, "Wave/" + name, std::to_string(i));
    }
    // Text files that match no pack name; the run must still end with 0 and leave them out of the
    // game's tree.
    for (int i = 0; i < 500; ++i) {
        demo::WriteFileBytes(installation_.Pack() / ("readme" + std::to_string(i) + ".txt"),
                             "not installed");
    }
    EXPECT_EQ(installation_.Run(), 0) << installation_.MessageText();
    ExpectOnlyTheInstalledFiles();
}

// Pack files swapped for links out of the pack while a large installation runs: what was
// listed is copied, or reported as changed; what the links lead to never lands in the game.
TEST_F(HostilePack, PackFilesSwappedForLinksOutDuringTheRunAreNotFollowed) {
    constexpr int kWaves = 10000;
    demo::WriteFileBytes(installation_.Outside() / "secret.wav", "outside");
    // The second round runs on the installation the first one left, so the pack and the set of
    // known inodes are renewed each time.
    for (const int threads : {1, 6}) {
        SCOPED_TRACE(threads);
        for (int i = 0; i < kWaves; ++i) {
            const fs::path wave = installation_.Pack() / ("Wave" + std::to_string(i) + ".wav");
            // After the first round these names are links to secret.wav. Writing without removing
            // them would go through the link and change the outside file.
            fs::remove(wave);
            demo::WriteFileBytes(wave, "wave " + std::to_string(i));
        }
        // The game may already hold waves from the round before; knowing their inodes lets the
        // wait count only copies made by this run.
        const std::set<ino_t> previous = InodesUnder(installation_.Game());
        InstallerProcess process(installation_.Pack(), {"/cgi"},
                                 {{"WINEPREFIX", installation_.Prefix().string()},
                                  {"HOME", installation_.Root().string()},
                                  {kCopyThreadsVariable, std::to_string(threads)}});
        // Swapping begins only once at least one copy is under way; links put in place before the
        // pack is listed would test something else.
        ASSERT_TRUE(WaitForCopiesUnderWay(process, installation_.Game(), previous, 1))
            << process.Output();
        for (int i = kWaves - 1; i >= 0; --i) {
            const fs::path link = installation_.Pack() / "swap.tmp";
            fs::create_symlink(installation_.Outside() / "secret.wav", link);
            // The rename replaces the name in one step, so the installer finds either the file or
            // the link there, never a gap.
            fs::rename(link, installation_.Pack() / ("Wave" + std::to_string(i) + ".wav"));
        }
        const auto ended = process.Wait(std::chrono::minutes(2));
        ASSERT_TRUE(ended) << "did not end";
        EXPECT_EQ(ended->status, 1) << process.Output();
        EXPECT_NE(process.Output().find(": it changed while it was being copied"),
                  std::string::npos)
            << process.Output();
        int installed = 0;
        std::vector<std::string> wrong;
        for (int i = 0; i < kWaves; ++i) {
            const std::string name = "Wave" + std::to_string(i) + ".wav";
            const fs::path target = installation_.Game() / "Wave" / name;
            // A missing wave is fine, since it may have been swapped before its turn. Which ones
            // arrive differs from run to run, so ExpectOnlyTheInstalledFiles cannot be used here.
            if (fs::exists(target)) {
                ++installed;
                if (demo::ReadFileBytes(target) != "wave " + std::to_string(i)) {
                    wrong.push_back(name + ": " + demo::ReadFileBytes(target));
                }
            }
        }
        // Keeps the loop above from passing merely because it found no file to look at.
        EXPECT_GT(installed, 0);
        // front() is reached only when the check fails, and then wrong is not empty.
        EXPECT_EQ(wrong.size(), 0U) << wrong.front();
        EXPECT_EQ(TemporariesUnder(installation_.Root()), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace cg::testing
