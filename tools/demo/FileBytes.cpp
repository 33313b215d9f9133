#include "tools/demo/FileBytes.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace cg::demo {

namespace {

[[noreturn]] void FailWriting(const std::filesystem::path& path) {
    const int code = errno != 0 ? errno : EIO;
    throw std::filesystem::filesystem_error("cannot write", path,
                                            std::error_code(code, std::generic_category()));
}

std::ofstream OpenForWriting(const std::filesystem::path& path) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        FailWriting(path);
    }
    return out;
}

void Finish(std::ofstream& out, const std::filesystem::path& path) {
    out.close();
    if (!out) {
        FailWriting(path);
    }
}

}  // namespace

std::string ReadFileBytes(const std::filesystem::path& path) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || in.bad()) {
        const int code = errno != 0 ? errno : EIO;
        throw std::filesystem::filesystem_error("cannot read", path,
                                                std::error_code(code, std::generic_category()));
    }
    return bytes;
}

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream out = OpenForWriting(path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Finish(out, path);
}

void WriteRepeatedFile(const std::filesystem::path& path, std::uint64_t size,
                       std::string_view pattern) {
    if (pattern.empty() && size > 0) {
        throw std::invalid_argument("an empty pattern cannot fill a file");
    }
    constexpr std::size_t kChunkBytes = 1 << 16;
    std::string chunk;
    while (!pattern.empty() && chunk.size() < kChunkBytes) {
        chunk += pattern;
    }
    // Whole patterns per chunk, so consecutive chunks continue the pattern seamlessly.
    if (!pattern.empty()) {
        chunk.resize(chunk.size() / pattern.size() * pattern.size());
    }
    std::ofstream out = OpenForWriting(path);
    for (std::uint64_t left = size; left > 0 && out;) {
        const std::size_t now = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
        out.write(chunk.data(), static_cast<std::streamsize>(now));
        left -= now;
    }
    Finish(out, path);
}

}  // namespace cg::demo
