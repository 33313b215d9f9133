// Installations onto file systems that behave unlike a local disk, mounted for the test
// (root only).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/DiskInstallation.h"
#include "tests/reliability/InstallerProcess.h"
#include "tests/reliability/Mounts.h"
#include "tests/reliability/PackFiles.h"
#include "tests/reliability/TreeFiles.h"
#include "tests/support/FaultySystemCalls.h"

namespace cg::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = std::size_t{1} << 20;

class MountedFileSystems : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "mounting needs root";
        }
    }

    // Writes every pack file with `size` bytes of the given seed.
    void WritePack(std::size_t size, unsigned seed) {
        for (const auto& file : kGroupTwoFiles) {
            demo::WriteFileBytes(installation_.Pack() / file.name, PatternBytes(size, seed++));
            ::chmod((installation_.Pack() / file.name).c_str(), 0777);
        }
    }

    void ExpectThePackInstalled() const {
        for (const auto& file : kGroupTwoFiles) {
            const fs::path target = installation_.Game() / file.target;
            EXPECT_TRUE(fs::exists(target) &&
                        demo::ReadFileBytes(target) ==
                            demo::ReadFileBytes(installation_.Pack() / file.name))
                << file.target;
        }
        EXPECT_EQ(TemporariesUnder(installation_.Game()), std::vector<std::string>{});
    }

    // The game's tree moved onto a fresh tmpfs at the game directory.
    void MoveGameOntoTmpfs(const std::string& size) {
        const fs::path saved = installation_.Root() / "game-before";
        fs::rename(installation_.Game(), saved);
        fs::create_directory(installation_.Game());
        mounts_.push_back(Mount::Tmpfs(installation_.Game(), size));
        ASSERT_TRUE(mounts_.back().Mounted()) << "could not mount on " << installation_.Game();
        fs::copy(saved, installation_.Game(), fs::copy_options::recursive);
    }

    // The game's tree moved onto ext4 on a loop device whose image lies on a tmpfs with
    // room for `room` only, while ext4 believes it has far more.
    void MoveGameOntoExt4WithRoomFor(const std::string& room) {
        const fs::path saved = installation_.Root() / "game-before";
        const fs::path backing = installation_.Root() / "backing";
        fs::rename(installation_.Game(), saved);
        fs::create_directory(installation_.Game());
        fs::create_directory(backing);
        mounts_.push_back(Mount::Tmpfs(backing, room));
        ASSERT_TRUE(mounts_.back().Mounted()) << "could not mount on " << backing;
        mounts_.push_back(Mount::Ext4OnLoop(installation_.Game(), backing / "game.img", "256M"));
        if (!mounts_.back().Mounted()) {
            GTEST_SKIP() << "no loop device or mkfs.ext4 here";
        }
        fs::copy(saved, installation_.Game(), fs::copy_options::recursive);
        ::sync();
    }

    testing::FaultySystemCalls calls_;
    DiskInstallation installation_{calls_};
    std::vector<Mount> mounts_;
};

