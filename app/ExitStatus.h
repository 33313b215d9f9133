/*
 * Defines the numbers the program ends with and a text for each, kept side by side so that the two
 * can be read and changed together. Code turns a status into its number, and ExitStatusAfter picks
 * one from the last installation's result.
 */
#pragma once

#include <array>
#include <string_view>

#include "app/InstallationResult.h"

namespace cg {

// Every status the program ends with.
enum class ExitStatus {
    // The values are written out because callers of the program see them: renumbering one changes
    // what their scripts test.
    Installed = 0,
    InstalledWithFailures = 1,
    OpponentFileMissing = 2,
    NoGameDirectory = 3,
    EndedDuringInstallation = 4,
    OtherFailure = 5,
    NothingInstalled = 6,
};

struct ExitStatusMeaning {
    ExitStatus status;
    std::string_view meaning;
};

// A new status needs a row here and a larger array size; the compiler does not notice a status
// without a row.
inline constexpr std::array<ExitStatusMeaning, 7> kExitStatusMeanings = {{
    {ExitStatus::Installed,
     "installed, or ended before any installation; --dry-run: it would install"},
    {ExitStatus::InstalledWithFailures,
     "installed, but some files could not be (they are named), or too little free space"},
    {ExitStatus::OpponentFileMissing,
     "the group's opponent file is missing from the pack; nothing was installed"},
    {ExitStatus::NoGameDirectory,
     "the game was not found, its directory does not exist or is no Windows path; nothing "
     "was installed"},
    {ExitStatus::EndedDuringInstallation, "ended by End, Escape or the close box while installing"},
    {ExitStatus::OtherFailure,
     "any other failure, such as settings that cannot be read or no display for the window"},
    {ExitStatus::NothingInstalled,
     "nothing was installed: not one file could be installed (they are named)"},
}};

constexpr int Code(ExitStatus status) {
    return static_cast<int>(status);
}

// The status of a program that ends after an installation with this result, or, with
// none, before any.
ExitStatus ExitStatusAfter(const InstallationResult* lastInstallation);

}  // namespace cg
