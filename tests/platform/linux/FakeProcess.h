#pragma once

#include <cstdlib>
#include <map>
#include <string>

#include "platform/Process.h"

namespace cg::test {

// A process whose environment is a map.
class FakeProcess : public Process {
  public:
    explicit FakeProcess(std::map<std::string, std::string> environment,
                         Text programDirectory = "/pack")
        : environment_(std::move(environment)), programDirectory_(std::move(programDirectory)) {}

    Text ProgramDirectory() override { return programDirectory_; }
    Text CommandLine() override { return {}; }
    std::optional<std::string> EnvironmentVariable(std::string_view name) override {
        const auto found = environment_.find(std::string(name));
        if (found == environment_.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    [[noreturn]] void End(int) override { std::abort(); }

  private:
    std::map<std::string, std::string> environment_;
    Text programDirectory_;
};

}  // namespace cg::test
