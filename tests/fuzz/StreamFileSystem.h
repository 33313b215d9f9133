#pragma once

#include <functional>
#include <utility>

#include "platform/FileReader.h"

namespace cg::testing {

// A file system holding one readable file; everything else fails. Remembers the path it
// was asked to open.
class StreamFileSystem : public FileReader {
  public:
    using Opener = std::function<std::unique_ptr<std::istream>()>;

    explicit StreamFileSystem(Opener opener) : opener_(std::move(opener)) {}

    bool FileExists(const Text&) override { return false; }
    std::optional<FileStatus> StatusOf(const Text&, std::error_code& error) override {
        error = Refused();
        return std::nullopt;
    }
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

    std::vector<Text> opened;

  private:
    static std::error_code Refused() {
        return std::make_error_code(std::errc::operation_not_permitted);
    }

    Opener opener_;
};

}  // namespace cg::testing
