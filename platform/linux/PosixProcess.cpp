#include "platform/linux/PosixProcess.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <utility>

namespace cg {

namespace {

std::optional<std::string> RealPath(const char* path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path, nullptr), &std::free);
    if (!real) {
        return std::nullopt;
    }
    return std::string(real.get());
}

}  // namespace

PosixProcess::PosixProcess(int argc, const char* const* argv) {
    // A closed pipe on standard error (`cginstall /cgi 2>&1 | head -1`) must not end the
    // run: writes then fail with EPIPE, which the streams take as a failed write.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc > 0 && argv[0] != nullptr) {
        programName_ = argv[0];
    }
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            commandLine_ += ' ';
        }
        commandLine_ += argv[i];
    }
}

Text PosixProcess::ProgramDirectory() {
    std::optional<std::string> program = RealPath("/proc/self/exe");
    if (!program && !programName_.empty()) {
        program = RealPath(programName_.c_str());
    }
    if (!program) {
        return {};
    }
    const std::size_t slash = program->rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? Text("/") : program->substr(0, slash);
}

Text PosixProcess::CommandLine() {
    return commandLine_;
}

std::optional<std::string> PosixProcess::EnvironmentVariable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::chrono::sys_seconds PosixProcess::Now() {
    return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

void PosixProcess::WriteErrorLine(const Text& line) {
    std::cerr << line << '\n' << std::flush;
}

void PosixProcess::AtEnd(std::function<void()> cleanUp) {
    cleanUps_.push_back(std::move(cleanUp));
}

void PosixProcess::End(int status) {
    for (const std::function<void()>& cleanUp : cleanUps_) {
        cleanUp();
    }
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace cg
