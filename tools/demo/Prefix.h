#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "text/Text.h"

namespace cg::demo {

struct DriveLink {
    char letter = 'd';   // written in lower case, as Wine names its links
    std::string target;  // host path the drive maps to
};

struct PrefixOptions {
    // The value stored under "Program Path"; nothing means the game was never registered
    // (user.reg then holds no key of the game).
    std::optional<Text> programPath = Text("C:\\Games\\Brasmoor");
    bool userRegistry = true;  // false: no user.reg at all
    // Where the game's directory is made, relative to drive_c; independent of
    // programPath, so the two can disagree on purpose.
    std::filesystem::path gameLocation = "Games/Brasmoor";
    bool gameDirectory = true;
    bool waveDirectory = true;  // inside the game directory
    bool dataDirectory = true;  // inside the game directory
    // Group 1 installed: p1 to p4 with Pos, Text, Pics (holding P<s>bFull.bmp) and Voice.
    bool mainGroupInstalled = false;
    std::vector<DriveLink> extraDrives;
    std::int64_t keyTime = 1700000000;  // Unix time of the key, fixed for repeatable files
    std::string arch = "win64";
};

struct PrefixPaths {
    std::filesystem::path prefix;
    std::filesystem::path userRegistry;   // prefix/user.reg
    std::filesystem::path driveC;         // prefix/drive_c
    std::filesystem::path gameDirectory;  // drive_c/<gameLocation>, whether made or not
};

// A registry string as user.reg spells it, without the quotes: "\" and the quote
// escaped, ASCII controls and every non-ASCII character (decoded from UTF-8; a stray
// byte counts as Latin-1) as \x followed by four hex digits.
std::string RegistryString(const Text& text);

// The full text of user.reg for these options.
std::string UserRegistryText(const PrefixOptions& options);

// Writes a Wine prefix in which the game is registered as the options say. Existing
// drive links are replaced. Throws filesystem_error when something cannot be written.
PrefixPaths WritePrefix(const std::filesystem::path& prefix, const PrefixOptions& options = {});

}  // namespace cg::demo
