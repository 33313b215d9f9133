#include "app/Installation.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "app/Answering.h"
#include "app/FileContent.h"
#include "util/WorkerThreads.h"

namespace cg {

namespace {

// How far the copies may run ahead of the plan's order, per thread: enough that none
// waits while the window catches up, few enough that an end leaves little done unseen.
constexpr std::size_t kCopiesAheadPerThread = 8;

// What one copy did.
struct CopyOutcome {
    CopyResult copied;
    // Why the target's previous content could not be kept, when no copy was made for that.
    Text unkept;
    // What a recorded target holds after the copy, read back, and its identity then.
    std::optional<Content> written;
    std::string identity;
    // What the copy threw, for the calling thread to throw again.
    std::exception_ptr exception;
};

// Errors that say the target's side refused the write, whatever was read.
bool RefusesWrites(const std::error_code& error) {
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
           error == std::errc::read_only_file_system || error == std::errc::no_space_on_device;
}

Text ParentOf(const Text& path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == Text::npos ? Text() : path.substr(0, separator);
}

bool WantsTheRoomOfOthers(const std::error_code& error) {
    return error == std::errc::no_space_on_device || error == std::errc::too_many_files_open ||
           error == std::errc::too_many_files_open_in_system;
}

// A file is replaced only once its previous content is kept: under a second name where
// the file system has links, so that the copy's atomic replace leaves it there, else
// moved aside and moved back should the copy fail.
CopyOutcome MakeCopy(const InstallStep& step, const TargetIntent& intent, const Text& packDir,
                     FileWriter& writer) {
    using Kind = TargetIntent::Kind;
    const Text target = TargetOf(step);
    CopyOutcome outcome;
    if (intent.kind == Kind::Unkept) {
        outcome.copied.error = std::make_error_code(std::errc::operation_not_permitted);
        outcome.unkept = intent.reason;
        return outcome;
    }
    bool moved = false;
    if (intent.kind == Kind::Replace && !intent.takenOver) {
        std::error_code kept = writer.LinkFile(target, intent.kept);
        if (kept == std::errc::operation_not_supported) {
            kept = writer.MoveFile(target, intent.kept);
            moved = !kept;
        }
        if (kept) {
            outcome.copied.error = kept;
            outcome.unkept = UnkeptReason(kept.message());
            return outcome;
        }
    }
    outcome.copied = writer.CopyFile(packDir + step.source, target);
    if (intent.kind == Kind::Replace) {
        // A failed copy left the target as it was, so that a copy made again alone keeps
        // again; the record's end checks what is left.
        if (outcome.copied.error && moved) {
            writer.MoveFile(intent.kept, target);
        } else if (outcome.copied.error && !intent.takenOver) {
            writer.RemoveFile(intent.kept);
        }
        outcome.copied.replaced = true;
    }
    return outcome;
}

// What a recorded copy wrote. The copy holds the pack file's bytes: where the target
// cannot be read back just now, the pack file tells them. Where neither can be read, the
// copy is taken back, so that the file told as not installed is not.
void ReadBack(const InstallStep& step, const TargetIntent& intent, const Text& packDir,
              FileReader& disk, FileWriter& writer, CopyOutcome& outcome) {
    if (outcome.copied.error ||
        (intent.kind != TargetIntent::Kind::Create && intent.kind != TargetIntent::Kind::Replace)) {
        return;
    }
    std::error_code error;
    outcome.written =
        ContentOfFile(disk, TargetOf(step), disk.StatusOf(TargetOf(step), error), outcome.identity);
    if (!outcome.written) {
        outcome.written = ContentOfFile(disk, packDir + step.source);
    }
    if (!outcome.written) {
        if (intent.kind == TargetIntent::Kind::Replace) {
            writer.MoveFile(intent.kept, TargetOf(step));
        } else {
            writer.RemoveFile(TargetOf(step));
        }
    }
}

// What the calling thread keeps of a run: the directories it made and why copies failed.
class Run {
  public:
    Run(FileReader& disk, FileWriter& writer, const Text& packDir, InstallationJournal& journal)
        : disk_(disk), writer_(writer), packDir_(packDir), journal_(journal) {}

    // A directory that already exists is no failure. One that cannot be made is the
    // reason its copies fail, and its subdirectories' too, so that reason is kept for them.
    void MakeDirectory(const Text& directory) {
        const std::error_code error = writer_.CreateDirectory(directory);
        if (!error) {
            journal_.FolderMade(directory);
        }
        if (!error || error == std::errc::file_exists) {
            return;
        }
        Unmade unmade{error, RefusesWrites(error) ? ParentOf(directory) : Text()};
        if (error == std::errc::no_such_file_or_directory) {
            if (const auto parent = unmadeDirectories_.find(ParentOf(directory));
                parent != unmadeDirectories_.end()) {
                unmade = parent->second;
            }
        }
        unmadeDirectories_[directory] = unmade;
    }

