#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

// Tests read and write the files of their directories with the demo's whole-file bytes.
#include "tools/demo/FileBytes.h"

namespace cg::testing {

// A fresh directory, under the system's temporary directory unless told otherwise,
// removed with all it holds.
class TempDirectory {
  public:
    explicit TempDirectory(
        const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        std::string pattern = (base / "cg-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace cg::testing
