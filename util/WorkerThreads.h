#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace cg {

// Threads that each run the work they were started with. A process or a container at its
// limit of threads starts fewer than asked, or none: that is no failure, the work falls to
// the threads there are, and with none to the caller's own thread. Not safe to share
// between threads without a lock of the owner's.
class WorkerThreads {
  public:
    // What becomes of the threads still running when the pool is ended.
    enum class AtEnd {
        Join,
        // Left to end on their own, for work that may never return (a read on a stalled
        // mount): such work must own whatever it uses.
        LeaveRunning,
    };

    explicit WorkerThreads(AtEnd atEnd = AtEnd::Join) : atEnd_(atEnd) {}
    ~WorkerThreads() { End(); }

    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Starts up to count more threads running work, stopping at the first that cannot
    // start; how many did.
    std::size_t Start(std::size_t count, const std::function<void()>& work);

    // How many threads were started and not yet ended.
    std::size_t Count() const { return threads_.size(); }

    // Joins or leaves every thread, as the pool was made to.
    void End();

  private:
    AtEnd atEnd_;
    std::vector<std::thread> threads_;
};

}  // namespace cg
