#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows/WindowsApi.h"

namespace cg::testing {

// Runs the real cginstall.exe of the build as a user starts it, and reads its windows
// the way screen readers and UI automation do: window texts, classes and geometry.
class InstallerUnderWine {
  public:
    // From the desktop a program gets no console and no standard handles; from a console
    // program (cmd) it gets that program's console, and no handles unless redirected.
    enum class StartedFrom { Desktop, Console };

    // Copies the installer into the pack directory and starts it there; its standard output
    // and error go to a file when one is named.
    InstallerUnderWine(const std::filesystem::path& packDirectory, const std::wstring& arguments,
                       StartedFrom from = StartedFrom::Desktop,
                       const std::filesystem::path& standardError = {});
    ~InstallerUnderWine();
    InstallerUnderWine(const InstallerUnderWine&) = delete;
    InstallerUnderWine& operator=(const InstallerUnderWine&) = delete;

    // The exit status, or nothing when it is still running after the timeout.
    std::optional<DWORD> ExitStatus(std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // The first visible top-level window of the program of that class.
    HWND WaitForWindow(const wchar_t* windowClass,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30));
    HWND WaitForMessageBox() { return WaitForWindow(L"#32770"); }

    DWORD ProcessId() const { return process_.dwProcessId; }

    // Ends the program at once, as a crash or the task manager ends it.
    void Kill();

  private:
    PROCESS_INFORMATION process_{};
};

// The installer of this build, as Wine shows the host's files: on drive Z:.
std::filesystem::path BuiltInstaller();

// What a command run from a shell left: its exit status (nothing when it was stopped
// after its timeout) and what it wrote to standard output and error.
struct ShellRun {
    std::optional<int> status;
    std::string output;
    std::string errors;
};

// The host's path of a file that Wine shows.
std::string UnixPath(const std::filesystem::path& path);

// Runs a command with the host's shell in the pack directory, in the test prefix, as a
// player or a script runs the installer from a terminal ("wine cginstall.exe /cgi"), its
// input empty and its output and errors going to files. The installer is copied there
// first. The command holds no single quote.
ShellRun RunFromShell(const std::filesystem::path& packDirectory, const std::string& command,
                      std::chrono::seconds timeout = std::chrono::seconds(60));

std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);
// The child windows with that text, in the order of siblings.
std::vector<HWND> ChildrenWithText(HWND parent, const std::wstring& text);
// True once the predicate holds, polling until the timeout.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A key pressed and released on the keyboard, with the window in front.
void PressKeyOnKeyboard(HWND window, WORD key);
// The window that has the keyboard focus in the thread of that window, or nothing.
HWND FocusIn(HWND window);

// A message box's text and caption; then its OK button is clicked.
struct MessageBoxSeen {
    std::wstring caption;
    std::wstring text;
};
MessageBoxSeen ReadAndDismiss(HWND box);

// Registers the game, or removes its registration, with the registry tool of the
// system, as a player's setup would leave it.
void RegisterGame(const std::wstring& programPath);
void UnregisterGame();

// The path in the file namespace, where a name such as "com1.wav" is a file, not a device.
std::filesystem::path InFileNamespace(const std::filesystem::path& path);

// What a file holds; empty while there is none.
std::string Contents(const std::filesystem::path& path);

// How the files under a directory differ from the expected relative paths and contents,
// by name only, so a failure does not print whole pictures; the installer's own folder
// aside. A file may instead still hold what `previous` gives for it.
std::vector<std::string> Differences(const std::filesystem::path& root,
                                     const std::map<std::wstring, std::string>& expected,
                                     const std::map<std::wstring, std::string>& previous = {});

}  // namespace cg::testing
