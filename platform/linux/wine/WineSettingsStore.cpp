#include "platform/linux/wine/WineSettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/linux/FileReplacement.h"
#include "platform/linux/HostPaths.h"
#include "platform/linux/wine/WineRegistryFile.h"

namespace cg {

namespace {

constexpr std::string_view kSettingsKey = "Software\\VB and VBA Program Settings\\";
constexpr std::size_t kReadChunk = std::size_t{64} << 10;

[[noreturn]] void Fail(const std::string& path, const std::string& what, int error = 0) {
    std::string message = path + ": " + what;
    if (error != 0) {
        message += ": ";
        message += std::strerror(error);
    }
    throw SettingsStoreError(message);
}

enum class FileState { Absent, Unreadable, Loaded };

struct LoadedFile {
    FileState state = FileState::Unreadable;
    std::string bytes;
    struct stat status {};
    std::string problem;
    int error = 0;
};

// Reads a whole regular file of at most limit bytes. Opened without blocking so that a
// fifo or device at the path cannot stall the read.
LoadedFile Load(SystemCalls& calls, const std::string& path, std::size_t limit) {
    LoadedFile file;
    const int fd = calls.Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        file.error = errno;
        file.state =
            (errno == ENOENT || errno == ENOTDIR) ? FileState::Absent : FileState::Unreadable;
        file.problem = "cannot be opened";
        return file;
    }
    if (calls.Fstat(fd, &file.status) != 0) {
        file.error = errno;
        file.problem = "cannot be examined";
    } else if (S_ISDIR(file.status.st_mode)) {
        file.problem = "is a directory";
    } else if (!S_ISREG(file.status.st_mode)) {
        file.problem = "is not a regular file";
    } else if (static_cast<std::uintmax_t>(file.status.st_size) > limit) {
        file.problem = "is too large to be a registry file";
    } else {
        file.state = FileState::Loaded;
        file.bytes.reserve(static_cast<std::size_t>(file.status.st_size));
        std::string chunk(kReadChunk, '\0');
        for (;;) {
            const ssize_t count = calls.Read(fd, chunk.data(), chunk.size());
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                file.error = errno;
                file.problem = "cannot be read";
                file.state = FileState::Unreadable;
                break;
            }
            if (count == 0) {
                break;
            }
            // It may have grown since fstat.
            if (file.bytes.size() + static_cast<std::size_t>(count) > limit) {
                file.problem = "is too large to be a registry file";
                file.state = FileState::Unreadable;
                break;
            }
            file.bytes.append(chunk.data(), static_cast<std::size_t>(count));
        }
    }
    calls.Close(fd);
    if (file.state != FileState::Loaded) {
        file.bytes.clear();
    }
    return file;
}

// The file a write replaces: the target of a link, so that the link stays.
std::string ReplacedFile(SystemCalls& calls, const std::string& path) {
    struct stat link {};
    std::string target;
    if (calls.Lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) ||
        calls.RealPath(path.c_str(), target) != 0) {
        return path;
    }
    return target;
}

// Replaces the file with the bytes, keeping the permissions and owner of the previous one.
void ReplaceAtomically(SystemCalls& calls, const std::string& path, const std::string& bytes,
                       const struct stat* previous) {
    FileReplacement replacement(calls, ReplacedFile(calls, path));
    if (const std::error_code error = replacement.Begin(0666)) {
        Fail(path, "cannot create a temporary file", error.value());
    }
    if (previous != nullptr) {
        if (calls.Fchmod(replacement.Descriptor(), previous->st_mode & 07777) != 0) {
            Fail(path, "cannot set the permissions", errno);
        }
        // Keeping the owner works only with the right to; a file of our own is fine too.
        [[maybe_unused]] const int owned =
            calls.Fchown(replacement.Descriptor(), previous->st_uid, previous->st_gid);
    }
    if (const std::error_code error = replacement.Write(bytes)) {
        Fail(path, "cannot be written", error.value());
    }
    if (const std::error_code error = replacement.Finish(FileReplacement::Flush::BeforeRename)) {
        Fail(path, "cannot be written", error.value());
    }
    if (const std::error_code error = replacement.Replace()) {
        Fail(path, "cannot be replaced", error.value());
    }
}

