#pragma once

#include <vector>

#include "platform/FileReader.h"
#include "text/Text.h"

namespace cg {

// One step of an installation, in the order the run takes them.
struct InstallStep {
    enum class Action {
        MakeDirectory,
        Copy,
        // Lets pending window events run.
        Yield,
    };

    Action action = Action::Yield;
    // The directory made, or the one copied into.
    Text directory;
    // For copies: the pack file, and the name it gets in the directory.
    Text source;
    Text target;
    // The pack file's size as the pack's listing told it.
    std::uint64_t size = 0;
    // A copy that moves the progress bar, made or not.
    bool counted = false;
    // Why a copy is not made; empty for one that is.
    Text skipReason;

    friend bool operator==(const InstallStep&, const InstallStep&) = default;
};

// A pack entry under a name the run installs that is no file to install.
struct RefusedEntry {
    Text name;
    Text reason;

    friend bool operator==(const RefusedEntry&, const RefusedEntry&) = default;
};

// The game file a copy step writes.
Text TargetOf(const InstallStep& step);

struct InstallationPlan {
    std::vector<InstallStep> steps;
    std::vector<RefusedEntry> refused;
};

// Where every file of the pack goes for a group, from the pack's entries in list order,
// under the game directory (which ends in "\").
InstallationPlan PlanInstallation(const std::vector<DirectoryEntry>& packEntries, int groupNumber,
                                  const Text& gameDir);

// Every directory an installation of any group copies into: Data, Wave and the player
// directories p1 to p12 with their subdirectories.
std::vector<Text> TargetDirectoriesOfEveryGroup(const Text& gameDir);

}  // namespace cg
