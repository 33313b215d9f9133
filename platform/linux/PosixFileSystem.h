#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "platform/FileSystem.h"
#include "platform/linux/BackgroundWork.h"
#include "platform/linux/FileReplacement.h"
#include "platform/linux/PathMapper.h"
#include "platform/linux/SystemCalls.h"

namespace cg {

// The file system of a Linux host, with the program's paths mapped into a Wine prefix:
// "X:" names a drive of the prefix (its dosdevices link), where "\" and "/" both
// separate; a text starting with "/" is a host path, where only "/" does.
class PosixFileSystem : public FileSystem {
  public:
    // Diagnostics: where waiting for another installation is told.
    explicit PosixFileSystem(PathMapper& mapper, SystemCalls& calls = SystemCalls::Default(),
                             std::ostream& diagnostics = std::cerr);
    ~PosixFileSystem() override;
    PosixFileSystem(const PosixFileSystem&) = delete;
    PosixFileSystem& operator=(const PosixFileSystem&) = delete;

    std::optional<std::string> ToHostPath(const Text& path) override;
    bool FileExists(const Text& path) override;
    std::optional<FileStatus> StatusOf(const Text& path, std::error_code& error) override;
    std::error_code CreateDirectory(const Text& path) override;
    CopyResult CopyFile(const Text& source, const Text& target) override;
    bool DirectoryExists(const Text& path) override;
    std::vector<DirectoryEntry> ListEntries(const Text& directory, std::error_code& error) override;
    std::unique_ptr<std::istream> OpenForReading(const Text& path, std::error_code& error) override;
    FlushResult FlushFileSystemOf(const Text& path) override;
    // Sized to the descriptors the process has free, keeping some for the rest of it.
    int MostCopiesAtOnce() override;
    std::error_code LinkFile(const Text& existing, const Text& newName) override;
    std::error_code MoveFile(const Text& from, const Text& to) override;
    std::error_code RemoveFile(const Text& path) override;
    std::error_code RemoveDirectory(const Text& path) override;
    std::error_code WriteFile(const Text& path, std::string_view bytes) override;
    std::error_code RemoveStaleTemporaries(const Text& directory) override;
    void CancelCopies() override;
    bool OnRotatingDisk(const Text& directory) override;
    // What statvfs leaves to unprivileged users.
    std::optional<std::uintmax_t> FreeSpace(const Text& directory) override;
    // An flock on the game directory's own descriptor, kept open: the kernel drops it
    // when the process ends. While another process holds it, says so on the diagnostics
    // stream and waits for it. Takes the place of a lock taken before.
    std::error_code LockInstallationInto(const Text& gameDirectory,
                                         const std::function<void()>& waiting) override;

    // Returns once the replaced files left to the background are removed, so that no
    // temporary name stays behind when the program ends. The writebacks still to come
    // are the kernel's to finish: waiting for them could take as long as the device.
    void FinishPendingWork();

  private:
    // Runs call (a system call's result, errno set on -1) on the path's host path: as
    // given first, since a name of that spelling is the one a lookup would find; only a
    // miss pays for the lookup without regard to case.
    template <class Call>
    int AtHostPath(const Text& path, Call call);
    // stat(2) of the path, links followed, so.
    int StatAt(const Text& path, struct stat& info);
    // A file as a listing saw it under a name: what a copy from that name must open.
    struct ListedFile {
        // The regular file itself, or the file of the same directory a link leads to.
        std::string path;
        dev_t device;
        ino_t inode;
    };
    // The file last listed at a host path, if any.
    std::optional<ListedFile> ListedAt(const std::string& path);

    CopyResult CopyOnce(const Text& source, const Text& target);
    // The source open on sourceFd must be the listed file, when one was listed.
    CopyResult CopyInto(int sourceFd, const std::optional<ListedFile>& listed,
                        const std::string& sourcePath, const std::string& targetPath,
                        const Text& target);
    // The file system a new file is open on, noted the first time it is written to.
    BackgroundWork::Check NoteWrittenFileSystem(dev_t device, int fd, const std::string& directory);
    void SizeToDescriptors();
    // How the copy of one file goes on from one stretch of data to the next.
    struct CopyState {
        // Whether copy_file_range moved anything yet.
        bool moved = false;
        // copy_file_range cannot copy this file: read and write instead.
        bool throughBuffer = false;
    };
    std::error_code CopyData(int sourceFd, FileReplacement& target, const struct stat& sourceInfo);
    // Copies length bytes from the source's offset to the target's; complete is false when
    // the source ended before.
    std::error_code CopyRange(int sourceFd, FileReplacement& target, off_t length, CopyState& state,
                              bool& complete);
    std::error_code CopyThroughBuffer(int sourceFd, FileReplacement& target, off_t length,
                                      bool& complete);
    std::error_code Sync(int fd);
    // Puts the changes to a directory's entries on the disk.
    std::error_code SyncDirectory(const std::string& directory);
    // Whether the path `to` is a second name of the file at `from` (fromInfo its lstat).
    bool SameFileUnderOtherName(const struct stat& fromInfo, const std::string& fromPath,
                                const std::string& toPath);

    PathMapper& mapper_;
    SystemCalls& calls_;
    std::ostream& diagnostics_;
    int lockFd_ = -1;
    BackgroundWork background_;
    // Copies and the flush must give up: the program is about to end.
    std::atomic<bool> cancelled_{false};
    // The device of pack files whose file system cannot share data blocks: no clone is
    // asked for from there again. kNoDevice while none refused.
    static constexpr std::uint64_t kNoDevice = ~std::uint64_t{0};
    std::atomic<std::uint64_t> cloneRefusedFrom_{kNoDevice};
    // A file system copied to since the last flush.
    struct WrittenFileSystem {
        // A directory on it, open from the first copy on: syncfs tells such a descriptor
        // every write error since, even one another process's syncfs was told first.
        // -1 when no descriptor was free then.
        int fd = -1;
        std::string directory;
        BackgroundWork::Check check = BackgroundWork::Check::Writeback;
    };
    std::map<dev_t, WrittenFileSystem> writtenDevices_;
    std::mutex writtenDevicesMutex_;
    std::once_flag sized_;
    int mostCopies_ = 1;
    // The files of each directory listed (its host path with a final "/"), by name, as of
    // its last listing.
    std::map<std::string, std::map<std::string, ListedFile>> listed_;
    std::mutex listedMutex_;
};

}  // namespace cg
