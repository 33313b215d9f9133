#pragma once

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace cg::reliability {

// A fresh directory, under the system's temporary directory unless told otherwise,
// removed with all it holds.
class ScratchDirectory {
  public:
    explicit ScratchDirectory(
        const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        std::string pattern = (base / "cg-reliability-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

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

}  // namespace cg::reliability
