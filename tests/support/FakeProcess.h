#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Process.h"

namespace cg::testing {

// Thrown by the fake process in place of ending the program.
struct ProgramEnded {
    int status;
};

class FakeProcess : public Process {
  public:
    explicit FakeProcess(std::map<std::string, std::string> environmentVariables = {},
                         Text directory = "/packs/group")
        : programDirectory(std::move(directory)), environment(std::move(environmentVariables)) {}

    Text ProgramDirectory() override { return programDirectory; }
    Text CommandLine() override { return commandLine; }
    std::optional<std::string> EnvironmentVariable(std::string_view name) override {
        const auto found = environment.find(std::string(name));
        if (found == environment.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    std::chrono::sys_seconds Now() override { return now; }
    void WriteErrorLine(const Text& line) override { errorLines.push_back(line); }
    [[noreturn]] void End(int status) override { throw ProgramEnded{status}; }

    Text programDirectory;
    Text commandLine;
    std::map<std::string, std::string> environment;
    std::vector<Text> errorLines;
    std::chrono::sys_seconds now{std::chrono::sys_days{std::chrono::year{2026} / 12 / 21}};
};

}  // namespace cg::testing
