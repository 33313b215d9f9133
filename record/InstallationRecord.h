#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/ContentHash.h"

namespace cg {

// Our one folder in the game directory; the game names none of its own with a dot.
inline constexpr std::string_view kRecordFolder = ".cginstall";
// Paths of a record are relative to the game directory, with "\" between names.
inline constexpr std::string_view kRecordsFolder = ".cginstall\\records";
inline constexpr std::string_view kKeptFolder = ".cginstall\\kept";

// Format 1 lines carry no identity of the target; it is read as unknown.
inline constexpr int kRecordFormat = 2;

struct Content {
    std::uint64_t size = 0;
    ContentHash hash;

    friend bool operator==(const Content&, const Content&) = default;
};

// An installation is written down as a journal: "in progress" while it runs, then
// rewritten whole as "complete". Undoing marks it "undoing" first and "undone" at the end.
enum class RecordState { InProgress, Complete, Undoing, Undone };

// One line for a target. A Folder line names a folder the installation made (in progress:
// is to make, where it is missing), for an undo to remove once empty. While in progress, a target
// about to be written gets an intent line (Creating, Replacing) and, once done, its outcome line; a
// complete record holds outcome lines alone.
struct RecordLine {
    enum class Kind { Creating, Replacing, Created, Replaced, Identical, Failed, Folder };

    Kind kind = Kind::Failed;
    std::string target;
    // Created, Replaced, Identical: what the target holds.
    Content content;
    // Replacing, Replaced: where its previous content is kept, and that content.
    std::string kept;
    Content keptContent;
    // Failed: why.
    std::string reason;
    // Created, Replaced, Identical: the target's identity as the disk told it with its
    // content (see FileStatus), when known. While the disk tells the same, the target
    // still holds that content.
    std::string identity = {};

    friend bool operator==(const RecordLine&, const RecordLine&) = default;
};

struct InstallationRecord {
    // Sortable in the order of installation: see NextRecordId.
    std::string id;
    RecordState state = RecordState::InProgress;
    std::chrono::sys_seconds when;
    std::string program;
    // The pack's folder as the player chose it, and the group it was installed as.
    std::string pack;
    int group = 1;
    std::vector<RecordLine> lines;

    friend bool operator==(const InstallationRecord&, const InstallationRecord&) = default;
};

struct RecordError {
    // Of the record text, from 1; 0 for the text as a whole.
    int line = 0;
    std::string what;

    friend bool operator==(const RecordError&, const RecordError&) = default;
};

// The whole text of a record file.
std::string WriteRecord(const InstallationRecord& record);

// The state the first lines of a record name (title, format, ID, state), so that the rest
// need not be read to find the records in progress; nothing when they are no record's.
std::optional<RecordState> StateInRecordHead(std::string_view head);

// One line with its line end, as appended to a record in progress.
std::string WriteRecordLine(const RecordLine& line);

// Every field is checked, and the lines against each other. A record in progress may end
// in a line cut short by a crash while appending it; that line is left out.
std::variant<InstallationRecord, RecordError> ReadRecord(std::string_view text);

// "YYYYMMDDTHHMMSSZ-NNN": the UTC second, then a counter from 001 for installations made
// within it. Later than every existing ID even if the clock went back; nothing when the
// counter is used up.
std::optional<std::string> NextRecordId(std::chrono::sys_seconds now,
                                        const std::vector<std::string>& existingIds);

std::string RecordPath(std::string_view id);
// The kept copy of a target's previous content mirrors the target's path.
std::string KeptPathFor(std::string_view id, std::string_view target);

}  // namespace cg
