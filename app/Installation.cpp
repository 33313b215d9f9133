#include "app/Installation.h"

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace cg {

namespace {

// How far the copies may run ahead of the plan's order, per thread: enough that none
// waits while the window catches up, few enough that an end leaves little done unseen.
constexpr std::size_t kCopiesAheadPerThread = 8;

// How long the plan waits for a copy before the window answers again.
constexpr std::chrono::milliseconds kAnswerInterval{100};

// What one copy did.
struct CopyOutcome {
    CopyResult copied;
    // What the copy threw, for the calling thread to throw again.
    std::exception_ptr exception;
};

Text TargetOf(const InstallStep& step) {
    return step.directory + "\\" + step.target;
}

CopyOutcome MakeCopy(const InstallStep& step, const Text& packDir, FileWriter& writer) {
    return {writer.CopyFile(packDir + step.source, TargetOf(step)), {}};
}

// What the calling thread keeps of a run: the directories it made and why copies failed.
class Run {
  public:
    explicit Run(FileReader& disk, FileWriter& writer) : disk_(disk), writer_(writer) {}

    // A directory that already exists is no failure. One that cannot be made is the
    // reason its copies fail, and its subdirectories' too, so that reason is kept for them.
    void MakeDirectory(const Text& directory) {
        std::error_code error = writer_.CreateDirectory(directory);
        if (!error || error == std::errc::file_exists) {
            return;
        }
        const std::size_t separator = directory.find_last_of("\\/");
        if (error == std::errc::no_such_file_or_directory && separator != Text::npos) {
            if (const auto parent = unmadeDirectories_.find(directory.substr(0, separator));
                parent != unmadeDirectories_.end()) {
                error = parent->second;
            }
        }
        unmadeDirectories_[directory] = error;
    }

    FileResult ResultOf(const InstallStep& step, const CopyOutcome& outcome) {
        if (outcome.exception) {
            std::rethrow_exception(outcome.exception);
        }
        if (!outcome.copied.error) {
            wrote_ = true;
            return {step.source,
                    outcome.copied.replaced ? FileResult::Outcome::Replaced
                                            : FileResult::Outcome::Installed,
                    {}};
        }
        return {step.source, FileResult::Outcome::Failed,
                WhyCopyFailed(step.directory, outcome.copied.error)};
    }

    bool Wrote() const { return wrote_; }

  private:
    Text WhyCopyFailed(const Text& directory, const std::error_code& error) {
        if (const auto unmade = unmadeDirectories_.find(directory);
            unmade != unmadeDirectories_.end()) {
            return "its folder could not be made: " + unmade->second.message();
        }
        // A folder the run does not make (the game's own) may be missing, which would
        // read as if the pack lacked the file.
        if (error == std::errc::no_such_file_or_directory && !disk_.DirectoryExists(directory)) {
            return "the game's " + directory.substr(directory.find_last_of("\\/") + 1) +
                   " folder is missing";
        }
        return error.message();
    }

    FileReader& disk_;
    FileWriter& writer_;
    std::map<Text, std::error_code> unmadeDirectories_;
    bool wrote_ = false;
};

}  // namespace

// Threads that make the copies handed to them, first come first served, and keep each
// outcome until the calling thread takes it.
class Installation::Workers {
  public:
    Workers(const InstallationPlan& plan, const Text& packDir, FileWriter& writer, int threads)
        : plan_(plan), packDir_(packDir), writer_(writer) {
        threads_.reserve(static_cast<std::size_t>(threads));
        try {
            for (int i = 0; i < threads; ++i) {
                threads_.emplace_back(&Workers::Work, this);
            }
        } catch (const std::system_error&) {
            // A process or container at its limit of threads makes do with fewer.
        }
    }

    bool Started() const { return !threads_.empty(); }

    // Lets the copies under way end as they would; the queued ones are dropped.
    ~Workers() { Leave(); }

    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void Add(std::size_t step) {
        {
            std::lock_guard lock(mutex_);
            if (leaving_) {
                finished_[step].copied.error = std::make_error_code(std::errc::operation_canceled);
                return;
            }
            queued_.push_back(step);
        }
        work_.notify_one();
    }

    // Waits for the copy of a step handed over before. Copies side by side each hold a
    // new file beside the one it replaces, so one that found the disk full is made again
    // alone, with only the room a copy made on its own needs.
    CopyOutcome Take(std::size_t step, const std::function<void()>& waiting) {
        std::unique_lock lock(mutex_);
        awaited_ = step;
        while (!done_.wait_for(lock, kAnswerInterval, [&] { return finished_.count(step) > 0; })) {
            if (waiting) {
                // Unlocked: the window may stop the workers from there.
                lock.unlock();
                waiting();
                lock.lock();
            }
        }
        const auto found = finished_.find(step);
        CopyOutcome outcome = std::move(found->second);
        finished_.erase(found);
        if (outcome.copied.error != std::errc::no_space_on_device || leaving_) {
            return outcome;
        }
        paused_ = true;
        done_.wait(lock, [this] { return busy_ == 0; });
        lock.unlock();
        outcome = MakeCopy(plan_.steps[step], packDir_, writer_);
        lock.lock();
        paused_ = false;
        work_.notify_all();
        return outcome;
    }

    void Stop() {
        writer_.CancelCopies();
        Leave();
    }

  private:
    // Every step not yet begun ends as cancelled, so that no Take waits for ever.
    void Leave() {
        {
            std::lock_guard lock(mutex_);
            leaving_ = true;
            for (const std::size_t step : queued_) {
                finished_[step].copied.error = std::make_error_code(std::errc::operation_canceled);
            }
            queued_.clear();
        }
        work_.notify_all();
        done_.notify_all();
        for (std::thread& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return leaving_ || (!paused_ && !queued_.empty()); });
            if (leaving_) {
                return;
            }
            const std::size_t step = queued_.front();
            queued_.pop_front();
            ++busy_;
            lock.unlock();
            CopyOutcome outcome;
            try {
                outcome = MakeCopy(plan_.steps[step], packDir_, writer_);
            } catch (...) {
                outcome.exception = std::current_exception();
            }
            lock.lock();
            --busy_;
            finished_[step] = std::move(outcome);
            // The calling thread waits for one step, or for the pool to pause.
            if (step == awaited_ || paused_) {
                done_.notify_all();
            }
        }
    }

    const InstallationPlan& plan_;
    const Text& packDir_;
    FileWriter& writer_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<std::size_t> queued_;
    std::map<std::size_t, CopyOutcome> finished_;
    // Copies under way.
    std::size_t busy_ = 0;
    // The step the calling thread waits for.
    std::size_t awaited_ = SIZE_MAX;
    // No copy begins while one is made again alone.
    bool paused_ = false;
    bool leaving_ = false;
    std::vector<std::thread> threads_;
};

