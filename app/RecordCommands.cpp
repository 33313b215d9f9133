/*
 * Lists, verifies and undoes installations from the records in the game directory, and turns the
 * outcome into a text and an exit status. RunRecordCommand finds the game directory and picks the
 * command, which takes one snapshot of the records through Records and works from it. The undo,
 * under the installation lock, marks its record undoing, hands targets over to later records,
 * carries out the plan for the rest, removes emptied folders and marks the record undone last.
 * That order lets a run cut short be taken up again.
 */
#include "app/RecordCommands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "app/ExitStatus.h"
#include "app/GetGamePath.h"
#include "app/InstallationPreview.h"
#include "app/UninstallEntry.h"
#include "text/Printable.h"

namespace cg {

namespace {

using Kind = RecordLine::Kind;
using ReadResult = std::variant<InstallationRecord, RecordError>;

constexpr const char* kUnreadable = "it cannot be read";

Text StateName(RecordState state) {
    switch (state) {
        case RecordState::InProgress:
            return "in progress";
        case RecordState::Complete:
            return "complete";
        case RecordState::Undoing:
            return "undoing";
        case RecordState::Undone:
            return "undone";
    }
    return {};
}

// Splits the time into whole days and the rest of the day: 90061 seconds make one day of 86400 and
// 3661 seconds over, shown as 01:01:01. floor rounds towards the past, so a time before the epoch
// still gets a time of day that is not negative.
Text UtcTime(std::chrono::sys_seconds when) {
    using namespace std::chrono;
    const sys_days day = floor<days>(when);
    const year_month_day date(day);
    const hh_mm_ss time(when - day);
    char text[64];
    // The width of count() differs between standard libraries, and snprintf converts nothing, so
    // each value is cast to what its conversion expects.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld UTC",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long>(time.hours().count()),
                  static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()));
    return text;
}

// A line number of 0 means the record failed as a whole, as RecordStore::Read reports when the
// file cannot be opened; then no line is named.
Text WhyUnreadable(const RecordError& error) {
    return "cannot be read: " +
           (error.line > 0 ? "line " + NumberText(error.line) + ": " : Text()) +
           Printable(error.what);
}

// What the player is asked before an undo started from the list of installed programs.
Text UndoQuestion(RecordStore& store, const std::string& id) {
    // This reading comes before UndoInstallation takes the lock and reads the records again, so it
    // serves the wording alone. A record that cannot be read still gets a question, by its ID.
    const auto read = store.Read(id);
    const auto* record = std::get_if<InstallationRecord>(&read);
    if (record == nullptr) {
        return "Undo installation " + id + "?";
    }
    return "Undo the installation of character group " + NumberText(record->group) + " from " +
           Printable(record->pack) + ", made " + UtcTime(record->when) +
           "? The files it added are removed and those it replaced are put back.";
}

// Pack folders name the same folder without regard to case or to a final separator, "/"
// and "\" alike.
bool SameFolder(std::string_view a, std::string_view b) {
    // Both sides are rewritten before they are compared: "C:/Packs/A/" becomes "C:\Packs\A", which
    // equals "c:\packs\a" without regard to case. A path that is a single separator keeps it
    // instead of becoming empty.
    const auto normal = [](std::string_view path) {
        Text text(path);
        std::replace(text.begin(), text.end(), '/', '\\');
        while (text.size() > 1 && text.back() == '\\') {
            text.pop_back();
        }
        return text;
    };
    return EqualsNoCase(normal(a), normal(b));
}

// A folder has more separators than its parent, which is what sorts children before parents: a\b\c
// counts 2 and a\b counts 1.
long Depth(std::string_view path) {
    return std::count(path.begin(), path.end(), '\\');
}

Text VerbOf(FileAction::Kind kind) {
    switch (kind) {
        case FileAction::Kind::Restore:
            return "put back";
        case FileAction::Kind::Remove:
            return "remove";
        case FileAction::Kind::DeleteKept:
            return "delete the kept copy";
        case FileAction::Kind::Leave:
            break;
    }
    return {};
}

