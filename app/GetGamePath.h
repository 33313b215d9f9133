#pragma once

#include "platform/SettingsStore.h"
#include "text/Text.h"

namespace cg {

// Where the game records its directory; its application is the game's title.
inline const SettingsEntry kGameDirectorySetting{"Brasmoor", "Settings", "Program Path"};

// Reads the game directory stored in the entry; empty text when there is none.
void GetGamePath(const SettingsEntry& entry, Text& result, SettingsStore& store);

// True for a path as the game can have recorded it: a drive ("C:\") or a share of a
// server ("\\server\share"), "\" and "/" both separating. Anything else (a host path, a
// relative one) would put the targets somewhere no game reads them.
bool IsWindowsPath(const Text& path);

}  // namespace cg
