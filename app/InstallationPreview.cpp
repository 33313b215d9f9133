/*
 * Predicts what a plan would do by asking the disk questions and writing nothing.
 * PreviewInstallation walks the steps in order, remembers which folders exist or would be made by
 * then, and turns each copy into a target state or a failure while adding up the room. Status
 * feeds those predictions to the same function that judges a real run, so both end alike. The
 * remaining functions serve the checks ahead of copying: the pack's group, the refusals with their
 * messages, and a rougher estimate of the room.
 */
#include "app/InstallationPreview.h"

#include <algorithm>
#include <set>
#include <string>
#include <system_error>

#include "app/FileContent.h"
#include "app/Installation.h"
#include "pack/PackNaming.h"
#include "text/Printable.h"

namespace cg {

namespace {

Text GameNotFoundMessage(const Text& gameTitle) {
    return "The main game \"" + gameTitle +
           "\" was not detected, this game must be installed before this auxillary package "
           "can added.";
}

Text NoWindowsPathMessage(const Text& gameTitle, const Text& recorded) {
    return gameTitle + " recorded its directory as " + Printable(recorded) +
           ", which is not a Windows path (such as C:\\Games\\Brasmoor or "
           "\\\\server\\share\\Brasmoor): nothing can be installed there. Run " +
           gameTitle + " once so that it records where it is.";
}

}  // namespace

ExitStatus InstallationPreview::Status() const {
    InstallationResult predicted;
    for (const PreviewedCopy& copy : copies) {
        // An identical target counts as installed too, so a pack already wholly in place does not
        // end as NothingInstalled. With one copy and one failure the status is
        // InstalledWithFailures; with the failure alone it is NothingInstalled. Write and record
        // failures cannot be foreseen and stay unset.
        predicted.files.push_back({copy.target, FileResult::Outcome::Installed, {}, {}});
    }
    predicted.files.insert(predicted.files.end(), failures.begin(), failures.end());
    return ExitStatusAfter(&predicted);
}

InstallationPreview PreviewInstallation(FileReader& disk, const InstallationPlan& plan,
                                        const Text& packDir, const TargetsFound& found) {
    InstallationPreview preview;
    // Folders there or to be made, each looked at once.
    std::set<Text> folders;
    // Example: files taken over grow from 300 to 500 bytes and shrink from 900 to 700. The growth
    // is 200 + 0, the largest old file 900, so 1100 bytes are needed.
    std::uintmax_t largestFreed = 0;
    for (const InstallStep& step : plan.steps) {
        if (step.action == InstallStep::Action::MakeDirectory) {
            // Entered even when it is not there yet, since a copy later in the plan will find it
            // made.
            folders.insert(step.directory);
            if (!disk.DirectoryExists(step.directory)) {
                preview.bytesNeeded += kRoomPerDirectory;
            }
            continue;
        }
        if (step.action != InstallStep::Action::Copy) {
            continue;
        }
        const Text target = TargetOf(step);
        if (!step.skipReason.empty()) {
            // Failures carry the pack file's name, while copies carry the game path.
            preview.failures.push_back(
                {step.source, FileResult::Outcome::Skipped, step.skipReason, {}});
            continue;
        }
        Text failure;
        std::error_code error;
        // Asked of the disk again instead of taken from the step, so that a pack file gone since
        // the listing becomes a failure.
        const std::optional<std::uintmax_t> size = SizeOfFile(disk, packDir + step.source, error);
        std::optional<FileStatus> there;
        if (!size) {
            failure = error.message();
        } else if (!folders.count(step.directory) && !disk.DirectoryExists(step.directory)) {
            // Reached for a folder the plan does not make, such as the game's wave directory.
            failure = MissingFolderReason(step.directory);
        } else {
            folders.insert(step.directory);
            // Only a directory in the file's place is a failure. After any other error there stays
            // empty and the target counts as Created.
            there = disk.StatusOf(target, error);
            if (!there && error == std::errc::is_a_directory) {
                failure = error.message();
            }
        }
        if (!failure.empty()) {
            preview.failures.push_back({step.source, FileResult::Outcome::Failed, failure, {}});
            continue;
        }
        TargetState state = TargetState::Created;
        if (there) {
            state =
                found.identical.count(target) > 0 ? TargetState::Identical : TargetState::Replaced;
        }
        // A file replaced is kept, so its old data stays beside the new; one taken over
        // from an earlier installation is not, and frees its room once replaced.
        if (state == TargetState::Replaced && found.takenOver.count(target) > 0) {
            // The sizes are unsigned, so a shrinking file must be caught before the subtraction,
            // which would wrap to a huge number.
            preview.bytesNeeded += *size > there->size ? *size - there->size : 0;
            largestFreed = std::max<std::uintmax_t>(largestFreed, there->size);
        } else if (state != TargetState::Identical) {
            // Created and kept replacements both count whole.
            preview.bytesNeeded += *size;
        }
        preview.copies.push_back({target, state});
    }
    // A replacement holds the new data beside the old until it is complete.
    preview.bytesNeeded += largestFreed;
    // Refused entries have no step in the plan, so they are added here, after the failures of the
    // steps.
    for (const RefusedEntry& entry : plan.refused) {
        preview.failures.push_back({entry.name, FileResult::Outcome::Skipped, entry.reason, {}});
    }
    return preview;
}

std::uintmax_t RoomBySizes(FileReader& disk, const InstallationPlan& plan) {
    std::uintmax_t room = 0;
    for (const InstallStep& step : plan.steps) {
        // A missing directory and two files of 1000 and 500 bytes give 4096 + 1500 = 5596. Skipped
        // copies add nothing.
        if (step.action == InstallStep::Action::MakeDirectory &&
            !disk.DirectoryExists(step.directory)) {
            room += kRoomPerDirectory;
        } else if (step.action == InstallStep::Action::Copy && step.skipReason.empty()) {
            room += step.size;
        }
    }
    return room;
}

int GroupOfPack(const FileList& placeFiles) {
    const int count = placeFiles.ListCount();
    // The count is tested first, as an empty list would be asked for index -1.
    return count > 0 ? GroupNumberOf(PlayerNumberOf(placeFiles.List(count - 1))) : 0;
}

Text NoGameMessage(const Text& gameTitle, const std::optional<Text>& recorded) {
    // A recorded value means that something was found but was no Windows path; without one the
    // game was not detected at all.
    return recorded ? NoWindowsPathMessage(gameTitle, *recorded) : GameNotFoundMessage(gameTitle);
}

std::optional<Refusal> RefusalBeforeCopying(FileReader& disk, const Text& packDir,
                                            const Text& gameDir, int groupNumber,
                                            const Text& gameTitle) {
    const Text opponentFile = OpponentFileName(groupNumber);
    // Checked ahead of the game directory, so when both are missing this is the refusal told.
    if (!disk.FileExists(packDir + opponentFile)) {
        return Refusal{"Sorry, the file " + opponentFile +
                           " is missing, this file is needed to complete installation.",
                       ExitStatus::OpponentFileMissing};
    }
    // A game tree made where the game no longer is would never be used.
    if (!disk.DirectoryExists(gameDir)) {
        return Refusal{"The game directory " + Printable(gameDir) +
                           " does not exist. The game may have been moved or uninstalled: "
                           "run " +
                           gameTitle + " once so that it records where it is.",
                       ExitStatus::NoGameDirectory};
    }
    return std::nullopt;
}

std::optional<Refusal> RefusalForRoom(const Text& gameDir, std::optional<std::uintmax_t> free,
                                      std::uintmax_t needed) {
    // Room exactly equal to the need is enough, and unknown room refuses nothing.
    if (!free || *free >= needed) {
        return std::nullopt;
    }
    return Refusal{"There is not enough free space on the disk of the game directory " +
                       Printable(gameDir) + ": the installation needs " + std::to_string(needed) +
                       " bytes, and " + std::to_string(*free) + " bytes are free.",
                   ExitStatus::InstalledWithFailures};
}

}  // namespace cg
