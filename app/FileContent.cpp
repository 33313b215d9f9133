/*
 * Measures and hashes files through a FileReader. ReadThrough does the reading for both:
 * SizeOfFile falls back on it when a stream cannot seek, and ContentOfFile uses it to get size and
 * hash in one pass.
 */
#include "app/FileContent.h"

#include <array>
#include <istream>
#include <memory>

#include "util/ContentHash.h"

namespace cg {

namespace {

// Reads the rest of a stream; its size, and its hash when one is asked for.
std::optional<std::uintmax_t> ReadThrough(std::istream& stream, ContentHash* hash,
                                          std::error_code& error) {
    ContentHasher hasher;
    std::uintmax_t size = 0;
    std::array<char, 1 << 16> buffer{};
    // A short read sets the stream's fail state and ends the loop, yet gcount still tells what
    // arrived: 100,000 bytes come as 65,536 and then 34,464.
    while (stream) {
        stream.read(buffer.data(), buffer.size());
        const auto got = static_cast<std::size_t>(stream.gcount());
        if (hash) {
            hasher.Update({buffer.data(), got});
        }
        size += got;
    }
    // The end of the file also stops the loop, so only bad() tells a real read error from it.
    if (stream.bad()) {
        error = std::make_error_code(std::errc::io_error);
        return std::nullopt;
    }
    if (hash) {
        *hash = hasher.Digest();
    }
    return size;
}

}  // namespace

std::optional<std::uintmax_t> SizeOfFile(FileReader& disk, const Text& path,
                                         std::error_code& error) {
    const std::unique_ptr<std::istream> stream = disk.OpenForReading(path, error);
    if (!stream) {
        return std::nullopt;
    }
    stream->seekg(0, std::ios::end);
    // tellg gives -1 when the seek failed, so this one test covers both calls.
    if (const std::streamoff end = stream->tellg(); end >= 0) {
        return static_cast<std::uintmax_t>(end);
    }
    // Without this the failed seek's state would keep ReadThrough from reading at all, and the
    // size would come out as 0.
    stream->clear();
    return ReadThrough(*stream, nullptr, error);
}

std::optional<Content> ContentOfFile(FileReader& disk, const Text& path) {
    std::error_code error;
    const std::unique_ptr<std::istream> stream = disk.OpenForReading(path, error);
    Content content;
    if (!stream) {
        return std::nullopt;
    }
    const std::optional<std::uintmax_t> size = ReadThrough(*stream, &content.hash, error);
    if (!size) {
        return std::nullopt;
    }
    content.size = *size;
    return content;
}

std::optional<Content> ContentOfFile(FileReader& disk, const Text& path,
                                     const std::optional<FileStatus>& before,
                                     std::string& identity) {
    std::optional<Content> content = ContentOfFile(disk, path);
    std::error_code error;
    const std::optional<FileStatus> after = disk.StatusOf(path, error);
    // The test of before matters: two empty statuses compare equal, and after would then be
    // dereferenced while empty.
    identity = content && before && after == before ? after->identity : "";
    return content;
}

}  // namespace cg
