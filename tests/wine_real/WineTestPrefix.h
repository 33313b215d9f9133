#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/wine_real/ExportedRegistry.h"

namespace cg::testing {

struct CommandResult {
    int status = -1;  // the exit status; -1 when the program did not exit by itself
    std::string out;
    std::string err;
};

// A Wine prefix made by `wineboot -i` in a fresh directory, shared by the tests of one
// program. Programs run in it with WINEPREFIX set, without a display, with Wine's debug
// messages off and with a home directory of their own, so that nothing reaches the
// user's desktop files. The destructor stops the prefix's wineserver and removes it all.
//
// The directory lies under $CG_WINE_TEST_ROOT when set, else under the temporary
// directory.
class WineTestPrefix {
  public:
    // Whether the wine command can be found on PATH.
    static bool WineInstalled();

    // Throws std::runtime_error when the prefix cannot be made.
    explicit WineTestPrefix(const std::string& name);
    ~WineTestPrefix();
    WineTestPrefix(const WineTestPrefix&) = delete;
    WineTestPrefix& operator=(const WineTestPrefix&) = delete;

    // The fresh directory, which holds the prefix and room for the tests' own files.
    const std::filesystem::path& Directory() const { return directory_; }
    std::filesystem::path Prefix() const { return directory_ / "prefix"; }
    std::filesystem::path UserReg() const { return Prefix() / "user.reg"; }
    std::filesystem::path DriveC() const { return Prefix() / "drive_c"; }

    // Runs a program (found on PATH unless the name holds a "/") with the prefix's
    // environment, from Directory(). A program still running after the timeout is killed.
    // A run in which Wine could not start the program is tried again.
    CommandResult Run(const std::vector<std::string>& command,
                      std::chrono::seconds timeout = std::chrono::seconds(120)) const;

    // `wine reg add` of a REG_SZ value under HKEY_CURRENT_USER; throws when it fails.
    void RegAdd(const std::string& key, const std::string& name, const std::string& value) const;
    // `wine reg query` of one value under HKEY_CURRENT_USER.
    CommandResult RegQuery(const std::string& key, const std::string& name) const;
    // HKEY_CURRENT_USER as `wine reg export` gives it; throws when that fails.
    ExportedRegistry ExportCurrentUser() const;
    // Runs a command of Wine's cmd, giving what it wrote; throws when it fails.
    std::string Cmd(const std::vector<std::string>& arguments) const;
    // Waits until no wineserver holds the prefix, which has then saved the registry.
    void WaitForServer() const;

  private:
    void Remove();
    CommandResult RunOnce(const std::vector<std::string>& command,
                          std::chrono::seconds timeout) const;
    CommandResult Checked(const std::vector<std::string>& command) const;

    std::filesystem::path directory_;
    std::vector<std::string> environment_;
};

}  // namespace cg::testing
