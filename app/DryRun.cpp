/*
 * Works out a report by going through the checks of an installation in order: settings, pack, game
 * directory, refusals, then plan, targets and room. The text grows as the steps pass, and a
 * refusal returns at once with its message added to what was gathered so far.
 */
#include "app/DryRun.h"

#include <string>

#include "app/FileList.h"
#include "app/GetGamePath.h"
#include "app/Installation.h"
#include "app/InstallationJournal.h"
#include "app/InstallationPlan.h"
#include "app/InstallationPreview.h"
#include "pack/PackNaming.h"
#include "text/Printable.h"

namespace cg {

namespace {

// Each word is padded to nine characters, so that the target paths line up in one column.
Text StateWord(TargetState state) {
    switch (state) {
        case TargetState::Created:
            return "created  ";
        case TargetState::Replaced:
            return "replaced ";
        case TargetState::Identical:
            return "identical";
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

}  // namespace

DryRunReport DryRun(FileSystem& files, SettingsStore& settings, const Text& packDirectory) {
    const Text gameTitle = kGameDirectorySetting.application;
    GameDirectory game;
    try {
        game = ReadGameDirectory(settings);
    } catch (const SettingsStoreError& failure) {
        return {UnreadableSettingsMessage(gameTitle, failure) + "\n", ExitStatus::OtherFailure};
    }
    const Text packDir = WithFinalSeparator(packDirectory);
    FileList pack(files);
    pack.SetPath(packDir);
    // SetPath has already read the directory; this only filters the names again, without a second
    // read.
    pack.SetPattern(Text(kPlaceFilePattern));
    Text text;
    if (pack.ListCount() <= 0) {
        // An empty list is told but does not end the run: the checks below decide the status.
        text += Text(kPackFilesMissing) + "\n";
    }
    const int group = GroupOfPack(pack);
    // A lone separator stands for no usable directory, whether none was recorded or the recorded
    // one was refused.
    if (game.path == "\\") {
        return {text + NoGameMessage(gameTitle, game.refused) + "\n", ExitStatus::NoGameDirectory};
    }
    if (const std::optional<Refusal> refusal =
            RefusalBeforeCopying(files, packDir, game.path, group, gameTitle)) {
        return {text + refusal->message + "\n", refusal->status};
    }
    // The plan is given every entry of the directory, not just the names that match the pattern.
    const InstallationPlan plan = PlanInstallation(pack.Entries(), group, game.path);
    RecordStore store(files, files, game.path);
    const InstallationPreview preview = PreviewInstallation(
        files, plan, packDir,
        FindTargets(store, files, plan, packDir, CopyThreadsOn(files, game.path)));
    for (const PreviewedCopy& copy : preview.copies) {
        text += StateWord(copy.state) + " " + Printable(copy.target) + "\n";
    }
    for (const FileResult& failure : preview.failures) {
        text += NotInstalledLine(failure) + "\n";
    }
    const std::optional<std::uintmax_t> free = files.FreeSpace(game.path);
    text += "room needed: " + std::to_string(preview.bytesNeeded) +
            " bytes; free: " + (free ? std::to_string(*free) + " bytes" : Text("unknown")) + "\n";
    // Comes after the listing, so that a lack of room still shows every target; its status then
    // takes the place of the preview's.
    if (const std::optional<Refusal> refusal =
            RefusalForRoom(game.path, free, preview.bytesNeeded)) {
        return {text + refusal->message + "\n", refusal->status};
    }
    return {text, preview.Status()};
}

}  // namespace cg
