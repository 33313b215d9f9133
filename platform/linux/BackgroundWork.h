#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/SystemCalls.h"

namespace cg {

// The slow ends of copies, done on threads of their own so that the next copy need not
// wait for the device: handing a new file's data to the device (the call can block while
// the device's queue is full) and removing replaced files (ext4 mounted with discard
// waits for every freed extent, so removals side by side keep the device busy). Both are
// best effort: a failure surfaces at the final flush, or leaves a temporary file for the
// next clean-up.
class BackgroundWork {
  public:
    explicit BackgroundWork(SystemCalls& calls);
    ~BackgroundWork();

    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Starts writing the file open on fd to the device. Works on a duplicate of fd, so
    // the caller closes its own as usual.
    void StartWriteback(int fd);

    // Removes the file at path. Beyond a few removals pending the caller removes it
    // itself, so the space of replaced files the queue holds stays bounded.
    void Remove(std::string path);

    // Returns once everything handed over so far is done or given up.
    void Wait();

    // How many removals have been done so far.
    std::size_t Removed();

  private:
    struct Task {
        int fd = -1;
        std::string path;
    };

    void Add(Task task);
    void Run();
    // The first queued task a thread may take now.
    std::deque<Task>::iterator Next();
    void Do(const Task& task);
    // Counts a task done; under the lock.
    void Done(const Task& task);

    SystemCalls& calls_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Task> pending_;
    std::size_t pendingDescriptors_ = 0;
    std::size_t pendingRemovals_ = 0;
    std::size_t removed_ = 0;
    // Tasks being done, and whether one of them is a writeback.
    std::size_t working_ = 0;
    bool writingBack_ = false;
    bool stopping_ = false;
    // Started as the tasks need them, so a run that copies nothing starts no thread.
    std::vector<std::thread> threads_;
};

}  // namespace cg
