#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/InstallationPlan.h"
#include "platform/FileReader.h"
#include "record/InstallationRecord.h"
#include "record/RecordPlans.h"
#include "text/Text.h"
#include "util/WorkerThreads.h"

namespace cg {

// A record's line for a target, and the record's ID.
struct OwnFile {
    std::string id;
    RecordLine line;
};

// What the look before the first copy finds at one copy's target, and of its pack file.
struct TargetLook {
    std::size_t step = 0;
    // Nothing where no file is there.
    std::optional<FileStatus> there;
    // The target's content: told by its record line where the disk tells the size and
    // identity that line holds, else read; nothing where it cannot be read.
    std::optional<Content> content;
    // The target's identity while it held that content, where the disk told it.
    std::string identity;
    // Read only where the target has the pack file's size as the pack's listing told it.
    std::optional<Content> packContent;
};

// The threads a look reads on, kept by its owner: the program may end while waiting is
// called, and its threads must be joined first.
class LookThreads {
  public:
    explicit LookThreads(int count) : count_(count) {}

    // The reads under way finish, no other begins, and the threads are joined; a look
    // then ends at once. On the thread that looks, as from waiting.
    void Stop() {
        stop_ = true;
        pool_.End();
    }

  private:
    friend std::vector<TargetLook> LookAtTargets(FileReader&, const InstallationPlan&, const Text&,
                                                 const std::map<Text, OwnFile, PathOrder>&,
                                                 LookThreads&, const std::function<void()>&);

    const int count_;
    std::atomic<bool> stop_ = false;
    WorkerThreads pool_;
};

// Of every copy of the plan that is not skipped, in plan order. newest holds the newest
// record line of each target by its game path. Files are read on the threads while this
// one calls waiting every few milliseconds; a look stopped leaves the rest unknown.
std::vector<TargetLook> LookAtTargets(FileReader& disk, const InstallationPlan& plan,
                                      const Text& packDir,
                                      const std::map<Text, OwnFile, PathOrder>& newest,
                                      LookThreads& threads, const std::function<void()>& waiting);

}  // namespace cg
