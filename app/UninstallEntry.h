#pragma once

#include <string_view>
#include <system_error>

#include "platform/FileWriter.h"
#include "platform/InstalledApps.h"
#include "text/Text.h"

namespace cg {

// Where the system keeps a list of installed programs, an installation adds itself to it,
// so that the player can take it back from there; its entry runs our copy of the program
// in the game directory, which stays when the pack's folder is gone.
struct UninstallEntries {
    InstalledApps& installedApps;
    // The program file that is running, which our folder gets a copy of.
    Text programFile;
};

Text UninstallEntryKey(std::string_view recordId);

// The entry of an installation into the game directory (ending in "\"), shown under the
// display name.
InstalledApp UninstallEntryFor(std::string_view recordId, const Text& gameDir,
                               const Text& displayName);

// Copies the program into our folder in the game directory, then adds the entry.
std::error_code AddUninstallEntry(FileWriter& writer, const UninstallEntries& entries,
                                  std::string_view recordId, const Text& gameDir,
                                  const Text& displayName);

}  // namespace cg
