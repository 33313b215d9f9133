#include "app/InstallationJournal.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <variant>

#include "app/FileContent.h"
#include "record/RecordPlans.h"
#include "text/Printable.h"

namespace cg {

namespace {

using Kind = RecordLine::Kind;

bool IsOwn(const RecordLine& line) {
    return line.kind == Kind::Created || line.kind == Kind::Replaced;
}

std::size_t Depth(const std::string& path) {
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\'));
}

// Our folders that held the kept copies of a record rolled back; no record names them.
void RemoveEmptyKeptFolders(RecordStore& store, const InstallationRecord& record) {
    const std::string top = KeptPathFor(record.id, "");
    std::set<std::string> folders;
    for (const RecordLine& line : record.lines) {
        // Each folder above the kept copy, up to the record's own.
        for (std::string folder = line.kept; !line.kept.empty() && folder.size() >= top.size();) {
            folder.resize(folder.rfind('\\'));
            folders.insert(folder);
        }
    }
    std::vector<std::string> deepestFirst(folders.begin(), folders.end());
    std::stable_sort(
        deepestFirst.begin(), deepestFirst.end(),
        [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); });
    for (const std::string& folder : deepestFirst) {
        // One that still holds a file stays, as it should.
        store.RemoveFolder(folder);
    }
}

}  // namespace

InstallationJournal::InstallationJournal(RecordStore& store, FileReader& disk, Text gameDir,
                                         InstallationRecord header)
    : store_(store), disk_(disk), gameDir_(std::move(gameDir)), record_(std::move(header)) {
    record_.state = RecordState::InProgress;
    record_.lines.clear();
}

Text InstallationJournal::Relative(const Text& path) const {
    return path.substr(gameDir_.size());
}

