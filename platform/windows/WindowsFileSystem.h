#pragma once

#include <atomic>
#include <cstdint>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/windows/FileCalls.h"

namespace cg {

// The file system of Windows (or of the Wine prefix the program runs in). Paths are
// Windows paths; "/" separates as "\" does. Windows itself looks names up without regard
// to case. Every copy is on the disk when CopyFile returns. The calls hold no state but the
// request to cancel copies and, until the next flush, the folders of the temporaries of
// copies and whole files and the final paths of the sources' folders (each under a lock),
// so copies, links and moves may run on several threads beside the other calls.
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
    std::optional<FileStatus> StatusOf(const Text& path, std::error_code& error) override;
    std::error_code CreateDirectory(const Text& path) override;
    CopyResult CopyFile(const Text& source, const Text& target) override;
    bool DirectoryExists(const Text& path) override;
    std::vector<DirectoryEntry> ListEntries(const Text& directory, std::error_code& error) override;
    std::unique_ptr<std::istream> OpenForReading(const Text& path, std::error_code& error) override;
    FlushResult FlushFileSystemOf(const Text& path) override;
    int MostCopiesAtOnce() override;
    std::error_code LinkFile(const Text& existing, const Text& newName) override;
    std::error_code MoveFile(const Text& from, const Text& to) override;
    std::error_code RemoveFile(const Text& path) override;
    std::error_code RemoveDirectory(const Text& path) override;
    std::error_code WriteFile(const Text& path, std::string_view bytes) override;
    std::error_code RemoveStaleTemporaries(const Text& directory) override;
    void CancelCopies() override;
    // True when the drive holding the directory says that it incurs a seek penalty.
    bool OnRotatingDisk(const Text& directory) override;
    std::optional<std::uintmax_t> FreeSpace(const Text& directory) override;
    std::error_code LockInstallationInto(const Text& gameDirectory,
                                         const std::function<void()>& waiting) override;

    // Removes the temporaries' folders that writes made since the last flush (a record,
    // the program's own copy), once none is under way: the program is ending.
    void FinishPendingWork();

  private:
    class UnderWay;

    CopyResult Copy(const Text& source, const Text& target);
    // Opens a new file for writing in the folder of temporaries beside the target.
    std::error_code CreateTemporaryFor(const std::wstring& targetPath, std::wstring& temporaryPath,
                                       HANDLE& file);
    // Unless the writing failed, gives the temporary, flushed, the target's name, replacing
    // a file there; closes it, and removes it when that fails.
    CopyResult TakeTargetName(HANDLE file, const std::wstring& temporaryPath,
                              const std::wstring& targetPath, std::error_code error);
    // What the file or directory at the path is, links followed; nothing when it cannot
    // be opened.
    std::optional<BY_HANDLE_FILE_INFORMATION> Followed(const std::wstring& path);
    // Refuses what a copy's source name opened unless it is a file of the disk lying in
    // the source's directory; tells what the file is.
    std::error_code CheckOpenedSource(HANDLE file, const std::wstring& path, FileStamp& stamp);
    // Whether the path still leads to the file of that stamp, unchanged.
    bool StillThere(const std::wstring& path, const FileStamp& stamp);
    // The folder in the directory where copies into it write their temporaries, made at the
    // first copy.
    std::error_code TemporaryFolderIn(const std::wstring& directory, std::wstring& folder);
    // Removes the temporaries' folders (empty once every copy is done) and forgets the
    // sources' folders: what the copies of one installation share.
    void FinishCopies();
    // With copiesMutex_ held, while no copy is under way.
    void RemoveTemporaryFolders();
    std::error_code CopyData(HANDLE source, HANDLE target, std::uint64_t& copied);
    std::error_code WriteAll(HANDLE file, std::string_view bytes);
    // The error of a failed replace of the target: Windows refuses a directory's name as
    // access denied.
    std::error_code ReplaceError(const std::wstring& targetPath, std::error_code error);
    // The final path of a source's directory as the first copy from it since the last flush
    // found it; nothing when it cannot be told. A directory moved meanwhile holds none of
    // the files copied from it later: refused, never a file from elsewhere taken.
    std::optional<std::wstring> FinalPathOfFolder(const std::wstring& directory);

    // A handle to the named lock, or nothing (ERROR_ALREADY_EXISTS) while another holds it.
    HANDLE TryLock(const std::wstring& name);

    FileCalls& calls_;
    std::ostream& diagnostics_;
    std::atomic<bool> cancelled_{false};
    // The installation lock while held: a named object that lives while a handle to it is
    // open, so the system drops it when its holder ends, however it ends.
    HANDLE lock_ = nullptr;
    // A name the directory lacks costs Wine a read of the whole directory: a temporary made
    // in a small folder of its own spares the target's directory that read. The folders are
    // removed when the copies end (at the flush, or once cancelled copies are done); one
    // that a killed run left is a stale temporary.
    std::mutex copiesMutex_;
    std::map<std::wstring, std::wstring> folders_;
    int copiesUnderWay_ = 0;
    // Opening a directory for its final path is three requests to Wine's wineserver.
    std::map<std::wstring, std::wstring> finalFolders_;
};

}  // namespace cg
