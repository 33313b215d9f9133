#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "app/ExitStatus.h"
#include "app/FileList.h"
#include "app/InstallationPlan.h"
#include "app/InstallationResult.h"
#include "platform/FileReader.h"
#include "record/RecordPlans.h"
#include "text/Text.h"

namespace cg {

// What a copy of a plan would find at its target now.
enum class TargetState {
    // No file there.
    Created,
    // A file with other content.
    Replaced,
    // A file of the same size and XXH3-128 hash as the pack file.
    Identical,
};

struct PreviewedCopy {
    // As the installation names it.
    Text target;
    TargetState state;

    friend bool operator==(const PreviewedCopy&, const PreviewedCopy&) = default;
};

// What an installation of a plan would do, told without writing anything.
struct InstallationPreview {
    // The copies that would be made, in plan order.
    std::vector<PreviewedCopy> copies;
    // The pack files that would not be installed, as the installation tells them.
    std::vector<FileResult> failures;
    // The room on the game's file system that the installation takes.
    std::uintmax_t bytesNeeded = 0;

    // The status the installation would end with.
    ExitStatus Status() const;
};

// What a look at the targets found: those already holding the pack file, and those still
// holding what an earlier installation wrote there, by game path.
struct TargetsFound {
    std::set<Text, PathOrder> identical;
    std::set<Text, PathOrder> takenOver;
};

// Room each directory an installation makes takes, whatever the file system.
inline constexpr std::uintmax_t kRoomPerDirectory = 4096;

// Looks at every step of the plan, from the pack directory (ending in "\"). The room
// counts the data of the files to copy and an allowance per directory to make, a file
// replaced as much as a new one (its old data is kept), and a file that is there already
// with the same content nothing. A target taken over (an earlier installation's file,
// not kept again) counts what it grows by, and the largest such once.
InstallationPreview PreviewInstallation(FileReader& disk, const InstallationPlan& plan,
                                        const Text& packDir, const TargetsFound& found);

// The room told by the sizes of the pack files as listed alone: every copy counts whole,
// as a replacement of the game's own file does, and no file is looked at.
std::uintmax_t RoomBySizes(FileReader& disk, const InstallationPlan& plan);

// Told when the pack holds no place file.
inline constexpr std::string_view kPackFilesMissing =
    "Sorry, some of the files for this character group are missing or are corrupt.";

// The group of a pack from a list of its place files: the last one's; 0 without any.
int GroupOfPack(const FileList& placeFiles);

// Why an installation would be refused before it copies anything.
struct Refusal {
    Text message;
    ExitStatus status;
};

// The game's recorded directory was not found, or was no Windows path (recorded).
Text NoGameMessage(const Text& gameTitle, const std::optional<Text>& recorded);

// The checks an installation into an existing game directory (ending in "\") makes first.
std::optional<Refusal> RefusalBeforeCopying(FileReader& disk, const Text& packDir,
                                            const Text& gameDir, int groupNumber,
                                            const Text& gameTitle);

// A refusal when the game's file system has less room free than needed; none when it
// has enough or its room cannot be told (free is unknown).
std::optional<Refusal> RefusalForRoom(const Text& gameDir, std::optional<std::uintmax_t> free,
                                      std::uintmax_t needed);

}  // namespace cg
