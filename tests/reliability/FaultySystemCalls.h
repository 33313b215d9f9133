#pragma once

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <set>

#include "platform/posix/SystemCalls.h"

namespace cg::reliability {

// The real system calls with faults a test arms: each fault lets `after` units through
// (bytes for data calls, calls for the others), then fails `times` calls with `error`.
// Cloning is refused from the start, so that the data goes through the calls that can
// fail.
class FaultySystemCalls : public SystemCalls {
  public:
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
        std::size_t Allowed(std::size_t size) const {
            return error != 0 && failed < times ? std::min(size, after - passed) : size;
        }
    };

    // copyRange and read fail reading the source; write and copyRange's ENOSPC the target.
    Fault copyRange, read, write, create, mkdir, rename, close, syncfs;

    int Clone(int, int) override {
        errno = EOPNOTSUPP;
        return -1;
    }

    ssize_t CopyFileRange(int sourceFd, int targetFd, std::size_t size) override {
        return Data(copyRange, size, [&](std::size_t allowed) {
            return SystemCalls::CopyFileRange(sourceFd, targetFd, allowed);
        });
    }

    ssize_t Read(int fd, void* buffer, std::size_t size) override {
        return Data(read, size,
                    [&](std::size_t allowed) { return SystemCalls::Read(fd, buffer, allowed); });
    }

    ssize_t Write(int fd, const void* buffer, std::size_t size) override {
        return Data(write, size,
                    [&](std::size_t allowed) { return SystemCalls::Write(fd, buffer, allowed); });
    }

    int Open(const char* path, int flags, mode_t mode) override {
        if ((flags & O_CREAT) == 0) {
            return SystemCalls::Open(path, flags, mode);
        }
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

    int Mkdir(const char* path, mode_t mode) override {
        return Call(mkdir, [&] { return SystemCalls::Mkdir(path, mode); });
    }

    int Rename(const char* from, const char* to) override {
        return Call(rename, [&] { return SystemCalls::Rename(from, to); });
    }

    int Syncfs(int fd) override {
        return Call(syncfs, [&] { return SystemCalls::Syncfs(fd); });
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
    static ssize_t Data(Fault& fault, std::size_t size, RealCall real) {
        if (fault.FailsNow()) {
            return -1;
        }
        const ssize_t result = real(fault.Allowed(size));
        if (result > 0) {
            fault.passed += static_cast<std::size_t>(result);
        }
        return result;
    }

    std::set<int> created_;
};

}  // namespace cg::reliability
