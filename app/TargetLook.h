#pragma once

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
    // Read only where the target has the pack file's size.
    std::optional<Content> packContent;
};

// Of every copy of the plan that is not skipped, in plan order. newest holds the newest
// record line of each target by its game path. Files are read on up to threads threads
// while this one calls waiting every few milliseconds.
std::vector<TargetLook> LookAtTargets(FileReader& disk, const InstallationPlan& plan,
                                      const Text& packDir,
                                      const std::map<Text, OwnFile, PathOrder>& newest, int threads,
                                      const std::function<void()>& waiting);

}  // namespace cg