    FileResult ResultOf(const InstallStep& step, const CopyOutcome& outcome, std::size_t index,
                        std::size_t stepIndex) {
        if (outcome.exception) {
            std::rethrow_exception(outcome.exception);
        }
        const TargetIntent::Kind intent = journal_.IntentOf(stepIndex).kind;
        const bool recorded =
            intent == TargetIntent::Kind::Create || intent == TargetIntent::Kind::Replace;
        // A copy whose content cannot be read back cannot be checked or undone.
        if (!outcome.copied.error && (!recorded || outcome.written)) {
            written_[TargetOf(step)] = {index, stepIndex};
            if (recorded) {
                journal_.Wrote(stepIndex, *outcome.written, outcome.identity);
            }
            return {step.source,
                    outcome.copied.replaced ? FileResult::Outcome::Replaced
                                            : FileResult::Outcome::Installed,
                    {},
                    {}};
        }
        FileResult failed = FailureOf(step, outcome);
        journal_.Failed(stepIndex, failed.reason);
        return failed;
    }

    FileResult FailureOf(const InstallStep& step, const CopyOutcome& outcome) {
        FileResult failed{step.source, FileResult::Outcome::Failed, {}, {}};
        if (!outcome.copied.error) {
            failed.reason = "it could not be read back after the copy";
        } else if (!outcome.unkept.empty()) {
            failed.reason = outcome.unkept;
        } else if (const auto unmade = unmadeDirectories_.find(step.directory);
                   unmade != unmadeDirectories_.end()) {
            failed.reason = "its folder could not be made: " + unmade->second.error.message();
            failed.unwritableFolder = unmade->second.unwritableFolder;
        } else {
            failed.reason = WhyCopyFailed(step.directory, outcome.copied.error);
            if (RefusesWrites(outcome.copied.error) && Readable(step.source)) {
                failed.unwritableFolder = step.directory;
            }
        }
        return failed;
    }

    bool Wrote() const { return !written_.empty(); }

    // A copy the flush found did not reach the disk failed after all.
    void Unwritten(const UnwrittenCopy& copy, std::vector<FileResult>& files) const {
        if (const auto written = written_.find(copy.target); written != written_.end()) {
            FileResult& file = files[written->second.result];
            file.outcome = FileResult::Outcome::Failed;
            file.reason = "could not be written to the disk: " + copy.error.message();
            journal_.Failed(written->second.step, file.reason);
        }
    }

  private:
    struct Unmade {
        std::error_code error;
        // Where the making was refused, if it was.
        Text unwritableFolder;
    };

    // A pack file that cannot be read fails its copy however writable the target is.
    bool Readable(const Text& source) {
        std::error_code error;
        return disk_.OpenForReading(packDir_ + source, error) != nullptr;
    }

    // Why a copy failed, its folder not being one the run could not make.
    Text WhyCopyFailed(const Text& directory, const std::error_code& error) {
        // A folder the run does not make (the game's own) may be missing, which would
        // read as if the pack lacked the file.
        if (error == std::errc::no_such_file_or_directory && !disk_.DirectoryExists(directory)) {
            return MissingFolderReason(directory);
        }
        return error.message();
    }

    struct Written {
        std::size_t result;
        std::size_t step;
    };

    FileReader& disk_;
    FileWriter& writer_;
    const Text& packDir_;
    InstallationJournal& journal_;
    std::map<Text, Unmade> unmadeDirectories_;
    // The result and step of each target copied, by its path.
    std::map<Text, Written> written_;
};

}  // namespace

// Threads that make the copies handed to them, first come first served, and keep each
// outcome until the calling thread takes it.
class Installation::Workers {
  public:
    Workers(const InstallationPlan& plan, const Text& packDir, const InstallationJournal& journal,
            FileReader& disk, FileWriter& writer, int threads)
        : plan_(plan), packDir_(packDir), journal_(journal), disk_(disk), writer_(writer) {
        threads_.Start(static_cast<std::size_t>(threads), [this] { Work(); });
    }

    bool Started() const { return threads_.Count() > 0; }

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

