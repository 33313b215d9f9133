#include "app/InstallationPreview.h"

#include <array>
#include <set>
#include <string>
#include <system_error>

#include "app/Installation.h"
#include "pack/PackNaming.h"
#include "text/Printable.h"
#include "util/ContentHash.h"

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

// A file's size and the hash of its content, in one reading: not every stream seeks.
struct Content {
    std::uintmax_t size = 0;
    ContentHash hash;
};

std::optional<Content> ReadContent(FileReader& disk, const Text& path, std::error_code& error) {
    const std::unique_ptr<std::istream> stream = disk.OpenForReading(path, error);
    if (!stream) {
        return std::nullopt;
    }
    Content content;
    ContentHasher hasher;
    std::array<char, 1 << 16> buffer{};
    while (*stream) {
        stream->read(buffer.data(), buffer.size());
        const auto got = static_cast<std::size_t>(stream->gcount());
        hasher.Update({buffer.data(), got});
        content.size += got;
    }
    if (stream->bad()) {
        error = std::make_error_code(std::errc::io_error);
        return std::nullopt;
    }
    content.hash = hasher.Digest();
    return content;
}

}  // namespace

ExitStatus InstallationPreview::Status() const {
    InstallationResult predicted;
    for (const PreviewedCopy& copy : copies) {
        predicted.files.push_back({copy.target, FileResult::Outcome::Installed, {}, {}});
    }
    predicted.files.insert(predicted.files.end(), failures.begin(), failures.end());
    return ExitStatusAfter(&predicted);
}

InstallationPreview PreviewInstallation(FileReader& disk, const InstallationPlan& plan,
                                        const Text& packDir) {
    InstallationPreview preview;
    std::set<Text> made;
    for (const InstallStep& step : plan.steps) {
        if (step.action == InstallStep::Action::MakeDirectory) {
            made.insert(step.directory);
            if (!disk.DirectoryExists(step.directory)) {
                preview.bytesNeeded += kRoomPerDirectory;
            }
            continue;
        }
        if (step.action != InstallStep::Action::Copy) {
            continue;
        }
        const Text target = step.directory + "\\" + step.target;
        if (!step.skipReason.empty()) {
            preview.failures.push_back(
                {step.source, FileResult::Outcome::Skipped, step.skipReason, {}});
            continue;
        }
        Text failure;
        std::error_code error;
        const std::optional<Content> source = ReadContent(disk, packDir + step.source, error);
        if (!source) {
            failure = error.message();
        } else if (!made.count(step.directory) && !disk.DirectoryExists(step.directory)) {
            failure = MissingFolderReason(step.directory);
        } else if (disk.DirectoryExists(target)) {
            failure = std::make_error_code(std::errc::is_a_directory).message();
        }
        if (!failure.empty()) {
            preview.failures.push_back({step.source, FileResult::Outcome::Failed, failure, {}});
            continue;
        }
        TargetState state = TargetState::Created;
        if (disk.FileExists(target)) {
            const std::optional<Content> there = ReadContent(disk, target, error);
            state = there && there->size == source->size && there->hash == source->hash
                        ? TargetState::Identical
                        : TargetState::Replaced;
        }
        if (state != TargetState::Identical) {
            preview.bytesNeeded += source->size;
        }
        preview.copies.push_back({target, state});
    }
    for (const RefusedEntry& entry : plan.refused) {
        preview.failures.push_back({entry.name, FileResult::Outcome::Skipped, entry.reason, {}});
    }
    return preview;
}

int GroupOfPack(const FileList& placeFiles) {
    const int count = placeFiles.ListCount();
    return count > 0 ? GroupNumberOf(PlayerNumberOf(placeFiles.List(count - 1))) : 0;
}

Text NoGameMessage(const Text& gameTitle, const std::optional<Text>& recorded) {
    return recorded ? NoWindowsPathMessage(gameTitle, *recorded) : GameNotFoundMessage(gameTitle);
}

std::optional<Refusal> RefusalBeforeCopying(FileReader& disk, const Text& packDir,
                                            const Text& gameDir, int groupNumber,
                                            const Text& gameTitle) {
    const Text opponentFile = OpponentFileName(groupNumber);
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

std::optional<Refusal> RefusalForRoom(FileWriter& writer, const Text& gameDir,
                                      std::uintmax_t needed) {
    const std::optional<std::uintmax_t> free = writer.FreeSpace(gameDir);
    if (!free || *free >= needed) {
        return std::nullopt;
    }
    return Refusal{"There is not enough free space on the disk of the game directory " +
                       Printable(gameDir) + ": the installation needs " + std::to_string(needed) +
                       " bytes, and " + std::to_string(*free) + " bytes are free.",
                   ExitStatus::InstalledWithFailures};
}

}  // namespace cg
