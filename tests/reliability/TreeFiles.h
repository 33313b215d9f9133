#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/demo/FileBytes.h"

namespace cg::testing {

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

// The inodes of every file under the directory.
std::set<ino_t> InodesUnder(const std::filesystem::path& root);
// How many copies the process has under way under the directory: the new files it holds
// open there that have no name yet, and temporaries that hold a new file, not one of the
// files given (a file replaced is kept under a temporary name for a while).
std::size_t CopiesUnderWay(pid_t process, const std::filesystem::path& root,
                           const std::set<ino_t>& previous);

}  // namespace cg::testing
