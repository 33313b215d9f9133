#pragma once

#include <functional>

#include "app/InstallationPlan.h"
#include "app/InstallationResult.h"
#include "platform/FileReader.h"
#include "platform/FileWriter.h"

namespace cg {

// What a run lets the window do while it goes on; either may end the program.
struct InstallationEvents {
    // After each counted copy, made or not.
    std::function<void()> countedCopy;
    // At each yield of the plan.
    std::function<void()> yield;
};

// Carries out a plan from the pack directory (ending in "\"), then makes what it wrote
// under the game directory durable. A step that fails is told in the result and the
// run goes on.
InstallationResult CarryOut(const InstallationPlan& plan, const Text& packDir, const Text& gameDir,
                            FileReader& disk, FileWriter& writer, const InstallationEvents& events);

}  // namespace cg
