#pragma once

#include <string_view>

#include "platform/SettingsStore.h"

namespace cg {

// The classic BASIC runtime's per-user settings in the registry: the entry (application,
// section, key) is the string value named key under
// HKEY_CURRENT_USER\Software\VB and VBA Program Settings\<application>\<section>.
class WindowsSettingsStore : public SettingsStore {
  public:
    // A value that is no string counts as nothing stored.
    Text Read(const Text& application, const Text& section, const Text& key) override;
    // An empty application, section or key is refused, as the runtime refuses it.
    void Write(const Text& application, const Text& section, const Text& key,
               const Text& value) override;
    void Delete(const Text& application, const Text& section, const Text& key) override;
};

// Where the game is looked for, for the program's usage text.
inline constexpr std::string_view kWhereTheGameIsLookedFor =
    "The game is looked for where it records itself when it runs: the value\n"
    "Program Path under the registry key\n"
    "HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Brasmoor\\Settings.\n"
    "Under Wine, start this program inside the game's own prefix.\n";

}  // namespace cg