    // Waits for the copy of a step handed over before, calling waiting now and then.
    // Copies side by side each hold a new file beside the one it replaces, and their files
    // open, so one that found the disk full or no descriptor free is made again alone,
    // with only the room and the descriptors a copy made on its own needs.
    CopyOutcome Take(std::size_t step, const std::function<void()>& waiting) {
        std::unique_lock lock(mutex_);
        awaited_ = step;
        Await(lock, waiting, [&] { return finished_.count(step) > 0; });
        CopyOutcome outcome = Collect(step);
        if (!WantsTheRoomOfOthers(outcome.copied.error) || leaving_) {
            return outcome;
        }
        paused_ = true;
        Await(lock, waiting, [this] { return busy_ == 0; });
        if (leaving_) {
            return outcome;
        }
        again_ = step;
        work_.notify_all();
        Await(lock, waiting, [&] { return finished_.count(step) > 0; });
        outcome = Collect(step);
        paused_ = false;
        work_.notify_all();
        return outcome;
    }

    void Stop() { Leave(); }

  private:
    template <class Done>
    void Await(std::unique_lock<std::mutex>& lock, const std::function<void()>& waiting,
               Done done) {
        AwaitAnswering(lock, done_, waiting, done);
    }

    CopyOutcome Collect(std::size_t step) {
        const auto found = finished_.find(step);
        CopyOutcome outcome = std::move(found->second);
        finished_.erase(found);
        return outcome;
    }

