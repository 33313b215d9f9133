#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/Text.h"

namespace cg {

// What a directory entry is, links followed.
enum class EntryKind {
    // A regular file, or a link to one lying directly in the same directory.
    File,
    Directory,
    // A link to a regular file elsewhere.
    LinkOutside,
    // A fifo, device, socket, or a link that leads nowhere.
    Other,
};

struct DirectoryEntry {
    Text name;
    EntryKind kind;

    friend bool operator==(const DirectoryEntry&, const DirectoryEntry&) = default;
};

// Every touch of the disk goes through this seam, so tests can fake failures.
//
// Paths are the program's own texts: "X:" at the start names a drive, where "\" (and on
// a host whose own separator is "/", that too) separates; each component is looked up
// without regard to case, reusing the spelling on disk. The program directory is in the
// host's own form. What a drive is belongs to the platform.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // The host path a text names (components matched without regard to case), or
    // nothing when the text names a drive that does not exist.
    virtual std::optional<std::string> ToHostPath(const Text& path) = 0;

    // True when a regular file (or a link to one) exists at the path.
    virtual bool FileExists(const Text& path) = 0;

    // Creates one directory level. Fails with errc::file_exists when anything exists
    // there already, and with errc::no_such_file_or_directory when the parent is missing.
    virtual std::error_code CreateDirectory(const Text& path) = 0;

    // Copies a file to a full target path, replacing an existing target atomically:
    // the data goes to a temporary file in the target directory, renamed over the
    // target once complete, so a failed copy leaves the previous file intact. The
    // previous file's space may be freed later, by the next flush at the latest.
    virtual std::error_code CopyFile(const Text& source, const Text& target) = 0;

    // True when a directory (or a link to one) exists at the path.
    virtual bool DirectoryExists(const Text& path) = 0;

    // The entries directly in a directory, hidden ones aside, in no particular order.
    virtual std::vector<DirectoryEntry> ListEntries(const Text& directory,
                                                    std::error_code& error) = 0;

    // Opens a file for binary reading; nothing (with the reason in error) when it
    // cannot be opened.
    virtual std::unique_ptr<std::istream> OpenForReading(const Text& path,
                                                         std::error_code& error) = 0;

    // Finishes freeing the files that copies replaced, then flushes the file system
    // holding the path to the device and reports any write error that surfaced since
    // the copies were made.
    virtual std::error_code FlushFileSystemOf(const Text& path) = 0;

    // Removes temporary files that an interrupted copy left in a directory.
    virtual std::error_code RemoveStaleTemporaries(const Text& directory) = 0;

    // Holds off every other installation into the game directory until this file system
    // is gone (or the process ends, however it ends): waits while another holds it, and
    // gives up with errc::operation_canceled when the user asks the program to end
    // meanwhile. Leaves nothing in the directory. A file system without such locks has
    // nothing to do.
    virtual std::error_code LockInstallationInto(const Text& /*gameDirectory*/) { return {}; }
};

}  // namespace cg
