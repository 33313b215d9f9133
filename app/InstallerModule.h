#pragma once

#include <array>

namespace cg {

// Variables shared by the window's steps and the module procedures for the whole run.
struct InstallerModule {
    int groupNumber = 0;
    bool unattended = false;
    // Indexed by slot - 1.
    std::array<bool, 4> universal{};
    int lastSlot = 0;
};

}  // namespace cg
