#pragma once

#include "app/ExitStatus.h"
#include "platform/FileSystem.h"
#include "platform/SettingsStore.h"
#include "text/Text.h"

namespace cg {

// What "--dry-run" prints, and the status it ends with.
struct DryRunReport {
    Text text;
    ExitStatus status;
};

// Looks at what "/cgi" from the pack directory would do, writing nothing: each target of
// the game's tree as created, replaced or identical, then each pack file that would not
// be installed, the room needed and free, and any refusal the installation would end
// with, in its words. The status is the one the installation would end with.
DryRunReport DryRun(FileSystem& files, SettingsStore& settings, const Text& packDirectory);

}  // namespace cg
