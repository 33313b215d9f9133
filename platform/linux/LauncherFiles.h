#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cg {

// The parts of launchers' own files that name where prefixes are. Each reads what it
// understands and gives nothing for a file it cannot read through.

// Steam's libraryfolders.vdf: every library's path ("path" inside a numbered entry, or
// very old files' numbered entries that are the path itself).
std::vector<std::string> SteamLibraryPaths(std::string_view vdf);

// A Lutris game configuration: the "prefix:" under "game:". A leading "~/" stays.
std::vector<std::string> LutrisGamePrefixes(std::string_view yaml);

// A Heroic JSON file: every string value of the key (winePrefix, defaultWinePrefix).
std::vector<std::string> JsonStringValues(std::string_view json, std::string_view key);

}  // namespace cg
