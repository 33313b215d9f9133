#pragma once

#include <map>
#include <set>
#include <sstream>

#include "platform/FileSystem.h"

namespace cg::testing {

// A file system in memory. Paths are compared without regard to case and with "\" and
// "/" alike; a directory holds whatever lies directly under it.
class FakeFileSystem : public FileSystem {
  public:
    void AddDirectory(const Text& path);
    void AddFile(const Text& path, const std::string& contents = "x");
    bool HasDirectory(const Text& path) const;
    std::optional<std::string> Contents(const Text& path) const;
    std::set<std::string> Directories() const { return directories_; }
    std::map<std::string, std::string> Files() const { return files_; }

    std::optional<std::string> ToHostPath(const Text& path) override;
    bool FileExists(const Text& path) override;
    std::error_code CreateDirectory(const Text& path) override;
    std::error_code CopyFile(const Text& source, const Text& target) override;
    std::vector<Text> ListFiles(const Text& directory, std::error_code& error) override;
    // The fake holds only files and directories: its other entries are its directories.
    std::vector<Text> ListOtherEntries(const Text& directory, std::error_code& error) override;
    std::unique_ptr<std::istream> OpenForReading(const Text& path, std::error_code& error) override;
    std::error_code FlushFileSystemOf(const Text& path) override;
    std::error_code RemoveStaleTemporaries(const Text& directory) override;

    static std::string Key(const Text& path);

    // Failures to inject, by target path.
    std::map<std::string, std::error_code> copyFailures;
    std::map<std::string, std::error_code> createFailures;
    std::error_code flushFailure;
    // Names every listing also shows, as a directory may hold names no path can carry.
    std::vector<Text> extraListedNames;
    // What was asked, in order.
    std::vector<std::pair<Text, Text>> copies;
    std::vector<Text> staleTemporaryCleanups;

  private:
    static std::string Parent(const std::string& key);

    std::set<std::string> directories_{""};
    std::map<std::string, std::string> files_;
    std::map<std::string, std::string> spelling_;
};

}  // namespace cg::testing
