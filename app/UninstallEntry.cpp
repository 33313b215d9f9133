/*
 * Lists an installation among the system's installed programs, with a command that runs a copy of
 * the program in the game directory. The copy and the entry take their path from one helper, so
 * they cannot drift apart.
 */
#include "app/UninstallEntry.h"

#include "app/BuildSettings.h"
#include "record/InstallationRecord.h"

namespace cg {

namespace {

Text UninstallerPath(const Text& gameDir) {
    return gameDir + Text(kRecordFolder) + "\\cginstall.exe";
}

}  // namespace

Text UninstallEntryKey(std::string_view recordId) {
    return "cginstall " + Text(recordId);
}

InstalledApp UninstallEntryFor(std::string_view recordId, const Text& gameDir,
                               const Text& displayName) {
    const Text uninstaller = UninstallerPath(gameDir);
    InstalledApp app;
    app.key = UninstallEntryKey(recordId);
    app.displayName = displayName;
    // The quotes keep a path with a space, as in C:\My Game\, in one piece on the command line.
    app.uninstallCommand = "\"" + uninstaller + "\" --uninstall " + Text(recordId) + " --confirm";
    app.installLocation = gameDir;
    app.displayIcon = uninstaller;
    app.displayVersion = build::kVersion;
    return app;
}

std::error_code AddUninstallEntry(FileWriter& writer, const UninstallEntries& entries,
                                  std::string_view recordId, const Text& gameDir,
                                  const Text& displayName) {
    // The copy comes first: when it fails, no entry is added that would rely on it.
    if (const CopyResult copied = writer.CopyFile(entries.programFile, UninstallerPath(gameDir));
        copied.error) {
        return copied.error;
    }
    return entries.installedApps.Add(UninstallEntryFor(recordId, gameDir, displayName));
}

}  // namespace cg
