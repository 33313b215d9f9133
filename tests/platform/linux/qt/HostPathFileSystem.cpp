#include "tests/platform/linux/qt/HostPathFileSystem.h"

#include <algorithm>

namespace cg::testing {

namespace {

std::error_code Unsupported() {
    return std::make_error_code(std::errc::operation_not_supported);
}

}  // namespace

std::optional<std::string> HostPathFileSystem::ToHostPath(const Text& path) {
    std::string host = path;
    std::replace(host.begin(), host.end(), '\\', '/');
    if (host.empty() || host.front() != '/') {
        return std::nullopt;
    }
    return host;
}

bool HostPathFileSystem::FileExists(const Text&) {
    return false;
}

std::error_code HostPathFileSystem::CreateDirectory(const Text&) {
    return Unsupported();
}

std::error_code HostPathFileSystem::CopyFile(const Text&, const Text&) {
    return Unsupported();
}

bool HostPathFileSystem::DirectoryExists(const Text&) {
    return false;
}

std::vector<DirectoryEntry> HostPathFileSystem::ListEntries(const Text&, std::error_code& error) {
    error = Unsupported();
    return {};
}

std::unique_ptr<std::istream> HostPathFileSystem::OpenForReading(const Text&,
                                                                 std::error_code& error) {
    error = Unsupported();
    return nullptr;
}

std::error_code HostPathFileSystem::FlushFileSystemOf(const Text&) {
    return Unsupported();
}

std::error_code HostPathFileSystem::RemoveStaleTemporaries(const Text&) {
    return Unsupported();
}

}  // namespace cg::testing
