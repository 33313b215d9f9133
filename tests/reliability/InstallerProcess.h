#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cg::testing {

// The variable that sets how many copies the installer makes at once, and the number the
// tests run it with unless they say otherwise: several, so that every run exercises the
// copying threads.
inline constexpr const char* kCopyThreadsVariable = "CGINSTALL_COPY_THREADS";
inline constexpr int kSeveralCopyThreads = 4;

// The real installer program, started as a user starts it without a display: from a
// copy lying in the pack directory, with an environment of its own (no DISPLAY, no
// WAYLAND_DISPLAY, no QT_QPA_PLATFORM; the sanitizers' options passed on), making
// kSeveralCopyThreads copies at once unless the environment given says otherwise.
class InstallerProcess {
  public:
    struct Ended {
        std::optional<int> status;  // set when it exited
        std::optional<int> signal;  // set when a signal ended it
    };

    // Copies the installer into the pack directory (once) and starts it there with the
    // arguments, every signal at its default action; its standard output and error go
    // to a file beside the pack, or to the descriptor given.
    InstallerProcess(const std::filesystem::path& pack, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment,
                     std::optional<int> output = std::nullopt);
    ~InstallerProcess();
    InstallerProcess(const InstallerProcess&) = delete;
    InstallerProcess& operator=(const InstallerProcess&) = delete;

    // How it ended, or nothing when it still runs after the timeout.
    std::optional<Ended> Wait(std::chrono::milliseconds timeout);
    // Ends it with SIGKILL and reaps it.
    Ended Kill();
    void Signal(int signal) const;
    std::string Output() const;
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    std::optional<Ended> ended_;
    std::filesystem::path output_;
};

// Waits until the process has that many copies under way at once into the game directory,
// whose files before it began are `previous` (their inodes); false when it ends first or
// after a minute.
bool WaitForCopiesUnderWay(InstallerProcess& process, const std::filesystem::path& game,
                           const std::set<ino_t>& previous, std::size_t copies);

// What a run that may hang gives: how it ended, killed when it passed the timeout.
struct RunResult {
    InstallerProcess::Ended ended;
    bool timedOut = false;
    std::string output;
};
RunResult RunInstaller(const std::filesystem::path& pack, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment,
                       std::chrono::milliseconds timeout = std::chrono::seconds(120));

}  // namespace cg::testing
