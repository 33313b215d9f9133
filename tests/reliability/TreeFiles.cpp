#include "tests/reliability/TreeFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>

#include "platform/TemporaryName.h"
#include "platform/linux/FileReplacement.h"
#include "platform/linux/PosixFileSystem.h"

namespace cg::testing {

namespace fs = std::filesystem;

std::string PatternBytes(std::size_t size, unsigned seed) {
    std::mt19937_64 engine(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = engine();
        for (std::size_t k = 0; k < 8 && i + k < size; ++k) {
            bytes[i + k] = static_cast<char>(word >> (8 * k));
        }
    }
    return bytes;
}

namespace {

constexpr std::uintmax_t kLargestCompared = std::uintmax_t{16} << 20;

// A file's bytes; for a large one its size, inode and change time, which tell as well
// that it is the same file, untouched.
std::string Fingerprint(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 ||
        static_cast<std::uintmax_t>(info.st_size) <= kLargestCompared) {
        return demo::ReadFileBytes(path);
    }
    return "large " + std::to_string(info.st_size) + " " + std::to_string(info.st_ino) + " " +
           std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
}

// Every entry under root, while an installer may be running: a folder it removes meanwhile
// (its own, emptied by a rollback) is passed over.
void WalkUnder(const fs::path& root, const std::function<void(const fs::directory_entry&)>& visit) {
    std::error_code listing;
    for (fs::directory_iterator it(root, listing), end; !listing && it != end;
         it.increment(listing)) {
        visit(*it);
        std::error_code kind;
        if (it->is_directory(kind) && !it->is_symlink(kind)) {
            WalkUnder(it->path(), visit);
        }
    }
}

}  // namespace

std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string relative = it->path().lexically_relative(root).string();
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            entries[relative] = "link " + fs::read_symlink(it->path()).string();
        } else if (fs::is_directory(status)) {
            entries[relative] = "dir";
        } else if (fs::is_regular_file(status)) {
            entries[relative] = Fingerprint(it->path());
        } else {
            entries[relative] = "special " + std::to_string(static_cast<int>(status.type()));
        }
    }
    return entries;
}

std::map<std::string, std::string> SnapshotExcept(const fs::path& root,
                                                  const std::vector<std::string>& left) {
    std::map<std::string, std::string> entries = Snapshot(root);
    std::erase_if(entries, [&](const auto& entry) {
        return std::any_of(left.begin(), left.end(), [&](const std::string& path) {
            return !path.empty() && (entry.first == path || entry.first.starts_with(path + "/"));
        });
    });
    return entries;
}

std::vector<std::string> TemporariesUnder(const fs::path& root) {
    std::vector<std::string> found;
    WalkUnder(root, [&](const fs::directory_entry& entry) {
        if (IsTemporaryName(entry.path().filename().string())) {
            found.push_back(entry.path().string());
        }
    });
    return found;
}

std::set<ino_t> InodesUnder(const fs::path& root) {
    std::set<ino_t> inodes;
    WalkUnder(root, [&](const fs::directory_entry& entry) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) == 0) {
            inodes.insert(info.st_ino);
        }
    });
    return inodes;
}

std::size_t CopiesUnderWay(pid_t process, const fs::path& root, const std::set<ino_t>& previous) {
    std::size_t copies = 0;
    // The kernel shows a file without a name as its directory, "#", its inode and
    // " (deleted)".
    const std::string directory = fs::weakly_canonical(root).string() + "/";
    std::error_code error;
    for (const auto& descriptor :
         fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", error)) {
        const std::string target = fs::read_symlink(descriptor.path(), error).string();
        if (!error && target.starts_with(directory) && target.ends_with(" (deleted)") &&
            target.find("/#", directory.size() - 1) != std::string::npos) {
            ++copies;
        }
    }
    for (const std::string& temporary : TemporariesUnder(root)) {
        struct stat info {};
        // Gone meanwhile: renamed into place, or removed.
        if (::lstat(temporary.c_str(), &info) == 0 && previous.count(info.st_ino) == 0) {
            ++copies;
        }
    }
    return copies;
}

}  // namespace cg::testing
