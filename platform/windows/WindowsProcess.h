#pragma once

#include "platform/Process.h"

namespace cg {

class WindowsProcess : public Process {
  public:
    Text ProgramDirectory() override;
    // As the C runtime splits the command line, then joined by single blanks.
    Text CommandLine() override;
    std::optional<std::string> EnvironmentVariable(std::string_view name) override;
    void WriteErrorLine(const Text& line) override;
    [[noreturn]] void End(int status) override;
};

}  // namespace cg
