#pragma once

#include <system_error>

#include "text/Text.h"

namespace cg {

// One entry of the user's list of installed programs.
struct InstalledApp {
    // The entry's own name, unique among the entries: "cginstall 20261221T070438Z-001".
    Text key;
    // Shown in the list.
    Text displayName;
    // The full command line run to uninstall.
    Text uninstallCommand;
    // The game directory.
    Text installLocation;
    // The program file.
    Text displayIcon;
    Text displayVersion;
};

// The list of installed programs that the system shows the user, each with a way to
// uninstall it.
class InstalledApps {
  public:
    virtual ~InstalledApps() = default;

    // Adds the entry, or replaces the one of the same key.
    virtual std::error_code Add(const InstalledApp& app) = 0;
    // An entry gone already is no error.
    virtual std::error_code Remove(const Text& key) = 0;
};

}  // namespace cg