// The registry file, or nothing when there is none; a file that exists but cannot be
// taken as one is a failure.
std::optional<WineRegistryFile> Existing(const std::string& path, LoadedFile& file) {
    if (file.state == FileState::Absent) {
        return std::nullopt;
    }
    if (file.state == FileState::Unreadable) {
        Fail(path, file.problem, file.error);
    }
    auto parsed = WineRegistryFile::Parse(std::move(file.bytes));
    if (!parsed) {
        Fail(path, "is not a Wine registry file");
    }
    return parsed;
}

// Environment variables by their names in lower case, as Windows compares them.
using Variables = std::map<Text, Text>;

// %NAME% replaced by the variable's value, as ExpandEnvironmentStrings does it: an
// unknown name keeps its percent signs.
Text Expanded(std::string_view text, const Variables& variables) {
    Text out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos++];
        const std::size_t close = c == '%' ? text.find('%', pos) : std::string_view::npos;
        const auto known = close == std::string_view::npos
                               ? variables.end()
                               : variables.find(FoldCase(text.substr(pos, close - pos)));
        if (known == variables.end()) {
            out.push_back(c);
            continue;
        }
        out += known->second;
        pos = close + 1;
    }
    return out;
}

// The variables of a key of the registry, each REG_EXPAND_SZ expanded with those before.
void AddVariables(Variables& variables, const WineRegistryFile& registry, std::string_view key) {
    for (auto& [name, value] : registry.StringValues(key)) {
        variables[FoldCase(name)] =
            value.expandable ? Expanded(value.text, variables) : std::move(value.text);
    }
}

// What a process in the prefix has in its environment: what Wine itself sets, then the
// machine's variables (system.reg beside user.reg), then the user's.
Variables PrefixVariables(SystemCalls& calls, const std::string& userRegPath,
                          const WineRegistryFile& userReg, std::size_t limit) {
    Variables variables = {
        {"systemdrive", "C:"}, {"systemroot", "C:\\windows"}, {"windir", "C:\\windows"}};
    LoadedFile system =
        Load(calls, JoinHostPath(HostDirectoryOf(userRegPath), "system.reg"), limit);
    if (system.state == FileState::Loaded) {
        if (const auto registry = WineRegistryFile::Parse(std::move(system.bytes))) {
            AddVariables(variables, *registry,
                         "System\\CurrentControlSet\\Control\\Session Manager\\Environment");
        }
    }
    AddVariables(variables, userReg, "Environment");
    return variables;
}

}  // namespace

Text WineSettingsStore::KeyPath(const Text& application, const Text& section) {
    return Text(kSettingsKey) + application + "\\" + section;
}

WineSettingsStore::WineSettingsStore(std::string userRegPath, SystemCalls& calls,
                                     std::size_t maxFileSize)
    : path_(std::move(userRegPath)), calls_(calls), maxFileSize_(maxFileSize) {}

Text WineSettingsStore::Read(const Text& application, const Text& section, const Text& key) {
    if (application.empty() || section.empty() || key.empty()) {
        return {};
    }
    LoadedFile file = Load(calls_, path_, maxFileSize_);
    const auto registry = Existing(path_, file);
    if (!registry) {
        return {};
    }
    const auto value = registry->StringData(KeyPath(application, section), key);
    if (!value) {
        return {};
    }
    // As the Windows registry hands a REG_EXPAND_SZ to a program that reads a string.
    return value->expandable
               ? Expanded(value->text, PrefixVariables(calls_, path_, *registry, maxFileSize_))
               : value->text;
}

void WineSettingsStore::Write(const Text& application, const Text& section, const Text& key,
                              const Text& value) {
    if (application.empty() || section.empty() || key.empty()) {
        Fail(path_, "an empty application, section or key name cannot be stored");
    }
    LoadedFile file = Load(calls_, path_, maxFileSize_);
    WineRegistryFile registry = Existing(path_, file).value_or(WineRegistryFile::Create());
    registry.SetStringValue(KeyPath(application, section), key, value, std::time(nullptr));
    ReplaceAtomically(calls_, path_, registry.Bytes(),
                      file.state == FileState::Loaded ? &file.status : nullptr);
}

void WineSettingsStore::Delete(const Text& application, const Text& section, const Text& key) {
    if (application.empty() || section.empty() || key.empty()) {
        Fail(path_, "an empty application, section or key name cannot be deleted");
    }
    LoadedFile file = Load(calls_, path_, maxFileSize_);
    auto registry = Existing(path_, file);
    if (registry && registry->DeleteValue(KeyPath(application, section), key)) {
        ReplaceAtomically(calls_, path_, registry->Bytes(), &file.status);
    }
}

}  // namespace cg
