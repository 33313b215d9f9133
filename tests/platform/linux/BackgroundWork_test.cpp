#include "platform/linux/BackgroundWork.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/FaultySystemCalls.h"
#include "tests/support/HostTempDirectory.h"

namespace cg::testing {
namespace {

using cg::testing::FaultySystemCalls;

namespace fs = std::filesystem;

// Never set: a wait that sees everything done.
const std::atomic<bool> kGoOn = false;

std::vector<std::string> MakeFiles(const HostTempDirectory& tmp, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(tmp.Path("f" + std::to_string(i)));
        WriteFile(paths.back(), "x");
    }
    return paths;
}

std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST(BackgroundWorkTest, EveryFileHandedOverIsGoneAfterWaitOrDestruction) {
    for (const bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "wait" : "destroyed");
        HostTempDirectory tmp;
        FaultySystemCalls calls;
        const std::vector<std::string> paths = MakeFiles(tmp, 300);
        {
            BackgroundWork work(calls);
            for (const std::string& path : paths) {
                work.Remove(path);
            }
            if (wait) {
                work.Wait(kGoOn);
                EXPECT_TRUE(fs::is_empty(tmp.Path()));
            }
        }
        EXPECT_TRUE(fs::is_empty(tmp.Path()));
        EXPECT_EQ(calls.unlink.passed, paths.size());
    }
}

TEST(BackgroundWorkTest, WhatCannotBeRemovedIsLeftAndTheRestGoes) {
    HostTempDirectory tmp;
    FaultySystemCalls calls;
    BackgroundWork work(calls);
    work.Wait(kGoOn);

    const std::vector<std::string> paths = MakeFiles(tmp, 3);
    fs::create_directory(tmp.Path("directory"));
    work.Remove(paths[0]);
    work.Remove(tmp.Path("directory"));
    work.Remove(tmp.Path("never-there"));
    work.Remove(paths[1]);
    work.Wait(kGoOn);
    EXPECT_FALSE(fs::exists(paths[0]));
    EXPECT_TRUE(fs::is_directory(tmp.Path("directory")));
    EXPECT_FALSE(fs::exists(paths[1]));
    EXPECT_TRUE(fs::exists(paths[2]));

    // Still taking work after it went idle.
    work.Remove(paths[2]);
    work.Wait(kGoOn);
    EXPECT_FALSE(fs::exists(paths[2]));
}

// Opens, writes and hands over a new file for each path, closing the caller's descriptor
// at once as the copies do.
void WriteOutFiles(FaultySystemCalls& calls, BackgroundWork& work,
                   const std::vector<std::string>& paths, BackgroundWork::Check check,
                   const std::function<void()>& afterEach = {}) {
    for (const std::string& path : paths) {
        const int fd = calls.Open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "data", 4), 4);
        work.WriteOut(fd, path, check);
        ASSERT_EQ(calls.Close(fd), 0);
        if (afterEach) {
            afterEach();
        }
    }
}

// A device far behind its writes holds up neither an end (only removals leave names
// behind) nor a wait asked to give up.
TEST(BackgroundWorkTest, AStuckWritebackHoldsUpNeitherTheRemovalsNorAWaitThatGivesUp) {
    HostTempDirectory tmp;
    FaultySystemCalls calls;
    std::atomic<bool> release = false;
    std::atomic<bool> stuck = false;
    calls.beforeWriteback = [&] {
        stuck = true;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    BackgroundWork work(calls);
    WriteOutFiles(calls, work, MakeFiles(tmp, 2), BackgroundWork::Check::Writeback);
    while (!stuck) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    HostTempDirectory other;
    const std::vector<std::string> replaced = MakeFiles(other, 3);
    for (const std::string& path : replaced) {
        work.Remove(path);
    }
    work.WaitForRemovals();
    for (const std::string& path : replaced) {
        EXPECT_FALSE(fs::exists(path)) << path;
    }

    std::atomic<bool> giveUp = false;
    std::thread asker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        giveUp = true;
    });
    EXPECT_FALSE(work.Wait(giveUp));
    asker.join();
    EXPECT_EQ(calls.waitsOfCreatedFiles, 0);

    release = true;
    EXPECT_TRUE(work.Wait(kGoOn));
    EXPECT_EQ(calls.waitsOfCreatedFiles, 2);
}

TEST(BackgroundWorkTest, EveryFileWrittenOutIsCheckedOnADuplicateOrAtOnceWithoutOne) {
    for (const bool duplicates : {true, false}) {
        SCOPED_TRACE(duplicates ? "duplicated" : "no descriptor to spare");
        HostTempDirectory tmp;
        FaultySystemCalls calls;
        calls.duplicate.error = duplicates ? 0 : EMFILE;
        BackgroundWork work(calls);
        const std::size_t openBefore = OpenDescriptors();
        WriteOutFiles(calls, work, MakeFiles(tmp, 200), BackgroundWork::Check::Writeback);
        if (!duplicates) {
            EXPECT_EQ(calls.waitsOfCreatedFiles, 200);
        }
        work.Wait(kGoOn);
        EXPECT_EQ(calls.waitsOfCreatedFiles, 200);
        EXPECT_EQ(calls.fdatasyncsOfCreatedFiles, 0);
        EXPECT_EQ(OpenDescriptors(), openBefore);
        EXPECT_TRUE(work.TakeFailures().empty());
    }
}

