#pragma once

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "platform/linux/SystemCalls.h"

namespace cg::testing {

// The real system calls, except for the faults a test arms.
class FaultySystemCalls : public SystemCalls {
  public:
    // Lets `after` units through (bytes for read, write and copy_file_range, calls for
    // the others), then fails `times` calls with `error`. Error 0 leaves the call alone.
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
    // create and close count only files opened with O_CREAT.
    Fault clone, copyRange, read, write, create, mkdir, rename, link, unlink, close, syncfs,
        writeback, duplicate;
    // The most bytes one copy_file_range moves, to make the copy loop go round.
    std::size_t copyRangeChunk = SIZE_MAX;
    // Report every directory entry as DT_UNKNOWN, as some file systems do.
    bool hideTypes = false;
    int readDirectoryCalls = 0;
    // Writeback hints given for files this process created (or duplicates of theirs).
    int writebackOfCreatedFiles = 0;
    // Called after each read or copy_file_range that moved data: a test changes the
    // source there while it is being copied.
    std::function<void()> afterData;
    // The devices of the file systems syncfs was called on.
    std::set<dev_t> syncedDevices;
    // Called before each unlink: a slow device.
    std::function<void()> beforeUnlink;

    // Open, Close, Duplicate, StartWriteback and Unlink are also called from the file
    // system's background thread.
    int Open(const char* path, int flags, mode_t mode) override {
        if ((flags & O_CREAT) == 0) {
            return SystemCalls::Open(path, flags, mode);
        }
        std::lock_guard lock(mutex_);
        if (create.FailsNow()) {
            return -1;
        }
        ++create.passed;
        const int fd = SystemCalls::Open(path, flags, mode);
        if (fd >= 0) {
            created_.insert(fd);
        }
        return fd;
    }

    // A file system that reports a failed write only when the file is closed.
    int Close(int fd) override {
        std::lock_guard lock(mutex_);
        if (duplicatesOfCreated_.erase(fd) > 0) {
            return SystemCalls::Close(fd);
        }
        const bool wasCreated = created_.erase(fd) > 0;
        const int result = SystemCalls::Close(fd);
        if (!wasCreated) {
            return result;
        }
        if (close.FailsNow()) {
            return -1;
        }
        ++close.passed;
        return result;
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

    int Unlink(const char* path) override {
        if (beforeUnlink) {
            beforeUnlink();
        }
        std::lock_guard lock(mutex_);
        return Call(unlink, [&] { return SystemCalls::Unlink(path); });
    }

    int Syncfs(int fd) override {
        struct stat info {};
        if (::fstat(fd, &info) == 0) {
            syncedDevices.insert(info.st_dev);
        }
        return Call(syncfs, [&] { return SystemCalls::Syncfs(fd); });
    }

    int Duplicate(int fd) override {
        std::lock_guard lock(mutex_);
        const int copy = Call(duplicate, [&] { return SystemCalls::Duplicate(fd); });
        if (copy >= 0 && created_.count(fd) > 0) {
            duplicatesOfCreated_.insert(copy);
        }
        return copy;
    }

    int StartWriteback(int fd) override {
        std::lock_guard lock(mutex_);
        if (created_.count(fd) > 0 || duplicatesOfCreated_.count(fd) > 0) {
            ++writebackOfCreatedFiles;
        }
        return Call(writeback, [&] { return SystemCalls::StartWriteback(fd); });
    }

    int ReadDirectory(const char* path, std::vector<Entry>& entries) override {
        ++readDirectoryCalls;
        const int result = SystemCalls::ReadDirectory(path, entries);
        if (hideTypes) {
            for (Entry& entry : entries) {
                entry.type = DT_UNKNOWN;
            }
        }
        return result;
    }

  private:
    template <typename RealCall>
    static int Call(Fault& fault, RealCall real) {
        if (fault.FailsNow()) {
            return -1;
        }
        ++fault.passed;
        return real();
    }

    template <typename RealCall>
    ssize_t Data(Fault& fault, std::size_t size, RealCall real) {
        if (fault.FailsNow()) {
            return -1;
        }
        const ssize_t result = real(fault.Allowed(size));
        if (result > 0) {
            fault.passed += static_cast<std::size_t>(result);
            if (afterData) {
                afterData();
            }
        }
        return result;
    }

    std::mutex mutex_;
    std::set<int> created_;
    std::set<int> duplicatesOfCreated_;
};

}  // namespace cg::testing
