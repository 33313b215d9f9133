#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <set>

#include "platform/posix/SystemCalls.h"

namespace cg {

// The real system calls, except for the failures a test arms.
class FakeSystemCalls : public SystemCalls {
  public:
    // Fails the call with `error` once `after` units went through: bytes for read, write
    // and copy_file_range, calls for the others. Error 0 leaves the call alone.
    struct Failure {
        int error = 0;
        std::size_t after = 0;
        std::size_t passed = 0;

        bool Armed() const { return error != 0; }
        bool FailsNow() {
            if (!Armed() || passed < after) {
                return false;
            }
            errno = error;
            return true;
        }
        // How much of a request of `size` bytes may go through before failing.
        std::size_t Allowed(std::size_t size) const {
            return Armed() ? std::min(size, after - passed) : size;
        }
    };

    Failure clone, copyRange, read, write, create, rename, unlink, close, syncfs, writeback;
    // The most bytes one copy_file_range moves, to make the copy loop go round.
    std::size_t copyRangeChunk = SIZE_MAX;
    // Report every directory entry as DT_UNKNOWN, as some file systems do.
    bool hideTypes = false;
    int readDirectoryCalls = 0;
    // Writeback hints given for files this process created.
    int writebackOfCreatedFiles = 0;

    int Open(const char* path, int flags, mode_t mode) override {
        if ((flags & O_CREAT) != 0) {
            if (create.FailsNow()) {
                return -1;
            }
            ++create.passed;
        }
        const int fd = SystemCalls::Open(path, flags, mode);
        if (fd >= 0 && (flags & O_CREAT) != 0) {
            created_.insert(fd);
        }
        return fd;
    }

    int Close(int fd) override {
        const bool wasCreated = created_.erase(fd) > 0;
        const int result = SystemCalls::Close(fd);
        if (wasCreated && close.FailsNow()) {
            return -1;
        }
        if (wasCreated) {
            ++close.passed;
        }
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
        return clone.FailsNow() ? -1 : SystemCalls::Clone(targetFd, sourceFd);
    }

    ssize_t CopyFileRange(int sourceFd, int targetFd, std::size_t size) override {
        return Data(copyRange, std::min(size, copyRangeChunk), [&](std::size_t allowed) {
            return SystemCalls::CopyFileRange(sourceFd, targetFd, allowed);
        });
    }

    int Rename(const char* from, const char* to) override {
        return Call(rename, [&] { return SystemCalls::Rename(from, to); });
    }

    int Unlink(const char* path) override {
        return Call(unlink, [&] { return SystemCalls::Unlink(path); });
    }

    int Syncfs(int fd) override {
        return Call(syncfs, [&] { return SystemCalls::Syncfs(fd); });
    }

    int StartWriteback(int fd) override {
        if (created_.count(fd) > 0) {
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
    static int Call(Failure& failure, RealCall real) {
        if (failure.FailsNow()) {
            return -1;
        }
        ++failure.passed;
        return real();
    }

    template <typename RealCall>
    static ssize_t Data(Failure& failure, std::size_t size, RealCall real) {
        if (failure.FailsNow()) {
            return -1;
        }
        const ssize_t result = real(failure.Allowed(size));
        if (result > 0) {
            failure.passed += static_cast<std::size_t>(result);
        }
        return result;
    }

    std::set<int> created_;
};

}  // namespace cg
