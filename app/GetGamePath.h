#pragma once

#include "platform/SettingsStore.h"
#include "platform/Text.h"

namespace cg {

// Reads the game directory that the game stored under its title; empty text when
// there is none.
void GetGamePath(const Text& title, Text& result, SettingsStore& store);

}  // namespace cg
