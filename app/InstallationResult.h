#pragma once

#include <optional>
#include <vector>

#include "text/Text.h"

namespace cg {

// What became of one file of an installation's plan.
struct FileResult {
    enum class Outcome { Installed, Replaced, Failed, Skipped };

    Text name;
    Outcome outcome;
    // Why it failed or was skipped.
    Text reason;
    // The game's folder that refused to be written, when that is why it failed.
    Text unwritableFolder;
};

// "not installed: <name>: <reason>", printable on a terminal.
Text NotInstalledLine(const FileResult& failure);

struct InstallationResult {
    std::vector<FileResult> files;
    // Why what was written may not have reached the disk, when that is so.
    std::optional<Text> writeFailure;
    // The installation's record, as a game path, when it has one.
    std::optional<Text> recordFile;
    // Why the installation has no record, when it has none.
    std::optional<Text> unrecorded;
    // Why its record could not be written complete, when that is so.
    std::optional<Text> recordFailure;

    // Every file installed or replaced, all of it on the disk, and its record written.
    bool Complete() const;
    // At least one file installed or replaced.
    bool AnyInstalled() const;
    // The files that failed or were skipped, in plan order.
    std::vector<FileResult> NotInstalled() const;
};

}  // namespace cg