Text FailureLine(RecordStore& store, const FileAction& action, const std::error_code& error) {
    const std::string& path =
        action.kind == FileAction::Kind::DeleteKept ? action.kept : action.target;
    return "cginstall: could not " + VerbOf(action.kind) + " " + Printable(store.PathOf(path)) +
           ": " + Printable(error.message()) + "\n";
}

Text WriteFailureLine(RecordStore& store, const InstallationRecord& record,
                      const std::error_code& error) {
    return "cginstall: could not write " + Printable(store.PathOf(RecordPath(record.id))) + ": " +
           Printable(error.message()) + "\n";
}

// Observe leaves out a file it cannot read, which the plans take for a missing one: such a
// target is left as it is and named, never overwritten or removed.
void LeaveUnreadable(RecordStore& store, const InstallationRecord& record,
                     const ObservedFiles& observed, std::vector<FileAction>& actions) {
    for (const RecordLine& line : record.lines) {
        if ((line.kind != Kind::Created && line.kind != Kind::Replaced) ||
            !store.CannotRead(observed, line.target)) {
            continue;
        }
        // Whatever was planned for the target goes first, in any case of letters: a Restore still
        // in the list would move the kept copy over a file whose content is unknown.
        std::erase_if(actions, [&](const FileAction& action) {
            return EqualsNoCase(action.target, line.target);
        });
        actions.push_back(FileAction{FileAction::Kind::Leave, line.target, line.kept, kUnreadable});
    }
}

// Removes each folder that is empty, deepest first; one not empty, or gone, is no failure.
Text RemoveEmptyFolders(FileWriter& writer, RecordStore& store, std::vector<std::string> folders) {
    // Children must go before their parents, or a parent would still hold them and be refused as
    // not empty.
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); });
    Text failures;
    for (const std::string& folder : folders) {
        const std::error_code error = writer.RemoveDirectory(store.PathOf(folder));
        // A folder that other files still use stays, and one that a former run removed is gone
        // already. Both are expected, so an undo repeated after a failure gets past them.
        if (error && error != std::errc::directory_not_empty &&
            error != std::errc::no_such_file_or_directory) {
            failures += "cginstall: could not remove the folder " +
                        Printable(store.PathOf(folder)) + ": " + Printable(error.message()) + "\n";
        }
    }
    return failures;
}

// Each folder under a folder of a record, as the disk holds them.
void AddFoldersUnder(FileReader& disk, RecordStore& store, const std::string& folder,
                     std::set<std::string, PathOrder>& folders) {
    std::error_code error;
    for (const DirectoryEntry& entry : disk.ListEntries(store.PathOf(folder), error)) {
        if (entry.kind == EntryKind::Directory) {
            const std::string inner = folder + '\\' + entry.name;
            folders.insert(inner);
            AddFoldersUnder(disk, store, inner, folders);
        }
    }
}

// The folders an undo removes once empty: those the installation made, those above its
// kept copies, and all under its kept folder (a hand-over may have emptied some the record
// no longer names), up to our kept folder.
std::vector<std::string> FoldersToRemove(FileReader& disk, RecordStore& store,
                                         const InstallationRecord& record) {
    std::set<std::string, PathOrder> folders;
    const std::string ownKept = std::string(kKeptFolder) + '\\' + record.id;
    folders.insert(std::string(kKeptFolder));
    folders.insert(ownKept);
    AddFoldersUnder(disk, store, ownKept, folders);
    for (const RecordLine& line : record.lines) {
        if (line.kind == Kind::Folder) {
            folders.insert(line.target);
        }
        // A kept copy taken over from an earlier installation lies in that one's folder.
        for (std::string folder = line.kept; folder.size() > kKeptFolder.size();) {
            // Cuts off one name at a time: from kKeptFolder\ID\a\b.txt it adds kKeptFolder\ID\a,
            // kKeptFolder\ID and kKeptFolder, where the length test ends the loop. A line with an
            // empty kept path adds nothing. The loop counts on longer ones lying below
            // kKeptFolder, so that a separator is left to cut at.
            folder.resize(folder.rfind('\\'));
            folders.insert(folder);
        }
    }
    return {folders.begin(), folders.end()};
}

