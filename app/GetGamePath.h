#pragma once

#include "platform/SettingsStore.h"
#include "text/Text.h"

namespace cg {

// Reads the game directory that the game stored under its title; empty text when
// there is none.
void GetGamePath(const Text& title, Text& result, SettingsStore& store);

// True for a path as the game can have recorded it: a drive ("C:\") or a share of a
// server ("\\server\share"), "\" and "/" both separating. Anything else (a host path, a
// relative one) would put the targets somewhere no game reads them.
bool IsWindowsPath(const Text& path);

}  // namespace cg
