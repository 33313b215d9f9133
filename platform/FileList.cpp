#include "platform/FileList.h"

#include <algorithm>
#include <iterator>

#include "platform/PatternMatch.h"

namespace cg {

FileList::FileList(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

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
    names_.clear();
    if (!path_.empty()) {
        std::error_code error;
        names_ = fileSystem_.ListFiles(path_, error);
        if (error) {
            names_.clear();
        }
        std::sort(names_.begin(), names_.end(),
                  [](const Text& a, const Text& b) { return LessNoCase(a, b); });
    }
    Rebuild();
}

void FileList::Rebuild() {
    items_.clear();
    std::copy_if(names_.begin(), names_.end(), std::back_inserter(items_),
                 [this](const Text& name) { return MatchesPattern(name, pattern_); });
}

}  // namespace cg
