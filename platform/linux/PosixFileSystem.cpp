#include "platform/linux/PosixFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/CopyErrors.h"
#include "platform/linux/BlockDevices.h"
#include "platform/linux/FdInputStream.h"
#include "platform/linux/FileReplacement.h"
#include "platform/linux/HostPaths.h"
#include "text/Printable.h"
#include "text/Text.h"

namespace cg {

namespace {

// Small enough that an end asked for during a huge file is seen within milliseconds,
// large enough that the calls cost nothing beside the data they move.
constexpr std::size_t kCopyRangeChunk = std::size_t{4} << 20;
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

// Descriptors left to the rest of the program (its window, listings, the flush) whatever
// the copies take.
constexpr std::size_t kDescriptorsKeptFree = 8;
// A copy holds its source and its new file open.
constexpr std::size_t kDescriptorsPerCopy = 2;
// The open descriptors assumed when /proc cannot tell.
constexpr std::size_t kAssumedOpenDescriptors = 16;

bool OutOfDescriptors(const std::error_code& error) {
    return error == std::errc::too_many_files_open ||
           error == std::errc::too_many_files_open_in_system;
}

// Local file systems whose syncfs writes every file and reports the errors of writing
// them, so that a file's own check need only wait for its writeback. Elsewhere (FUSE,
// network file systems, overlays, whose files' pages are not their own) each file gets an
// fdatasync of its own.
bool SyncfsCoversFiles(SystemCalls& calls, int fd) {
    struct statfs info {};
    if (calls.Fstatfs(fd, &info) != 0) {
        return false;
    }
    switch (static_cast<std::uint32_t>(info.f_type)) {
        case EXT4_SUPER_MAGIC:
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case RAMFS_MAGIC:
        case MSDOS_SUPER_MAGIC:
        case EXFAT_SUPER_MAGIC:
        case NILFS_SUPER_MAGIC:
        case REISERFS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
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
    for (const auto& [device, written] : writtenDevices_) {
        if (written.fd >= 0) {
            calls_.Close(written.fd);
        }
    }
    if (lockFd_ >= 0) {
        calls_.Close(lockFd_);
    }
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

std::optional<std::uintmax_t> PosixFileSystem::FreeSpace(const Text& directory) {
    const std::optional<PathMapper::HostPath> host = mapper_.Map(directory);
    struct statvfs info {};
    if (!host || calls_.Statvfs(host->path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return std::uintmax_t{info.f_bavail} * info.f_frsize;
}

std::optional<std::string> PosixFileSystem::ToHostPath(const Text& path) {
    std::optional<PathMapper::HostPath> host = mapper_.Map(path);
    if (!host) {
        return std::nullopt;
    }
    return std::move(host->path);
}

template <class Call>
int PosixFileSystem::AtHostPath(const Text& path, Call call) {
    const std::optional<PathMapper::HostPath> given = mapper_.Map(path, PathMapper::Last::AsGiven);
    if (!given) {
        errno = ENOENT;
        return -1;
    }
    const int result = call(given->path);
    if (result >= 0 || errno != ENOENT) {
        return result;
    }
    const std::optional<PathMapper::HostPath> found = mapper_.Map(path);
    if (!found || found->path == given->path) {
        errno = ENOENT;
        return -1;
    }
    return call(found->path);
}

int PosixFileSystem::StatAt(const Text& path, struct stat& info) {
    return AtHostPath(path,
                      [&](const std::string& host) { return calls_.Stat(host.c_str(), &info); });
}

bool PosixFileSystem::FileExists(const Text& path) {
    struct stat info {};
    return StatAt(path, info) == 0 && S_ISREG(info.st_mode);
}

std::optional<FileStatus> PosixFileSystem::StatusOf(const Text& path, std::error_code& error) {
    struct stat info {};
    if (StatAt(path, info) != 0) {
        error = LastError();
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error = std::make_error_code(S_ISDIR(info.st_mode) ? std::errc::is_a_directory
                                                           : std::errc::invalid_argument);
        return std::nullopt;
    }
    error.clear();
    // The change time moves with every write, rename and link, and cannot be set back.
    const auto number = [](auto value) { return std::to_string(value); };
    return FileStatus{static_cast<std::uint64_t>(info.st_size),
                      number(info.st_dev) + ":" + number(info.st_ino) + ":" +
                          number(info.st_ctim.tv_sec) + "." + number(info.st_ctim.tv_nsec) + ":" +
                          number(info.st_mtim.tv_sec) + "." + number(info.st_mtim.tv_nsec)};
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
    SizeToDescriptors();
    CopyResult result = CopyOnce(source, target);
    // The descriptors of files waiting for their check come back at once.
    if (OutOfDescriptors(result.error) && background_.ReleaseDescriptors()) {
        result = CopyOnce(source, target);
    }
    return result;
}

CopyResult PosixFileSystem::CopyOnce(const Text& source, const Text& target) {
    std::optional<PathMapper::HostPath> sourceHost = mapper_.Map(source);
    std::optional<PathMapper::HostPath> targetHost = mapper_.Map(target);
    if (!sourceHost || !targetHost) {
        return {MissingError()};
    }
    if (targetHost->isRoot) {
        // Renaming over a drive would replace its link.
        return {std::make_error_code(std::errc::is_a_directory)};
    }
    if (cancelled_) {
        return {std::make_error_code(std::errc::operation_canceled)};
    }
    // The file the listing saw under the name, and nothing that took its place since: a
    // link is never followed here, and a file not listed is opened as it stands.
    const std::optional<ListedFile> listed = ListedAt(sourceHost->path);
    const std::string& sourcePath = listed ? listed->path : sourceHost->path;
    const int sourceFd = calls_.Open(sourcePath.c_str(), kReadFlags | O_NOFOLLOW, 0);
    if (sourceFd < 0) {
        // ELOOP: a link stands where the listing saw a regular file.
        return {listed && errno == ELOOP ? CopyError::SourceChanged : LastError()};
    }
    const std::size_t removedBefore = background_.Removed();
    CopyResult result = CopyInto(sourceFd, listed, sourcePath, targetHost->path, target);
    // The space of files replaced earlier may have been held by the background removals:
    // once they are done, the copy needs no more room than a plain copy and rename.
    if (result.error == std::errc::no_space_on_device && background_.Wait(cancelled_)) {
        if (background_.Removed() != removedBefore && calls_.Seek(sourceFd, 0, SEEK_SET) == 0) {
            result = CopyInto(sourceFd, listed, sourcePath, targetHost->path, target);
        }
    }
    calls_.Close(sourceFd);
    if (!result.error) {
        mapper_.NoteCreated(target, targetHost->path, false);
    }
    return result;
}

CopyResult PosixFileSystem::CopyInto(int sourceFd, const std::optional<ListedFile>& listed,
                                     const std::string& sourcePath, const std::string& targetPath,
                                     const Text& target) {
    struct stat sourceInfo {};
    if (calls_.Fstat(sourceFd, &sourceInfo) != 0) {
        return {LastError()};
    }
    if (listed && (sourceInfo.st_dev != listed->device || sourceInfo.st_ino != listed->inode)) {
        return {CopyError::SourceChanged};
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
        // A pack file rewritten or cut short meanwhile gives a copy of neither version, and so
        // does a name that no longer is the copied file itself.
        struct stat sourceNow {};
        if (targetInfo.st_size != sourceInfo.st_size ||
            calls_.Lstat(sourcePath.c_str(), &sourceNow) != 0 ||
            !Unchanged(sourceInfo, sourceNow)) {
            error = CopyError::SourceChanged;
        }
    }
    if (error) {
        return {error};
    }
    // The device writes this file while the next ones are copied, so the flush at the end
    // of an installation has little left to wait for; a write that fails is told then.
    background_.WriteOut(replacement.Descriptor(), target,
                         NoteWrittenFileSystem(targetInfo.st_dev, replacement.Descriptor(),
                                               replacement.Directory()));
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

BackgroundWork::Check PosixFileSystem::NoteWrittenFileSystem(dev_t device, int fd,
                                                             const std::string& directory) {
    std::lock_guard lock(writtenDevicesMutex_);
    const auto [written, added] = writtenDevices_.try_emplace(device);
    if (added) {
        written->second.fd = calls_.Open(directory.c_str(), kReadFlags | O_DIRECTORY, 0);
        written->second.directory = directory;
        written->second.check = SyncfsCoversFiles(calls_, fd) ? BackgroundWork::Check::Writeback
                                                              : BackgroundWork::Check::Fsync;
    }
    return written->second.check;
}

int PosixFileSystem::MostCopiesAtOnce() {
    SizeToDescriptors();
    return mostCopies_;
}

void PosixFileSystem::SizeToDescriptors() {
    std::call_once(sized_, [this] {
        struct rlimit limit {};
        std::size_t most = std::numeric_limits<int>::max();
        if (calls_.DescriptorLimit(&limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            most = std::min<std::size_t>(most, limit.rlim_cur);
        }
        std::vector<SystemCalls::Entry> open;
        // The listing's own descriptor is among them.
        const std::size_t used = calls_.ReadDirectory("/proc/self/fd", open) == 0
                                     ? open.size()
                                     : kAssumedOpenDescriptors;
        const std::size_t free =
            most > used + kDescriptorsKeptFree ? most - used - kDescriptorsKeptFree : 0;
        // Half for the copies, half for the files written waiting for their check.
        const std::size_t copies = std::clamp<std::size_t>(free / (2 * kDescriptorsPerCopy), 1,
                                                           std::numeric_limits<int>::max());
        mostCopies_ = static_cast<int>(copies);
        background_.SetMostDescriptors(free - std::min(free, copies * kDescriptorsPerCopy));
    });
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
    // Only the data is copied, as cp does: a hole of the pack file stays a hole. No more
    // than the size taken before: a file grown meanwhile fails the check after.
    CopyState state;
    off_t copiedTo = 0;
    while (copiedTo < sourceInfo.st_size) {
        off_t data = calls_.Seek(sourceFd, copiedTo, SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            // Only a hole is left, or the file was cut short.
            break;
        }
        off_t hole = data < 0 ? -1 : calls_.Seek(sourceFd, data, SEEK_HOLE);
        if (data < 0 || hole < 0) {
            // A file system that cannot tell its holes: all of the rest is data.
            data = copiedTo;
            hole = sourceInfo.st_size;
        }
        hole = std::min(hole, sourceInfo.st_size);
        if (calls_.Seek(sourceFd, data, SEEK_SET) != data ||
            calls_.Seek(targetFd, data, SEEK_SET) != data) {
            return LastError();
        }
        bool complete = false;
        if (const std::error_code error =
                CopyRange(sourceFd, target, hole - data, state, complete)) {
            return error;
        }
        if (!complete) {
            // The file ended early: the check after tells it changed.
            return {};
        }
        copiedTo = hole;
    }
    if (copiedTo < sourceInfo.st_size && calls_.Truncate(targetFd, sourceInfo.st_size) != 0) {
        return LastError();
    }
    return {};
}

std::error_code PosixFileSystem::CopyRange(int sourceFd, FileReplacement& target, off_t length,
                                           CopyState& state, bool& complete) {
    const int targetFd = target.Descriptor();
    while (length > 0 && !state.throughBuffer) {
        if (cancelled_) {
            return std::make_error_code(std::errc::operation_canceled);
        }
        const ssize_t copied = calls_.CopyFileRange(
            sourceFd, targetFd, std::min(kCopyRangeChunk, static_cast<std::size_t>(length)));
        if (copied > 0) {
            state.moved = true;
            length -= copied;
            continue;
        }
        if (copied == 0) {
            // Some kernels give 0 at once for files whose size they do not know.
            if (!state.moved) {
                state.throughBuffer = true;
                break;
            }
            return {};
        }
        if (errno == EINTR) {
            continue;
        }
        if (!CopyRangeUnsupported(errno)) {
            return LastError();
        }
        // Both offsets stand after whatever copy_file_range moved, so go on from there.
        state.throughBuffer = true;
    }
    if (length > 0) {
        return CopyThroughBuffer(sourceFd, target, length, complete);
    }
    complete = true;
    return {};
}

std::error_code PosixFileSystem::CopyThroughBuffer(int sourceFd, FileReplacement& target,
                                                   off_t length, bool& complete) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    while (length > 0) {
        if (cancelled_) {
            return std::make_error_code(std::errc::operation_canceled);
        }
        const ssize_t count = calls_.Read(sourceFd, buffer.get(),
                                          std::min(kBufferSize, static_cast<std::size_t>(length)));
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
        length -= count;
    }
    complete = true;
    return {};
}

std::optional<PosixFileSystem::ListedFile> PosixFileSystem::ListedAt(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::lock_guard lock(listedMutex_);
    const auto directory = listed_.find(path.substr(0, slash + 1));
    if (directory == listed_.end()) {
        return std::nullopt;
    }
    const auto file = directory->second.find(path.substr(slash + 1));
    if (file == directory->second.end()) {
        return std::nullopt;
    }
    return file->second;
}

bool PosixFileSystem::DirectoryExists(const Text& path) {
    struct stat info {};
    return StatAt(path, info) == 0 && S_ISDIR(info.st_mode);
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

    // Every entry's own status (a link not followed), and the directory's regular files by
    // identity. A link is one of those when it leads to the same file as one of the
    // directory's own entries; any other way of telling could be fooled by "..", mounts or
    // further links.
    std::vector<std::optional<struct stat>> statuses(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const unsigned char type = entries[i].type;
        struct stat info {};
        if ((type == DT_REG || type == DT_LNK || type == DT_UNKNOWN) &&
            calls_.Lstat(JoinHostPath(host->path, entries[i].name).c_str(), &info) == 0) {
            statuses[i] = info;
        }
    }
    // Gathered at the first link only: most packs hold none.
    std::map<std::pair<dev_t, ino_t>, std::string> ownFiles;
    bool ownFilesKnown = false;
    const auto ownFile = [&](const struct stat& target) -> const std::string* {
        if (!ownFilesKnown) {
            ownFilesKnown = true;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (statuses[i] && S_ISREG(statuses[i]->st_mode)) {
                    ownFiles.try_emplace({statuses[i]->st_dev, statuses[i]->st_ino},
                                         entries[i].name);
                }
            }
        }
        const auto found = ownFiles.find({target.st_dev, target.st_ino});
        return found == ownFiles.end() ? nullptr : &found->second;
    };

    // What a copy from each name must open.
    std::map<std::string, ListedFile> files;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const SystemCalls::Entry& entry = entries[i];
        if (entry.name.starts_with('.')) {
            continue;
        }
        EntryKind kind = entry.type == DT_REG   ? EntryKind::File
                         : entry.type == DT_DIR ? EntryKind::Directory
                                                : EntryKind::Other;
        const std::string path = JoinHostPath(host->path, entry.name);
        struct stat target {};
        std::uint64_t size = 0;
        if (!statuses[i]) {
            // Not to be looked into, or gone since it was read: a copy by the name fails.
        } else if (S_ISREG(statuses[i]->st_mode)) {
            kind = EntryKind::File;
            size = static_cast<std::uint64_t>(statuses[i]->st_size);
            files.try_emplace(entry.name,
                              ListedFile{path, statuses[i]->st_dev, statuses[i]->st_ino});
        } else if (!S_ISLNK(statuses[i]->st_mode)) {
            kind = S_ISDIR(statuses[i]->st_mode) ? EntryKind::Directory : EntryKind::Other;
        } else if (calls_.Stat(path.c_str(), &target) != 0) {
            kind = EntryKind::Other;
        } else if (S_ISDIR(target.st_mode)) {
            kind = EntryKind::Directory;
        } else if (!S_ISREG(target.st_mode)) {
            kind = EntryKind::Other;
        } else if (const std::string* const ownTarget = ownFile(target)) {
            // Copied from the file it leads to, as that file was listed.
            kind = EntryKind::File;
            size = static_cast<std::uint64_t>(target.st_size);
            files.try_emplace(entry.name, ListedFile{JoinHostPath(host->path, *ownTarget),
                                                     target.st_dev, target.st_ino});
        } else {
            kind = EntryKind::LinkOutside;
        }
        listed.push_back({entry.name, kind, size});
    }
    std::lock_guard lock(listedMutex_);
    listed_[JoinHostPath(host->path, "")] = std::move(files);
    return listed;
}

std::unique_ptr<std::istream> PosixFileSystem::OpenForReading(const Text& path,
                                                              std::error_code& error) {
    const int fd = AtHostPath(
        path, [&](const std::string& host) { return calls_.Open(host.c_str(), kReadFlags, 0); });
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

FlushResult PosixFileSystem::FlushFileSystemOf(const Text& path) {
    // The work left by the copies goes first, so that the flush covers it too.
    if (!background_.Wait(cancelled_)) {
        return {{}, std::make_error_code(std::errc::operation_canceled)};
    }
    FlushResult result;
    for (BackgroundWork::Failure& failure : background_.TakeFailures()) {
        result.unwritten.push_back({std::move(failure.name), failure.error});
    }
    std::map<dev_t, WrittenFileSystem> devices;
    {
        std::lock_guard lock(writtenDevicesMutex_);
        devices.swap(writtenDevices_);
    }
    std::optional<PathMapper::HostPath> host = mapper_.Map(path);
    int fd = -1;
    if (host) {
        fd = calls_.Open(host->path.c_str(), kReadFlags, 0);
        if (fd < 0) {
            fd = calls_.Open(HostDirectoryOf(host->path).c_str(), kReadFlags | O_DIRECTORY, 0);
        }
    }
    std::error_code error = !host ? MissingError() : fd < 0 ? LastError() : std::error_code();
    struct stat info {};
    if (fd >= 0 && (calls_.Fstat(fd, &info) != 0 || !devices.contains(info.st_dev))) {
        error = Sync(fd);
    }
    if (fd >= 0) {
        calls_.Close(fd);
    }
    // A directory on the way may be a link to another disk (Wave, a player's directory):
    // each file system written to is flushed, each once.
    for (auto& [device, written] : devices) {
        if (written.fd < 0) {
            written.fd = calls_.Open(written.directory.c_str(), kReadFlags | O_DIRECTORY, 0);
        }
        const std::error_code directoryError = written.fd < 0 ? LastError() : Sync(written.fd);
        if (written.fd >= 0) {
            calls_.Close(written.fd);
        }
        if (!error) {
            error = directoryError;
        }
    }
    // Told also when the files named failed; but ext4, say, records where a file's data
    // lies only once it is written, and a failure there leaves any file unreadable.
    result.error = error;
    return result;
}

std::error_code PosixFileSystem::Sync(int fd) {
    // A syncfs cannot be cut short once made: none is begun for a program about to end.
    if (cancelled_) {
        return std::make_error_code(std::errc::operation_canceled);
    }
    return calls_.Syncfs(fd) == 0 ? std::error_code() : LastError();
}

void PosixFileSystem::FinishPendingWork() {
    background_.WaitForRemovals();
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
        while ((error == EWOULDBLOCK || error == EINTR) && !cancelled_) {
            waiting();
            std::this_thread::sleep_for(kLockRetryInterval);
            result = calls_.Flock(fd, LOCK_EX | LOCK_NB);
            error = result == 0 ? 0 : errno;
        }
        if (error != 0 && cancelled_) {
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

std::error_code PosixFileSystem::LinkFile(const Text& existing, const Text& newName) {
    const std::optional<PathMapper::HostPath> existingHost = mapper_.Map(existing);
    const std::optional<PathMapper::HostPath> newHost = mapper_.Map(newName);
    if (!existingHost || !newHost) {
        return MissingError();
    }
    if (calls_.Link(existingHost->path.c_str(), newHost->path.c_str()) != 0) {
        // vfat and exFAT refuse with EPERM, some FUSE file systems with EOPNOTSUPP; a
        // directory is refused with EPERM everywhere.
        const int error = errno;
        struct stat info {};
        if (error == EPERM && calls_.Lstat(existingHost->path.c_str(), &info) == 0 &&
            S_ISDIR(info.st_mode)) {
            return std::make_error_code(std::errc::is_a_directory);
        }
        if (error == EPERM || error == EOPNOTSUPP || error == ENOTSUP) {
            return std::make_error_code(std::errc::operation_not_supported);
        }
        return {error, std::generic_category()};
    }
    mapper_.NoteCreated(newName, newHost->path, false);
    return {};
}

std::error_code PosixFileSystem::MoveFile(const Text& from, const Text& to) {
    const std::optional<PathMapper::HostPath> fromHost = mapper_.Map(from);
    const std::optional<PathMapper::HostPath> toHost = mapper_.Map(to);
    if (!fromHost || !toHost) {
        return MissingError();
    }
    if (fromHost->isRoot || toHost->isRoot) {
        // Renaming a drive, or over one, would move or replace its link.
        return std::make_error_code(std::errc::is_a_directory);
    }
    struct stat fromInfo {};
    if (calls_.Lstat(fromHost->path.c_str(), &fromInfo) != 0) {
        return LastError();
    }
    if (S_ISDIR(fromInfo.st_mode)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    // rename does nothing when both names are links to the same file, as a kept copy is
    // before the game file is replaced: then taking the first name away is the move.
    const std::string fromDirectory = HostDirectoryOf(fromHost->path);
    const std::string toDirectory = HostDirectoryOf(toHost->path);
    const int moved = SameFileUnderOtherName(fromInfo, fromHost->path, toHost->path)
                          ? calls_.Unlink(fromHost->path.c_str())
                          : calls_.Rename(fromHost->path.c_str(), toHost->path.c_str());
    if (moved != 0) {
        return LastError();
    }
    mapper_.NoteRemoved(from, fromHost->path, false);
    mapper_.NoteCreated(to, toHost->path, false);
    std::error_code error = SyncDirectory(toDirectory);
    if (fromDirectory != toDirectory) {
        const std::error_code fromError = SyncDirectory(fromDirectory);
        if (!error) {
            error = fromError;
        }
    }
    return error;
}

bool PosixFileSystem::SameFileUnderOtherName(const struct stat& fromInfo,
                                             const std::string& fromPath,
                                             const std::string& toPath) {
    struct stat toInfo {};
    if (calls_.Lstat(toPath.c_str(), &toInfo) != 0 || toInfo.st_dev != fromInfo.st_dev ||
        toInfo.st_ino != fromInfo.st_ino) {
        return false;
    }
    // The same entry reached by two ways (a drive's link and the host path it leads to, or
    // a name in other case on a file system that ignores case) is no second name.
    struct stat fromParent {};
    struct stat toParent {};
    if (calls_.Stat(HostDirectoryOf(fromPath).c_str(), &fromParent) != 0 ||
        calls_.Stat(HostDirectoryOf(toPath).c_str(), &toParent) != 0) {
        return false;
    }
    const std::string fromName = fromPath.substr(fromPath.rfind('/') + 1);
    const std::string toName = toPath.substr(toPath.rfind('/') + 1);
    return fromParent.st_dev != toParent.st_dev || fromParent.st_ino != toParent.st_ino ||
           !EqualsNoCase(fromName, toName);
}

std::error_code PosixFileSystem::RemoveFile(const Text& path) {
    const std::optional<PathMapper::HostPath> host = mapper_.Map(path);
    if (!host) {
        return MissingError();
    }
    if (host->isRoot) {
        // Would remove the drive's link.
        return std::make_error_code(std::errc::is_a_directory);
    }
    if (calls_.Unlink(host->path.c_str()) != 0) {
        return LastError();
    }
    mapper_.NoteRemoved(path, host->path, false);
    return SyncDirectory(HostDirectoryOf(host->path));
}

std::error_code PosixFileSystem::RemoveDirectory(const Text& path) {
    const std::optional<PathMapper::HostPath> host = mapper_.Map(path);
    if (!host) {
        return MissingError();
    }
    if (host->isRoot) {
        // A drive's link, or the host's root: never ours to remove.
        return std::make_error_code(std::errc::device_or_resource_busy);
    }
    if (calls_.Rmdir(host->path.c_str()) != 0) {
        // POSIX lets rmdir tell a directory with entries by either.
        if (errno == ENOTEMPTY || errno == EEXIST) {
            return std::make_error_code(std::errc::directory_not_empty);
        }
        return LastError();
    }
    mapper_.NoteRemoved(path, host->path, true);
    return SyncDirectory(HostDirectoryOf(host->path));
}

std::error_code PosixFileSystem::WriteFile(const Text& path, std::string_view bytes) {
    const std::optional<PathMapper::HostPath> host = mapper_.Map(path);
    if (!host) {
        return MissingError();
    }
    if (host->isRoot) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    FileReplacement replacement(calls_, host->path);
    std::error_code error = replacement.Begin(0666);
    if (!error) {
        error = replacement.Write(bytes);
    }
    if (!error) {
        error = replacement.Finish(FileReplacement::Flush::BeforeRename);
    }
    if (!error) {
        error = replacement.Replace();
    }
    if (error) {
        return error;
    }
    mapper_.NoteCreated(path, host->path, false);
    return {};
}

std::error_code PosixFileSystem::SyncDirectory(const std::string& directory) {
    const int fd = calls_.Open(directory.c_str(), kReadFlags | O_DIRECTORY, 0);
    if (fd < 0) {
        return LastError();
    }
    const std::error_code error = calls_.Fsync(fd) == 0 ? std::error_code() : LastError();
    calls_.Close(fd);
    return error;
}

}  // namespace cg
