#include "tests/wine_real/WineTestPrefix.h"
#include "tests/support/TempDirectory.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace cg::testing {

namespace {

// Variables that would point Wine, Qt or the desktop files elsewhere.
constexpr std::string_view kReplaced[] = {"DISPLAY",
                                          "WAYLAND_DISPLAY",
                                          "QT_QPA_PLATFORM",
                                          "WINEPREFIX",
                                          "WINEDEBUG",
                                          "WINEDLLOVERRIDES",
                                          "WINEARCH",
                                          "WINESERVER",
                                          "WINELOADER",
                                          "WINEDLLPATH",
                                          "HOME",
                                          "LC_ALL",
                                          "XDG_CONFIG_HOME",
                                          "XDG_DATA_HOME",
                                          "XDG_CACHE_HOME"};

std::string Describe(const std::vector<std::string>& command, const CommandResult& result) {
    std::string text;
    for (const std::string& argument : command) {
        text += (text.empty() ? "" : " ") + ("'" + argument + "'");
    }
    return text + " gave status " + std::to_string(result.status) + "\nout: " + result.out +
           "\nerr: " + result.err;
}

// Wine's loader, on a loaded machine, at times fails to start one of Wine's own programs
// and falls back to start.exe, which prints this: such a run did nothing.
bool WineCouldNotStartIt(const CommandResult& result) {
    return result.status != 0 &&
           result.out.find("Application could not be started") != std::string::npos;
}

// Spawn file actions that free themselves.
class FileActions {
  public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

bool WineTestPrefix::WineInstalled() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path == nullptr ? "/usr/bin:/bin" : path;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view directory = rest.substr(0, colon);
        const std::string candidate = std::string(directory.empty() ? "." : directory) + "/wine";
        if (::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return false;
}

WineTestPrefix::WineTestPrefix(const std::string& name) {
    const char* root = std::getenv("CG_WINE_TEST_ROOT");
    const std::filesystem::path base =
        root != nullptr && *root != '\0' ? root : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(base);
    std::string pattern = (base / (name + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed under " + base.string());
    }
    directory_ = pattern;

    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        const std::string_view key = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string_view replacedKey : kReplaced) {
            replaced = replaced || key == replacedKey;
        }
        if (!replaced) {
            environment_.emplace_back(entry);
        }
    }
    environment_.push_back("WINEPREFIX=" + Prefix().string());
    environment_.push_back("WINEDEBUG=-all");
    // No menu entries, and no offer to install Mono or Gecko.
    environment_.push_back("WINEDLLOVERRIDES=winemenubuilder.exe=d;mscoree=d;mshtml=d");
    environment_.push_back("HOME=" + (directory_ / "home").string());
    // Wine converts command-line arguments by the locale's character set.
    environment_.push_back("LC_ALL=C.UTF-8");

    try {
        std::filesystem::create_directory(directory_ / "home");
        Checked({"wineboot", "-i"});
        WaitForServer();
        if (!std::filesystem::is_regular_file(UserReg())) {
            throw std::runtime_error("wineboot -i made no " + UserReg().string());
        }
    } catch (...) {
        Remove();
        throw;
    }
}

WineTestPrefix::~WineTestPrefix() {
    Remove();
}

void WineTestPrefix::Remove() {
    Run({"wineserver", "-k"});
    std::error_code ignored;
    // Does not follow links, so dosdevices/z: -> / is safe.
    std::filesystem::remove_all(directory_, ignored);
}

CommandResult WineTestPrefix::Run(const std::vector<std::string>& command,
                                  std::chrono::seconds timeout) const {
    CommandResult result = RunOnce(command, timeout);
    for (int retry = 0; retry < 3 && WineCouldNotStartIt(result); ++retry) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        result = RunOnce(command, timeout);
    }
    return result;
}

CommandResult WineTestPrefix::RunOnce(const std::vector<std::string>& command,
                                      std::chrono::seconds timeout) const {
    const std::string outPath = (directory_ / "command.out").string();
    const std::string errPath = (directory_ / "command.err").string();
    FileActions actions;
    ::posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(actions.Get(), 1, outPath.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_addopen(actions.Get(), 2, errPath.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_addchdir_np(actions.Get(), directory_.c_str());

    std::vector<char*> arguments;
    for (const std::string& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    std::vector<char*> variables;
    for (const std::string& variable : environment_) {
        variables.push_back(const_cast<char*>(variable.c_str()));
    }
    variables.push_back(nullptr);

    CommandResult result;
    pid_t child = 0;
    const int error = ::posix_spawnp(&child, arguments[0], actions.Get(), nullptr, arguments.data(),
                                     variables.data());
    if (error != 0) {
        result.err = "cannot start " + command[0] + ": " + std::to_string(error);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    bool timedOut = false;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.status = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = demo::ReadFileBytes(outPath);
    result.err = demo::ReadFileBytes(errPath);
    if (timedOut) {
        result.err += "\n(killed: still running after " + std::to_string(timeout.count()) + " s)";
    }
    return result;
}

CommandResult WineTestPrefix::Checked(const std::vector<std::string>& command) const {
    CommandResult result = Run(command);
    if (result.status != 0) {
        throw std::runtime_error(Describe(command, result));
    }
    return result;
}

void WineTestPrefix::RegAdd(const std::string& key, const std::string& name,
                            const std::string& value) const {
    Checked({"wine", "reg", "add", "HKCU\\" + key, "/v", name, "/t", "REG_SZ", "/d", value, "/f"});
}

CommandResult WineTestPrefix::RegQuery(const std::string& key, const std::string& name) const {
    return Run({"wine", "reg", "query", "HKCU\\" + key, "/v", name});
}

ExportedRegistry WineTestPrefix::ExportCurrentUser() const {
    const std::filesystem::path file = directory_ / "export.reg";
    Checked({"wine", "reg", "export", "HKCU", file.string(), "/y"});
    auto exported = ExportedRegistry::Parse(demo::ReadFileBytes(file));
    if (!exported) {
        throw std::runtime_error("wine reg export wrote no registry export to " + file.string());
    }
    return *exported;
}

std::string WineTestPrefix::Cmd(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"wine", "cmd", "/c"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Checked(command).out;
}

void WineTestPrefix::WaitForServer() const {
    Checked({"wineserver", "-w"});
}

}  // namespace cg::testing
