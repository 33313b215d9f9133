#pragma once

#include <map>
#include <string>
#include <vector>

#include "record/InstallationRecord.h"

namespace cg {

// Paths name the same file when they are equal without regard to case, as on the game's
// file system.
struct PathOrder {
    bool operator()(const std::string& a, const std::string& b) const;
};

// What is on the disk now at paths of records; a path not in the map has no file.
using ObservedFiles = std::map<std::string, Content, PathOrder>;

// One step on the disk, carried out in list order. Each leaves every file whole; planned
// again from the disk after a crash part way, a plan leaves out the steps done.
struct FileAction {
    enum class Kind {
        // Puts the kept copy's content at the target by an atomic replace.
        Restore,
        Remove,
        // Deletes a kept copy no longer needed; one already gone is no fault.
        DeleteKept,
        // Leaves the target as it is, and names it with the reason.
        Leave,
    };

    Kind kind = Kind::Leave;
    std::string target;
    std::string kept;
    std::string reason;

    friend bool operator==(const FileAction&, const FileAction&) = default;
};

// 0, or 1 when any target is left and named.
int StatusOf(const std::vector<FileAction>& actions);

struct Recovery {
    std::vector<FileAction> actions;
    // Complete: the targets done keep their outcome, the others failed as interrupted.
    // Written in place of the journal once the actions are carried out.
    InstallationRecord record;
};

// For a record found in progress, the installation having died: each target with its
// outcome written is complete, a created or replaced one with what it holds now; each only
// intended is rolled back to what it was.
Recovery PlanRecovery(const InstallationRecord& interrupted, const ObservedFiles& files);

// --uninstall of a complete (or undoing) record: removes what it created and puts back
// what it replaced where the target still holds what it installed; a kept copy goes only
// once its content is back. The record is undone when the status is 0; at 1 it stays
// undoing, and a later run plans again.
std::vector<FileAction> PlanUndo(const InstallationRecord& record, const ObservedFiles& files);

struct Problem {
    std::string path;
    std::string what;

    friend bool operator==(const Problem&, const Problem&) = default;
};

// --verify over the complete records, oldest first: each target against the newest record
// that wrote it, and every kept copy against its record.
std::vector<Problem> Verify(const std::vector<InstallationRecord>& records,
                            const ObservedFiles& files);

struct HandOver {
    // What is left to undo of the earlier record.
    InstallationRecord earlier;
    // The later record, taking over each target both wrote: what it found there becomes
    // what was there before the earlier one.
    InstallationRecord later;
    // Kept copies that neither needs any more, deleted before either record is rewritten,
    // for afterwards no record names them. Until the earlier record is written without the
    // targets handed over, a run after a crash hands over again and gets the same.
    std::vector<FileAction> actions;
};

// Undoing a record while a later one (complete) wrote some of the same targets: those
// pass to the later one, so that undoing both, in either order, gives back the tree as it
// was before both. With more later records, hand over to each in turn, oldest first, the
// earlier record as left by the one before; then PlanUndo what is left.
HandOver HandOverTargets(const InstallationRecord& earlier, const InstallationRecord& later);

// A later record that writes into a folder the earlier one made takes the folder over too,
// so that whichever is undone last removes it.
void HandOverFolders(const InstallationRecord& earlier, InstallationRecord& later);

}  // namespace cg
