#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace cg::testing {

std::string ReadBytes(const std::filesystem::path& path);
// Creates the parent directories as needed and replaces any file there.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// Bytes that differ between seeds, so that one version of a file is never taken for another.
std::string PatternBytes(std::size_t size, unsigned seed);

// Every entry under a directory by its path relative to it: the bytes of regular files
// (size, inode and change time of large ones), "dir", the target of links and the kind
// of anything else. Links are not followed.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root);
// The same without the entries at the relative paths given, and all below them.
std::map<std::string, std::string> SnapshotExcept(const std::filesystem::path& root,
                                                  const std::vector<std::string>& left);

// The temporary files an interrupted copy leaves, anywhere under the directory.
std::vector<std::string> TemporariesUnder(const std::filesystem::path& root);

}  // namespace cg::testing
