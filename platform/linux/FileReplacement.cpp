#include "platform/linux/FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <vector>

#include "platform/TemporaryName.h"
#include "platform/linux/HostPaths.h"

namespace cg {

namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// An unnamed file is given its name through /proc, which a chroot or container may lack.
bool CanNameOpenFiles(SystemCalls& calls) {
    static const bool can = [&calls] {
        struct stat info {};
        return calls.Stat("/proc/self/fd", &info) == 0 && S_ISDIR(info.st_mode);
    }();
    return can;
}

// What open gives for O_TMPFILE where the kernel or the file system has no unnamed files.
bool UnnamedFilesUnsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

FileReplacement::FileReplacement(SystemCalls& calls, std::string targetPath)
    : calls_(calls), target_(std::move(targetPath)), directory_(HostDirectoryOf(target_)) {}

FileReplacement::~FileReplacement() {
    Abandon();
}

void FileReplacement::Abandon() {
    if (fd_ >= 0) {
        calls_.Close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        calls_.Unlink(temporary_.c_str());
        temporary_.clear();
    }
}

std::error_code FileReplacement::Begin(mode_t mode) {
    if (CanNameOpenFiles(calls_)) {
        fd_ = calls_.Open(directory_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, mode);
        if (fd_ >= 0) {
            unnamed_ = true;
            return {};
        }
        if (!UnnamedFilesUnsupported(errno)) {
            return LastError();
        }
    }
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const std::string path = JoinHostPath(directory_, NewTemporaryName());
        fd_ = calls_.Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd_ >= 0) {
            temporary_ = path;
            return {};
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return LastError();
}

std::error_code FileReplacement::Write(std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = calls_.Write(fd_, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        if (written == 0) {
            return std::make_error_code(std::errc::io_error);
        }
        done += static_cast<std::size_t>(written);
    }
    return {};
}

std::error_code FileReplacement::Finish(Flush flush) {
    flush_ = flush;
    std::error_code error;
    if (flush == Flush::BeforeRename && calls_.Fsync(fd_) != 0) {
        error = LastError();
    }
    if (unnamed_ && !error && flush == Flush::BeforeRename) {
        // Named and closed now, so that a write reported only by the close fails here; a
        // replacement this careful costs the extra name.
        error = NameTemporary();
    } else if (!unnamed_) {
        const std::error_code closed = CloseNewFile();
        if (!error) {
            error = closed;
        }
    }
    if (error) {
        Abandon();
    }
    return error;
}

std::error_code FileReplacement::NameTemporary() {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        std::string path = JoinHostPath(directory_, NewTemporaryName());
        if (calls_.LinkOpenFile(fd_, path.c_str()) == 0) {
            temporary_ = std::move(path);
            return CloseNewFile();
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return LastError();
}

std::error_code FileReplacement::CloseNewFile() {
    const int closed = calls_.Close(fd_);
    fd_ = -1;
    return closed == 0 ? std::error_code() : LastError();
}

std::error_code FileReplacement::CloseNamedTarget() {
    const std::error_code error = CloseNewFile();
    if (error) {
        // Nothing stood there before: without the name the target is as it was.
        calls_.Unlink(target_.c_str());
    }
    return error;
}

void FileReplacement::FlushDirectory() {
    // The new name, best effort: the data is safe either way.
    const int directoryFd = calls_.Open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (directoryFd >= 0) {
        calls_.Fsync(directoryFd);
        calls_.Close(directoryFd);
    }
}

std::error_code FileReplacement::Replace(std::string* previous) {
    replacedExisting_ = false;
    if (unnamed_ && fd_ >= 0) {
        if (calls_.LinkOpenFile(fd_, target_.c_str()) == 0) {
            const std::error_code error = CloseNamedTarget();
            if (!error && flush_ == Flush::BeforeRename) {
                FlushDirectory();
            }
            return error;
        }
        std::error_code error = LastError();
        if (error == std::errc::file_exists) {
            replacedExisting_ = true;
            error = NameTemporary();
        }
        if (error) {
            Abandon();
            return error;
        }
    }
    std::string previousPath;
    if (previous != nullptr) {
        previousPath = JoinHostPath(directory_, NewTemporaryName());
        if (calls_.Link(target_.c_str(), previousPath.c_str()) == 0) {
            replacedExisting_ = true;
        } else {
            // Without a second name (no file there, or no hard links) the rename frees the
            // replaced file itself.
            const bool missing = errno == ENOENT;
            previousPath.clear();
            struct stat info {};
            replacedExisting_ =
                replacedExisting_ || (!missing && calls_.Lstat(target_.c_str(), &info) == 0);
        }
    }
    if (calls_.Rename(temporary_.c_str(), target_.c_str()) != 0) {
        const std::error_code error = LastError();
        Abandon();
        if (!previousPath.empty()) {
            calls_.Unlink(previousPath.c_str());
        }
        replacedExisting_ = false;
        return error;
    }
    temporary_.clear();
    if (previous != nullptr) {
        *previous = std::move(previousPath);
    }
    if (flush_ == Flush::BeforeRename) {
        FlushDirectory();
    }
    return {};
}

std::error_code FileReplacement::RemoveStaleTemporaries(SystemCalls& calls,
                                                        const std::string& directory) {
    std::vector<SystemCalls::Entry> entries;
    if (calls.ReadDirectory(directory.c_str(), entries) != 0) {
        return LastError();
    }
    std::error_code firstError;
    for (const SystemCalls::Entry& entry : entries) {
        if (!IsTemporaryName(entry.name)) {
            continue;
        }
        const std::string path = JoinHostPath(directory, entry.name);
        bool regular = entry.type == DT_REG;
        if (entry.type == DT_UNKNOWN) {
            struct stat info {};
            regular = calls.Lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        }
        // Gone meanwhile is as good as removed.
        if (regular && calls.Unlink(path.c_str()) != 0 && errno != ENOENT && !firstError) {
            firstError = LastError();
        }
    }
    return firstError;
}

}  // namespace cg
