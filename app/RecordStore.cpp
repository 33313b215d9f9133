/*
 * Reads and writes installation records and carries out the file actions planned from them, below
 * one game directory. Paths in records are relative to it, and PathOf completes them before the
 * reader or writer sees them. An undo learns from Observe what the files hold, plans from that and
 * passes the actions to Apply; CannotRead then tells an unreadable file from a missing one.
 */
#include "app/RecordStore.h"

#include <algorithm>
#include <array>
#include <istream>
#include <memory>

#include "app/FileContent.h"

namespace cg {

namespace {

constexpr std::string_view kRecordEnding = ".txt";

// A record is read whole; none is near this, and a file far larger is no record of ours.
constexpr std::size_t kLargestRecord = 256u << 20;

}  // namespace

RecordStore::RecordStore(FileReader& disk, FileWriter& writer, Text gameDir)
    : disk_(disk), writer_(writer), gameDir_(std::move(gameDir)) {}

// Joins the two without adding a separator, so the game directory must already end in one; an
// empty record path gives the game directory itself.
Text RecordStore::PathOf(std::string_view recordPath) const {
    return gameDir_ + Text(recordPath);
}

std::vector<std::string> RecordStore::Ids() {
    std::error_code error;
    std::vector<std::string> ids;
    for (const DirectoryEntry& entry : disk_.ListEntries(PathOf(kRecordsFolder), error)) {
        // A file named just ".txt" is passed over, since its ID would be empty.
        if (entry.kind == EntryKind::File && entry.name.size() > kRecordEnding.size() &&
            entry.name.ends_with(kRecordEnding)) {
            ids.push_back(entry.name.substr(0, entry.name.size() - kRecordEnding.size()));
        }
    }
    // IDs sort in the order of installation.
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::variant<InstallationRecord, RecordError> RecordStore::Read(std::string_view id) {
    std::error_code error;
    const std::unique_ptr<std::istream> stream =
        disk_.OpenForReading(PathOf(RecordPath(id)), error);
    if (!stream) {
        return RecordError{0, error.message()};
    }
    std::string text;
    std::array<char, 1 << 16> buffer{};
    while (*stream) {
        // The read that meets the end of the file sets the fail state and so ends the loop; gcount
        // still gives the bytes that arrived, and bad() below tells a real error from the end.
        stream->read(buffer.data(), buffer.size());
        text.append(buffer.data(), static_cast<std::size_t>(stream->gcount()));
        // Tested after each block of at most 65536 bytes, so the text passes the limit by no more
        // than one block.
        if (text.size() > kLargestRecord) {
            return RecordError{0, "the record is too large"};
        }
    }
    if (stream->bad()) {
        return RecordError{0, std::make_error_code(std::errc::io_error).message()};
    }
    return ReadRecord(text);
}

std::optional<RecordState> RecordStore::StateOf(std::string_view id) {
    std::error_code error;
    const std::unique_ptr<std::istream> stream =
        disk_.OpenForReading(PathOf(RecordPath(id)), error);
    if (!stream) {
        return std::nullopt;
    }
    // The state is on the fourth line, before the pack's path, which may be long.
    std::array<char, 512> head{};
    stream->read(head.data(), head.size());
    return StateInRecordHead({head.data(), static_cast<std::size_t>(stream->gcount())});
}

std::error_code RecordStore::Write(const InstallationRecord& record) {
    const std::string path = RecordPath(record.id);
    if (const std::error_code error = MakeFoldersFor(path)) {
        return error;
    }
    return writer_.WriteFile(PathOf(path), WriteRecord(record));
}

std::error_code RecordStore::MakeFoldersFor(std::string_view recordPath) {
    // Works from the outermost folder in, as each needs its parent: for a\b\c.txt it makes a, then
    // a\b, and takes the last part for the file.
    for (std::size_t end = recordPath.find('\\'); end != std::string_view::npos;
         end = recordPath.find('\\', end + 1)) {
        const Text folder = PathOf(recordPath.substr(0, end));
        if (disk_.DirectoryExists(folder)) {
            continue;
        }
        // The folder may appear between the test and this call, so finding it there is success.
        if (const std::error_code error = writer_.CreateDirectory(folder);
            error && error != std::errc::file_exists) {
            return error;
        }
    }
    return {};
}

std::error_code RecordStore::Apply(const FileAction& action) {
    switch (action.kind) {
        case FileAction::Kind::Restore:
            return writer_.MoveFile(PathOf(action.kept), PathOf(action.target));
        case FileAction::Kind::Remove:
            return writer_.RemoveFile(PathOf(action.target));
        case FileAction::Kind::DeleteKept:
            // A kept copy already gone is no failure, so an undo run again gets past it.
            if (const std::error_code error = writer_.RemoveFile(PathOf(action.kept));
                error && error != std::errc::no_such_file_or_directory) {
                return error;
            }
            return {};
        case FileAction::Kind::Leave:
            break;
    }
    return {};
}

std::error_code RecordStore::RemoveFolder(std::string_view recordPath) {
    return writer_.RemoveDirectory(PathOf(recordPath));
}

ObservedFiles RecordStore::Observe(const std::vector<InstallationRecord>& records) {
    ObservedFiles files;
    const auto observe = [&](const std::string& path) {
        // An empty path would name the game directory itself, and a file already observed need not
        // be read twice.
        if (path.empty() || files.count(path) > 0) {
            return;
        }
        if (const std::optional<Content> content = ContentOfFile(disk_, PathOf(path))) {
            files.emplace(path, *content);
        }
    };
    for (const InstallationRecord& record : records) {
        for (const RecordLine& line : record.lines) {
            observe(line.target);
            observe(line.kept);
        }
    }
    return files;
}

bool RecordStore::CannotRead(const ObservedFiles& observed, const std::string& recordPath) {
    // Means something only for a path that was given to Observe; for another one, a readable file
    // would be reported too.
    return observed.count(recordPath) == 0 && disk_.FileExists(PathOf(recordPath));
}

}  // namespace cg