// The check is the only place a write error of a file written out shows: another
// process's syncfs may have taken the file system's report of it.
TEST(BackgroundWorkTest, AFileWhoseDataCouldNotBeWrittenIsToldByName) {
    const struct {
        const char* name;
        BackgroundWork::Check check;
        FaultySystemCalls::Fault FaultySystemCalls::*fault;
    } cases[] = {
        {"writeback", BackgroundWork::Check::Writeback, &FaultySystemCalls::waitForWriteback},
        {"fdatasync", BackgroundWork::Check::Fsync, &FaultySystemCalls::fdatasync},
    };
    for (const auto& one : cases) {
        for (const std::size_t most : {std::size_t{64}, std::size_t{0}}) {
            SCOPED_TRACE(std::string(one.name) + (most == 0 ? ", checked at once" : ""));
            HostTempDirectory tmp;
            FaultySystemCalls calls;
            calls.*one.fault = {.error = EIO, .after = 3, .times = 2};
            BackgroundWork work(calls);
            work.SetMostDescriptors(most);
            const std::vector<std::string> paths = MakeFiles(tmp, 10);
            WriteOutFiles(calls, work, paths, one.check);
            work.Wait(kGoOn);
            std::vector<BackgroundWork::Failure> failures = work.TakeFailures();
            ASSERT_EQ(failures.size(), 2u);
            std::sort(failures.begin(), failures.end(),
                      [](const auto& a, const auto& b) { return a.name < b.name; });
            EXPECT_EQ(failures[0].name, paths[3]);
            EXPECT_EQ(failures[1].name, paths[4]);
            EXPECT_EQ(failures[0].error, std::error_code(EIO, std::generic_category()));
            EXPECT_TRUE(work.TakeFailures().empty());
            const int checks = one.check == BackgroundWork::Check::Fsync
                                   ? calls.fdatasyncsOfCreatedFiles
                                   : calls.waitsOfCreatedFiles;
            EXPECT_EQ(checks, 10);
        }
    }
}

TEST(BackgroundWorkTest, FilesWaitingForTheirCheckHoldNoMoreDescriptorsThanAllowed) {
    HostTempDirectory tmp;
    FaultySystemCalls calls;
    // A slow device, so that files wait.
    calls.beforeWriteback = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
    BackgroundWork work(calls);
    work.SetMostDescriptors(3);
    const std::size_t openBefore = OpenDescriptors();
    std::size_t mostOpen = 0;
    WriteOutFiles(calls, work, MakeFiles(tmp, 40), BackgroundWork::Check::Writeback,
                  [&] { mostOpen = std::max(mostOpen, OpenDescriptors()); });
    EXPECT_LE(mostOpen, openBefore + 3);
    work.ReleaseDescriptors();
    // At most the one a thread is checking stays open.
    EXPECT_LE(OpenDescriptors(), openBefore + 1);
    work.Wait(kGoOn);
    EXPECT_EQ(OpenDescriptors(), openBefore);
    EXPECT_EQ(calls.waitsOfCreatedFiles, 40);
    EXPECT_FALSE(work.ReleaseDescriptors());
}

// Each call of a kind counts itself while it runs, so the most at once show.
struct Overlap {
    std::atomic<int> now{0};
    std::atomic<int> most{0};

    // Holds the call until another of its kind runs beside it, or for the time given.
    void Enter(std::chrono::milliseconds hold) {
        const int running = ++now;
        int seen = most.load();
        while (seen < running && !most.compare_exchange_weak(seen, running)) {
        }
        const auto giveUp = std::chrono::steady_clock::now() + hold;
        while (most.load() < 2 && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        --now;
    }
};

TEST(BackgroundWorkTest, RemovalsRunSideBySideAndWritebacksOneAtATime) {
    HostTempDirectory tmp;
    FaultySystemCalls calls;
    Overlap removals;
    Overlap writebacks;
    calls.beforeUnlink = [&] { removals.Enter(std::chrono::milliseconds(300)); };
    calls.beforeWriteback = [&] { writebacks.Enter(std::chrono::milliseconds(20)); };
    const std::vector<std::string> paths = MakeFiles(tmp, 8);
    {
        BackgroundWork work(calls);
        for (const std::string& path : paths) {
            const int fd = calls.Open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
            ASSERT_GE(fd, 0);
            work.WriteOut(fd, path, BackgroundWork::Check::Writeback);
            calls.Close(fd);
            work.Remove(path);
        }
        work.Wait(kGoOn);
        EXPECT_EQ(work.Removed(), paths.size());
    }
    EXPECT_TRUE(fs::is_empty(tmp.Path()));
    EXPECT_GE(removals.most.load(), 2);
    EXPECT_EQ(writebacks.most.load(), 1);
}

}  // namespace
}  // namespace cg::testing
