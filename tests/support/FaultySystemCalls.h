#pragma once

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/linux/SystemCalls.h"

namespace cg::testing {

// The real system calls, except for the faults a test arms.
class FaultySystemCalls : public SystemCalls {
  public:
    // Lets `after` units through (bytes for read, write and copy_file_range, calls for
    // the others), then fails `times` calls with `error`. Error 0 leaves the call alone.
    // Calls may come from several threads at once: the counts are taken under the lock of
    // the system calls, and a call's units count as passed from the moment it is let
    // through, so that calls side by side never let more than `after` through together.
    struct Fault {
        int error = 0;
        std::size_t after = 0;
        std::size_t times = SIZE_MAX;
        std::size_t passed = 0;
        std::size_t failed = 0;

        bool FailsNow() {
            if (error == 0 || passed < after || failed >= times) {
                return false;
            }
            ++failed;
            errno = error;
            return true;
        }
        // How much of a request of `size` bytes may go through before failing.
        std::size_t Allowed(std::size_t size) const {
            return error != 0 && failed < times ? std::min(size, after - passed) : size;
        }
    };

    // copyRange and read fail reading the source; write and copyRange's ENOSPC the target.
    // create and close count only files opened with O_CREAT or O_TMPFILE; createUnnamed
    // only the latter, before create, and linkOpenFile names them.
    Fault clone, copyRange, read, write, create, createUnnamed, mkdir, rename, link, linkOpenFile,
        unlink, rmdir, close, syncfs, fsync, writeback, duplicate, waitForWriteback, fdatasync;
    // The most bytes one copy_file_range moves, to make the copy loop go round.
    std::size_t copyRangeChunk = SIZE_MAX;
    // Report every directory entry as DT_UNKNOWN, as some file systems do.
    bool hideTypes = false;
    int readDirectoryCalls = 0;
    // Writeback hints, waits for writeback and fdatasyncs of files this process created
    // (or duplicates of theirs).
    int writebackOfCreatedFiles = 0;
    int waitsOfCreatedFiles = 0;
    int fdatasyncsOfCreatedFiles = 0;
    // The f_type fstatfs reports, when set: another kind of file system (FUSE_SUPER_MAGIC).
    std::optional<long> fileSystemType;
    // Called after each read or copy_file_range that moved data: a test changes the
    // source there while it is being copied.
    std::function<void()> afterData;
    // The devices of the file systems syncfs was called on.
    std::set<dev_t> syncedDevices;
    // The files and directories fsync was called on, by device and inode.
    std::set<std::pair<dev_t, ino_t>> fsynced;
    // Called before each unlink and each writeback hint: a slow device.
    std::function<void()> beforeUnlink;
    std::function<void()> beforeWriteback;

    // Opening one of these paths for reading fails with EACCES, as for a file the user
    // may not read (which a test run as root cannot make otherwise).
    std::set<std::string> unreadable;

    // Called from the file system's background thread and its copying threads too. The
    // lock guards the counts and sets, never a real call, so that copies still overlap.
    int Open(const char* path, int flags, mode_t mode) override {
        if ((flags & O_CREAT) == 0 && (flags & O_TMPFILE) != O_TMPFILE) {
            if (Locked([&] { return unreadable.count(path) > 0; })) {
                errno = EACCES;
                return -1;
            }
            return SystemCalls::Open(path, flags, mode);
        }
        if (((flags & O_TMPFILE) == O_TMPFILE && !LetThrough(createUnnamed)) ||
            !LetThrough(create)) {
            return -1;
        }
        const int fd = SystemCalls::Open(path, flags, mode);
        if (fd >= 0) {
            Locked([&] { return created_.insert(fd); });
        }
        return fd;
    }

    // A file system that reports a failed write only when the file is closed.
    int Close(int fd) override {
        const bool wasCreated =
            Locked([&] { return duplicatesOfCreated_.erase(fd) == 0 && created_.erase(fd) > 0; });
        const int result = SystemCalls::Close(fd);
        if (!wasCreated) {
            return result;
        }
        return LetThrough(close) ? result : -1;
    }

    ssize_t Read(int fd, void* buffer, std::size_t size) override {
        return Data(read, size,
                    [&](std::size_t allowed) { return SystemCalls::Read(fd, buffer, allowed); });
    }

    ssize_t Write(int fd, const void* buffer, std::size_t size) override {
        return Data(write, size,
                    [&](std::size_t allowed) { return SystemCalls::Write(fd, buffer, allowed); });
    }

    int Clone(int targetFd, int sourceFd) override {
        return Call(clone, [&] { return SystemCalls::Clone(targetFd, sourceFd); });
    }

    ssize_t CopyFileRange(int sourceFd, int targetFd, std::size_t size) override {
        return Data(copyRange, std::min(size, copyRangeChunk), [&](std::size_t allowed) {
            return SystemCalls::CopyFileRange(sourceFd, targetFd, allowed);
        });
    }

