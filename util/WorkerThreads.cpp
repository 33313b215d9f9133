#include "util/WorkerThreads.h"

#include <system_error>

namespace cg {

std::size_t WorkerThreads::Start(std::size_t count, const std::function<void()>& work) {
    std::size_t started = 0;
    try {
        for (; started < count; ++started) {
            threads_.emplace_back(work);
        }
    } catch (const std::system_error&) {
        // At the limit of threads: the ones there are do the work.
    }
    return started;
}

void WorkerThreads::End() {
    for (std::thread& thread : threads_) {
        if (atEnd_ == AtEnd::Join) {
            thread.join();
        } else {
            thread.detach();
        }
    }
    threads_.clear();
}

}  // namespace cg
