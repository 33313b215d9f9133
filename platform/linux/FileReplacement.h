#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <system_error>

#include "platform/linux/SystemCalls.h"

namespace cg {

// Replaces a file atomically: the new data goes to a file beside the target that has no
// name yet (O_TMPFILE) or, where the file system cannot make one, a temporary name; once
// complete it takes the target's name, so that a reader sees the old file or the new one,
// never a part. Whatever goes wrong before leaves the target as it was and no file of
// ours behind, and an unnamed file leaves nothing even when the process is killed.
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

    // Creates the new file, with the mode (less the umask) a new file would have.
    std::error_code Begin(mode_t mode);
    // The new file, open for writing.
    int Descriptor() const { return fd_; }
    const std::string& Directory() const { return directory_; }

    // Writes all of the bytes at the file's offset.
    std::error_code Write(std::string_view bytes);

    // Flushes as asked and closes the new file; some file systems (NFS) report a failed
    // write only on close. An unnamed file flushed later stays open until it has the
    // target's name, since closing it would free it. On failure the new file is gone.
    std::error_code Finish(Flush flush);

    // Gives the finished file the target's name: at once where nothing stands there, else
    // by a rename over it. With previous, a replaced file first gets a second name,
    // returned there (empty when it could not have one), which keeps its blocks in use
    // through the rename so that the caller can free them later. On failure the new file
    // and any second name are gone.
    std::error_code Replace(std::string* previous = nullptr);

    // After Replace with previous: whether a file stood at the target's name and was
    // replaced.
    bool ReplacedExisting() const { return replacedExisting_; }

    // Removes the temporary files an interrupted replacement left in a host directory.
    static std::error_code RemoveStaleTemporaries(SystemCalls& calls, const std::string& directory);

  private:
    // For a target that exists: a temporary name for the unnamed file, which is closed then.
    std::error_code NameTemporary();
    // The unnamed file has the target's name: closes it, and takes the name back if that fails.
    std::error_code CloseNamedTarget();
    std::error_code CloseNewFile();
    void FlushDirectory();
    void Abandon();

    SystemCalls& calls_;
    std::string target_;
    std::string directory_;
    std::string temporary_;
    int fd_ = -1;
    bool unnamed_ = false;
    bool replacedExisting_ = false;
    Flush flush_ = Flush::Later;
};

}  // namespace cg
