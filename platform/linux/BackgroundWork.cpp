#include "platform/linux/BackgroundWork.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

namespace cg {

namespace {

// Each file waiting for its check holds a descriptor; beyond this many the caller checks
// one itself, so a slow device cannot exhaust the process's descriptors.
constexpr std::size_t kMostPendingDescriptors = 64;
// Each queued removal holds a replaced file's space until it is done.
constexpr std::size_t kMostPendingRemovals = 64;
// Removals run side by side, each waiting for its discards; writebacks go one at a time,
// which measured faster (bench/README.md).
constexpr std::size_t kMostThreads = 8;
// How often a wait looks whether to give up: whoever asks it to cannot wake it.
constexpr auto kLookForGivingUpEvery = std::chrono::milliseconds(10);

// What sync_file_range gives where it cannot wait for this file's writeback.
bool WritebackWaitUnsupported(int error) {
    return error == ENOSYS || error == EINVAL || error == ESPIPE;
}

}  // namespace

BackgroundWork::BackgroundWork(SystemCalls& calls)
    : calls_(calls), mostDescriptors_(kMostPendingDescriptors) {}

BackgroundWork::~BackgroundWork() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    threads_.End();
}

void BackgroundWork::SetMostDescriptors(std::size_t most) {
    std::lock_guard lock(mutex_);
    mostDescriptors_ = std::min(most, kMostPendingDescriptors);
}

void BackgroundWork::WriteOut(int fd, std::string name, Check check) {
    std::unique_lock lock(mutex_);
    // At the limit the caller checks the oldest file itself, which gives its descriptor
    // back: the device has had the longest time for it.
    Task oldest;
    if (pendingDescriptors_ >= mostDescriptors_ && TakeOldestWrite(oldest)) {
        ++working_;
        lock.unlock();
        Do(oldest);
        lock.lock();
        --working_;
        Done(oldest);
    }
    int duplicate = -1;
    if (pendingDescriptors_ < mostDescriptors_) {
        duplicate = calls_.Duplicate(fd);
        pendingDescriptors_ += duplicate >= 0 ? 1 : 0;
    }
    if (duplicate < 0) {
        lock.unlock();
        const bool written = DataWritten(fd, check);
        const int error = errno;
        lock.lock();
        if (!written) {
            failures_.push_back({std::move(name), {error, std::generic_category()}});
        }
        return;
    }
    lock.unlock();
    Add({.kind = Task::Kind::Start, .fd = duplicate, .path = std::move(name), .check = check});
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
    Add({.kind = Task::Kind::Remove, .fd = -1, .path = std::move(path)});
}

void BackgroundWork::Add(Task task) {
    {
        std::lock_guard lock(mutex_);
        const bool removal = task.kind == Task::Kind::Remove;
        // Another thread for a removal that would find every thread busy; writebacks
        // need only one.
        if (threads_.Count() == 0 || (removal && threads_.Count() < kMostThreads &&
                                      pending_.size() + working_ >= threads_.Count())) {
            threads_.Start(1, [this] { Run(); });
        }
        if (threads_.Count() > 0) {
            pending_.push_back(std::move(task));
            wake_.notify_one();
            return;
        }
        ++working_;
    }
    // No thread at all: the caller's own, through to the check.
    Do(task);
    if (task.kind == Task::Kind::Check) {
        Do(task);
    }
    std::lock_guard lock(mutex_);
    --working_;
    Done(task);
}

bool BackgroundWork::Wait(const std::atomic<bool>& giveUp) {
    std::unique_lock lock(mutex_);
    while (!idle_.wait_for(lock, kLookForGivingUpEvery, [this] {
        return pending_.empty() && started_.empty() && working_ == 0;
    })) {
        if (giveUp) {
            return false;
        }
    }
    return true;
}

void BackgroundWork::WaitForRemovals() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pendingRemovals_ == 0; });
}

