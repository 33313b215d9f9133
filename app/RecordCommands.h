#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/ProgramOptions.h"
#include "app/RecordStore.h"
#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/InstalledApps.h"
#include "platform/SettingsStore.h"
#include "text/Text.h"

namespace cg {

// What "--list", "--verify" and "--uninstall" print, and the status they end with.
struct CommandReport {
    Text text;
    int status = 0;
    // The installation an undo found undone at its end.
    std::string undone = {};
};

// Brings a record left in progress by an interrupted installation to its end, before an
// undo reads the records; it runs while the installation lock is held.
using RecoverInterrupted = std::function<void(RecordStore& store)>;

// One line per record, oldest first, its fields separated by tabs: ID, the UTC time,
// "group N", the pack folder, "N created", "N replaced", "N identical", "N failed" and the
// state; a record that cannot be read is its ID and "cannot be read: " with the reason.
// The status is 1 when a record cannot be read.
CommandReport ListInstallations(RecordStore& store);

// Each file and kept copy of the complete records (or of the one named) that is missing,
// has changed or cannot be read, as its path, a tab and what is wrong, one per line. The status is
// 0 when all match; 1 otherwise, and for an ID not recorded or a record that cannot be read.
CommandReport VerifyInstallations(RecordStore& store, const std::string& id);

// Undoes the record named, or without an ID the latest complete (or undoing) one of the
// pack folder: hands the targets a later installation wrote over to it, puts back each
// target that still holds what was installed, removes the folders the installation made
// once empty, and writes the record undone. Each file left as it is is named, as "left",
// its path and the reason separated by tabs, and the record stays undoing with status 1;
// so does a failure part way, which a later run finishes. Takes the installation lock
// first.
CommandReport UndoInstallation(FileSystem& files, const Text& gameDirectory, const Text& packFolder,
                               const std::string& id, const RecoverInterrupted& recover);

// What an undo reaches beyond the game directory.
struct UndoSurroundings {
    // Where "--confirm" asks before an undo and tells how it ended.
    Desktop* desktop = nullptr;
    // The list of installed programs, which loses the entry of an installation undone;
    // none where the system keeps none.
    InstalledApps* installedApps = nullptr;
};

// Finds the game directory as "--dry-run" does, then runs the command on the records the
// options ask for; nothing for any other command. An undo asked to confirm that is not
// confirmed does nothing, with status 0.
std::optional<CommandReport> RunRecordCommand(FileSystem& files, SettingsStore& settings,
                                              const Text& packDirectory,
                                              const ProgramOptions& options,
                                              const RecoverInterrupted& recover,
                                              const UndoSurroundings& surroundings = {});

}  // namespace cg
