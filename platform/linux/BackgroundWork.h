#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/linux/SystemCalls.h"
#include "util/WorkerThreads.h"

namespace cg {

// The slow ends of copies, done on threads of their own so that the next copy need not
// wait for the device: writing a new file's data to the device and making sure it got
// there (the calls can block while the device's queue is full), and removing replaced
// files (ext4 mounted with discard waits for every freed extent, so removals side by side
// keep the device busy). A removal that fails leaves a temporary file for the next
// clean-up; a file whose data could not be written is kept for TakeFailures.
class BackgroundWork {
  public:
    // How a file's data is made sure to be on the device.
    enum class Check {
        // Wait for its writeback: a syncfs of the file system does the rest.
        Writeback,
        // fdatasync, where the file system's syncfs cannot be relied on (FUSE, network
        // file systems).
        Fsync,
    };

    struct Failure {
        std::string name;
        std::error_code error;
    };

    explicit BackgroundWork(SystemCalls& calls);
    ~BackgroundWork();

    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Starts writing the data of the file open on fd to the device and checks later that
    // it got there, on a duplicate of fd: the kernel tells a failed write to every open
    // file that was open when it happened, once each, so the error is this file's own
    // whoever else asked for it first. The caller closes its own fd as usual. With no
    // descriptor to spare the check waits for an earlier file, or is made at once on fd.
    void WriteOut(int fd, std::string name, Check check);

    // Removes the file at path. Beyond a few removals pending the caller removes it
    // itself, so the space of replaced files the queue holds stays bounded.
    void Remove(std::string path);

    // Returns once everything handed over so far is done or given up, true; or false
    // soon after giveUp is set, the work going on.
    bool Wait(const std::atomic<bool>& giveUp);

    // Returns once every removal handed over so far is done, whatever writebacks are still
    // to come: those the kernel goes on with once the program has ended.
    void WaitForRemovals();

    // The most descriptors the files waiting for their check may hold at once.
    void SetMostDescriptors(std::size_t most);

    // Checks at once every queued file that holds a descriptor, so the descriptors come
    // back; whether any was held.
    bool ReleaseDescriptors();

    // The files whose data could not be written, since the last call.
    std::vector<Failure> TakeFailures();

    // How many removals have been done so far.
    std::size_t Removed();

  private:
    struct Task {
        enum class Kind { Remove, Start, Check } kind = Kind::Remove;
        int fd = -1;
        // The file to remove, or the name of the file written out.
        std::string path;
        BackgroundWork::Check check = BackgroundWork::Check::Writeback;
    };

    void Add(Task task);
    void Run();
    // The first queued task a thread may take now, moved out of the queues.
    bool TakeNext(Task& task);
    // Takes the file written out longest ago; under the lock.
    bool TakeOldestWrite(Task& task);
    // Does a task; a written file whose writeback was only started is queued for its check.
    void Do(Task& task);
    // Counts a task done; under the lock.
    void Done(const Task& task);
    // Makes sure the data of the file open on fd is on the device; false with errno set
    // when it is not.
    bool DataWritten(int fd, Check check);

    SystemCalls& calls_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    // Removals and writebacks not started yet, in the order they came.
    std::deque<Task> pending_;
    // Written files whose writeback was started, waiting for their check.
    std::deque<Task> started_;
    std::vector<Failure> failures_;
    std::size_t mostDescriptors_;
    std::size_t pendingDescriptors_ = 0;
    std::size_t pendingRemovals_ = 0;
    std::size_t removed_ = 0;
    // Tasks being done, and whether one of them is a writeback or a check.
    std::size_t working_ = 0;
    bool writingBack_ = false;
    bool stopping_ = false;
    // Started as the tasks need them, so a run that copies nothing starts no thread.
    WorkerThreads threads_;
};

}  // namespace cg
