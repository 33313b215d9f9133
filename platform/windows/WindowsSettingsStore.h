#pragma once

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

}  // namespace cg
