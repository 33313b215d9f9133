#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "platform/FileReader.h"
#include "platform/FileWriter.h"
#include "record/InstallationRecord.h"
#include "record/RecordPlans.h"
#include "text/Text.h"

namespace cg {

// The records of the installations into one game directory, and the files they name,
// on its disk. Paths of records are relative to the game directory.
class RecordStore {
  public:
    // The game directory ends in "\".
    RecordStore(FileReader& disk, FileWriter& writer, Text gameDir);

    // The game path of a path of a record.
    Text PathOf(std::string_view recordPath) const;

    // The IDs of the records there, oldest first; none when the folder is missing.
    std::vector<std::string> Ids();
    // Told by the record's first lines alone; nothing when they cannot be read or are no
    // record's.
    std::optional<RecordState> StateOf(std::string_view id);
    // A record that cannot be read is told as an error of its text as a whole.
    std::variant<InstallationRecord, RecordError> Read(std::string_view id);
    // Replaces the record's file whole, making our folders as needed; on the disk when
    // this returns.
    std::error_code Write(const InstallationRecord& record);

    // Makes each missing folder above a path of a record.
    std::error_code MakeFoldersFor(std::string_view recordPath);
    // Carries out one step of a plan: a restore is a move of the kept copy over the target,
    // so that the kept name is gone once the content is back. Leave does nothing.
    std::error_code Apply(const FileAction& action);
    // Removes a folder of a record that is empty; errc::directory_not_empty when it is not.
    std::error_code RemoveFolder(std::string_view recordPath);
    // What the disk holds now at each target and kept copy the records name.
    ObservedFiles Observe(const std::vector<InstallationRecord>& records);
    // Whether a file stands at a path Observe left out: one that cannot be read, which the
    // plans would take for a missing one.
    bool CannotRead(const ObservedFiles& observed, const std::string& recordPath);

  private:
    FileReader& disk_;
    FileWriter& writer_;
    const Text gameDir_;
};

}  // namespace cg
