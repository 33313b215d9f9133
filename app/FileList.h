#pragma once

#include <vector>

#include "platform/FileReader.h"
#include "text/Text.h"

namespace cg {

// The file list control: the names of the files of one directory that match one
// pattern, in ascending order without regard to case. Links count as files only when
// they lead to a file of the same directory. It is never drawn.
class FileList {
  public:
    explicit FileList(FileReader& files);

    // The directory listed, as given (with or without a final separator).
    Text Path() const { return path_; }
    void SetPath(const Text& directory);

    Text Pattern() const { return pattern_; }
    // Rebuilds the list at once under the new pattern, from the names the directory held
    // when it was last read.
    void SetPattern(const Text& pattern);

    int ListCount() const;
    // The name alone; an index at or beyond ListCount (or below 0) gives empty text.
    Text List(int index) const;

    // Reads the directory again under the current path and pattern.
    void Refresh();

    // Every entry of the directory as last read, files or not, in list order.
    const std::vector<DirectoryEntry>& Entries() const { return entries_; }

  private:
    void Rebuild();

    FileReader& files_;
    Text path_;
    Text pattern_ = "*.*";
    std::vector<DirectoryEntry> entries_;
    std::vector<Text> items_;
};

}  // namespace cg
