#pragma once

#include <string>

#include "platform/Process.h"

namespace cg {

// The process of the program. Made once, at start: it ignores SIGPIPE for the whole
// process, so writing to a closed pipe fails instead of ending the program.
class PosixProcess : public Process {
  public:
    PosixProcess(int argc, const char* const* argv);

    Text ProgramDirectory() override;
    Text CommandLine() override;
    std::optional<std::string> EnvironmentVariable(std::string_view name) override;
    // Flushes stdio first so buffered output is not lost, then leaves without running
    // destructors or exit handlers.
    [[noreturn]] void End(int status) override;

  private:
    std::string programName_;
    Text commandLine_;
};

}  // namespace cg
