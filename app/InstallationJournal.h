#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/InstallationPlan.h"
#include "app/InstallationPreview.h"
#include "app/RecordStore.h"
#include "app/TargetLook.h"
#include "platform/FileReader.h"
#include "record/InstallationRecord.h"
#include "text/Text.h"

namespace cg {

// What a copy step does, as the look at its target before the first copy found it.
struct TargetIntent {
    enum class Kind {
        // Unrecorded, as where no record could be written: a plain copy.
        Copy,
        Create,
        // The previous content is kept under the kept name first.
        Replace,
        // The target already holds the pack file: no copy.
        Identical,
        // A file stands there whose content cannot be kept: no copy.
        Unkept,
    };

    Kind kind = Kind::Copy;
    // Replace: the game path of the kept copy, and the content it keeps.
    Text kept;
    Content keptContent;
    // Create, Replace, Identical: the target is an earlier installation's file, taken over;
    // the kept copy of a replacement is that one's, there already, neither made nor
    // removed here.
    bool takenOver = false;
    // Unkept: why.
    Text reason;
};

// Of the complete records, for each of the plan's targets by game path, whatever it holds
// now; nothing is read but records.
struct EarlierLines {
    // The newest created, replaced or identical line: what the disk last told of it.
    std::map<Text, OwnFile, PathOrder> newest;
    // The newest created or replaced one: the installation whose file the target is while
    // it holds that line's content. An identical line after it wrote nothing.
    std::map<Text, OwnFile, PathOrder> own;
    // The records that own's lines are of, by ID, read once.
    std::map<std::string, InstallationRecord> owners;
};
EarlierLines EarlierLinesOf(RecordStore& store, const InstallationPlan& plan);

// Looks at the plan's targets as an installation would before its first copy, reading on
// up to threads threads, for a preview: which already hold the pack file, and which still
// hold what an earlier installation wrote there (an installation over one takes that
// record's place instead of keeping the installer's own file).
TargetsFound FindTargets(RecordStore& store, FileReader& disk, const InstallationPlan& plan,
                         const Text& packDir, int threads);

// The record an installation keeps of itself: in progress, naming every copy, before the
// first one, so that a run killed part way is rolled back by the next; then complete.
class InstallationJournal {
  public:
    // The header holds the ID and what describes the installation; its lines are filled
    // here.
    InstallationJournal(RecordStore& store, FileReader& disk, Text gameDir,
                        InstallationRecord header);

    // Looks at every target and folder of the plan (reading on the threads) and writes
    // the record in progress, calling waiting every few milliseconds; then takes each
    // target still holding an earlier installation's file over from that one's record.
    // Where the record cannot be written, the run goes on unrecorded, each copy plain,
    // and Unrecorded tells why.
    void Begin(const InstallationPlan& plan, const Text& packDir, LookThreads& threads,
               const std::function<void()>& waiting);

    // Of a copy step; only once Begin has returned, and then from any thread.
    const TargetIntent& IntentOf(std::size_t step) const;

    // Of the run, in any order; a later call for a step overrides an earlier.
    void FolderMade(const Text& directory);
    // The identity is the target's as the disk told it with that content, or empty.
    void Wrote(std::size_t step, const Content& written, const std::string& identity);
    void Failed(std::size_t step, const Text& reason);

    // A failed replacement gets its previous content back at the target, and the record
    // is written complete; why not, when it cannot be.
    std::optional<Text> Finish();

    // Why the installation has no record, when it has none.
    const std::optional<Text>& Unrecorded() const { return unrecorded_; }
    // The record's game path, once the record in progress was written.
    std::optional<Text> RecordFile() const;
    // The earlier installations that this one took every file of: nothing is left to undo
    // of them but the folders, which this one names too.
    const std::vector<std::string>& Emptied() const { return emptied_; }

  private:
    Text Relative(const Text& path) const;
    // Rewrites each earlier record without the targets taken over from it.
    // taken holds the targets by the ID of the record they are taken from.
    void TakeOver(const std::map<std::string, std::set<std::string, PathOrder>>& taken,
                  std::map<std::string, InstallationRecord> owners);
    void FailedReplacement(std::size_t step, RecordLine& line);

    RecordStore& store_;
    FileReader& disk_;
    const Text gameDir_;
    InstallationRecord record_;
    std::map<std::size_t, TargetIntent> intents_;
    // Each copy step's line as intended; only Creating and Replacing ones are written.
    std::map<std::size_t, RecordLine> intentLines_;
    std::map<std::size_t, RecordLine> outcomes_;
    std::vector<Text> folders_;
    // Folder lines of earlier records that pass to this one with the targets taken over.
    std::vector<RecordLine> foldersTaken_;
    std::set<Text> foldersMade_;
    std::vector<std::string> emptied_;
    std::optional<Text> unrecorded_;
};

// Why a copy fails that would replace a file whose previous content could not be kept.
Text UnkeptReason(const Text& why);

// Rolls back every installation into the store's game directory that a run killed part
// way left in progress, removes the folders it made that are empty, and writes its record
// complete; tells each file put back, removed or left. 1 when anything is left, else 0.
int RecoverInterruptedInstallations(RecordStore& store,
                                    const std::function<void(const Text& line)>& tell);

}  // namespace cg