// One reading of the records, with a result in byId for each of the ids, readable or not. It is a
// snapshot: a record written afterwards is not updated here, so the undo carries the current state
// of its own record in a separate variable.
struct Records {
    std::vector<std::string> ids;
    std::map<std::string, ReadResult> byId;

    explicit Records(RecordStore& store) : ids(store.Ids()) {
        for (const std::string& id : ids) {
            byId.emplace(id, store.Read(id));
        }
    }

    // Null both for an ID not listed and for a record that failed to read; code that must tell the
    // two apart uses Named or byId. The pointer is valid as long as this Records.
    const InstallationRecord* Readable(const std::string& id) const {
        const auto found = byId.find(id);
        return found == byId.end() ? nullptr : std::get_if<InstallationRecord>(&found->second);
    }
};

Text NotRecorded(RecordStore& store, const std::string& id) {
    return "cginstall: no installation " + id + " is recorded in " + Printable(store.PathOf("")) +
           "\n";
}

// The record an argument names, or why it cannot be used.
std::variant<InstallationRecord, Text> Named(RecordStore& store, const Records& records,
                                             const std::string& id) {
    const auto found = records.byId.find(id);
    if (found == records.byId.end()) {
        return NotRecorded(store, id);
    }
    if (const auto* error = std::get_if<RecordError>(&found->second)) {
        return "cginstall: the record of installation " + id + " " + WhyUnreadable(*error) + "\n";
    }
    return std::get<InstallationRecord>(found->second);
}

}  // namespace

CommandReport ListInstallations(RecordStore& store) {
    const Records records(store);
    CommandReport report;
    if (records.ids.empty()) {
        report.text = "no installation is recorded in " + Printable(store.PathOf("")) + "\n";
    }
    for (const std::string& id : records.ids) {
        const ReadResult& read = records.byId.at(id);
        if (const auto* error = std::get_if<RecordError>(&read)) {
            report.text += id + "\t" + WhyUnreadable(*error) + "\n";
            report.status = 1;
            continue;
        }
        const auto& record = std::get<InstallationRecord>(read);
        const auto count = [&](Kind kind) {
            return NumberText(
                std::count_if(record.lines.begin(), record.lines.end(),
                              [&](const RecordLine& line) { return line.kind == kind; }));
        };
        report.text += id + "\t" + UtcTime(record.when) + "\tgroup " + NumberText(record.group) +
                       "\t" + Printable(record.pack) + "\t" + count(Kind::Created) + " created\t" +
                       count(Kind::Replaced) + " replaced\t" + count(Kind::Identical) +
                       " identical\t" + count(Kind::Failed) + " failed\t" +
                       StateName(record.state) + "\n";
    }
    return report;
}

CommandReport VerifyInstallations(RecordStore& store, const std::string& id) {
    const Records records(store);
    CommandReport report;
    std::vector<InstallationRecord> complete;
    for (const std::string& each : records.ids) {
        // Unreadable records are told only when no ID was given; with one, Named below answers for
        // the record asked for and the others go unmentioned.
        if (const InstallationRecord* record = records.Readable(each)) {
            if (record->state == RecordState::Complete) {
                complete.push_back(*record);
            }
        } else if (id.empty()) {
            report.text += "cginstall: the record of installation " + each + " " +
                           WhyUnreadable(std::get<RecordError>(records.byId.at(each))) + "\n";
            report.status = 1;
        }
    }
    // The paths of the record named, whose problems alone are told.
    std::set<std::string, PathOrder> named;
    if (!id.empty()) {
        const auto record = Named(store, records, id);
        if (const Text* why = std::get_if<Text>(&record)) {
            return {*why, 1};
        }
        const auto& chosen = std::get<InstallationRecord>(record);
        if (chosen.state != RecordState::Complete) {
            return {"cginstall: installation " + id + " is " + StateName(chosen.state) +
                        "; only a complete one is verified\n",
                    1};
        }
        for (const RecordLine& line : chosen.lines) {
            named.insert(line.target);
            named.insert(line.kept);
        }
    }
    // The complete records are all checked even when one is named, and the problems are then
    // picked by path. A problem at a path the named record shares with another is therefore told
    // too.
    const ObservedFiles observed = store.Observe(complete);
    for (const Problem& problem : Verify(complete, observed)) {
        if (id.empty() || named.count(problem.path) != 0) {
            // An unreadable file is absent from observed just as a missing one is, so the reason
            // Verify gives is replaced for a file that is there but gave no content.
            report.text += Printable(store.PathOf(problem.path)) + "\t" +
                           (store.CannotRead(observed, problem.path) ? kUnreadable : problem.what) +
                           "\n";
            report.status = 1;
        }
    }
    if (report.status == 0) {
        report.text = "every file matches its installation record\n";
    }
    return report;
}

