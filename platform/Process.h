#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "text/Text.h"

namespace cg {

class Process {
  public:
    virtual ~Process() = default;

    // The real directory holding the program's own file, links resolved, without a
    // final separator.
    virtual Text ProgramDirectory() = 0;
    // The arguments after the program's name, joined by single blanks.
    virtual Text CommandLine() = 0;
    virtual std::optional<std::string> EnvironmentVariable(std::string_view name) = 0;
    // The time now, for what the program writes down.
    virtual std::chrono::sys_seconds Now() = 0;
    // Writes a line, as it is, to standard error: for scripts and logs, whether the program
    // shows a window or not.
    virtual void WriteErrorLine(const Text& line) = 0;
    // Ends the program at once with the exit status; nothing is undone.
    [[noreturn]] virtual void End(int status) = 0;
};

}  // namespace cg
