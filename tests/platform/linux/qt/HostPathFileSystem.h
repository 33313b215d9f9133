#pragma once

#include "platform/FileSystem.h"

namespace cg::testing {

// Only the path mapping, which is all the controls use: a text starting with "/" is a
// host path ("\" read as "/"); any other text names no drive. The rest fails.
class HostPathFileSystem final : public FileSystem {
  public:
    std::optional<std::string> ToHostPath(const Text& path) override;
    bool FileExists(const Text& path) override;
    std::error_code CreateDirectory(const Text& path) override;
    std::error_code CopyFile(const Text& source, const Text& target) override;
    bool DirectoryExists(const Text& path) override;
    std::vector<DirectoryEntry> ListEntries(const Text& directory, std::error_code& error) override;
    std::unique_ptr<std::istream> OpenForReading(const Text& path, std::error_code& error) override;
    std::error_code FlushFileSystemOf(const Text& path) override;
    std::error_code RemoveStaleTemporaries(const Text& directory) override;
};

}  // namespace cg::testing
