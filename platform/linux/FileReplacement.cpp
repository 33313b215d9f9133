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
    const int closed = calls_.Close(fd_);
    fd_ = -1;
    if (closed != 0 && !error) {
        error = LastError();
    }
    if (error) {
        Abandon();
    }
    return error;
}

std::error_code FileReplacement::Replace(std::string* previous) {
    std::string previousPath;
    if (previous != nullptr) {
        previousPath = JoinHostPath(directory_, NewTemporaryName());
        if (calls_.Link(target_.c_str(), previousPath.c_str()) != 0) {
            previousPath.clear();
        }
    }
    if (calls_.Rename(temporary_.c_str(), target_.c_str()) != 0) {
        const std::error_code error = LastError();
        Abandon();
        if (!previousPath.empty()) {
            calls_.Unlink(previousPath.c_str());
        }
        return error;
    }
    temporary_.clear();
    if (previous != nullptr) {
        *previous = std::move(previousPath);
    }
    if (flush_ == Flush::BeforeRename) {
        // The new name too, best effort: the data is safe either way.
        const int directoryFd =
            calls_.Open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (directoryFd >= 0) {
            calls_.Fsync(directoryFd);
            calls_.Close(directoryFd);
        }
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
