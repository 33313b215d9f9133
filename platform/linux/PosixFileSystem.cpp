#include "platform/linux/PosixFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/Printable.h"
#include "platform/linux/BlockDevices.h"
#include "platform/CopyErrors.h"
#include "platform/linux/EndSignals.h"
#include "platform/linux/FdInputStream.h"
#include "platform/linux/FileReplacement.h"
#include "platform/linux/HostPaths.h"

namespace cg {

namespace {

// Large enough that one call moves a whole game file; the kernel caps it anyway.
constexpr std::size_t kCopyRangeChunk = std::size_t{1} << 30;
constexpr std::size_t kBufferSize = 128 * 1024;

// How often a waiting installation asks again for the game directory's lock.
constexpr std::chrono::milliseconds kLockRetryInterval{50};

// Flags for opening something only to read it: never block on a fifo, never take a
// terminal.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

std::error_code LastError() {
    return {errno, std::generic_category()};
}

std::error_code MissingError() {
    return std::make_error_code(std::errc::no_such_file_or_directory);
}

// Errors on which coreutils too stops using copy_file_range and copies by hand.
bool CopyRangeUnsupported(int error) {
    return error == ENOSYS || error == EXDEV || error == EINVAL || error == ENOTSUP ||
           error == EOPNOTSUPP || error == EBADF;
}

// Whether the file at a path is still the one whose status was taken before the copy:
// the same file, neither written nor changed since.
bool Unchanged(const struct stat& before, const struct stat& now) {
    return before.st_dev == now.st_dev && before.st_ino == now.st_ino &&
           before.st_size == now.st_size && before.st_mtim.tv_sec == now.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == now.st_mtim.tv_nsec &&
           before.st_ctim.tv_sec == now.st_ctim.tv_sec &&
           before.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

}  // namespace

PosixFileSystem::PosixFileSystem(PathMapper& mapper, SystemCalls& calls, std::ostream& diagnostics)
    : mapper_(mapper), calls_(calls), diagnostics_(diagnostics), background_(calls) {}

PosixFileSystem::~PosixFileSystem() {
    if (lockFd_ >= 0) {
        calls_.Close(lockFd_);
    }
}

bool PosixFileSystem::Cancelled() const {
    return cancelled_ || EndSignals::Requested();
}

void PosixFileSystem::CancelCopies() {
    cancelled_ = true;
}

bool PosixFileSystem::OnRotatingDisk(const Text& directory) {
    const std::optional<PathMapper::HostPath> host = mapper_.Map(directory);
    struct stat info {};
    return host && calls_.Stat(host->path.c_str(), &info) == 0 &&
           IsRotatingDevice(calls_, info.st_dev);
}

std::optional<std::string> PosixFileSystem::ToHostPath(const Text& path) {
    std::optional<PathMapper::HostPath> host = mapper_.Map(path);
    if (!host) {
        return std::nullopt;
    }
    return std::move(host->path);
}

bool PosixFileSystem::FileExists(const Text& path) {
    std::optional<PathMapper::HostPath> host = mapper_.Map(path);
    struct stat info {};
    return host && calls_.Stat(host->path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::error_code PosixFileSystem::CreateDirectory(const Text& path) {
    std::optional<PathMapper::HostPath> host = mapper_.Map(path);
    if (!host) {
        return MissingError();
    }
    if (calls_.Mkdir(host->path.c_str(), 0777) != 0) {
        return LastError();
    }
    mapper_.NoteCreated(path, host->path, true);
    return {};
}

CopyResult PosixFileSystem::CopyFile(const Text& source, const Text& target) {
    std::optional<PathMapper::HostPath> sourceHost = mapper_.Map(source);
    std::optional<PathMapper::HostPath> targetHost = mapper_.Map(target);
    if (!sourceHost || !targetHost) {
        return {MissingError()};
    }
    if (targetHost->isRoot) {
        // Renaming over a drive would replace its link.
        return {std::make_error_code(std::errc::is_a_directory)};
    }
    if (Cancelled()) {
        return {std::make_error_code(std::errc::operation_canceled)};
    }
    const int sourceFd = calls_.Open(sourceHost->path.c_str(), kReadFlags, 0);
    if (sourceFd < 0) {
        return {LastError()};
    }
    const std::size_t removedBefore = background_.Removed();
    CopyResult result = CopyInto(sourceFd, sourceHost->path, targetHost->path);
    // The space of files replaced earlier may have been held by the background removals:
    // once they are done, the copy needs no more room than a plain copy and rename.
    if (result.error == std::errc::no_space_on_device) {
        background_.Wait();
        if (background_.Removed() != removedBefore && calls_.Seek(sourceFd, 0, SEEK_SET) == 0) {
            result = CopyInto(sourceFd, sourceHost->path, targetHost->path);
        }
    }
    calls_.Close(sourceFd);
    if (!result.error) {
        mapper_.NoteCreated(target, targetHost->path, false);
    }
    return result;
}

CopyResult PosixFileSystem::CopyInto(int sourceFd, const std::string& sourcePath,
                                     const std::string& targetPath) {
    struct stat sourceInfo {};
    if (calls_.Fstat(sourceFd, &sourceInfo) != 0) {
        return {LastError()};
    }
    if (S_ISDIR(sourceInfo.st_mode)) {
        return {std::make_error_code(std::errc::is_a_directory)};
    }
    if (!S_ISREG(sourceInfo.st_mode)) {
        return {std::make_error_code(std::errc::invalid_argument)};
    }

    // Made with the source's permission bits, so the kernel takes the umask off them as
    // for any new file; no mode change follows, which some file systems refuse.
    FileReplacement replacement(calls_, targetPath);
    if (const std::error_code error = replacement.Begin(sourceInfo.st_mode & 0777)) {
        return {error};
    }

    std::error_code error = CopyData(sourceFd, replacement, sourceInfo);
    struct stat targetInfo {};
    if (!error && calls_.Fstat(replacement.Descriptor(), &targetInfo) != 0) {
        error = LastError();
    }
    if (!error) {
        // A pack file rewritten or cut short meanwhile gives a copy of neither version.
        struct stat sourceNow {};
        if (targetInfo.st_size != sourceInfo.st_size ||
            calls_.Stat(sourcePath.c_str(), &sourceNow) != 0 || !Unchanged(sourceInfo, sourceNow)) {
            error = CopyError::SourceChanged;
        }
    }
    if (error) {
        return {error};
    }
    {
        std::lock_guard lock(writtenDevicesMutex_);
        writtenDevices_.try_emplace(targetInfo.st_dev, replacement.Directory());
    }
    // The device writes this file while the next ones are copied, so the flush at the end
    // of an installation has little left to wait for. Only a hint: a write error still
    // surfaces at that flush.
    background_.StartWriteback(replacement.Descriptor());
    if (const std::error_code finished = replacement.Finish(FileReplacement::Flush::Later)) {
        return {finished};
    }

    // A second name keeps the previous file's blocks in use through the rename, so that
    // freeing them is left to the background work. Without one (nothing there yet, or a file
    // system without hard links) the rename frees them itself.
    std::string previousPath;
    error = replacement.Replace(&previousPath);
    if (!error && !previousPath.empty()) {
        background_.Remove(std::move(previousPath));
    }
    return {error, !error && replacement.ReplacedExisting()};
}

std::error_code PosixFileSystem::CopyData(int sourceFd, FileReplacement& target,
                                          const struct stat& sourceInfo) {
    const int targetFd = target.Descriptor();
    const auto sourceDevice = static_cast<std::uint64_t>(sourceInfo.st_dev);
    if (cloneRefusedFrom_ != sourceDevice) {
        if (calls_.Clone(targetFd, sourceFd) == 0) {
            return {};
        }
        // Refused for the file system, not for this file (EINVAL) or this target's disk.
        if (errno == EOPNOTSUPP || errno == ENOTTY) {
            cloneRefusedFrom_ = sourceDevice;
        }
    }
    bool first = true;
    off_t copiedSoFar = 0;
    for (;;) {
        if (Cancelled()) {
            return std::make_error_code(std::errc::operation_canceled);
        }
        const ssize_t copied = calls_.CopyFileRange(sourceFd, targetFd, kCopyRangeChunk);
        if (copied > 0) {
            first = false;
            copiedSoFar += copied;
            // No call to learn the end: a file that grew meanwhile fails the check after.
            if (sourceInfo.st_size > 0 && copiedSoFar >= sourceInfo.st_size) {
                return {};
            }
            continue;
        }
        if (copied == 0) {
            // Some kernels give 0 at once for files whose size they do not know.
            if (first && sourceInfo.st_size > 0) {
                break;
            }
            return {};
        }
        if (errno == EINTR) {
            continue;
        }
        if (CopyRangeUnsupported(errno)) {
            break;
        }
        return LastError();
    }
    // Both offsets stand after whatever copy_file_range moved, so go on from there.
    return CopyThroughBuffer(sourceFd, target);
}

std::error_code PosixFileSystem::CopyThroughBuffer(int sourceFd, FileReplacement& target) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    for (;;) {
        if (Cancelled()) {
            return std::make_error_code(std::errc::operation_canceled);
        }
        const ssize_t count = calls_.Read(sourceFd, buffer.get(), kBufferSize);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        if (count == 0) {
            return {};
        }
        if (const std::error_code error =
                target.Write({buffer.get(), static_cast<std::size_t>(count)})) {
            return error;
        }
    }
}

bool PosixFileSystem::DirectoryExists(const Text& path) {
    std::optional<PathMapper::HostPath> host = mapper_.Map(path);
    struct stat info {};
    return host && calls_.Stat(host->path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<DirectoryEntry> PosixFileSystem::ListEntries(const Text& directory,
                                                         std::error_code& error) {
    std::vector<DirectoryEntry> listed;
    std::optional<PathMapper::HostPath> host = mapper_.Map(directory);
    if (!host) {
        error = MissingError();
        return listed;
    }
    std::vector<SystemCalls::Entry> entries;
    if (calls_.ReadDirectory(host->path.c_str(), entries) != 0) {
        error = LastError();
        return listed;
    }
    error.clear();

    // A link is one of the directory's files when it leads to the same file as one of
    // the directory's own entries; any other way of telling could be fooled by "..",
    // mounts or further links.
    std::set<std::pair<dev_t, ino_t>> ownFiles;
    bool ownFilesKnown = false;
    const auto isOwnFile = [&](const struct stat& target) {
        if (!ownFilesKnown) {
            ownFilesKnown = true;
            for (const SystemCalls::Entry& entry : entries) {
                struct stat info {};
                if ((entry.type == DT_REG || entry.type == DT_UNKNOWN) &&
                    calls_.Lstat(JoinHostPath(host->path, entry.name).c_str(), &info) == 0 &&
                    S_ISREG(info.st_mode)) {
                    ownFiles.emplace(info.st_dev, info.st_ino);
                }
            }
        }
        return ownFiles.count({target.st_dev, target.st_ino}) > 0;
    };

    for (const SystemCalls::Entry& entry : entries) {
        if (entry.name.starts_with('.')) {
            continue;
        }
        EntryKind kind = entry.type == DT_REG   ? EntryKind::File
                         : entry.type == DT_DIR ? EntryKind::Directory
                                                : EntryKind::Other;
        if (entry.type == DT_LNK || entry.type == DT_UNKNOWN) {
            const std::string path = JoinHostPath(host->path, entry.name);
            struct stat own {};
            struct stat target {};
            const bool link = entry.type == DT_LNK ||
                              (calls_.Lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode));
            if (calls_.Stat(path.c_str(), &target) != 0) {
                kind = EntryKind::Other;
            } else if (S_ISDIR(target.st_mode)) {
                kind = EntryKind::Directory;
            } else if (!S_ISREG(target.st_mode)) {
                kind = EntryKind::Other;
            } else {
                kind = !link || isOwnFile(target) ? EntryKind::File : EntryKind::LinkOutside;
            }
        }
        listed.push_back({entry.name, kind});
    }
    return listed;
}

std::unique_ptr<std::istream> PosixFileSystem::OpenForReading(const Text& path,
                                                              std::error_code& error) {
    std::optional<PathMapper::HostPath> host = mapper_.Map(path);
    if (!host) {
        error = MissingError();
        return nullptr;
    }
    const int fd = calls_.Open(host->path.c_str(), kReadFlags, 0);
    if (fd < 0) {
        error = LastError();
        return nullptr;
    }
    error.clear();
    struct stat info {};
    if (calls_.Fstat(fd, &info) != 0) {
        error = LastError();
    } else if (S_ISDIR(info.st_mode)) {
        error = std::make_error_code(std::errc::is_a_directory);
    } else if (!S_ISREG(info.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
    }
    if (error) {
        calls_.Close(fd);
        return nullptr;
    }
    return std::make_unique<FdInputStream>(calls_, fd);
}

std::error_code PosixFileSystem::FlushFileSystemOf(const Text& path) {
    // The work left by the copies goes first, so that the flush covers it too.
    background_.Wait();
    std::map<dev_t, std::string> devices;
    {
        std::lock_guard lock(writtenDevicesMutex_);
        devices.swap(writtenDevices_);
    }
    std::optional<PathMapper::HostPath> host = mapper_.Map(path);
    if (!host) {
        return MissingError();
    }
    int fd = calls_.Open(host->path.c_str(), kReadFlags, 0);
    if (fd < 0) {
        fd = calls_.Open(HostDirectoryOf(host->path).c_str(), kReadFlags | O_DIRECTORY, 0);
    }
    if (fd < 0) {
        return LastError();
    }
    std::error_code error = Sync(fd);
    struct stat info {};
    if (calls_.Fstat(fd, &info) == 0) {
        devices.erase(info.st_dev);
    }
    calls_.Close(fd);
    // A directory on the way may be a link to another disk (Wave, a player's directory):
    // each file system written to is flushed, each once.
    for (const auto& [device, directory] : devices) {
        const int directoryFd = calls_.Open(directory.c_str(), kReadFlags | O_DIRECTORY, 0);
        const std::error_code directoryError = directoryFd < 0 ? LastError() : Sync(directoryFd);
        if (directoryFd >= 0) {
            calls_.Close(directoryFd);
        }
        if (!error) {
            error = directoryError;
        }
    }
    return error;
}

std::error_code PosixFileSystem::Sync(int fd) {
    return calls_.Syncfs(fd) == 0 ? std::error_code() : LastError();
}

void PosixFileSystem::FinishPendingWork() {
    background_.Wait();
}

std::error_code PosixFileSystem::LockInstallationInto(const Text& gameDirectory,
                                                      const std::function<void()>& waiting) {
    // A lock of our own on another descriptor would make us wait for ourselves.
    if (lockFd_ >= 0) {
        calls_.Close(lockFd_);
        lockFd_ = -1;
    }
    std::optional<PathMapper::HostPath> host = mapper_.Map(gameDirectory);
    if (!host) {
        return MissingError();
    }
    const int fd = calls_.Open(host->path.c_str(), kReadFlags | O_DIRECTORY, 0);
    if (fd < 0) {
        return LastError();
    }
    int result = calls_.Flock(fd, LOCK_EX | LOCK_NB);
    int error = result == 0 ? 0 : errno;
    if (error == EWOULDBLOCK) {
        diagnostics_ << "cginstall: another installation into " << Printable(gameDirectory)
                     << " is running; waiting for it to end\n"
                     << std::flush;
        // Asked again and again rather than waited for: a waiting flock is restarted
        // after a signal, and the window must go on answering meanwhile.
        while ((error == EWOULDBLOCK || error == EINTR) && !Cancelled()) {
            waiting();
            std::this_thread::sleep_for(kLockRetryInterval);
            result = calls_.Flock(fd, LOCK_EX | LOCK_NB);
            error = result == 0 ? 0 : errno;
        }
        if (error != 0 && Cancelled()) {
            error = ECANCELED;
        }
    }
    if (error != 0) {
        calls_.Close(fd);
        return {error, std::generic_category()};
    }
    lockFd_ = fd;
    return {};
}

std::error_code PosixFileSystem::RemoveStaleTemporaries(const Text& directory) {
    std::optional<PathMapper::HostPath> host = mapper_.Map(directory);
    if (!host) {
        return MissingError();
    }
    return FileReplacement::RemoveStaleTemporaries(calls_, host->path);
}

}  // namespace cg
