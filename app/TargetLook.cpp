/*
 * Finds out what the targets of a plan's copies hold before anything is copied, reading as few
 * files whole as it can. LookAtTargets makes a result and a job for each copy, and LookAtAll deals
 * the jobs out to pool threads, or does them itself when no thread starts. Each job writes only
 * its own result, so results need no lock; the mutex guards the count of running threads and the
 * kept exception.
 */
#include "app/TargetLook.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>

#include "app/Answering.h"
#include "app/FileContent.h"

namespace cg {

namespace {

// Borrows its result and its record line, so the vector and the map holding them must stay
// unchanged until the job is done.
struct Look {
    TargetLook* look;
    Text target;
    Text packFile;
    // As the pack's listing told it.
    std::uint64_t packSize;
    // The target's newest record line, if any.
    const RecordLine* recorded;
};

void LookAtOne(FileReader& disk, const Look& job) {
    TargetLook& look = *job.look;
    std::error_code error;
    look.there = disk.StatusOf(job.target, error);
    if (!look.there) {
        return;
    }
    // An empty identity proves nothing, so it never counts as a match and the file is read
    // instead.
    if (job.recorded != nullptr && !look.there->identity.empty() &&
        job.recorded->identity == look.there->identity &&
        job.recorded->content.size == look.there->size) {
        look.content = job.recorded->content;
        look.identity = look.there->identity;
    } else {
        look.content = ContentOfFile(disk, job.target, look.there, look.identity);
    }
    // A pack file changed since it was listed is read or not as listed: its content, read
    // whole, is what tells.
    if (job.packSize == look.there->size) {
        // A target of 400 bytes cannot equal a pack file listed at 500, so that read is spared.
        look.packContent = ContentOfFile(disk, job.packFile);
    }
}

// Each look on the first thread free; what one throws comes out here once all stopped.
void LookAtAll(FileReader& disk, const std::vector<Look>& jobs, int threads,
               std::atomic<bool>& stop, WorkerThreads& pool, const std::function<void()>& waiting) {
    struct Shared {
        std::atomic<std::size_t> next = 0;
        std::mutex mutex;
        std::condition_variable done;
        std::size_t running = 0;
        std::exception_ptr thrown;
    } shared;
    const auto work = [&] {
        try {
            while (!stop) {
                // The atomic increment gives each index to one thread; it may run past the end,
                // hence the check.
                const std::size_t i = shared.next++;
                if (i >= jobs.size()) {
                    break;
                }
                LookAtOne(disk, jobs[i]);
            }
        } catch (...) {
            std::lock_guard lock(shared.mutex);
            shared.thrown = std::current_exception();
            // The other threads finish the file they are on and take no more.
            stop = true;
        }
        std::lock_guard lock(shared.mutex);
        --shared.running;
        shared.done.notify_all();
    };
    // Three jobs on eight threads start three, and a count of zero still asks for one. Once
    // stopped, none start and the loop below returns at its first job.
    const std::size_t wanted =
        stop ? 0 : std::min(jobs.size(), static_cast<std::size_t>(std::max(threads, 1)));
    {
        std::lock_guard lock(shared.mutex);
        // Set before the start, because a thread may finish and count itself off before Start
        // returns. Those that never started are taken off afterwards.
        shared.running = wanted;
    }
    const std::size_t started = pool.Start(wanted, work);
    {
        std::lock_guard lock(shared.mutex);
        shared.running -= wanted - started;
    }
    if (started == 0) {
        auto answered = std::chrono::steady_clock::now();
        for (const Look& job : jobs) {
            if (stop) {
                return;
            }
            LookAtOne(disk, job);
            if (waiting && std::chrono::steady_clock::now() - answered >= kAnswerEvery) {
                waiting();
                answered = std::chrono::steady_clock::now();
            }
        }
        return;
    }
    try {
        std::unique_lock lock(shared.mutex);
        AwaitAnswering(lock, shared.done, waiting, [&] { return shared.running == 0; });
    } catch (...) {
        // What ended the wait may end the program: the reads under way finish first.
        stop = true;
        pool.End();
        throw;
    }
    pool.End();
    // No thread is left after End, so this needs no lock.
    if (shared.thrown) {
        std::rethrow_exception(shared.thrown);
    }
}

}  // namespace

std::vector<TargetLook> LookAtTargets(FileReader& disk, const InstallationPlan& plan,
                                      const Text& packDir,
                                      const std::map<Text, OwnFile, PathOrder>& newest,
                                      LookThreads& threads, const std::function<void()>& waiting) {
    std::vector<TargetLook> looks;
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        const InstallStep& step = plan.steps[i];
        if (step.action == InstallStep::Action::Copy && step.skipReason.empty()) {
            looks.push_back({i, {}, {}, {}, {}});
        }
    }
    // A second pass, since jobs point into looks and a growing vector would move its elements.
    std::vector<Look> jobs;
    for (TargetLook& look : looks) {
        const InstallStep& step = plan.steps[look.step];
        const Text target = TargetOf(step);
        const auto recorded = newest.find(target);
        jobs.push_back({&look, target, packDir + step.source, step.size,
                        recorded == newest.end() ? nullptr : &recorded->second.line});
    }
    LookAtAll(disk, jobs, threads.count_, threads.stop_, threads.pool_, waiting);
    return looks;
}

}  // namespace cg
