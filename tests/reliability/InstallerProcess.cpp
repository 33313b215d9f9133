#include "tests/reliability/InstallerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "tests/reliability/TreeFiles.h"

namespace cg::testing {

namespace fs = std::filesystem;

namespace {

InstallerProcess::Ended Decode(int waitStatus) {
    InstallerProcess::Ended ended;
    if (WIFEXITED(waitStatus)) {
        ended.status = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        ended.signal = WTERMSIG(waitStatus);
    }
    return ended;
}

fs::path InstalledProgram(const fs::path& pack) {
    const fs::path program = pack / "cginstall";
    if (!fs::exists(program)) {
        std::error_code linkError;
        fs::create_hard_link(CG_INSTALLER, program, linkError);
        if (linkError) {
            fs::copy_file(CG_INSTALLER, program);
        }
    }
    return program;
}

}  // namespace

InstallerProcess::InstallerProcess(const fs::path& pack, const std::vector<std::string>& arguments,
                                   const std::map<std::string, std::string>& environment,
                                   std::optional<int> output)
    : output_(pack.parent_path() / "installer-output.txt") {
    const std::string program = InstalledProgram(pack).string();
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::map<std::string, std::string> variables = environment;
    variables.try_emplace(kCopyThreadsVariable, std::to_string(kSeveralCopyThreads));
    for (const char* passed :
         {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "PATH"}) {
        if (const char* value = std::getenv(passed); value != nullptr && !variables.count(passed)) {
            variables[passed] = value;
        }
    }
    std::vector<std::string> envp;
    for (const auto& [name, value] : variables) {
        envp.push_back(name + "=" + value);
    }
    const auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (std::string& text : texts) {
            result.push_back(text.data());
        }
        result.push_back(nullptr);
        return result;
    };
    std::vector<char*> argvPointers = pointers(argv);
    std::vector<char*> envPointers = pointers(envp);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output) {
        posix_spawn_file_actions_adddup2(&actions, *output, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // Signals the test runner ignores would stay ignored in the installer.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const int error = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes,
                                    argvPointers.data(), envPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "posix_spawn " + program);
    }
}

InstallerProcess::~InstallerProcess() {
    if (!ended_) {
        Kill();
    }
}

std::optional<InstallerProcess::Ended> InstallerProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ended_) {
        int waitStatus = 0;
        const pid_t done = ::waitpid(pid_, &waitStatus, WNOHANG);
        if (done == pid_) {
            ended_ = Decode(waitStatus);
        } else if (done < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        } else if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    return ended_;
}

InstallerProcess::Ended InstallerProcess::Kill() {
    if (!ended_) {
        ::kill(pid_, SIGKILL);
        int waitStatus = 0;
        while (::waitpid(pid_, &waitStatus, 0) < 0 && errno == EINTR) {
        }
        ended_ = Decode(waitStatus);
    }
    return *ended_;
}

void InstallerProcess::Signal(int signal) const {
    if (!ended_) {
        ::kill(pid_, signal);
    }
}

std::string InstallerProcess::Output() const {
    return fs::exists(output_) ? demo::ReadFileBytes(output_) : std::string();
}

bool WaitForCopiesUnderWay(InstallerProcess& process, const fs::path& game,
                           const std::set<ino_t>& previous, std::size_t copies) {
    const auto start = std::chrono::steady_clock::now();
    while (!process.Wait(std::chrono::milliseconds(0))) {
        if (CopiesUnderWay(process.Pid(), game, previous) >= copies) {
            return true;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(1)) {
            return false;
        }
    }
    return false;
}

RunResult RunInstaller(const fs::path& pack, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment,
                       std::chrono::milliseconds timeout) {
    InstallerProcess process(pack, arguments, environment);
    RunResult result;
    if (std::optional<InstallerProcess::Ended> ended = process.Wait(timeout)) {
        result.ended = *ended;
    } else {
        result.timedOut = true;
        result.ended = process.Kill();
    }
    result.output = process.Output();
    return result;
}

}  // namespace cg::testing