void InstallationJournal::Begin(const InstallationPlan& plan, const Text& packDir,
                                LookThreads& threads, const std::function<void()>& waiting) {
    EarlierLines earlierLines = record_.id.empty() ? EarlierLines() : EarlierLinesOf(store_, plan);
    std::vector<TargetLook> looks =
        LookAtTargets(disk_, plan, packDir, earlierLines.newest, threads, waiting);
    // At most a line for each step and one more for each target taken over: grown by
    // doubling, this would hold half as much again at its peak.
    record_.lines.reserve(plan.steps.size() + earlierLines.own.size());
    // The targets taken over, by the ID of the record they are taken from.
    std::map<std::string, std::set<std::string, PathOrder>> taken;
    auto look = looks.begin();
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        const InstallStep& step = plan.steps[i];
        if (step.action == InstallStep::Action::MakeDirectory) {
            if (!disk_.DirectoryExists(step.directory)) {
                folders_.push_back(step.directory);
                record_.lines.push_back({Kind::Folder, Relative(step.directory), {}, {}, {}, {}});
            }
            continue;
        }
        if (look == looks.end() || look->step != i) {
            continue;
        }
        const TargetLook& found = *look++;
        const Text target = TargetOf(step);
        TargetIntent& intent = intents_[i];
        RecordLine& line = intentLines_[i];
        line = {Kind::Creating, Relative(target), {}, {}, {}, {}};
        const auto earlier = earlierLines.own.find(target);
        if (!found.there) {
            intent.kind = TargetIntent::Kind::Create;
        } else if (const std::optional<Content>& content = found.content) {
            const bool identical = found.packContent == content;
            const bool ours =
                earlier != earlierLines.own.end() && earlier->second.line.content == *content;
            if (identical && !ours) {
                intent.kind = TargetIntent::Kind::Identical;
                outcomes_[i] = {Kind::Identical, line.target, *content, {}, {}, {}, found.identity};
                continue;
            }
            if (ours) {
                // What was there before the earlier installation, as the undo would hand it
                // over: its file is ours, not the game's, and is not kept again. Even
                // unchanged it passes to this record, so that undoing the latest
                // installation of the pack takes the pack back.
                intent.kind = TargetIntent::Kind::Create;
                intent.takenOver = true;
                if (earlier->second.line.kind == Kind::Replaced) {
                    intent.kind = TargetIntent::Kind::Replace;
                    line.kind = Kind::Replacing;
                    line.kept = earlier->second.line.kept;
                    line.keptContent = earlier->second.line.keptContent;
                    intent.kept = store_.PathOf(line.kept);
                    intent.keptContent = line.keptContent;
                }
                // Ours from the start, as found: a run cut short leaves it installed, not
                // rolled back past the earlier installation.
                outcomes_[i] = {line.kind == Kind::Replacing ? Kind::Replaced : Kind::Created,
                                line.target,
                                *content,
                                line.kept,
                                line.keptContent,
                                {},
                                found.identity};
                taken[earlier->second.id].insert(earlier->second.line.target);
                record_.lines.push_back(line);
                record_.lines.push_back(outcomes_[i]);
                if (identical) {
                    // Nothing to copy.
                    intent.kind = TargetIntent::Kind::Identical;
                }
                continue;
            }
            intent.kind = TargetIntent::Kind::Replace;
            line.kind = Kind::Replacing;
            line.kept = KeptPathFor(record_.id, line.target);
            line.keptContent = *content;
            intent.kept = store_.PathOf(line.kept);
            intent.keptContent = *content;
        } else {
            intent.kind = TargetIntent::Kind::Unkept;
            intent.reason = UnkeptReason("it cannot be read");
            continue;
        }
        record_.lines.push_back(line);
    }

    // All the look found is in the intents now; the records to be written hold it once more.
    looks = {};
    earlierLines.newest = {};
    earlierLines.own = {};
    std::set<Text, PathOrder> planFolders;
    for (const InstallStep& step : plan.steps) {
        if (step.action == InstallStep::Action::MakeDirectory) {
            planFolders.insert(Relative(step.directory));
        }
    }
    for (const auto& [id, targets] : taken) {
        const InstallationRecord* const earlier = &earlierLines.owners.at(id);
        // Its folders that this installation would have made too, empty or not, pass with
        // the targets: an undo of this one then leaves none that the earlier one made, and
        // an undo removes a folder only once it is empty.
        for (const RecordLine& folder : earlier->lines) {
            if (folder.kind == Kind::Folder && planFolders.count(folder.target) > 0 &&
                std::none_of(record_.lines.begin(), record_.lines.end(),
                             [&](const RecordLine& line) {
                                 return line.kind == Kind::Folder &&
                                        EqualsNoCase(line.target, folder.target);
                             })) {
                record_.lines.push_back(folder);
            }
        }
    }
    for (const RecordLine& line : record_.lines) {
        if (line.kind == Kind::Folder &&
            std::none_of(folders_.begin(), folders_.end(), [&](const Text& folder) {
                return EqualsNoCase(Relative(folder), line.target);
            })) {
            foldersTaken_.push_back(line);
        }
    }
    const std::error_code error = record_.id.empty() ? std::error_code() : store_.Write(record_);
    if (record_.id.empty() || error) {
        // As before records: nothing is kept, nothing is refused for want of it, and no
        // empty folder of ours is left.
        unrecorded_ = error ? error.message() : "every record ID of this second is taken";
        store_.RemoveFolder(kRecordsFolder);
        store_.RemoveFolder(kRecordFolder);
        for (auto& [step, intent] : intents_) {
            if (intent.kind != TargetIntent::Kind::Identical) {
                intent = {};
            }
        }
        return;
    }
    TakeOver(taken, std::move(earlierLines.owners));
    for (auto& [step, intent] : intents_) {
        if (intent.kind != TargetIntent::Kind::Replace || intent.takenOver) {
            continue;
        }
        if (const std::error_code made = store_.MakeFoldersFor(intentLines_[step].kept)) {
            intent.kind = TargetIntent::Kind::Unkept;
            intent.reason = UnkeptReason(made.message());
        }
    }
}

// The record in progress names each target taken over before the earlier record lets it
// go, so that at a crash between the two writes both name the target and the same kept
// copy: an undo of either puts that copy back with a move, once, and the other then finds
// its content at the target; undoing the earlier first hands the target over as before.
void InstallationJournal::TakeOver(
    const std::map<std::string, std::set<std::string, PathOrder>>& taken,
    std::map<std::string, InstallationRecord> owners) {
    for (const auto& [id, targets] : taken) {
        InstallationRecord& earlier = owners.at(id);
        std::erase_if(earlier.lines, [&](const RecordLine& line) {
            return line.kind != Kind::Folder && targets.count(line.target) > 0;
        });
        // Unwritten, both records keep naming the targets, which is as safe.
        if (!store_.Write(earlier) &&
            std::all_of(earlier.lines.begin(), earlier.lines.end(),
                        [](const RecordLine& line) { return line.kind == Kind::Folder; })) {
            emptied_.push_back(id);
        }
    }
}

