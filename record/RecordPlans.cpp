/*
 * Compares installation records with a snapshot of the disk and answers with plans: steps for a
 * caller to carry out, rewritten records, or problems found. Nothing here touches the disk.
 * Recovery settles a journal that stopped part way, undo takes a record back, and both return
 * replaced files through the same roll-back step, which checks content before it trusts a copy.
 * Verification only reports. Handing over rewrites two records so that the later one answers for
 * what both wrote, and has to come before undo is planned for the earlier one.
 */
#include "record/RecordPlans.h"

#include <algorithm>

#include "text/Text.h"

namespace cg {

namespace {

using Kind = RecordLine::Kind;

constexpr const char* kChanged = "changed since it was installed";
constexpr const char* kKeptLost =
    "its previous content is lost: the kept copy is missing or changed";
constexpr const char* kInterrupted = "interrupted before it was installed";

bool Exists(const ObservedFiles& files, const std::string& path) {
    return files.count(path) != 0;
}

// A missing file holds nothing, so this is false for it even when the wanted content is a default
// one.
bool Holds(const ObservedFiles& files, const std::string& path, const Content& content) {
    const auto found = files.find(path);
    return found != files.end() && found->second == content;
}

// Identical counts although nothing was copied: the record still states what the target should
// hold.
bool Wrote(Kind kind) {
    return kind == Kind::Created || kind == Kind::Replaced || kind == Kind::Identical;
}

// True strictly below the folder, which must be given without a final backslash. The size test
// comes first so that the index is valid, and the separator test keeps siblings apart: "p5\Pos" is
// under "p5", but "p55\Pos" is not, its third character being '5'.
bool Under(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path[folder.size()] == '\\' &&
           EqualsNoCase(path.substr(0, folder.size()), folder);
}

FileAction Action(FileAction::Kind kind, const std::string& target, const std::string& kept = {},
                  const std::string& reason = {}) {
    return FileAction{kind, target, kept, reason};
}

// Puts a target back to the content of its kept copy, and lets the copy go. False when
// that content is neither at the target nor whole in the copy.
bool RollBack(const RecordLine& line, const ObservedFiles& files,
              std::vector<FileAction>& actions) {
    if (Holds(files, line.kept, line.keptContent)) {
        // After a crash between the two steps the target already has its old content, and the new
        // plan then consists of the deletion alone.
        if (!Holds(files, line.target, line.keptContent)) {
            actions.push_back(Action(FileAction::Kind::Restore, line.target, line.kept));
        }
        // Must follow the restore, which reads the copy that this step deletes.
        actions.push_back(Action(FileAction::Kind::DeleteKept, line.target, line.kept));
        return true;
    }
    // Without a whole copy there is still nothing to do if the target has the old content, as when
    // the copy was deleted by a run that then stopped.
    return Holds(files, line.target, line.keptContent);
}

}  // namespace

bool PathOrder::operator()(const std::string& a, const std::string& b) const {
    // Folded as compared: a map of many paths would fold each key at every step.
    return CompareNoCase(a, b) < 0;
}

int StatusOf(const std::vector<FileAction>& actions) {
    return std::any_of(
               actions.begin(), actions.end(),
               [](const FileAction& action) { return action.kind == FileAction::Kind::Leave; })
               ? 1
               : 0;
}

Recovery PlanRecovery(const InstallationRecord& interrupted, const ObservedFiles& files) {
    // The header is taken over from the journal; the lines are emptied and built anew, one per
    // target.
    Recovery recovery{{}, interrupted};
    recovery.record.state = RecordState::Complete;
    recovery.record.lines.clear();
    // Each target's intent and outcome, in the order the targets first appear.
    struct Lines {
        const RecordLine* intent = nullptr;
        const RecordLine* outcome = nullptr;
    };
    std::vector<std::string> order;
    // The pointers lead into the journal's own lines, which stay unchanged throughout.
    std::map<std::string, Lines> byTarget;
    for (const RecordLine& line : interrupted.lines) {
        const std::string key = FoldCase(line.target);
        if (byTarget.count(key) == 0) {
            order.push_back(key);
        }
        // Whatever is not an intent counts as an outcome, folder lines included, so those pass
        // into the new record as they are. A later line of the same role replaces an earlier one.
        const bool intent = line.kind == Kind::Creating || line.kind == Kind::Replacing;
        (intent ? byTarget[key].intent : byTarget[key].outcome) = &line;
    }
    for (const std::string& key : order) {
        // A key enters the order together with its first line, so at least one of the two is set;
        // past the outcome branch, the intent cannot be null.
        const auto [intent, outcome] = byTarget[key];
        if (outcome != nullptr) {
            recovery.record.lines.push_back(*outcome);
            // Written before the first copy, such an outcome is a target taken over from an
            // earlier installation: it stays installed with what the copy left there.
            if ((outcome->kind == Kind::Created || outcome->kind == Kind::Replaced) &&
                Exists(files, outcome->target)) {
                recovery.record.lines.back().content = files.at(outcome->target);
                // Observed, not told by the disk as it was written.
                recovery.record.lines.back().identity.clear();
            }
            // A failed replacement leaves the previous content at the target.
            if (outcome->kind == Kind::Failed && intent != nullptr &&
                intent->kind == Kind::Replacing && !RollBack(*intent, files, recovery.actions)) {
                recovery.actions.push_back(
                    Action(FileAction::Kind::Leave, intent->target, intent->kept, kKeptLost));
            }
            continue;
        }
        RecordLine failed{Kind::Failed, intent->target, {}, {}, {}, kInterrupted};
        if (intent->kind == Kind::Creating) {
            // An intent to create has no earlier content to return to, so a file found here goes
            // whatever it holds, half written or whole.
            if (Exists(files, intent->target)) {
                recovery.actions.push_back(Action(FileAction::Kind::Remove, intent->target));
            }
        } else if (!RollBack(*intent, files, recovery.actions)) {
            recovery.actions.push_back(
                Action(FileAction::Kind::Leave, intent->target, intent->kept, kKeptLost));
            // The line then reads "interrupted before it was installed; its previous content is
            // lost: ...", so the record tells of the loss as well as the plan.
            failed.reason = std::string(kInterrupted) + "; " + kKeptLost;
        }
        recovery.record.lines.push_back(failed);
    }
    return recovery;
}

// Identical, failed and folder lines give no step. A created target that is already gone gives
// none either, so planning again after a partial undo is harmless.
std::vector<FileAction> PlanUndo(const InstallationRecord& record, const ObservedFiles& files) {
    std::vector<FileAction> actions;
    for (const RecordLine& line : record.lines) {
        if (line.kind == Kind::Created) {
            if (Holds(files, line.target, line.content)) {
                actions.push_back(Action(FileAction::Kind::Remove, line.target));
            } else if (Exists(files, line.target)) {
                actions.push_back(Action(FileAction::Kind::Leave, line.target, {}, kChanged));
            }
        } else if (line.kind == Kind::Replaced) {
            // Two contents are acceptable: the installed one, and the previous one that an undo
            // cut short may have put back. Anything else, a missing target included, is somebody's
            // change and is left alone, with its kept copy.
            if (!Holds(files, line.target, line.content) &&
                !Holds(files, line.target, line.keptContent)) {
                actions.push_back(
                    Action(FileAction::Kind::Leave, line.target, line.kept, kChanged));
            } else if (!RollBack(line, files, actions)) {
                actions.push_back(
                    Action(FileAction::Kind::Leave, line.target, line.kept, kKeptLost));
            }
        }
    }
    return actions;
}

std::vector<Problem> Verify(const std::vector<InstallationRecord>& records,
                            const ObservedFiles& files) {
    std::vector<const InstallationRecord*> complete;
    for (const InstallationRecord& record : records) {
        if (record.state == RecordState::Complete) {
            complete.push_back(&record);
        }
    }
    // Later records overwrite earlier entries, so the records must come oldest first.
    std::map<std::string, const RecordLine*> newest;
    for (const InstallationRecord* record : complete) {
        for (const RecordLine& line : record->lines) {
            if (Wrote(line.kind)) {
                newest[FoldCase(line.target)] = &line;
            }
        }
    }
    std::vector<Problem> problems;
    const auto check = [&](const std::string& path, const Content& content,
                           const std::string& what) {
        if (!Exists(files, path)) {
            problems.push_back(Problem{path, what + " is missing"});
        } else if (!Holds(files, path, content)) {
            problems.push_back(Problem{path, what + " has changed"});
        }
    };
    for (const InstallationRecord* record : complete) {
        for (const RecordLine& line : record->lines) {
            // Compares addresses, not content: if records 1 and 2 both wrote a target, only the
            // line of record 2 is checked, since the content from record 1 is rightly gone.
            if (Wrote(line.kind) && newest[FoldCase(line.target)] == &line) {
                check(line.target, line.content, "the file");
            }
            // Checked even where a newer record wrote the target, because undoing this record
            // still depends on its copy.
            if (line.kind == Kind::Replaced) {
                check(line.kept, line.keptContent, "the kept copy of " + line.target);
            }
        }
    }
    return problems;
}

HandOver HandOverTargets(const InstallationRecord& earlier, const InstallationRecord& later) {
    HandOver handOver{earlier, later, {}};
    handOver.earlier.lines.clear();
    for (const RecordLine& line : earlier.lines) {
        const auto taker = std::find_if(
            handOver.later.lines.begin(), handOver.later.lines.end(), [&](const RecordLine& next) {
                return Wrote(next.kind) && EqualsNoCase(next.target, line.target);
            });
        // An identical or failed line changed nothing the later record could take over.
        if (taker == handOver.later.lines.end() ||
            (line.kind != Kind::Created && line.kind != Kind::Replaced)) {
            handOver.earlier.lines.push_back(line);
            continue;
        }
        // Saved before the fields are cleared, to tell below whether the later record's own copy
        // has become needless.
        const std::string ownKept = taker->kept;
        taker->kept.clear();
        taker->keptContent = Content{};
        // Before both records there was no file, so undoing the later one must now remove it.
        if (line.kind == Kind::Created) {
            taker->kind = Kind::Created;
        } else if (line.keptContent == taker->content) {
            taker->kind = Kind::Identical;
            handOver.actions.push_back(
                Action(FileAction::Kind::DeleteKept, line.target, line.kept));
        } else {
            // Content went A, B, C: the later record now keeps A instead of B, and the copy of B
            // is deleted below.
            taker->kind = Kind::Replaced;
            taker->kept = line.kept;
            taker->keptContent = line.keptContent;
        }
        // Run again after a crash, the later record already holds the earlier copy.
        if (!ownKept.empty() && ownKept != taker->kept) {
            handOver.actions.push_back(Action(FileAction::Kind::DeleteKept, line.target, ownKept));
        }
    }
    return handOver;
}

// Appends to the later record while walking the earlier one, so the two must be different objects.
// With a file "p5\Pos\x", both "p5" and "p5\Pos" pass over if the earlier record made them.
void HandOverFolders(const InstallationRecord& earlier, InstallationRecord& later) {
    for (const RecordLine& folder : earlier.lines) {
        if (folder.kind != Kind::Folder) {
            continue;
        }
        const auto has = [&](const auto& match) {
            return std::any_of(later.lines.begin(), later.lines.end(), match);
        };
        // A record in progress writes where it intends to.
        if (has([&](const RecordLine& line) {
                return (Wrote(line.kind) || line.kind == Kind::Creating ||
                        line.kind == Kind::Replacing) &&
                       Under(line.target, folder.target);
            }) &&
            !has([&](const RecordLine& line) {
                // Keeps a folder from being listed twice, also when the hand-over is run again.
                return line.kind == Kind::Folder && EqualsNoCase(line.target, folder.target);
            })) {
            later.lines.push_back(RecordLine{Kind::Folder, folder.target, {}, {}, {}, {}});
        }
    }
}

}  // namespace cg
