#pragma once

#include <atomic>
#include <string>

#include "platform/FileSystem.h"
#include "platform/windows/FileCalls.h"

namespace cg {

// The file system of Windows (or of the Wine prefix the program runs in). Paths are
// Windows paths; "/" separates as "\" does. Windows itself looks names up without regard
// to case. Every copy is on the disk when CopyFile returns. The calls hold no state but the
// request to cancel copies, so copies may run on several threads beside the other calls.
class WindowsFileSystem : public FileSystem {
  public:
    explicit WindowsFileSystem(FileCalls& calls = FileCalls::Default());

    std::optional<std::string> ToHostPath(const Text& path) override;
    bool FileExists(const Text& path) override;
    std::error_code CreateDirectory(const Text& path) override;
    CopyResult CopyFile(const Text& source, const Text& target) override;
    bool DirectoryExists(const Text& path) override;
    std::vector<DirectoryEntry> ListEntries(const Text& directory, std::error_code& error) override;
    std::unique_ptr<std::istream> OpenForReading(const Text& path, std::error_code& error) override;
    FlushResult FlushFileSystemOf(const Text& path) override;
    int MostCopiesAtOnce() override;
    std::error_code RemoveStaleTemporaries(const Text& directory) override;
    void CancelCopies() override;
    // True when the drive holding the directory says that it incurs a seek penalty.
    bool OnRotatingDisk(const Text& directory) override;
    std::error_code LockInstallationInto(const Text& gameDirectory,
                                         const std::function<void()>& waiting) override;

  private:
    // What the file or directory at the path is, links followed; nothing when it cannot
    // be opened.
    std::optional<BY_HANDLE_FILE_INFORMATION> Followed(const std::wstring& path);
    std::error_code CopyData(HANDLE source, HANDLE target);

    FileCalls& calls_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace cg
