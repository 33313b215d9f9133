#include "platform/linux/SystemCalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace cg {

SystemCalls& SystemCalls::Default() {
    static SystemCalls instance;
    return instance;
}

int SystemCalls::Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

int SystemCalls::Close(int fd) {
    return ::close(fd);
}

int SystemCalls::Duplicate(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

ssize_t SystemCalls::Read(int fd, void* buffer, std::size_t size) {
    return ::read(fd, buffer, size);
}

ssize_t SystemCalls::Write(int fd, const void* buffer, std::size_t size) {
    return ::write(fd, buffer, size);
}

off_t SystemCalls::Seek(int fd, off_t offset, int whence) {
    return ::lseek(fd, offset, whence);
}

int SystemCalls::Truncate(int fd, off_t size) {
    return ::ftruncate(fd, size);
}

int SystemCalls::Clone(int targetFd, int sourceFd) {
    return ::ioctl(targetFd, FICLONE, sourceFd);
}

ssize_t SystemCalls::CopyFileRange(int sourceFd, int targetFd, std::size_t size) {
    return ::copy_file_range(sourceFd, nullptr, targetFd, nullptr, size, 0);
}

int SystemCalls::Fstat(int fd, struct stat* info) {
    return ::fstat(fd, info);
}

int SystemCalls::Stat(const char* path, struct stat* info) {
    return ::stat(path, info);
}

int SystemCalls::Lstat(const char* path, struct stat* info) {
    return ::lstat(path, info);
}

int SystemCalls::Mkdir(const char* path, mode_t mode) {
    return ::mkdir(path, mode);
}

int SystemCalls::Rename(const char* from, const char* to) {
    return ::rename(from, to);
}

int SystemCalls::Link(const char* from, const char* to) {
    return ::link(from, to);
}

int SystemCalls::LinkOpenFile(int fd, const char* to) {
    constexpr std::string_view kDirectory = "/proc/self/fd/";
    std::array<char, kDirectory.size() + 16> path{};
    std::copy(kDirectory.begin(), kDirectory.end(), path.begin());
    // Leaves the rest zero, so the path stays terminated.
    std::to_chars(path.data() + kDirectory.size(), path.data() + path.size() - 1, fd);
    return ::linkat(AT_FDCWD, path.data(), AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

int SystemCalls::Unlink(const char* path) {
    return ::unlink(path);
}

int SystemCalls::Rmdir(const char* path) {
    return ::rmdir(path);
}

int SystemCalls::Fsync(int fd) {
    return ::fsync(fd);
}

int SystemCalls::Fdatasync(int fd) {
    return ::fdatasync(fd);
}

int SystemCalls::Fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}

int SystemCalls::Fchown(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}

int SystemCalls::RealPath(const char* path, std::string& resolved) {
    char* result = ::realpath(path, nullptr);
    if (result == nullptr) {
        return -1;
    }
    resolved = result;
    std::free(result);
    return 0;
}

int SystemCalls::Syncfs(int fd) {
    return ::syncfs(fd);
}

int SystemCalls::Flock(int fd, int operation) {
    return ::flock(fd, operation);
}

int SystemCalls::StartWriteback(int fd) {
    return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int SystemCalls::WaitForWriteback(int fd) {
    return ::sync_file_range(
        fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

int SystemCalls::Fstatfs(int fd, struct statfs* info) {
    return ::fstatfs(fd, info);
}

int SystemCalls::Statvfs(const char* path, struct statvfs* info) {
    return ::statvfs(path, info);
}

int SystemCalls::DescriptorLimit(struct rlimit* limit) {
    return ::getrlimit(RLIMIT_NOFILE, limit);
}

int SystemCalls::ReadDirectory(const char* path, std::vector<Entry>& entries) {
    DIR* directory = ::opendir(path);
    if (directory == nullptr) {
        return -1;
    }
    for (;;) {
        // readdir returns null both at the end and on failure; only errno tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) {
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        entries.push_back({entry->d_name, entry->d_type});
    }
    const int readError = errno;
    ::closedir(directory);
    if (readError != 0) {
        errno = readError;
        return -1;
    }
    return 0;
}

}  // namespace cg