const TargetIntent& InstallationJournal::IntentOf(std::size_t step) const {
    static const TargetIntent plain;
    const auto found = intents_.find(step);
    return found == intents_.end() ? plain : found->second;
}

void InstallationJournal::FolderMade(const Text& directory) {
    foldersMade_.insert(FoldCase(directory));
}

void InstallationJournal::Wrote(std::size_t step, const Content& written,
                                const std::string& identity) {
    const auto intent = intents_.find(step);
    if (intent == intents_.end() || intent->second.kind == TargetIntent::Kind::Identical) {
        return;
    }
    const RecordLine& before = intentLines_[step];
    outcomes_[step] = {before.kind == Kind::Replacing ? Kind::Replaced : Kind::Created,
                       before.target,
                       written,
                       before.kept,
                       before.keptContent,
                       {},
                       identity};
}

void InstallationJournal::Failed(std::size_t step, const Text& reason) {
    // A target taken over stays ours as the failed copy left it: no record but this one
    // holds it.
    if (intents_.count(step) == 0 || intents_[step].takenOver) {
        return;
    }
    outcomes_[step] = {Kind::Failed, intentLines_[step].target, {}, {}, {}, reason};
}

std::optional<Text> InstallationJournal::RecordFile() const {
    if (unrecorded_ || record_.id.empty()) {
        return std::nullopt;
    }
    return store_.PathOf(RecordPath(record_.id));
}

void InstallationJournal::FailedReplacement(std::size_t step, RecordLine& line) {
    const RecordLine& intent = intentLines_[step];
    const std::optional<Content> atTarget = ContentOfFile(disk_, store_.PathOf(intent.target));
    const std::optional<Content> atKept = ContentOfFile(disk_, store_.PathOf(intent.kept));
    if (!atKept) {
        return;
    }
    std::error_code error;
    if (atTarget == intent.keptContent) {
        error = store_.Apply({FileAction::Kind::DeleteKept, intent.target, intent.kept, {}});
    } else if (atKept == intent.keptContent) {
        // A copy the flush found unwritten: the previous content goes back.
        error = store_.Apply({FileAction::Kind::Restore, intent.target, intent.kept, {}});
    } else {
        error = std::make_error_code(std::errc::file_exists);
    }
    if (error) {
        line.reason += "; its previous content is kept at " + intent.kept;
    }
}

std::optional<Text> InstallationJournal::Finish() {
    if (!RecordFile()) {
        return std::nullopt;
    }
    record_.state = RecordState::Complete;
    record_.lines.clear();
    for (const Text& folder : folders_) {
        if (foldersMade_.count(FoldCase(folder)) > 0) {
            record_.lines.push_back({Kind::Folder, Relative(folder), {}, {}, {}, {}});
        }
    }
    record_.lines.insert(record_.lines.end(), foldersTaken_.begin(), foldersTaken_.end());
    for (auto& [step, line] : outcomes_) {
        if (line.kind == Kind::Failed && intents_[step].kind == TargetIntent::Kind::Replace) {
            FailedReplacement(step, line);
        }
        record_.lines.push_back(line);
    }
    if (const std::error_code error = store_.Write(record_)) {
        return error.message();
    }
    return std::nullopt;
}

EarlierLines EarlierLinesOf(RecordStore& store, const InstallationPlan& plan) {
    std::set<Text, PathOrder> targets;
    for (const InstallStep& step : plan.steps) {
        if (step.action == InstallStep::Action::Copy && step.skipReason.empty()) {
            targets.insert(TargetOf(step));
        }
    }
    EarlierLines earlier;
    for (const std::string& id : store.Ids()) {
        auto read = store.Read(id);
        auto* record = std::get_if<InstallationRecord>(&read);
        if (record == nullptr || record->state != RecordState::Complete) {
            continue;
        }
        bool owns = false;
        for (const RecordLine& line : record->lines) {
            if (!IsOwn(line) && line.kind != Kind::Identical) {
                continue;
            }
            if (Text target = store.PathOf(line.target); targets.count(target) > 0) {
                if (IsOwn(line)) {
                    earlier.own[target] = {id, line};
                    owns = true;
                }
                earlier.newest[std::move(target)] = {id, line};
            }
        }
        // Only a record that holds one of the targets may be taken from: other packs'
        // records are not kept in memory.
        if (owns) {
            earlier.owners.emplace(id, std::move(*record));
        }
    }
    std::set<std::string> owning;
    for (const auto& [target, file] : earlier.own) {
        owning.insert(file.id);
    }
    std::erase_if(earlier.owners,
                  [&](const auto& owner) { return owning.count(owner.first) == 0; });
    return earlier;
}

