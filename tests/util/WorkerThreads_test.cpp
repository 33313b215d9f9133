#include "util/WorkerThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace cg::testing {
namespace {

using namespace std::chrono_literals;

TEST(WorkerThreads, StartsThreadsThatRunSideBySideAndJoinsThemAtTheEnd) {
    constexpr std::size_t kThreads = 4;
    std::mutex mutex;
    std::condition_variable arrived;
    std::size_t waiting = 0;
    std::atomic<std::size_t> met{0};
    WorkerThreads threads;
    // Each waits for all the others: only threads running at once get past.
    EXPECT_EQ(
        threads.Start(kThreads,
                      [&] {
                          std::unique_lock lock(mutex);
                          ++waiting;
                          arrived.notify_all();
                          if (arrived.wait_for(lock, 10s, [&] { return waiting == kThreads; })) {
                              ++met;
                          }
                      }),
        kThreads);
    EXPECT_EQ(threads.Count(), kThreads);
    threads.End();
    EXPECT_EQ(met, kThreads);
    EXPECT_EQ(threads.Count(), 0u);
}

TEST(WorkerThreads, LeavesRunningThreadsBehindWhenToldTo) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        bool finished = false;
    };
    const auto shared = std::make_shared<Shared>();
    {
        WorkerThreads threads(WorkerThreads::AtEnd::LeaveRunning);
        ASSERT_EQ(threads.Start(1,
                                [shared] {
                                    std::unique_lock lock(shared->mutex);
                                    shared->changed.wait(lock, [&] { return shared->released; });
                                    shared->finished = true;
                                    shared->changed.notify_all();
                                }),
                  1u);
    }
    // The pool is gone while its thread still waits.
    std::unique_lock lock(shared->mutex);
    EXPECT_FALSE(shared->finished);
    shared->released = true;
    shared->changed.notify_all();
    EXPECT_TRUE(shared->changed.wait_for(lock, 10s, [&] { return shared->finished; }));
}

}  // namespace
}  // namespace cg::testing
