#pragma once

#include <filesystem>
#include <string>

namespace cg::testing {

// The Unix system that Wine runs on, reached as a player on Linux reaches the prefix's
// files: past Windows, its share modes and its links.

// The Unix path of a Windows path, as Wine maps it.
std::string UnixPathOf(const std::filesystem::path& path);

// Runs a command with the Unix shell and waits for it to end; throws when it fails.
void RunUnixShell(const std::string& command);

// A file name in single quotes for the shell.
std::string Quoted(const std::string& text);

}  // namespace cg::testing
