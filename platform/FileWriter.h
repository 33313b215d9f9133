#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "text/Text.h"

namespace cg {

// What a copy did.
struct CopyResult {
    std::error_code error;
    // Whether a file stood at the target's name and the copy replaced it.
    bool replaced = false;
};

// A copy whose data did not reach the disk, found by a flush.
struct UnwrittenCopy {
    // As given to CopyFile.
    Text target;
    std::error_code error;
};

// What a flush found.
struct FlushResult {
    std::vector<UnwrittenCopy> unwritten;
    // A failure of the flush itself: any file may be lost.
    std::error_code error;
};

// The writing an installation does. Paths are as HostPathMap tells. Copies may be made
// from several threads at once, while the calls of FileReader and CreateDirectory go on
// beside them; the other calls come from one thread while no copy runs, but for
// CancelCopies.
class FileWriter {
  public:
    virtual ~FileWriter() = default;

    // Creates one directory level. Fails with errc::file_exists when anything exists
    // there already, and with errc::no_such_file_or_directory when the parent is missing.
    virtual std::error_code CreateDirectory(const Text& path) = 0;

    // Copies a file to a full target path, replacing an existing target atomically:
    // the data goes to a new file in the target directory that takes the target's name
    // only once complete, so a failed copy leaves the previous file intact. The
    // previous file's space may be freed later, by the next flush at the latest.
    virtual CopyResult CopyFile(const Text& source, const Text& target) = 0;

    // Makes every copy under way, and every later one, give up with
    // errc::operation_canceled, leaving its target as it was and no temporary file, and
    // a flush under way give up at its next wait for the device, with the same error:
    // the program is about to end. Safe from any thread.
    virtual void CancelCopies() = 0;

    // Whether the directory lies on a rotating disk, where copies made side by side only
    // add seeks; false when that cannot be told.
    virtual bool OnRotatingDisk(const Text& directory) = 0;

    // How many bytes the file system holding the directory has free for the program's
    // files; nothing when that cannot be told.
    virtual std::optional<std::uintmax_t> FreeSpace(const Text& directory) = 0;

    // How many copies side by side the writer has the open files for.
    virtual int MostCopiesAtOnce() = 0;

    // Finishes freeing the files that copies replaced, then flushes the file system
    // holding the path, and every other one copied to, to the device: reports each copy
    // since the last flush whose data could not be written, whoever else flushed
    // meanwhile, and any other write error that surfaced since the copies were made.
    virtual FlushResult FlushFileSystemOf(const Text& path) = 0;

    // Gives the file at existing a second name in the same directory tree and file
    // system, so that a later replace of either name leaves the other with the content:
    // a hard link. Fails with errc::operation_not_supported where the file system has no
    // links (vfat, exFAT), and with errc::file_exists when anything stands at newName.
    // May be called beside copies, as CopyFile.
    virtual std::error_code LinkFile(const Text& existing, const Text& newName) = 0;
    // Renames a file to a name in the same file system, replacing a file there atomically;
    // the new name is on the disk when this returns. May be called beside copies.
    virtual std::error_code MoveFile(const Text& from, const Text& to) = 0;
    // Removes a file; gone from the disk when this returns.
    virtual std::error_code RemoveFile(const Text& path) = 0;
    // Removes a directory that is empty; errc::directory_not_empty when it is not.
    virtual std::error_code RemoveDirectory(const Text& path) = 0;
    // Writes a whole file, replacing a file there atomically, as CopyFile does; name and
    // data are on the disk when this returns.
    virtual std::error_code WriteFile(const Text& path, std::string_view bytes) = 0;
    // Removes temporary files that an interrupted copy left in a directory.
    virtual std::error_code RemoveStaleTemporaries(const Text& directory) = 0;

    // Holds off every other installation into the game directory until this writer is
    // gone (or the process ends, however it ends). While another holds it, says so once
    // and asks again and again, calling waiting between the attempts so that the caller's
    // window keeps answering; gives up with errc::operation_canceled when the program is
    // asked to end meanwhile. Leaves nothing in the directory.
    virtual std::error_code LockInstallationInto(const Text& gameDirectory,
                                                 const std::function<void()>& waiting) = 0;
};

}  // namespace cg
