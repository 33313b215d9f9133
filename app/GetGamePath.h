#pragma once

#include <optional>

#include "platform/SettingsStore.h"
#include "text/Text.h"

namespace cg {

// Where the game records its directory; its application is the game's title.
inline const SettingsEntry kGameDirectorySetting{"Brasmoor", "Settings", "Program Path"};

// Reads the game directory stored in the entry; empty text when there is none.
void GetGamePath(const SettingsEntry& entry, Text& result, SettingsStore& store);

// Where the game is, as an installation uses it.
struct GameDirectory {
    // Ends in "\"; "\" alone when none is recorded or the one recorded is refused.
    Text path = "\\";
    // The recorded directory, when it is no Windows path.
    std::optional<Text> refused;
};

// The game directory the game's setting records; throws SettingsStoreError when the
// settings cannot be read.
GameDirectory ReadGameDirectory(SettingsStore& store);

// The message for settings of the game that cannot be read.
Text UnreadableSettingsMessage(const Text& gameTitle, const SettingsStoreError& failure);

// True for a path as the game can have recorded it: a drive ("C:\") or a share of a
// server ("\\server\share"), "\" and "/" both separating. Anything else (a host path, a
// relative one) would put the targets somewhere no game reads them.
bool IsWindowsPath(const Text& path);

}  // namespace cg
