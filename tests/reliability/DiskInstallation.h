#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/SystemCalls.h"
#include "tests/reliability/MemoryTemporaryDirectory.h"
#include "tests/support/FormHarness.h"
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

    // How many copies the installer makes at once: several unless a test says otherwise,
    // whatever the disk (this machine's may pass for a rotating one, which would get one).
    void SetCopyThreads(int threads) { copyThreads_ = threads; }
    // Runs as the window's pending events at each yield of a run and in each message
    // box: a click, say.
    std::function<void(frm_characterGroup&)> pendingEvents;

    // What the window wrote on its message stream during the last run: its progress,
    // the message boxes and its announcements, line by line.
    const std::string& Log() const { return log_; }
    // The message boxes of the last run.
    const std::vector<testing::ShownMessage>& Messages() const { return messages_; }
    // The text of every message box of the last run, one after the other.
    std::string MessageText() const;

  private:
    testing::TempDirectory scratch_;
    SystemCalls& calls_;
    std::filesystem::path game_;
    int copyThreads_;
    std::vector<testing::ShownMessage> messages_;
    std::string log_;
};

}  // namespace cg::testing
