#pragma once

#include <atomic>
#include <cstdint>
#include <iostream>
#include <optional>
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
    // What the program has to say while it waits goes to diagnostics.
    explicit WindowsFileSystem(FileCalls& calls = FileCalls::Default(),
                               std::ostream& diagnostics = std::cerr);
    ~WindowsFileSystem() override;
    WindowsFileSystem(const WindowsFileSystem&) = delete;
    WindowsFileSystem& operator=(const WindowsFileSystem&) = delete;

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
    std::optional<std::uintmax_t> FreeSpace(const Text& directory) override;
    std::error_code LockInstallationInto(const Text& gameDirectory,
                                         const std::function<void()>& waiting) override;

  private:
    // What the file or directory at the path is, links followed; nothing when it cannot
    // be opened.
    std::optional<BY_HANDLE_FILE_INFORMATION> Followed(const std::wstring& path);
    // Refuses what a copy's source name opened unless it is a file of the disk lying in
    // the source's directory; tells what the file is and where it lies.
    std::error_code CheckOpenedSource(HANDLE file, const std::wstring& path, FileStamp& stamp,
                                      std::wstring& opened);
    // Whether the path still leads to the file of that final path and stamp.
    bool StillThere(const std::wstring& path, const std::wstring& opened, const FileStamp& stamp);
    std::error_code CopyData(HANDLE source, HANDLE target, std::uint64_t& copied);
    // The final path of the file or directory at the path; nothing when it cannot be told.
    std::optional<std::wstring> FinalPathOf(const std::wstring& path);

    // A handle to the named lock, or nothing (ERROR_ALREADY_EXISTS) while another holds it.
    HANDLE TryLock(const std::wstring& name);

    FileCalls& calls_;
    std::ostream& diagnostics_;
    std::atomic<bool> cancelled_{false};
    // The installation lock while held: a named object that lives while a handle to it is
    // open, so the system drops it when its holder ends, however it ends.
    HANDLE lock_ = nullptr;
};

}  // namespace cg
