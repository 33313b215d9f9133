#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Process.h"

namespace cg {

// The process of the program. Made once, at start: it ignores SIGPIPE for the whole
// process, so writing to a closed pipe fails instead of ending the program.
class PosixProcess : public Process {
  public:
    PosixProcess(int argc, const char* const* argv);

    // Work that must be done before the program ends through End, such as finishing
    // what a file system left to a thread of its own; run in the order given.
    void AtEnd(std::function<void()> cleanUp);

    Text ProgramDirectory() override;
    Text CommandLine() override;
    std::optional<std::string> EnvironmentVariable(std::string_view name) override;
    std::chrono::sys_seconds Now() override;
    void WriteErrorLine(const Text& line) override;
    // Runs the clean-ups and flushes stdio first so buffered output is not lost, then
    // leaves without running destructors or exit handlers.
    [[noreturn]] void End(int status) override;

  private:
    std::string programName_;
    Text commandLine_;
    std::vector<std::function<void()>> cleanUps_;
};

}  // namespace cg