bool BackgroundWork::ReleaseDescriptors() {
    std::unique_lock lock(mutex_);
    const bool held = pendingDescriptors_ > 0;
    Task task;
    while (TakeOldestWrite(task)) {
        ++working_;
        lock.unlock();
        Do(task);
        lock.lock();
        --working_;
        Done(task);
    }
    return held;
}

std::vector<BackgroundWork::Failure> BackgroundWork::TakeFailures() {
    std::lock_guard lock(mutex_);
    return std::exchange(failures_, {});
}

std::size_t BackgroundWork::Removed() {
    std::lock_guard lock(mutex_);
    return removed_;
}

bool BackgroundWork::TakeOldestWrite(Task& task) {
    if (!started_.empty()) {
        task = std::move(started_.front());
        started_.pop_front();
        return true;
    }
    const auto write = std::find_if(pending_.begin(), pending_.end(), [](const Task& queued) {
        return queued.kind != Task::Kind::Remove;
    });
    if (write == pending_.end()) {
        return false;
    }
    task = std::move(*write);
    task.kind = Task::Kind::Check;
    pending_.erase(write);
    return true;
}

bool BackgroundWork::TakeNext(Task& task) {
    const auto next = std::find_if(pending_.begin(), pending_.end(), [this](const Task& queued) {
        return queued.kind == Task::Kind::Remove || !writingBack_;
    });
    if (next != pending_.end()) {
        task = std::move(*next);
        pending_.erase(next);
        return true;
    }
    // Nothing new to start: the oldest written file is checked meanwhile.
    if (!writingBack_ && !started_.empty()) {
        task = std::move(started_.front());
        started_.pop_front();
        return true;
    }
    return false;
}

bool BackgroundWork::DataWritten(int fd, Check check) {
    if (check == Check::Writeback) {
        if (calls_.WaitForWriteback(fd) == 0) {
            return true;
        }
        if (!WritebackWaitUnsupported(errno)) {
            return false;
        }
    }
    return calls_.Fdatasync(fd) == 0;
}

void BackgroundWork::Do(Task& task) {
    switch (task.kind) {
        case Task::Kind::Remove:
            calls_.Unlink(task.path.c_str());
            return;
        case Task::Kind::Start:
            // fdatasync both writes and waits: nothing to start before it.
            if (task.check == Check::Writeback) {
                calls_.StartWriteback(task.fd);
            }
            task.kind = Task::Kind::Check;
            return;
        case Task::Kind::Check: {
            const bool written = DataWritten(task.fd, task.check);
            const int error = errno;
            calls_.Close(task.fd);
            task.fd = -1;
            if (!written) {
                std::lock_guard lock(mutex_);
                failures_.push_back({task.path, {error, std::generic_category()}});
            }
            return;
        }
    }
}

void BackgroundWork::Done(const Task& task) {
    if (task.kind == Task::Kind::Remove) {
        --pendingRemovals_;
        ++removed_;
        idle_.notify_all();
    } else if (task.fd < 0) {
        --pendingDescriptors_;
        idle_.notify_all();
    } else {
        // Started, its check to come.
        started_.push_back(task);
    }
}

void BackgroundWork::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        Task task;
        bool found = false;
        wake_.wait(lock, [&] {
            found = TakeNext(task);
            return stopping_ || found;
        });
        // Stopping: what is left is another thread's writebacks to come.
        if (!found) {
            return;
        }
        const bool writeback = task.kind != Task::Kind::Remove;
        writingBack_ = writingBack_ || writeback;
        ++working_;
        lock.unlock();
        Do(task);
        lock.lock();
        --working_;
        writingBack_ = writingBack_ && !writeback;
        Done(task);
        if (!pending_.empty() || !started_.empty()) {
            // A writeback held back may go now.
            wake_.notify_one();
        } else if (working_ == 0) {
            idle_.notify_all();
        }
    }
}

}  // namespace cg
