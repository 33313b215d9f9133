#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "text/Text.h"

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
    // A file's size as the listing told it: of the file a link leads to.
    std::uint64_t size = 0;

    friend bool operator==(const DirectoryEntry&, const DirectoryEntry&) = default;
};

// What the disk tells of a regular file without reading it.
struct FileStatus {
    std::uint64_t size = 0;
    // Changes with every write, replacement, rename or new link of the file, so that an
    // equal one says the file is as it was: on Linux its device, inode, change and
    // modification times. Empty where the file system keeps nothing that does.
    std::string identity;

    friend bool operator==(const FileStatus&, const FileStatus&) = default;
};

// Looking at the disk and reading from it. Paths are as HostPathMap tells.
class FileReader {
  public:
    virtual ~FileReader() = default;

    // True when a regular file (or a link to one) exists at the path.
    virtual bool FileExists(const Text& path) = 0;

    // Of a regular file (or a link to one); nothing, with the reason in error, for anything
    // else.
    virtual std::optional<FileStatus> StatusOf(const Text& path, std::error_code& error) = 0;

    // True when a directory (or a link to one) exists at the path.
    virtual bool DirectoryExists(const Text& path) = 0;

    // The entries directly in a directory, hidden ones aside, in no particular order.
    virtual std::vector<DirectoryEntry> ListEntries(const Text& directory,
                                                    std::error_code& error) = 0;

    // Opens a file for binary reading; nothing (with the reason in error) when it
    // cannot be opened.
    virtual std::unique_ptr<std::istream> OpenForReading(const Text& path,
                                                         std::error_code& error) = 0;
};

}  // namespace cg