Installation::Installation(FileReader& disk, FileWriter& writer, int copyThreads)
    : disk_(disk), writer_(writer), copyThreads_(copyThreads) {}

InstallationResult Installation::CarryOut(const InstallationPlan& plan, const Text& packDir,
                                          const Text& gameDir, const InstallationEvents& events) {
    InstallationResult result;
    Run run(disk_, writer_);
    // Even one copy at a time is made on a thread of its own, so that the window answers
    // while it waits for a huge file.
    std::optional<Workers> workers(std::in_place, plan, packDir, writer_, copyThreads_);
    if (!workers->Started()) {
        workers.reset();
    }
    workers_ = workers ? &*workers : nullptr;
    struct Forget {
        Workers*& workers;
        ~Forget() { workers = nullptr; }
    } forget{workers_};

    const std::vector<InstallStep>& steps = plan.steps;
    // One copy at a time runs none ahead: each waits for the window's turn.
    const std::size_t mostAhead =
        workers && copyThreads_ > 1 ? static_cast<std::size_t>(copyThreads_) * kCopiesAheadPerThread
                                    : 0;
    std::size_t handedOut = 0;
    std::size_t copiesAhead = 0;
    // Takes the steps up to the one at hand, and as many after it as may run ahead: a
    // directory is made then, so it is there before any copy into it begins.
    const auto handOut = [&](std::size_t current) {
        while (handedOut < steps.size() && (handedOut <= current || copiesAhead < mostAhead)) {
            const InstallStep& step = steps[handedOut];
            if (step.action == InstallStep::Action::MakeDirectory) {
                run.MakeDirectory(step.directory);
            } else if (step.action == InstallStep::Action::Copy && step.skipReason.empty() &&
                       workers) {
                workers->Add(handedOut);
                ++copiesAhead;
            }
            ++handedOut;
        }
    };

    for (std::size_t i = 0; i < steps.size(); ++i) {
        handOut(i);
        const InstallStep& step = steps[i];
        switch (step.action) {
            case InstallStep::Action::MakeDirectory:
                break;
            case InstallStep::Action::Copy:
                if (!step.skipReason.empty()) {
                    result.files.push_back(
                        {step.source, FileResult::Outcome::Skipped, step.skipReason});
                } else if (workers) {
                    --copiesAhead;
                    result.files.push_back(run.ResultOf(step, workers->Take(i, events.waiting)));
                } else {
                    result.files.push_back(run.ResultOf(step, MakeCopy(step, packDir, writer_)));
                }
                if (step.counted) {
                    events.countedCopy();
                }
                break;
            case InstallStep::Action::Yield:
                events.yield();
                break;
        }
    }
    workers.reset();
    for (const RefusedEntry& entry : plan.refused) {
        result.files.push_back({entry.name, FileResult::Outcome::Skipped, entry.reason});
    }
    // When nothing could be written, a failing flush says nothing about the files.
    if (const std::error_code error = writer_.FlushFileSystemOf(gameDir); error && run.Wrote()) {
        result.writeFailure = error.message();
    }
    return result;
}

void Installation::Stop() {
    // Without workers the copies are the caller's own, and none is under way.
    if (workers_ != nullptr) {
        workers_->Stop();
    }
}

int CopyThreadsFor(Process& process, FileWriter& writer, const Text& gameDir) {
    if (const std::optional<std::string> asked =
            process.EnvironmentVariable("CGINSTALL_COPY_THREADS")) {
        int threads = 0;
        const char* const end = asked->data() + asked->size();
        const auto [stop, error] = std::from_chars(asked->data(), end, threads);
        if (error == std::errc() && stop == end && threads >= 1 && threads <= kMostCopyThreads) {
            return threads;
        }
    }
    return writer.OnRotatingDisk(gameDir) ? 1 : kCopyThreads;
}

}  // namespace cg
