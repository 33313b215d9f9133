#pragma once

#include "platform/SettingsStore.h"

namespace cg::testing {

// The entry in which the fixtures' user.reg files record the game's directory.
inline const SettingsEntry kGameSetting{"Brasmoor", "Settings", "Program Path"};

}  // namespace cg::testing