    // Every step not yet begun ends as cancelled, so that no Take waits for ever.
    void Leave() {
        {
            std::lock_guard lock(mutex_);
            leaving_ = true;
            for (const std::size_t step : queued_) {
                finished_[step].copied.error = std::make_error_code(std::errc::operation_canceled);
            }
            queued_.clear();
            if (again_) {
                finished_[*again_].copied.error =
                    std::make_error_code(std::errc::operation_canceled);
                again_.reset();
            }
        }
        work_.notify_all();
        done_.notify_all();
        threads_.End();
    }

    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock,
                       [this] { return leaving_ || again_ || (!paused_ && !queued_.empty()); });
            if (leaving_) {
                return;
            }
            std::size_t step = 0;
            if (again_) {
                step = *again_;
                again_.reset();
            } else {
                step = queued_.front();
                queued_.pop_front();
            }
            ++busy_;
            lock.unlock();
            CopyOutcome outcome;
            const InstallStep& copy = plan_.steps[step];
            const TargetIntent& intent = journal_.IntentOf(step);
            try {
                outcome = MakeCopy(copy, intent, packDir_, writer_);
                lock.lock();
                // A program about to end reads nothing more.
                const bool leaving = leaving_;
                lock.unlock();
                if (!leaving) {
                    ReadBack(copy, intent, packDir_, disk_, writer_, outcome);
                }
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
    const InstallationJournal& journal_;
    FileReader& disk_;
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
    // No copy begins while one is made again alone: this one.
    bool paused_ = false;
    std::optional<std::size_t> again_;
    bool leaving_ = false;
    WorkerThreads threads_;
};

Installation::Installation(FileReader& disk, FileWriter& writer, InstallationJournal& journal,
                           InstallationPlan plan, Text packDir, Text gameDir, int copyThreads)
    : disk_(disk),
      writer_(writer),
      journal_(journal),
      plan_(std::move(plan)),
      packDir_(std::move(packDir)),
      gameDir_(std::move(gameDir)),
      copyThreads_(copyThreads),
      lookThreads_(copyThreads),
      workers_(std::make_unique<Workers>(plan_, packDir_, journal_, disk_, writer_, copyThreads_)) {
    if (!workers_->Started()) {
        workers_.reset();
    }
}

Installation::~Installation() = default;

InstallationResult Installation::CarryOut(const InstallationEvents& events) {
    InstallationResult result;
    Run run(disk_, writer_, packDir_, journal_);

    const std::vector<InstallStep>& steps = plan_.steps;
    // One thread copies only what the plan has reached, as a run without threads would.
    const std::size_t mostAhead =
        workers_ && copyThreads_ > 1
            ? static_cast<std::size_t>(copyThreads_) * kCopiesAheadPerThread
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
                       workers_ &&
                       journal_.IntentOf(handedOut).kind != TargetIntent::Kind::Identical) {
                workers_->Add(handedOut);
                ++copiesAhead;
            }
            ++handedOut;
        }
    };

    try {
        journal_.Begin(plan_, packDir_, lookThreads_, events.waiting);
        if (events.recorded) {
            events.recorded();
        }
        for (std::size_t i = 0; i < steps.size(); ++i) {
            handOut(i);
            const InstallStep& step = steps[i];
            switch (step.action) {
                case InstallStep::Action::MakeDirectory:
                    break;
                case InstallStep::Action::Copy:
                    if (!step.skipReason.empty()) {
                        result.files.push_back(
                            {step.source, FileResult::Outcome::Skipped, step.skipReason, {}});
                    } else if (journal_.IntentOf(i).kind == TargetIntent::Kind::Identical) {
                        // The target already holds it.
                        result.files.push_back(
                            {step.source, FileResult::Outcome::Replaced, {}, {}});
                    } else if (workers_) {
                        --copiesAhead;
                        result.files.push_back(run.ResultOf(step, workers_->Take(i, events.waiting),
                                                            result.files.size(), i));
                    } else {
                        CopyOutcome outcome =
                            MakeCopy(step, journal_.IntentOf(i), packDir_, writer_);
                        ReadBack(step, journal_.IntentOf(i), packDir_, disk_, writer_, outcome);
                        result.files.push_back(run.ResultOf(step, outcome, result.files.size(), i));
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
    } catch (...) {
        // What a copy or an event threw comes out of here: the copies under way give up
        // first, as on an end.
        Stop();
        throw;
    }
    workers_.reset();
    for (const RefusedEntry& entry : plan_.refused) {
        result.files.push_back({entry.name, FileResult::Outcome::Skipped, entry.reason, {}});
    }
    const FlushResult flushed = Flush(events.waiting);
    for (const UnwrittenCopy& copy : flushed.unwritten) {
        run.Unwritten(copy, result.files);
    }
    // When nothing could be written, a failing flush says nothing about the files.
    if (flushed.error && run.Wrote()) {
        result.writeFailure = flushed.error.message();
    }
    result.recordFailure = journal_.Finish();
    result.recordFile = journal_.RecordFile();
    result.unrecorded = journal_.Unrecorded();
    return result;
}

void Installation::Stop() {
    // A copy or a flush under way gives up, and the writer removes what its copies share.
    writer_.CancelCopies();
    lookThreads_.Stop();
    if (workers_) {
        workers_->Stop();
    }
}

FlushResult Installation::Flush(const std::function<void()>& waiting) {
    // On a device far behind its writes the flush takes as long as the device, and the
    // window must answer meanwhile, as during a copy. The thread is left to end on its
    // own from the start, since the program may end first; it owns what it shares with
    // this one.
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<FlushResult> flushed;
        std::exception_ptr thrown;
    };
    const auto shared = std::make_shared<Shared>();
    const auto flush = [this, shared] {
        FlushResult result;
        std::exception_ptr failure;
        try {
            result = writer_.FlushFileSystemOf(gameDir_);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(shared->mutex);
        shared->flushed = std::move(result);
        shared->thrown = failure;
        shared->done.notify_all();
    };
    const auto flushed = [&] { return shared->flushed.has_value(); };
    flushing_ = true;
    WorkerThreads thread(WorkerThreads::AtEnd::LeaveRunning);
    if (thread.Start(1, flush) == 0) {
        flush();
    }
    thread.End();
    std::unique_lock lock(shared->mutex);
    try {
        AwaitAnswering(lock, shared->done, waiting, flushed);
    } catch (...) {
        // The flush uses the writer, which may go with what threw: it was told to give up
        // with the copies, and is awaited.
        if (!lock.owns_lock()) {
            lock.lock();
        }
        shared->done.wait(lock, flushed);
        throw;
    }
    flushing_ = false;
    if (shared->thrown) {
        std::rethrow_exception(shared->thrown);
    }
    return std::move(*shared->flushed);
}

Text MissingFolderReason(const Text& directory) {
    return "the game's " + directory.substr(directory.find_last_of("\\/") + 1) +
           " folder is missing";
}

int CopyThreadsFor(Process& process, FileWriter& writer, const Text& gameDir) {
    int threads = 0;
    const std::optional<std::string> asked = process.EnvironmentVariable("CGINSTALL_COPY_THREADS");
    if (asked) {
        const char* const end = asked->data() + asked->size();
        const auto [stop, error] = std::from_chars(asked->data(), end, threads);
        if (error != std::errc() || stop != end || threads < 1 || threads > kMostCopyThreads) {
            threads = 0;
        }
    }
    return threads == 0 ? CopyThreadsOn(writer, gameDir)
                        : std::min(threads, std::max(1, writer.MostCopiesAtOnce()));
}

int CopyThreadsOn(FileWriter& writer, const Text& gameDir) {
    return std::min(writer.OnRotatingDisk(gameDir) ? 1 : kCopyThreads,
                    std::max(1, writer.MostCopiesAtOnce()));
}

}  // namespace cg