CommandReport UndoInstallation(FileSystem& files, const Text& gameDirectory, const Text& packFolder,
                               const std::string& id, const RecoverInterrupted& recover) {
    constexpr int kOtherFailure = Code(ExitStatus::OtherFailure);
    // The lock comes before the records are read, so that what is read still holds when it is
    // written back.
    if (const std::error_code error = files.LockInstallationInto(gameDirectory, [] {})) {
        return {"cginstall: could not hold off other installations into " +
                    Printable(gameDirectory) + ": " + Printable(error.message()) + "\n",
                kOtherFailure};
    }
    RecordStore store(files, files, gameDirectory);
    if (recover) {
        // Must come before Records is built, whose snapshot would otherwise still show the
        // interrupted record as in progress.
        recover(store);
    }
    const Records records(store);
    InstallationRecord record;
    if (!id.empty()) {
        const auto named = Named(store, records, id);
        if (const Text* why = std::get_if<Text>(&named)) {
            return {*why, 1};
        }
        record = std::get<InstallationRecord>(named);
        if (record.state == RecordState::Undone) {
            // Counts as success and fills in the ID, so that RunRecordCommand still removes an
            // entry that stayed in the list of installed programs after an earlier undo.
            return {"installation " + id + " is undone already\n", 0, id};
        }
        if (record.state == RecordState::InProgress) {
            return {"cginstall: installation " + id + " is still in progress\n", 1};
        }
    } else {
        // Searches from the newest back. An undoing record counts as well, so a run without an ID
        // takes up an undo that stopped part way; unreadable records are passed over, as their
        // pack folder is unknown.
        const auto latest =
            std::find_if(records.ids.rbegin(), records.ids.rend(), [&](const std::string& each) {
                const InstallationRecord* candidate = records.Readable(each);
                return candidate != nullptr &&
                       (candidate->state == RecordState::Complete ||
                        candidate->state == RecordState::Undoing) &&
                       SameFolder(candidate->pack, packFolder);
            });
        if (latest == records.ids.rend()) {
            return {"cginstall: no installation of the pack in " + Printable(packFolder) +
                        " is recorded in " + Printable(gameDirectory) + "\n",
                    1};
        }
        record = *records.Readable(*latest);
    }

    // Written before the undo itself touches a file: should the run stop after this, the record on
    // disk says undoing, and a later run accepts it again.
    record.state = RecordState::Undoing;
    if (const std::error_code error = store.Write(record)) {
        return {WriteFailureLine(store, record, error), 1};
    }
    // Oldest later record first, each taking over from the earlier record as the one
    // before left it.
    for (auto later = std::upper_bound(records.ids.begin(), records.ids.end(), record.id);
         later != records.ids.end(); ++later) {
        const InstallationRecord* next = records.Readable(*later);
        if (next == nullptr || next->state != RecordState::Complete) {
            continue;
        }
        HandOver handOver = HandOverTargets(record, *next);
        HandOverFolders(record, handOver.later);
        if (handOver.later == *next && handOver.earlier == record) {
            continue;
        }
        for (const FileAction& action : handOver.actions) {
            if (const std::error_code error = store.Apply(action)) {
                return {FailureLine(store, action, error), 1};
            }
        }
        // The files are dealt with first, then the later record is written, and only then the
        // earlier one. If the first write fails, the earlier record on disk still lists what it
        // listed before.
        for (const InstallationRecord* written : {&handOver.later, &handOver.earlier}) {
            if (const std::error_code error = store.Write(*written)) {
                return {WriteFailureLine(store, *written, error), 1};
            }
        }
        // The next later record must be compared with what this hand-over left, and the plan below
        // must work from the same reduced record.
        record = handOver.earlier;
    }

    // Observed only now, since the hand-over may have changed both the files and the lines of the
    // record.
    const ObservedFiles observed = store.Observe({record});
    std::vector<FileAction> actions = PlanUndo(record, observed);
    LeaveUnreadable(store, record, observed, actions);
    CommandReport report;
    for (const FileAction& action : actions) {
        if (action.kind == FileAction::Kind::Leave) {
            report.text +=
                "left\t" + Printable(store.PathOf(action.target)) + "\t" + action.reason + "\n";
        } else if (const std::error_code error = store.Apply(action)) {
            return {report.text + FailureLine(store, action, error), 1};
        }
    }
    report.status = StatusOf(actions);
    if (const Text failures =
            RemoveEmptyFolders(files, store, FoldersToRemove(files, store, record));
        !failures.empty()) {
        report.text += failures;
        report.status = 1;
    }
    // Files left in place or folders that could not be removed keep the record undoing, so that a
    // later run can try them again.
    if (report.status != 0) {
        return report;
    }
    record.state = RecordState::Undone;
    if (const std::error_code error = store.Write(record)) {
        return {WriteFailureLine(store, record, error), 1};
    }
    report.text += "installation " + record.id + " is undone\n";
    // Set only once the undone state is on disk, because the caller removes the entry from the
    // list of installed programs on the strength of it.
    report.undone = record.id;
    return report;
}

