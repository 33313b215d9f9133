#include "platform/linux/BackgroundWork.h"

#include <utility>

namespace cg {

namespace {

// Each queued writeback holds a descriptor; beyond this many the caller does the work
// itself, so a slow device cannot exhaust the process's descriptors.
constexpr std::size_t kMostPendingDescriptors = 64;
// Each queued removal holds a replaced file's space until it is done.
constexpr std::size_t kMostPendingRemovals = 64;

}  // namespace

BackgroundWork::BackgroundWork(SystemCalls& calls) : calls_(calls) {}

BackgroundWork::~BackgroundWork() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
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
        pending_.push_back(std::move(task));
        if (!thread_.joinable()) {
            thread_ = std::thread(&BackgroundWork::Run, this);
        }
    }
    wake_.notify_one();
}

void BackgroundWork::Wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_.empty() && !working_; });
}

std::size_t BackgroundWork::Removed() {
    std::lock_guard lock(mutex_);
    return removed_;
}

void BackgroundWork::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) {
            return;
        }
        const Task task = std::move(pending_.front());
        pending_.pop_front();
        working_ = true;
        lock.unlock();
        if (task.fd >= 0) {
            calls_.StartWriteback(task.fd);
            calls_.Close(task.fd);
        } else {
            calls_.Unlink(task.path.c_str());
        }
        lock.lock();
        working_ = false;
        if (task.fd >= 0) {
            --pendingDescriptors_;
        } else {
            --pendingRemovals_;
            ++removed_;
        }
        if (pending_.empty()) {
            idle_.notify_all();
        }
    }
}

}  // namespace cg