// FAT, exFAT and many FUSE and network mounts refuse mode changes; cp copies there.
TEST_F(MountedFileSystems, AFileSystemThatRefusesModeChangesTakesTheCopies) {
    if (std::system("command -v bindfs >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "bindfs is not installed";
    }
    // A view of the game's tree over itself.
    mounts_.push_back(Mount::Bindfs(installation_.Game(), "--chmod-deny"));
    ASSERT_TRUE(mounts_.back().Mounted()) << "bindfs could not mount";
    WritePack(1000, 1);
    EXPECT_EQ(installation_.Run(), 0) << installation_.MessageText();
    ExpectThePackInstalled();
    // The pack came off a FAT stick (every file 0777); umask 022 is the common one.
    struct stat info {};
    ASSERT_EQ(::stat((installation_.Game() / "Wave/Theme.wav").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0002, 0u) << "world-writable";
}

// The room is looked at before anything is written: the real program leaves a game's
// tree that the pack would not fit in as it was, and tells how much it needs and how much
// is free, as its dry run does.
TEST_F(MountedFileSystems, WhatWouldNotFitIsRefusedBeforeAnythingIsWritten) {
    MoveGameOntoTmpfs("1m");
    WritePack(256 * 1024, 1);
    const auto before = Snapshot(installation_.Game());
    for (const char* argument : {"--dry-run", "/cgi"}) {
        const RunResult run = RunInstaller(installation_.Pack(), {argument},
                                           {{"WINEPREFIX", installation_.Prefix().string()},
                                            {"HOME", installation_.Root().string()}});
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.ended.status, 1) << argument << "\n" << run.output;
        EXPECT_NE(run.output.find("There is not enough free space"), std::string::npos)
            << argument << "\n"
            << run.output;
        EXPECT_NE(run.output.find(" bytes are free."), std::string::npos) << run.output;
        EXPECT_TRUE(Snapshot(installation_.Game()) == before) << argument << " wrote to the game";
    }
}

// A re-install of the same pack keeps nothing and copies nothing, so on a nearly full disk
// it needs no room at all.
TEST_F(MountedFileSystems, AReinstallOfTheSamePackOntoANearlyFullDiskCopiesNothing) {
    const std::size_t size = 4 * kMiB;
    // The game's own tree, all the pack once, and room for one more file.
    MoveGameOntoTmpfs(std::to_string((std::size(kGroupTwoFiles) + 1) * size + kMiB));
    WritePack(size, 1);
    ASSERT_EQ(installation_.Run(), 0) << installation_.MessageText();
    ExpectThePackInstalled();

    EXPECT_EQ(installation_.Run(), 0) << installation_.MessageText();
    ExpectThePackInstalled();
}

// A changed pack over its own earlier installation keeps none of the earlier files, and
// replaced files are removed in the background; when the disk runs full, the copy waits
// for them, so that a re-install needs no more room than cp and mv.
TEST_F(MountedFileSystems, AReinstallOntoANearlyFullDiskNeedsNoMoreRoomThanCpAndMv) {
    const std::size_t size = 4 * kMiB;
    // The game's own tree, all the pack once, and room for one more file.
    MoveGameOntoTmpfs(std::to_string((std::size(kGroupTwoFiles) + 1) * size + kMiB));
    WritePack(size, 1);
    ASSERT_EQ(installation_.Run(), 0) << installation_.MessageText();
    ExpectThePackInstalled();

    // A slow device: each removal of a replaced file takes a while.
    calls_.beforeUnlink = [] { std::this_thread::sleep_for(std::chrono::milliseconds(40)); };
    WritePack(size, 100);
    EXPECT_EQ(installation_.Run(), 0) << installation_.MessageText();
    calls_.beforeUnlink = nullptr;
    ExpectThePackInstalled();
}

// The device fails the writes of files the kernel took while another process's syncfs
// collects the file system's report of each failure: "Installation Complete." still means
// every file is on the disk, and each file that is not is named.
TEST_F(MountedFileSystems, AFileWhoseDataCouldNotBeWrittenIsNamedWhoeverElseSyncs) {
    MoveGameOntoExt4WithRoomFor("20M");
    if (IsSkipped()) {
        return;
    }
    WritePack(4 * kMiB, 1);
    // Another process's `sync -f` on the same file system, again and again.
    std::atomic<bool> done = false;
    std::thread syncing([&] {
        while (!done) {
            const int fd = ::open(installation_.Game().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::syncfs(fd);
            ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    InstallerProcess process(
        installation_.Pack(), {"/cgi"},
        {{"WINEPREFIX", installation_.Prefix().string()}, {"HOME", installation_.Root().string()}});
    const auto ended = process.Wait(std::chrono::minutes(2));
    done = true;
    syncing.join();
    ASSERT_TRUE(ended) << "did not end by itself";
    const std::string output = process.Output();
    EXPECT_EQ(ended->status, 1) << output;
    EXPECT_EQ(output.find("Installation Complete."), std::string::npos) << output;

    // Some are named as files that did not reach the disk; any other is there, unless the
    // message says that none may be.
    std::size_t named = 0;
    const bool allSuspect = output.find("\n(all files): ") != std::string::npos;
    for (const auto& file : kGroupTwoFiles) {
        const std::string line = std::string("\n") + file.name + ": ";
        named +=
            output.find(line + "could not be written to the disk") != std::string::npos ? 1 : 0;
        if (allSuspect || output.find(line) != std::string::npos) {
            continue;
        }
        // What the page cache holds of a file is dropped, so it is read from the device.
        const fs::path target = installation_.Game() / file.target;
        const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << file.target;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
        EXPECT_TRUE(demo::ReadFileBytes(target) ==
                    demo::ReadFileBytes(installation_.Pack() / file.name))
            << file.target << " is not on the disk, and not named in:\n"
            << output;
    }
    // Unless ext4 gave up first and turned read-only (a slow run: its journal could not be
    // written before any file's data was), which refuses the later copies outright.
    if (output.find(std::error_code(EROFS, std::generic_category()).message()) ==
        std::string::npos) {
        EXPECT_GT(named, 0U) << output;
    }
}

// FUSE has no syncfs that writes its files: each file is flushed on its own, and one the
// file system could not keep is named.
TEST_F(MountedFileSystems, OnFuseEachFileIsFlushedAndOneThatFailsIsNamed) {
    const fs::path backing = installation_.Root() / "game-backing";
    fs::rename(installation_.Game(), backing);
    fs::create_directory(installation_.Game());
    mounts_.push_back(Mount::Fuse(installation_.Game(), CG_FAULTY_FUSE, "failing-fsync", backing));
    ASSERT_TRUE(mounts_.back().Mounted()) << "could not mount FUSE on " << installation_.Game();
    WritePack(1000, 1);
    InstallerProcess process(
        installation_.Pack(), {"/cgi"},
        {{"WINEPREFIX", installation_.Prefix().string()}, {"HOME", installation_.Root().string()}});
    const auto ended = process.Wait(std::chrono::minutes(2));
    ASSERT_TRUE(ended) << "did not end by itself";
    const std::string output = process.Output();
    // Not one file was kept: nothing was installed.
    EXPECT_EQ(ended->status, 6) << output;
    const std::string reason = "could not be written to the disk: " +
                               std::error_code(EIO, std::generic_category()).message();
    for (const auto& file : kGroupTwoFiles) {
        EXPECT_NE(output.find(std::string("\n") + file.name + ": " + reason), std::string::npos)
            << file.name << " not named in:\n"
            << output;
    }
}

// A disk far behind its writes: every file is in place long before the final flush is
// done, and an ending signal then ends the run at once, saying what is not yet confirmed.
TEST_F(MountedFileSystems, AnEndingSignalDuringTheFinalFlushEndsTheRunAtOnce) {
    const fs::path backing = installation_.Root() / "game-backing";
    fs::rename(installation_.Game(), backing);
    fs::create_directory(installation_.Game());
    mounts_.push_back(Mount::Fuse(installation_.Game(), CG_FAULTY_FUSE, "slow-fsync", backing));
    ASSERT_TRUE(mounts_.back().Mounted()) << "could not mount FUSE on " << installation_.Game();
    unsigned seed = 1;
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // Each run replaces the files of the one before.
        WritePack(1000, seed += 100);
        InstallerProcess process(installation_.Pack(), {"/cgi"},
                                 {{"WINEPREFIX", installation_.Prefix().string()},
                                  {"HOME", installation_.Root().string()}});
        // The run first rolls back the one the signal before ended during its flush, so a
        // target may go between a look and a read.
        const auto allInPlace = [&] {
            for (const auto& file : kGroupTwoFiles) {
                const fs::path target = installation_.Game() / file.target;
                try {
                    if (demo::ReadFileBytes(target) !=
                        demo::ReadFileBytes(installation_.Pack() / file.name)) {
                        return false;
                    }
                } catch (const std::exception&) {
                    return false;
                }
            }
            return true;
        };
        const auto waitStart = std::chrono::steady_clock::now();
        while (!allInPlace() && !process.Wait(std::chrono::milliseconds(5)) &&
               std::chrono::steady_clock::now() - waitStart < std::chrono::minutes(1)) {
        }
        // Eight files of ten seconds' flush each: the run is far from its end.
        ASSERT_FALSE(process.Wait(std::chrono::milliseconds(200))) << process.Output();
        ASSERT_TRUE(allInPlace()) << process.Output();
        const auto signalled = std::chrono::steady_clock::now();
        process.Signal(signal);
        const auto ended = process.Wait(std::chrono::minutes(2));
        const auto took = std::chrono::steady_clock::now() - signalled;
        ASSERT_TRUE(ended) << "did not end";
        EXPECT_EQ(ended->status, 4) << process.Output();
        // Generous for a loaded machine; the flush would take over a minute.
        EXPECT_LT(took, std::chrono::seconds(5))
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        EXPECT_NE(process.Output().find("cginstall: ended before the disk confirmed the "
                                        "installation: every file copied is in place, but the "
                                        "system may still be writing some of them to the "
                                        "disk\n"),
                  std::string::npos)
            << process.Output();
        EXPECT_EQ(process.Output().find("Installation Complete."), std::string::npos);
        ExpectThePackInstalled();
    }
}

}  // namespace
}  // namespace cg::testing
