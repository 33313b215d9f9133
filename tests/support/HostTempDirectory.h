/*
 * Gives tests a directory that removes itself, with its paths as plain strings, and helpers that
 * write a file with chosen permission bits, list names and read the bits back.
 */
#pragma once

#include <sys/stat.h>

#include "tests/support/TempDirectory.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cg::testing {

// A fresh directory, removed with all it holds, named by host path texts.
class HostTempDirectory {
  public:
    const std::string& Path() const { return path_; }
    std::string Path(std::string_view relative) const {
        return path_ + "/" + std::string(relative);
    }

  private:
    testing::TempDirectory directory_;
    // Built from directory_, so it must stay declared after it: members are initialised in
    // declaration order.
    std::string path_ = directory_.Path().string();
};

inline void WriteFile(const std::string& path, std::string_view content, mode_t mode = 0644) {
    // The mode is set after the write because chmod, unlike file creation, ignores the umask.
    demo::WriteFileBytes(path, content);
    ::chmod(path.c_str(), mode);
}

// The names in a directory, sorted.
inline std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline mode_t ModeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Drops the file type bits, so a result compares directly with 0644.
    return info.st_mode & 07777;
}

}  // namespace cg::testing
