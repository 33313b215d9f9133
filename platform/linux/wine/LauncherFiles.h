#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cg {

// The parts of launchers' own files that name where prefixes are. Each reads what it
// understands and gives nothing for a file it cannot read through.

// Steam's libraryfolders.vdf: every library's path ("path" inside a numbered entry, or
// very old files' numbered entries that are the path itself).
std::vector<std::string> SteamLibraryPaths(std::string_view vdf);

// The string under the mapping keys, one inside the other, of a YAML file's first
// document: {"game", "prefix"} of a Lutris game configuration, {"custom_bottles_path"} of
// Bottles' data.yml. Nothing when it is no string there or the file is no YAML.
std::optional<std::string> YamlString(std::string_view yaml,
                                      std::initializer_list<std::string_view> keys);

// A JSON file (Heroic's): every string value of the key, at any depth; nothing when the
// file is no JSON.
std::vector<std::string> JsonStringValues(std::string_view json, std::string_view key);

}  // namespace cg
