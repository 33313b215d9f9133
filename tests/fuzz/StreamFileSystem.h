#pragma once

#include <functional>
#include <utility>

#include "platform/FileSystem.h"

namespace cg::testing {

// A file system holding one readable file; everything else fails. Remembers the path it
// was asked to open.
class StreamFileSystem : public FileSystem {
  public:
    using Opener = std::function<std::unique_ptr<std::istream>()>;

    explicit StreamFileSystem(Opener opener) : opener_(std::move(opener)) {}

    std::optional<std::string> ToHostPath(const Text&) override { return std::nullopt; }
    bool FileExists(const Text&) override { return false; }
    std::error_code CreateDirectory(const Text&) override { return Refused(); }
    std::error_code CopyFile(const Text&, const Text&) override { return Refused(); }
    bool DirectoryExists(const Text&) override { return false; }
    std::vector<DirectoryEntry> ListEntries(const Text&, std::error_code& error) override {
        error = Refused();
        return {};
    }
    std::unique_ptr<std::istream> OpenForReading(const Text& path,
                                                 std::error_code& error) override {
        opened.push_back(path);
        error.clear();
        return opener_();
    }
    std::error_code FlushFileSystemOf(const Text&) override { return Refused(); }
    std::error_code RemoveStaleTemporaries(const Text&) override { return Refused(); }

    std::vector<Text> opened;

  private:
    static std::error_code Refused() {
        return std::make_error_code(std::errc::operation_not_permitted);
    }

    Opener opener_;
};

}  // namespace cg::testing
