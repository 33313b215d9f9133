#include "platform/linux/BackgroundWork.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/linux/HostTempDirectory.h"
#include "tests/support/FaultySystemCalls.h"

namespace cg::testing {
namespace {

using cg::testing::FaultySystemCalls;

namespace fs = std::filesystem;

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
                work.Wait();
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
    work.Wait();

    const std::vector<std::string> paths = MakeFiles(tmp, 3);
    fs::create_directory(tmp.Path("directory"));
    work.Remove(paths[0]);
    work.Remove(tmp.Path("directory"));
    work.Remove(tmp.Path("never-there"));
    work.Remove(paths[1]);
    work.Wait();
    EXPECT_FALSE(fs::exists(paths[0]));
    EXPECT_TRUE(fs::is_directory(tmp.Path("directory")));
    EXPECT_FALSE(fs::exists(paths[1]));
    EXPECT_TRUE(fs::exists(paths[2]));

    // Still taking work after it went idle.
    work.Remove(paths[2]);
    work.Wait();
    EXPECT_FALSE(fs::exists(paths[2]));
}

TEST(BackgroundWorkTest, WritebackRunsOnADuplicateOrAtOnceWithoutOne) {
    for (const bool duplicates : {true, false}) {
        SCOPED_TRACE(duplicates ? "duplicated" : "no descriptor to spare");
        HostTempDirectory tmp;
        FaultySystemCalls calls;
        calls.duplicate.error = duplicates ? 0 : EMFILE;
        BackgroundWork work(calls);
        const std::size_t openBefore = OpenDescriptors();
        for (int i = 0; i < 200; ++i) {
            const int fd = calls.Open(tmp.Path("f" + std::to_string(i)).c_str(),
                                      O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "data", 4), 4);
            work.StartWriteback(fd);
            // The caller's descriptor is its own to close at once.
            ASSERT_EQ(calls.Close(fd), 0);
        }
        if (!duplicates) {
            EXPECT_EQ(calls.writebackOfCreatedFiles, 200);
        }
        work.Wait();
        EXPECT_EQ(calls.writebackOfCreatedFiles, 200);
        EXPECT_EQ(OpenDescriptors(), openBefore);
    }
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
            work.StartWriteback(fd);
            calls.Close(fd);
            work.Remove(path);
        }
        work.Wait();
        EXPECT_EQ(work.Removed(), paths.size());
    }
    EXPECT_TRUE(fs::is_empty(tmp.Path()));
    EXPECT_GE(removals.most.load(), 2);
    EXPECT_EQ(writebacks.most.load(), 1);
}

}  // namespace
}  // namespace cg::testing
