#pragma once

#include <functional>
#include <memory>

#include "app/InstallationJournal.h"
#include "app/InstallationPlan.h"
#include "app/InstallationResult.h"
#include "app/TargetLook.h"
#include "platform/FileReader.h"
#include "platform/FileWriter.h"
#include "platform/Process.h"

namespace cg {

// What a run lets the window do while it goes on; either may end the program.
struct InstallationEvents {
    // After each counted copy, made or not.
    std::function<void()> countedCopy;
    // At each yield of the plan.
    std::function<void()> yield;
    // Now and then while a copy is awaited, however long it takes, so that the window
    // keeps answering.
    std::function<void()> waiting;
    // Once the record in progress is written, before the first copy; may be empty.
    std::function<void()> recorded = {};
};

// One installation: carries out a plan. The copies are made on threads of its own, a few
// of them a little ahead of the plan, while the calling thread keeps the plan's order for
// everything anyone sees: directories are made before anything is copied into them, and
// the events and the result come in the order of the plan, as a run making one copy at a
// time gives them.
class Installation {
  public:
    // From the pack directory (ending in "\") into the game directory. With copyThreads 1
    // the copies are made one at a time in the plan's order, none ahead of it. Only where
    // no thread can be started are they made on the calling thread. The journal records
    // the run.
    Installation(FileReader& disk, FileWriter& writer, InstallationJournal& journal,
                 InstallationPlan plan, Text packDir, Text gameDir, int copyThreads);
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // Carries out the plan, once, then makes what it wrote under the game directory
    // durable. A step that fails is told in the result and the run goes on.
    InstallationResult CarryOut(const InstallationEvents& events);

    // For an event of CarryOut that is about to end the program: no further copy starts,
    // the writer cuts short those under way, and this returns once none runs, so that
    // each target is left whole. A final flush under way is told to give up but not
    // waited for: a device far behind its writes may hold it for long.
    void Stop();

    // Whether CarryOut has made every copy and waits for the final flush: an end now
    // leaves every file copied in place, but not yet known to be on the disk.
    bool Flushing() const { return flushing_; }

  private:
    class Workers;

    // FileWriter::FlushFileSystemOf of the game directory, on a thread of its own while
    // the calling thread calls waiting every now and then.
    FlushResult Flush(const std::function<void()>& waiting);

    FileReader& disk_;
    FileWriter& writer_;
    InstallationJournal& journal_;
    const InstallationPlan plan_;
    const Text packDir_;
    const Text gameDir_;
    const int copyThreads_;
    // The look at the targets before the first copy reads on as many.
    LookThreads lookThreads_;
    // Until the run has ended; none where no thread could be started.
    std::unique_ptr<Workers> workers_;
    bool flushing_ = false;
};

// Why a copy into a directory of the game that the installation does not make fails
// while the directory is missing.
Text MissingFolderReason(const Text& directory);

// How many copies an installation into the game directory makes at once:
// CGINSTALL_COPY_THREADS when it holds a number from 1 to kMostCopyThreads; else one on a
// rotating disk and kCopyThreads elsewhere; never more than the writer has the open
// files for.
int CopyThreadsFor(Process& process, FileWriter& writer, const Text& gameDir);

// The same, unasked: the threads that suit the game's disk.
int CopyThreadsOn(FileWriter& writer, const Text& gameDir);

inline constexpr int kCopyThreads = 6;
inline constexpr int kMostCopyThreads = 64;

}  // namespace cg
