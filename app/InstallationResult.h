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

    // Every file installed or replaced, and all of it on the disk.
    bool Complete() const;
    // At least one file installed or replaced.
    bool AnyInstalled() const;
    // The files that failed or were skipped, in plan order.
    std::vector<FileResult> NotInstalled() const;
};

}  // namespace cg