std::optional<CommandReport> RunRecordCommand(FileSystem& files, SettingsStore& settings,
                                              const Text& packDirectory,
                                              const ProgramOptions& options,
                                              const RecoverInterrupted& recover,
                                              const UndoSurroundings& surroundings) {
    if (options.command != Command::ListInstallations &&
        options.command != Command::VerifyInstallations &&
        options.command != Command::UndoInstallation) {
        return std::nullopt;
    }
    const Text gameTitle = kGameDirectorySetting.application;
    GameDirectory game;
    try {
        game = ReadGameDirectory(settings);
    } catch (const SettingsStoreError& failure) {
        return CommandReport{UnreadableSettingsMessage(gameTitle, failure) + "\n",
                             Code(ExitStatus::OtherFailure)};
    }
    // A path of one separator alone counts as no game directory; put in front of the record paths,
    // it would lead to the root.
    if (game.path == "\\") {
        return CommandReport{NoGameMessage(gameTitle, game.refused) + "\n",
                             Code(ExitStatus::NoGameDirectory)};
    }
    RecordStore store(files, files, game.path);
    if (options.command == Command::ListInstallations) {
        return ListInstallations(store);
    }
    if (options.command == Command::VerifyInstallations) {
        return VerifyInstallations(store, options.recordId);
    }
    // ParseProgramOptions sets confirm only together with a record ID, so the question can name
    // one. A refusal returns before the lock is taken and before a record is changed.
    if (options.confirm && surroundings.desktop &&
        !surroundings.desktop->Ask(UndoQuestion(store, options.recordId), gameTitle)) {
        return CommandReport{"installation " + options.recordId + " is left as it is\n", 0};
    }
    CommandReport report =
        UndoInstallation(files, game.path, packDirectory, options.recordId, recover);
    // The ID is also filled in for an installation undone by an earlier run. A failure here adds a
    // line but leaves the status alone, since the undo itself is already recorded.
    if (!report.undone.empty() && surroundings.installedApps) {
        if (const std::error_code error =
                surroundings.installedApps->Remove(UninstallEntryKey(report.undone))) {
            report.text +=
                "cginstall: its entry in the list of installed programs could not be "
                "removed: " +
                Printable(error.message()) + "\n";
        }
    }
    // Comes last, so that the box also tells of an entry that could not be removed.
    if (options.confirm && surroundings.desktop) {
        surroundings.desktop->MessageBox(
            report.text, report.status == 0 ? MessageIcon::Information : MessageIcon::Critical,
            gameTitle);
    }
    return report;
}

}  // namespace cg
