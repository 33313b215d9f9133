#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <system_error>

#include "platform/linux/SystemCalls.h"

namespace cg {

// Replaces a file atomically: the new data goes to a temporary file beside the target,
// which is renamed over the target once complete, so that a reader sees the old file or
// the new one, never a part. Whatever goes wrong before the rename leaves the target as
// it was and removes the temporary.
class FileReplacement {
  public:
    // When the new data must have reached the device: before the rename, or at a flush
    // of the whole file system that follows many replacements.
    enum class Flush { BeforeRename, Later };

    FileReplacement(SystemCalls& calls, std::string targetPath);
    // A replacement not carried out leaves no temporary behind.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file, with the mode (less the umask) a new file would have.
    std::error_code Begin(mode_t mode);
    // The temporary file, open for writing.
    int Descriptor() const { return fd_; }
    const std::string& Directory() const { return directory_; }

    // Writes all of the bytes at the file's offset.
    std::error_code Write(std::string_view bytes);

    // Flushes as asked and closes the temporary; some file systems (NFS) report a failed
    // write only on close. On failure the temporary is gone.
    std::error_code Finish(Flush flush);

    // Renames the finished temporary over the target. With previous, the target's file
    // first gets a second name, returned there (empty when it could not have one), which
    // keeps its blocks in use through the rename so that the caller can free them later.
    // On failure the temporary and any second name are gone.
    std::error_code Replace(std::string* previous = nullptr);

    // Removes the temporary files an interrupted replacement left in a host directory.
    static std::error_code RemoveStaleTemporaries(SystemCalls& calls, const std::string& directory);

  private:
    void Abandon();

    SystemCalls& calls_;
    std::string target_;
    std::string directory_;
    std::string temporary_;
    int fd_ = -1;
    Flush flush_ = Flush::Later;
};

}  // namespace cg
