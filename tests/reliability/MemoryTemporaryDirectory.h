#pragma once

#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

namespace cg::testing {

// A temporary directory in memory where there is one: tens of thousands of files are
// made and removed there without waiting for a disk.
inline std::filesystem::path MemoryTemporaryDirectory() {
    std::error_code error;
    struct statvfs info {};
    // The installer is run from there too.
    if (std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0 &&
        ::statvfs("/dev/shm", &info) == 0 && (info.f_flag & ST_NOEXEC) == 0) {
        return "/dev/shm";
    }
    return std::filesystem::temp_directory_path();
}

}  // namespace cg::testing
