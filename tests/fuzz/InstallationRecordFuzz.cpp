#include <string>
#include <string_view>
#include <variant>

#include "record/InstallationRecord.h"
#include "record/RecordPlans.h"
#include "tests/fuzz/FuzzTargets.h"

namespace cg::testing {

namespace {

using Kind = RecordLine::Kind;

// The disk exactly as the record says it left it.
ObservedFiles AsRecorded(const InstallationRecord& record) {
    ObservedFiles files;
    for (const RecordLine& line : record.lines) {
        if (line.kind == Kind::Created || line.kind == Kind::Replaced ||
            line.kind == Kind::Identical) {
            files[line.target] = line.content;
        }
        if (!line.kept.empty()) {
            files[line.kept] = line.keptContent;
        }
    }
    return files;
}

// A plan touches the record's own targets and kept copies, nothing else.
void CheckReach(const InstallationRecord& record, const std::vector<FileAction>& actions,
                const std::string& plan) {
    for (const FileAction& action : actions) {
        bool target = false;
        bool kept = action.kept.empty();
        for (const RecordLine& line : record.lines) {
            target = target || line.target == action.target;
            kept = kept || line.kept == action.kept;
        }
        Check(target, plan + ": a target of no line");
        Check(kept, plan + ": a kept copy of no line");
    }
}

void CheckPlans(const InstallationRecord& record) {
    if (record.state == RecordState::InProgress) {
        for (const ObservedFiles& files : {ObservedFiles{}, AsRecorded(record)}) {
            const Recovery recovery = PlanRecovery(record, files);
            CheckReach(record, recovery.actions, "recovery");
            const auto reread = ReadRecord(WriteRecord(recovery.record));
            Check(std::holds_alternative<InstallationRecord>(reread) &&
                      std::get<InstallationRecord>(reread) == recovery.record,
                  "the recovered record reads back");
        }
        return;
    }
    const ObservedFiles files = AsRecorded(record);
    const std::vector<FileAction> undo = PlanUndo(record, files);
    CheckReach(record, undo, "undo");
    Check(StatusOf(undo) == 0, "undo leaves a file the record says is as installed");
    if (record.state == RecordState::Complete) {
        Check(Verify({record}, files).empty(), "verify finds a problem on a disk as recorded");
    }
    const HandOver handOver = HandOverTargets(record, record);
    for (const InstallationRecord* rewritten : {&handOver.earlier, &handOver.later}) {
        const auto reread = ReadRecord(WriteRecord(*rewritten));
        Check(std::holds_alternative<InstallationRecord>(reread) &&
                  std::get<InstallationRecord>(reread) == *rewritten,
              "a record rewritten by a hand-over reads back");
    }
    CheckReach(record, handOver.actions, "hand-over");
}

}  // namespace

int FuzzInstallationRecord(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = ReadRecord(text);
    if (const auto* error = std::get_if<RecordError>(&read)) {
        Check(error->line >= 0 && !error->what.empty(), "an error without its line or reason");
        return 0;
    }
    const InstallationRecord& record = std::get<InstallationRecord>(read);
    // One text for each record: the one read, but for a journal's line cut short.
    const std::string_view whole =
        record.state == RecordState::InProgress ? text.substr(0, text.rfind('\n') + 1) : text;
    const std::string written = WriteRecord(record);
    // An older format is written anew in the current one, saying the same.
    if (whole.starts_with(
            "cginstall installation record\nformat: " + std::to_string(kRecordFormat) + "\n")) {
        Check(written == whole, "written back otherwise than read");
    }
    const auto reread = ReadRecord(written);
    Check(std::holds_alternative<InstallationRecord>(reread) &&
              std::get<InstallationRecord>(reread) == record,
          "written back as another record");
    CheckPlans(record);
    return 0;
}

}  // namespace cg::testing
