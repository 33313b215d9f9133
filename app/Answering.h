#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace cg {

// How long the calling thread waits for work of other threads (a copy, a flush, a look at
// the targets) before it lets the window answer: End must end the program at once,
// however long the work.
inline constexpr auto kAnswerEvery = std::chrono::milliseconds(20);

// Waits on done until it holds, calling waiting every kAnswerEvery. The lock is let go
// while waiting runs: it may stop the work waited for, or end the program.
template <class Done>
void AwaitAnswering(std::unique_lock<std::mutex>& lock, std::condition_variable& done,
                    const std::function<void()>& waiting, Done holds) {
    while (!done.wait_for(lock, kAnswerEvery, holds)) {
        if (waiting) {
            lock.unlock();
            waiting();
            lock.lock();
        }
    }
}

}  // namespace cg
