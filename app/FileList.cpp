/*
 * Keeps a directory's listing in two stages: Refresh reads and sorts the entries, and Rebuild
 * filters them into the visible names. A new path runs both stages, a new pattern only the second.
 */
#include "app/FileList.h"

#include <algorithm>

#include "text/PatternMatch.h"

namespace cg {

FileList::FileList(FileReader& files) : files_(files) {}

void FileList::SetPath(const Text& directory) {
    path_ = directory;
    Refresh();
}

void FileList::SetPattern(const Text& pattern) {
    pattern_ = pattern;
    Rebuild();
}

int FileList::ListCount() const {
    return static_cast<int>(items_.size());
}

Text FileList::List(int index) const {
    if (index < 0 || index >= ListCount()) {
        return {};
    }
    return items_[static_cast<std::size_t>(index)];
}

void FileList::Refresh() {
    entries_.clear();
    if (!path_.empty()) {
        std::error_code error;
        entries_ = files_.ListEntries(path_, error);
        if (error) {
            // A listing that failed part way counts as empty, not as a shorter directory.
            entries_.clear();
        }
        std::sort(entries_.begin(), entries_.end(),
                  [](const DirectoryEntry& a, const DirectoryEntry& b) {
                      return LessNoCase(a.name, b.name);
                  });
    }
    Rebuild();
}

void FileList::Rebuild() {
    items_.clear();
    // Walks the sorted entries, so the names need no sort of their own.
    for (const DirectoryEntry& entry : entries_) {
        if (entry.kind == EntryKind::File && MatchesPattern(entry.name, pattern_)) {
            items_.push_back(entry.name);
        }
    }
}

}  // namespace cg