TargetsFound FindTargets(RecordStore& store, FileReader& disk, const InstallationPlan& plan,
                         const Text& packDir, int threads) {
    const EarlierLines earlier = EarlierLinesOf(store, plan);
    TargetsFound found;
    LookThreads looking(threads);
    for (const TargetLook& look : LookAtTargets(disk, plan, packDir, earlier.newest, looking, {})) {
        const Text target = TargetOf(plan.steps[look.step]);
        if (!look.content) {
            continue;
        }
        if (look.packContent == look.content) {
            found.identical.insert(target);
        }
        if (const auto own = earlier.own.find(target);
            own != earlier.own.end() && own->second.line.content == *look.content) {
            found.takenOver.insert(target);
        }
    }
    return found;
}

Text UnkeptReason(const Text& why) {
    return "its previous content could not be kept: " + why;
}

int RecoverInterruptedInstallations(RecordStore& store,
                                    const std::function<void(const Text& line)>& tell) {
    int status = 0;
    for (const std::string& id : store.Ids()) {
        // Only a record in progress is read whole: a reinstall finds many complete ones.
        if (store.StateOf(id) != RecordState::InProgress) {
            continue;
        }
        const auto read = store.Read(id);
        const InstallationRecord* const record = std::get_if<InstallationRecord>(&read);
        if (!record || record->state != RecordState::InProgress) {
            continue;
        }
        const Recovery recovery = PlanRecovery(*record, store.Observe({*record}));
        const Text of = " of the interrupted installation " + Printable(id);
        bool carriedOut = true;
        for (const FileAction& action : recovery.actions) {
            if (const std::error_code error = store.Apply(action)) {
                // A later step may count on this one, as the deletion of a kept copy on
                // its restore: the next run plans again from the disk.
                tell("cginstall: could not roll back " + Printable(action.target) + of + ": " +
                     error.message());
                carriedOut = false;
                break;
            }
            switch (action.kind) {
                case FileAction::Kind::Restore:
                    tell("cginstall: put back " + Printable(action.target) + of);
                    break;
                case FileAction::Kind::Remove:
                    tell("cginstall: removed " + Printable(action.target) + of);
                    break;
                case FileAction::Kind::Leave:
                    tell("cginstall: left " + Printable(action.target) + of + ": " +
                         Printable(action.reason));
                    break;
                case FileAction::Kind::DeleteKept:
                    break;
            }
        }
        status = std::max(status, StatusOf(recovery.actions));
        if (!carriedOut) {
            status = 1;
            continue;
        }
        InstallationRecord recovered = recovery.record;
        std::vector<std::string> folders;
        for (const RecordLine& line : recovered.lines) {
            if (line.kind == Kind::Folder) {
                folders.push_back(line.target);
            }
        }
        std::stable_sort(
            folders.begin(), folders.end(),
            [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); });
        std::set<std::string, PathOrder> gone;
        for (const std::string& folder : folders) {
            const std::error_code error = store.RemoveFolder(folder);
            if (!error || error == std::errc::no_such_file_or_directory) {
                gone.insert(folder);
            }
        }
        std::erase_if(recovered.lines, [&](const RecordLine& line) {
            return line.kind == Kind::Folder && gone.count(line.target) > 0;
        });
        RemoveEmptyKeptFolders(store, *record);
        if (const std::error_code error = store.Write(recovered)) {
            tell("cginstall: the record " + Printable(RecordPath(id)) +
                 " could not be written: " + error.message());
            status = 1;
            continue;
        }
        tell("cginstall: rolled back the interrupted installation " + Printable(id));
    }
    return status;
}

}  // namespace cg
