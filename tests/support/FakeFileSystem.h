#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/FileSystem.h"

namespace cg::testing {

// A file system in memory. Paths are compared without regard to case and with "\" and
// "/" alike; a directory holds whatever lies directly under it. Copies, and the calls an
// installation makes beside them, may come from several threads.
class FakeFileSystem : public FileSystem {
  public:
    void AddDirectory(const Text& path);
    void AddFile(const Text& path, const std::string& contents = "x");
    // An entry that is neither a file nor a directory: a fifo, a dead link (Other) or a
    // link to a file elsewhere (LinkOutside, which reads as kOutsideContents).
    void AddEntry(const Text& path, EntryKind kind);
    static constexpr const char* kOutsideContents = "outside";
    bool HasDirectory(const Text& path) const;
    std::optional<std::string> Contents(const Text& path) const;
    std::set<std::string> Directories() const { return directories_; }
    std::map<std::string, std::string> Files() const { return files_; }

    std::optional<std::string> ToHostPath(const Text& path) override;
    bool FileExists(const Text& path) override;
    // Each write gives the file an identity of its own.
    std::optional<FileStatus> StatusOf(const Text& path, std::error_code& error) override;
    std::error_code CreateDirectory(const Text& path) override;
    CopyResult CopyFile(const Text& source, const Text& target) override;
    bool DirectoryExists(const Text& path) override;
    std::vector<DirectoryEntry> ListEntries(const Text& directory, std::error_code& error) override;
    std::unique_ptr<std::istream> OpenForReading(const Text& path, std::error_code& error) override;
    FlushResult FlushFileSystemOf(const Text& path) override;
    int MostCopiesAtOnce() override { return mostCopiesAtOnce; }
    std::error_code LinkFile(const Text& existing, const Text& newName) override;
    std::error_code MoveFile(const Text& from, const Text& to) override;
    std::error_code RemoveFile(const Text& path) override;
    std::error_code RemoveDirectory(const Text& path) override;
    std::error_code WriteFile(const Text& path, std::string_view bytes) override;
    std::error_code RemoveStaleTemporaries(const Text& directory) override;
    void CancelCopies() override { cancelled = true; }
    bool OnRotatingDisk(const Text&) override { return rotatingDisk; }
    std::optional<std::uintmax_t> FreeSpace(const Text&) override { return freeSpace; }
    // Another installation holds the lock for lockWaits attempts.
    std::error_code LockInstallationInto(const Text& gameDirectory,
                                         const std::function<void()>& waiting) override;

    static std::string Key(const Text& path);

    // Failures to inject, by target path.
    std::map<std::string, std::error_code> copyFailures;
    std::map<std::string, std::error_code> createFailures;
    // Files that exist but cannot be read (or copied), by path.
    std::set<std::string> unreadableFiles;
    std::error_code flushFailure;
    // What the flush finds did not reach the disk.
    std::vector<UnwrittenCopy> unwrittenCopies;
    int mostCopiesAtOnce = 64;
    // File names every listing also shows, as a directory may hold names no path can carry.
    std::vector<Text> extraListedNames;
    // Runs on the copying thread before each copy of a target: a slow disk, or one that
    // fails the copy with what it returns.
    std::function<std::error_code(const Text& target)> beforeCopy;
    // Runs before each file is opened for reading: a slow disk.
    std::function<void(const Text& path)> beforeRead;
    // Runs on the flushing thread before the flush answers: a slow device.
    std::function<void()> beforeFlush;
    bool rotatingDisk = false;
    // Untold unless a test sets it.
    std::optional<std::uintmax_t> freeSpace;
    int lockWaits = 0;
    std::vector<Text> locks;
    std::atomic<bool> cancelled = false;
    // What was asked, in order.
    std::vector<std::pair<Text, Text>> copies;
    std::vector<Text> staleTemporaryCleanups;
    // A file system without hard links, as vfat.
    bool linksRefused = false;
    // Failures to inject into the other writes (links, moves, removals, whole files), by
    // the path written: the new name, the target, the path removed.
    std::map<std::string, std::error_code> writeFailures;
    std::function<void()> onStaleTemporaryCleanup;

  private:
    static std::string Parent(const std::string& key);
    std::optional<std::string> ContentsOf(const std::string& key) const;
    void Put(const std::string& key, std::string contents);

    mutable std::mutex mutex_;
    std::set<std::string> directories_{""};
    std::map<std::string, std::string> files_;
    std::map<std::string, std::uint64_t> versions_;
    std::map<std::string, std::string> spelling_;
    std::map<std::string, EntryKind> otherEntries_;
};

}  // namespace cg::testing
