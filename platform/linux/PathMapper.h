#pragma once

#include <cstddef>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/linux/SystemCalls.h"

namespace cg {

// Maps the program's path texts to host paths inside a Wine prefix.
//
// "X:" at the start names a drive through <prefix>/dosdevices/x: (C: falls back to
// <prefix>/drive_c when there is no such link); a text starting with "/" is a host path.
// In a drive path "\" and "/" both separate, and a component is taken as Windows opens
// it: a directory's name loses one trailing dot, the last component every trailing dot
// and blank. A host path is the host's own: only "/" separates and names stay as given.
// Empty components and "." are skipped, and ".." never goes above the root. Each
// component is looked up without regard to case (Unicode simple case folding): the exact
// name first, then a scan of its directory; a component that does not exist keeps the
// case given.
//
// Existing directories, and the listings scanned in them, are remembered for the
// mapper's lifetime, so copying thousands of files into one directory scans it once.
// The file system reports what it creates and removes through NoteCreated and NoteRemoved
// to keep that memory true.
// Several threads may map at once: the memory is locked, the system calls are not, so
// copies side by side do not wait for each other's lookups.
class PathMapper {
  public:
    struct HostPath {
        std::string path;
        // True when the text names the root itself (a drive or "/"), not an entry in it.
        bool isRoot = false;
    };

    explicit PathMapper(std::string prefix, SystemCalls& calls = SystemCalls::Default());

    // How the last component is taken.
    enum class Last {
        // Looked up without regard to case.
        LookedUp,
        // As given, unchecked: right whenever an entry of that spelling exists, and one
        // system call fewer for a caller that is to find out anyway.
        AsGiven,
    };

    // Nothing when the text names a drive without a link, or is neither a drive path
    // nor a host path.
    std::optional<HostPath> Map(std::string_view path, Last last = Last::LookedUp);

    // An entry now exists at the path, which Map gave as hostPath.
    void NoteCreated(std::string_view path, const std::string& hostPath, bool isDirectory);
    // The entry at the path, which Map gave as hostPath, is gone.
    void NoteRemoved(std::string_view path, const std::string& hostPath, bool isDirectory);

  private:
    struct Directory {
        std::string hostPath;
        bool listed = false;
        // Names in the directory by their lower-case form, once listed.
        std::unordered_map<std::string, std::string> names;
    };

    struct Parsed {
        std::string rootKey;
        std::vector<std::string_view> components;
    };

    std::optional<Parsed> Parse(std::string_view path) const;
    // Where an entry lies: its directory's key and host path, its name on disk, its own key.
    struct Placed {
        std::string parentKey;
        std::string parentPath;
        std::string name;
        std::string key;
    };
    std::optional<Placed> Place(std::string_view path, const std::string& hostPath) const;
    Directory* Root(const std::string& rootKey);
    std::optional<std::string> FindEntry(Directory& directory, std::string_view name);

    std::string prefix_;
    SystemCalls& calls_;
    // Guards directories_ and every remembered directory's listing; a remembered
    // directory stays where it is (the map's nodes never move) and keeps its host path.
    // Lookups, by far the most, share it.
    std::shared_mutex mutex_;
    // Existing directories by their program text: root key, then "\" and each lower-case
    // component.
    std::unordered_map<std::string, Directory> directories_;
    // Directories forgotten since they were removed, kept where they are for the lookups
    // that may still be walking through them.
    std::vector<std::unordered_map<std::string, Directory>::node_type> removed_;
};

}  // namespace cg
