#pragma once

#include "platform/InstalledApps.h"

namespace cg {

// The current user's entries of "Installed apps" (Programs and Features): each is a key
// under HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall. A key
// name that is empty or holds a "\" names no entry of its own: refused as
// errc::invalid_argument.
class WindowsInstalledApps : public InstalledApps {
  public:
    // An entry that cannot be written whole is removed again.
    std::error_code Add(const InstalledApp& app) override;
    std::error_code Remove(const Text& key) override;
};

}  // namespace cg