    int Mkdir(const char* path, mode_t mode) override {
        return Call(mkdir, [&] { return SystemCalls::Mkdir(path, mode); });
    }

    int Rename(const char* from, const char* to) override {
        return Call(rename, [&] { return SystemCalls::Rename(from, to); });
    }

    int Link(const char* from, const char* to) override {
        return Call(link, [&] { return SystemCalls::Link(from, to); });
    }

    int LinkOpenFile(int fd, const char* to) override {
        return Call(linkOpenFile, [&] { return SystemCalls::LinkOpenFile(fd, to); });
    }

    int Unlink(const char* path) override {
        if (beforeUnlink) {
            beforeUnlink();
        }
        return Call(unlink, [&] { return SystemCalls::Unlink(path); });
    }

    int Rmdir(const char* path) override {
        return Call(rmdir, [&] { return SystemCalls::Rmdir(path); });
    }

    int Fsync(int fd) override {
        struct stat info {};
        if (::fstat(fd, &info) == 0) {
            Locked([&] { return fsynced.emplace(info.st_dev, info.st_ino).second; });
        }
        return Call(fsync, [&] { return SystemCalls::Fsync(fd); });
    }

    int Syncfs(int fd) override {
        struct stat info {};
        if (::fstat(fd, &info) == 0) {
            Locked([&] { return syncedDevices.insert(info.st_dev); });
        }
        return Call(syncfs, [&] { return SystemCalls::Syncfs(fd); });
    }

    int Duplicate(int fd) override {
        const int copy = Call(duplicate, [&] { return SystemCalls::Duplicate(fd); });
        if (copy >= 0) {
            Locked(
                [&] { return created_.count(fd) > 0 && duplicatesOfCreated_.insert(copy).second; });
        }
        return copy;
    }

    int StartWriteback(int fd) override {
        if (beforeWriteback) {
            beforeWriteback();
        }
        Locked([&] { return writebackOfCreatedFiles += Ours(fd) ? 1 : 0; });
        return Call(writeback, [&] { return SystemCalls::StartWriteback(fd); });
    }

    int WaitForWriteback(int fd) override {
        Locked([&] { return waitsOfCreatedFiles += Ours(fd) ? 1 : 0; });
        return Call(waitForWriteback, [&] { return SystemCalls::WaitForWriteback(fd); });
    }

    int Fdatasync(int fd) override {
        Locked([&] { return fdatasyncsOfCreatedFiles += Ours(fd) ? 1 : 0; });
        return Call(fdatasync, [&] { return SystemCalls::Fdatasync(fd); });
    }

    int Fstatfs(int fd, struct statfs* info) override {
        const int result = SystemCalls::Fstatfs(fd, info);
        if (result == 0 && fileSystemType) {
            info->f_type = *fileSystemType;
        }
        return result;
    }

    int ReadDirectory(const char* path, std::vector<Entry>& entries) override {
        Locked([&] { return ++readDirectoryCalls; });
        const int result = SystemCalls::ReadDirectory(path, entries);
        if (hideTypes) {
            for (Entry& entry : entries) {
                entry.type = DT_UNKNOWN;
            }
        }
        return result;
    }

  private:
    // Under the lock.
    bool Ours(int fd) const { return created_.count(fd) > 0 || duplicatesOfCreated_.count(fd) > 0; }

    template <typename Function>
    std::invoke_result_t<Function> Locked(Function function) {
        std::lock_guard lock(mutex_);
        return function();
    }

    // Counts a call as passed, or as failed (errno set) when the fault strikes now.
    bool LetThrough(Fault& fault) {
        return Locked([&] {
            if (fault.FailsNow()) {
                return false;
            }
            ++fault.passed;
            return true;
        });
    }

    template <typename RealCall>
    int Call(Fault& fault, RealCall real) {
        return LetThrough(fault) ? real() : -1;
    }

    // The bytes allowed count as passed while the call runs; what it did not move is
    // given back after.
    template <typename RealCall>
    ssize_t Data(Fault& fault, std::size_t size, RealCall real) {
        std::size_t allowed = 0;
        if (!Locked([&] {
                if (fault.FailsNow()) {
                    return false;
                }
                allowed = fault.Allowed(size);
                fault.passed += allowed;
                return true;
            })) {
            return -1;
        }
        const ssize_t result = real(allowed);
        const int error = errno;
        const std::size_t moved = result > 0 ? static_cast<std::size_t>(result) : 0;
        Locked([&] { return fault.passed -= allowed - moved; });
        if (moved > 0 && afterData) {
            afterData();
        }
        errno = error;
        return result;
    }

    std::mutex mutex_;
    std::set<int> created_;
    std::set<int> duplicatesOfCreated_;
};

}  // namespace cg::testing
