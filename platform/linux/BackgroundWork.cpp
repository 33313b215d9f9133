#include "platform/linux/BackgroundWork.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace cg {

namespace {

// Each queued writeback holds a descriptor; beyond this many the caller does the work
// itself, so a slow device cannot exhaust the process's descriptors.
constexpr std::size_t kMostPendingDescriptors = 64;
// Each queued removal holds a replaced file's space until it is done.
constexpr std::size_t kMostPendingRemovals = 64;
// Removals run side by side, each waiting for its discards; writebacks go one at a time,
// which measured faster (bench/README.md).
constexpr std::size_t kMostThreads = 8;

}  // namespace

BackgroundWork::BackgroundWork(SystemCalls& calls) : calls_(calls) {}

BackgroundWork::~BackgroundWork() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void BackgroundWork::StartWriteback(int fd) {
    int duplicate = -1;
    {
        std::lock_guard lock(mutex_);
        if (pendingDescriptors_ < kMostPendingDescriptors) {
            duplicate = calls_.Duplicate(fd);
            pendingDescriptors_ += duplicate >= 0 ? 1 : 0;
        }
    }
    if (duplicate < 0) {
        calls_.StartWriteback(fd);
        return;
    }
    Add({.fd = duplicate, .path = {}});
}

void BackgroundWork::Remove(std::string path) {
    bool queued = false;
    {
        std::lock_guard lock(mutex_);
        if (pendingRemovals_ < kMostPendingRemovals) {
            ++pendingRemovals_;
            queued = true;
        }
    }
    if (!queued) {
        calls_.Unlink(path.c_str());
        std::lock_guard lock(mutex_);
        ++removed_;
        return;
    }
    Add({.fd = -1, .path = std::move(path)});
}

void BackgroundWork::Add(Task task) {
    {
        std::lock_guard lock(mutex_);
        const bool removal = task.fd < 0;
        // Another thread for a removal that would find every thread busy; writebacks
        // need only one.
        if (threads_.empty() || (removal && threads_.size() < kMostThreads &&
                                 pending_.size() + working_ >= threads_.size())) {
            try {
                threads_.emplace_back(&BackgroundWork::Run, this);
            } catch (const std::system_error&) {
                // At the process's limit of threads the ones there are do the work.
            }
        }
        if (!threads_.empty()) {
            pending_.push_back(std::move(task));
            wake_.notify_one();
            return;
        }
    }
    Do(task);
    std::lock_guard lock(mutex_);
    Done(task);
}

void BackgroundWork::Wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_.empty() && working_ == 0; });
}

std::size_t BackgroundWork::Removed() {
    std::lock_guard lock(mutex_);
    return removed_;
}

std::deque<BackgroundWork::Task>::iterator BackgroundWork::Next() {
    return std::find_if(pending_.begin(), pending_.end(),
                        [this](const Task& task) { return task.fd < 0 || !writingBack_; });
}

void BackgroundWork::Do(const Task& task) {
    if (task.fd >= 0) {
        calls_.StartWriteback(task.fd);
        calls_.Close(task.fd);
    } else {
        calls_.Unlink(task.path.c_str());
    }
}

void BackgroundWork::Done(const Task& task) {
    if (task.fd >= 0) {
        --pendingDescriptors_;
    } else {
        --pendingRemovals_;
        ++removed_;
    }
}

void BackgroundWork::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        auto next = pending_.end();
        wake_.wait(lock, [&] {
            next = Next();
            return stopping_ || next != pending_.end();
        });
        // Stopping: what is left is another thread's writebacks to come.
        if (next == pending_.end()) {
            return;
        }
        const Task task = std::move(*next);
        pending_.erase(next);
        const bool writeback = task.fd >= 0;
        writingBack_ = writingBack_ || writeback;
        ++working_;
        lock.unlock();
        Do(task);
        lock.lock();
        --working_;
        writingBack_ = writingBack_ && !writeback;
        Done(task);
        if (!pending_.empty()) {
            // A writeback held back may go now.
            wake_.notify_one();
        } else if (working_ == 0) {
            idle_.notify_all();
        }
    }
}

}  // namespace cg
