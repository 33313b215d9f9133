#pragma once

#include <functional>

#include "app/InstallationPlan.h"
#include "app/InstallationResult.h"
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
    // Again and again while the plan waits for a copy that takes long (a huge file): lets
    // the window answer, so that End, Escape and the close box reach the copy.
    std::function<void()> waiting;
};

// Carries out installation plans. The copies may be made on a few threads of their own,
// a little ahead of the plan, while the calling thread keeps the plan's order for
// everything anyone sees: directories are made before anything is copied into them, and
// the events and the result come in the order of the plan, as a run making one copy at a
// time gives them.
class Installation {
  public:
    // With copyThreads 1 every copy is made in the plan's order, each when the plan comes
    // to it, on a thread of its own (the calling thread's where none can be started).
    Installation(FileReader& disk, FileWriter& writer, int copyThreads);
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // Carries out a plan from the pack directory (ending in "\"), then makes what it
    // wrote under the game directory durable. A step that fails is told in the result
    // and the run goes on.
    InstallationResult CarryOut(const InstallationPlan& plan, const Text& packDir,
                                const Text& gameDir, const InstallationEvents& events);

    // For an event of CarryOut that is about to end the program: no further copy starts,
    // the writer cuts short those under way, and this returns once none runs, so that
    // each target is left whole.
    void Stop();

  private:
    class Workers;

    FileReader& disk_;
    FileWriter& writer_;
    int copyThreads_;
    // The workers of the run under way, if it has any.
    Workers* workers_ = nullptr;
};

// How many copies an installation into the game directory makes at once:
// CGINSTALL_COPY_THREADS when it holds a number from 1 to kMostCopyThreads; else one on a
// rotating disk and kCopyThreads elsewhere.
int CopyThreadsFor(Process& process, FileWriter& writer, const Text& gameDir);

inline constexpr int kCopyThreads = 6;
inline constexpr int kMostCopyThreads = 64;

}  // namespace cg
