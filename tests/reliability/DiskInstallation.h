#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/SystemCalls.h"
#include "tests/app/FormHarness.h"
#include "tests/reliability/MemoryTemporaryDirectory.h"
#include "tests/support/TempDirectory.h"
#include "tools/demo/Prefix.h"

namespace cg::testing {

// The installer's window, headless, over the real file system (through the given system
// calls) of a scratch directory holding a pack, a Wine prefix with the game registered in
// its user.reg, and a directory beside them that nothing may touch.
class DiskInstallation {
  public:
    explicit DiskInstallation(
        SystemCalls& calls = SystemCalls::Default(), const demo::PrefixOptions& prefix = {},
        const std::filesystem::path& base = std::filesystem::temp_directory_path());

    const std::filesystem::path& Root() const { return scratch_.Path(); }
    std::filesystem::path Pack() const { return Root() / "pack"; }
    std::filesystem::path Prefix() const { return Root() / "prefix"; }
    std::filesystem::path Game() const { return game_; }
    std::filesystem::path Outside() const { return Root() / "outside"; }

    // Starts the installer as the program does and lets it run to its end; the exit
    // status, or nothing when it waits for the user instead.
    std::optional<int> Run(const Text& commandLine = "/cgi");

    // The message boxes of the last run.
    const std::vector<testing::ShownMessage>& Messages() const { return messages_; }
    // The text of every message box of the last run, one after the other.
    std::string MessageText() const;

  private:
    testing::TempDirectory scratch_;
    SystemCalls& calls_;
    std::filesystem::path game_;
    std::vector<testing::ShownMessage> messages_;
};

}  // namespace cg::testing
