#pragma once

#include <functional>
#include <vector>

#include "platform/Process.h"
#include "platform/windows/WindowsApi.h"

namespace cg {

class WindowsProcess : public Process {
  public:
    WindowsProcess() = default;
    ~WindowsProcess() override;
    WindowsProcess(const WindowsProcess&) = delete;
    WindowsProcess& operator=(const WindowsProcess&) = delete;

    // Runs when End ends the program, in the order given.
    void AtEnd(std::function<void()> cleanUp);

    Text ProgramDirectory() override;
    // The program's own file, as the system started it.
    Text ProgramFile();
    // As the C runtime splits the command line, then joined by single blanks.
    Text CommandLine() override;
    std::optional<std::string> EnvironmentVariable(std::string_view name) override;
    std::chrono::sys_seconds Now() override;
    void WriteErrorLine(const Text& line) override;
    [[noreturn]] void End(int status) override;

    // Whether the program has somewhere to print to: the standard output it was given (a
    // file, a pipe, or under Wine the shell's own), else the console of the program that
    // started it. A window program started from the desktop has neither.
    bool HasConsole();
    // Prints to that place; false when the text could not be written.
    bool WriteToConsole(const Text& text);

  private:
    std::vector<std::function<void()>> cleanUps_;
    HANDLE console_ = INVALID_HANDLE_VALUE;
    // The parent's console output, opened here.
    bool consoleOpened_ = false;
};

}  // namespace cg
