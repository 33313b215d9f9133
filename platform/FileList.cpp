#include "platform/FileList.h"

#include <algorithm>

#include "platform/PatternMatch.h"

namespace cg {

FileList::FileList(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

void FileList::SetPath(const Text& directory) {
    path_ = directory;
    Refresh();
}

void FileList::SetPattern(const Text& pattern) {
    pattern_ = pattern;
    Refresh();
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
    items_.clear();
    if (path_.empty()) {
        return;
    }
    std::error_code error;
    std::vector<Text> names = fileSystem_.ListFiles(path_, error);
    if (error) {
        return;
    }
    std::erase_if(names, [this](const Text& name) { return !MatchesPattern(name, pattern_); });
    std::sort(names.begin(), names.end(),
              [](const Text& a, const Text& b) { return LessNoCase(a, b); });
    items_ = std::move(names);
}

}  // namespace cg
