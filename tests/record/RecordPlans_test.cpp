/*
 * Checks the plans made from installation records, for recovery after a crash, undo, handing
 * targets over and verifying, against a game directory held in memory. A test describes the
 * directory with Observe, asks for a plan, applies its actions with CarryOut and compares the
 * resulting tree. The planning calls get only records and observed contents, so a crash can be
 * imitated by carrying out part of a plan and planning again. Single-target cases share the target
 * T, whose bytes are "old" before and "new" after an installation, while the later tests build
 * their records with a small installer.
 */
#include "record/RecordPlans.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/record/RecordTesting.h"

namespace cg::testing {
namespace {

using Kind = RecordLine::Kind;

// A game directory in memory: each path with its bytes.
using Tree = std::map<std::string, std::string, PathOrder>;

// Gives the planner contents rather than bytes. A path that is not in the tree has no entry, which
// is how a missing file shows. Kept copies are ordinary paths here and are observed as well.
ObservedFiles Observe(const Tree& tree) {
    ObservedFiles files;
    for (const auto& [path, bytes] : tree) {
        files[path] = ContentOf(bytes);
    }
    return files;
}

// Applies the actions strictly in order. That matters for a replaced file: its restore reads the
// kept copy, which the following action deletes.
void CarryOut(const std::vector<FileAction>& actions, Tree& tree) {
    for (const FileAction& action : actions) {
        switch (action.kind) {
            case FileAction::Kind::Restore:
                // Throws if the kept copy is not there, so a plan that restores from a missing
                // copy cannot pass.
                tree[action.target] = tree.at(action.kept);
                break;
            case FileAction::Kind::Remove:
                tree.erase(action.target);
                break;
            case FileAction::Kind::DeleteKept:
                tree.erase(action.kept);
                break;
            case FileAction::Kind::Leave:
                // Leaving a file changes nothing in the tree, but the plan must say why.
                EXPECT_FALSE(action.reason.empty()) << action.target;
                break;
        }
    }
}

// An action as "kind target [kept]", the reason aside.
std::string Step(const FileAction& action) {
    // Indexed by the value of the kind, so the names must stay in the order of the enumerators.
    constexpr const char* kNames[] = {"restore", "remove", "delete kept", "leave"};
    std::string step = kNames[static_cast<int>(action.kind)] + std::string(" ") + action.target;
    return action.kept.empty() ? step : step + " " + action.kept;
}

// Plans are compared as text, which makes a failed comparison readable and leaves the wording of
// reasons out of it.
std::vector<std::string> Steps(const std::vector<FileAction>& actions) {
    std::vector<std::string> steps;
    for (const FileAction& action : actions) {
        steps.push_back(Step(action));
    }
    return steps;
}

// Everything but the id, state and lines is fixed, so two records made here differ only where a
// test means them to.
InstallationRecord RecordOf(std::string id, RecordState state, std::vector<RecordLine> lines) {
    InstallationRecord record;
    record.id = std::move(id);
    record.state = state;
    record.when = At(2026, 12, 21, 7, 4, 38);
    record.program = "cginstall 0.1.0";
    record.pack = "C:\\Packs\\Knights";
    record.group = 3;
    record.lines = std::move(lines);
    return record;
}

const std::string kId = "20261221T070438Z-001";
// Built from kId, which must therefore stay above it: constants in one file are initialised in the
// order they are written.
const std::string kKept = KeptPathFor(kId, "T");

// The line written before a target is touched. For Replacing it already names the kept copy and
// the old content, so recovery can tell which content to put back.
RecordLine Intent(Kind kind) {
    return kind == Kind::Creating ? RecordLine{kind, "T", {}, {}, {}, {}}
                                  : RecordLine{kind, "T", {}, kKept, ContentOf("old"), {}};
}

// The line written once a target is finished. It starts from the fields of Created, then Replaced
// gains the kept copy and Failed loses the content, as nothing was installed.
RecordLine Outcome(Kind kind, const std::string& reason = {}) {
    RecordLine line{kind, "T", ContentOf("new"), {}, {}, reason};
    if (kind == Kind::Replaced) {
        line.kept = kKept;
        line.keptContent = ContentOf("old");
    }
    if (kind == Kind::Failed) {
        line.content = {};
    }
    return line;
}

// --- After a crash ---

struct RecoveryCase {
    const char* name;
    // One or two lines, all for the target T: an intent, an outcome, or both.
    std::vector<RecordLine> journal;
    // The files found on the next start. The journal alone cannot tell how far an open intent got,
    // so these decide the steps.
    Tree atCrash;
    std::vector<std::string> steps;
    // The tree once the steps are carried out, which must also be reached when recovery itself is
    // interrupted.
    Tree after;
    // The target's line in the record written once recovered.
    RecordLine line;
};

void PrintTo(const RecoveryCase& row, std::ostream* out) {
    *out << row.name;
}

class Recoveries : public ::testing::TestWithParam<RecoveryCase> {};

// Checks the steps, the tree they lead to and the new record. That record is complete and has a
// single line for T, even where the journal had an intent and an outcome.
TEST_P(Recoveries, KeepTargetsDoneAndRollBackThoseUnderWay) {
    const InstallationRecord journal = RecordOf(kId, RecordState::InProgress, GetParam().journal);
    const Recovery recovery = PlanRecovery(journal, Observe(GetParam().atCrash));
    EXPECT_EQ(Steps(recovery.actions), GetParam().steps);
    Tree tree = GetParam().atCrash;
    CarryOut(recovery.actions, tree);
    EXPECT_EQ(tree, GetParam().after);
    EXPECT_EQ(recovery.record, RecordOf(kId, RecordState::Complete, {GetParam().line}));
}

// Uses the same journal for both plans, since the crash came before a new record was written. In
// "ReplacingCopied" the first step puts "old" back into T. The second plan then sees T already
// restored and only deletes the kept copy.
TEST_P(Recoveries, CarriedOutAgainAfterACrashChangeNothingMore) {
    const InstallationRecord journal = RecordOf(kId, RecordState::InProgress, GetParam().journal);
    Tree tree = GetParam().atCrash;
    const Recovery first = PlanRecovery(journal, Observe(tree));
    // Died after the first step: recovery starts over.
    CarryOut({first.actions.begin(), first.actions.begin() + (first.actions.empty() ? 0 : 1)},
             tree);
    const Recovery again = PlanRecovery(journal, Observe(tree));
    CarryOut(again.actions, tree);
    EXPECT_EQ(tree, GetParam().after);
    // The record must not depend on how often recovery was started, so a restored target is still
    // reported as failed.
    EXPECT_EQ(again.record, first.record);
}

const std::string kInterruptedReason = "interrupted before it was installed";

// An outcome in the journal settles the target, and an intent without one is rolled back and
// recorded as failed. With T "new" and the kept copy "old", the old bytes are restored before the
// copy is deleted. With the copy lost there is nothing to restore from, so T stays "new" and the
// reason says so. A failed replacement needs no restore, but its unused copy is deleted.
INSTANTIATE_TEST_SUITE_P(
    Cases, Recoveries,
    ::testing::Values(
        RecoveryCase{"CreatingNotYetCopied",
                     {Intent(Kind::Creating)},
                     {},
                     {},
                     {},
                     Outcome(Kind::Failed, kInterruptedReason)},
        RecoveryCase{"CreatingCopied",
                     {Intent(Kind::Creating)},
                     {{"T", "new"}},
                     {"remove T"},
                     {},
                     Outcome(Kind::Failed, kInterruptedReason)},
        RecoveryCase{"Created",
                     {Intent(Kind::Creating), Outcome(Kind::Created)},
                     {{"T", "new"}},
                     {},
                     {{"T", "new"}},
                     Outcome(Kind::Created)},
        RecoveryCase{"ReplacingNotYetKept",
                     {Intent(Kind::Replacing)},
                     {{"T", "old"}},
                     {},
                     {{"T", "old"}},
                     Outcome(Kind::Failed, kInterruptedReason)},
        RecoveryCase{"ReplacingNotYetCopied",
                     {Intent(Kind::Replacing)},
                     {{"T", "old"}, {kKept, "old"}},
                     {"delete kept T " + kKept},
                     {{"T", "old"}},
                     Outcome(Kind::Failed, kInterruptedReason)},
        RecoveryCase{"ReplacingCopied",
                     {Intent(Kind::Replacing)},
                     {{"T", "new"}, {kKept, "old"}},
                     {"restore T " + kKept, "delete kept T " + kKept},
                     {{"T", "old"}},
                     Outcome(Kind::Failed, kInterruptedReason)},
        RecoveryCase{
            "ReplacingKeptCopyLost",
            {Intent(Kind::Replacing)},
            {{"T", "new"}},
            {"leave T " + kKept},
            {{"T", "new"}},
            Outcome(Kind::Failed, kInterruptedReason +
                                      "; its previous content is lost: the kept copy is missing or "
                                      "changed")},
        RecoveryCase{"Replaced",
                     {Intent(Kind::Replacing), Outcome(Kind::Replaced)},
                     {{"T", "new"}, {kKept, "old"}},
                     {},
                     {{"T", "new"}, {kKept, "old"}},
                     Outcome(Kind::Replaced)},
        RecoveryCase{"ReplacementFailed",
                     {Intent(Kind::Replacing), Outcome(Kind::Failed, "the disk is full")},
                     {{"T", "old"}, {kKept, "old"}},
                     {"delete kept T " + kKept},
                     {{"T", "old"}},
                     Outcome(Kind::Failed, "the disk is full")},
        RecoveryCase{"Identical",
                     {Outcome(Kind::Identical)},
                     {{"T", "new"}},
                     {},
                     {{"T", "new"}},
                     Outcome(Kind::Identical)}),
    [](const ::testing::TestParamInfo<RecoveryCase>& row) { return std::string(row.param.name); });

// T is announced first but only B is finished, and B sorts before T. The expected order T, B
// therefore comes neither from the names nor from the order of completion.
TEST(Recovery, KeepsTheOrderTargetsWereFirstWritten) {
    RecordLine b = Intent(Kind::Creating);
    b.target = "B";
    RecordLine bDone = Outcome(Kind::Created);
    bDone.target = "B";
    const Recovery recovery =
        PlanRecovery(RecordOf(kId, RecordState::InProgress, {Intent(Kind::Creating), b, bDone}),
                     Observe({{"T", "new"}, {"B", "new"}}));
    // Must stop the test on a mismatch, because the next lines index into the vector.
    ASSERT_EQ(recovery.record.lines.size(), 2U);
    EXPECT_EQ(recovery.record.lines[0].target, "T");
    EXPECT_EQ(recovery.record.lines[1], bDone);
    // B has its outcome, so its file stays and only the half-done T is removed.
    EXPECT_EQ(Steps(recovery.actions), std::vector<std::string>{"remove T"});
}

// --- Undo ---

struct UndoCase {
    const char* name;
    RecordLine line;
    Tree before;
    std::vector<std::string> steps;
    // Expected from StatusOf: 0 when nothing had to be left, 1 when the plan leaves a file as it
    // is.
    int status;
};

void PrintTo(const UndoCase& row, std::ostream* out) {
    *out << row.name;
}

class Undos : public ::testing::TestWithParam<UndoCase> {};

TEST_P(Undos, PutBackWhatTheInstallationFound) {
    const auto actions = PlanUndo(RecordOf(kId, RecordState::Complete, {GetParam().line}),
                                  Observe(GetParam().before));
    EXPECT_EQ(Steps(actions), GetParam().steps);
    EXPECT_EQ(StatusOf(actions), GetParam().status);
}

// Undoes one copy of the tree in a single run and another in two, with the first run stopped after
// one step. Both must end the same, so an undo can simply be started again from the files it
// finds.
TEST_P(Undos, CarriedOutAgainAfterACrashChangeNothingMore) {
    const InstallationRecord record = RecordOf(kId, RecordState::Undoing, {GetParam().line});
    Tree once = GetParam().before;
    CarryOut(PlanUndo(record, Observe(once)), once);
    Tree twice = GetParam().before;
    const auto first = PlanUndo(record, Observe(twice));
    // Takes the first action, or none when the plan is empty, since stepping past the end of an
    // empty vector is not allowed.
    CarryOut({first.begin(), first.begin() + (first.empty() ? 0 : 1)}, twice);
    CarryOut(PlanUndo(record, Observe(twice)), twice);
    EXPECT_EQ(twice, once);
}

// T is changed only while it still holds what was installed. If it holds "mine" or is gone, it is
// left alone together with its kept copy, and the status is 1. If it already holds "old", only a
// remaining kept copy is deleted, which is the state after an undo stopped between its two steps.
// Identical and failed targets need no step, as the installation did not change them.
INSTANTIATE_TEST_SUITE_P(
    Cases, Undos,
    ::testing::Values(
        UndoCase{"CreatedAsInstalled", Outcome(Kind::Created), {{"T", "new"}}, {"remove T"}, 0},
        UndoCase{"CreatedGone", Outcome(Kind::Created), {}, {}, 0},
        UndoCase{"CreatedChanged", Outcome(Kind::Created), {{"T", "mine"}}, {"leave T"}, 1},
        UndoCase{"ReplacedAsInstalled",
                 Outcome(Kind::Replaced),
                 {{"T", "new"}, {kKept, "old"}},
                 {"restore T " + kKept, "delete kept T " + kKept},
                 0},
        UndoCase{"ReplacedAlreadyPutBack",
                 Outcome(Kind::Replaced),
                 {{"T", "old"}, {kKept, "old"}},
                 {"delete kept T " + kKept},
                 0},
        UndoCase{"ReplacedDone", Outcome(Kind::Replaced), {{"T", "old"}}, {}, 0},
        UndoCase{"ReplacedChanged",
                 Outcome(Kind::Replaced),
                 {{"T", "mine"}, {kKept, "old"}},
                 {"leave T " + kKept},
                 1},
        UndoCase{
            "ReplacedGone", Outcome(Kind::Replaced), {{kKept, "old"}}, {"leave T " + kKept}, 1},
        UndoCase{"ReplacedKeptCopyGone",
                 Outcome(Kind::Replaced),
                 {{"T", "new"}},
                 {"leave T " + kKept},
                 1},
        UndoCase{"ReplacedKeptCopyChanged",
                 Outcome(Kind::Replaced),
                 {{"T", "new"}, {kKept, "odd"}},
                 {"leave T " + kKept},
                 1},
        UndoCase{"Identical", Outcome(Kind::Identical), {{"T", "new"}}, {}, 0},
        UndoCase{"Failed", Outcome(Kind::Failed, "the disk is full"), {{"T", "old"}}, {}, 0}),
    [](const ::testing::TestParamInfo<UndoCase>& row) { return std::string(row.param.name); });

// --- Two installations over the same files ---

// Installs the files into the tree as an installation does, and records it.
InstallationRecord Install(const std::string& id, const Tree& files, Tree& tree) {
    std::vector<RecordLine> lines;
    for (const auto& [target, bytes] : files) {
        // Starts as Created and changes only if the target is already in the tree.
        RecordLine line{Kind::Created, target, ContentOf(bytes), {}, {}, {}};
        const auto found = tree.find(target);
        // Equal bytes count as Identical and get no kept copy, because overwriting them loses
        // nothing.
        if (found != tree.end() && found->second == bytes) {
            line.kind = Kind::Identical;
        } else if (found != tree.end()) {
            line.kind = Kind::Replaced;
            line.kept = KeptPathFor(id, target);
            line.keptContent = ContentOf(found->second);
            // The old bytes have to be copied before the target is overwritten below. Adding this
            // entry does not disturb the iterator, as insertions leave iterators of a std::map
            // valid.
            tree[line.kept] = found->second;
        }
        tree[target] = bytes;
        lines.push_back(line);
    }
    return RecordOf(id, RecordState::Complete, lines);
}

struct TwoCase {
    const char* name;
    // The content of T before either installation, or empty when T did not exist yet.
    std::optional<std::string> original;
    std::string first;
    std::string second;
};

void PrintTo(const TwoCase& row, std::ostream* out) {
    *out << row.name;
}

class TwoInstallations : public ::testing::TestWithParam<TwoCase> {
  protected:
    // The shared target T, with one file only the first writes and one only the second.
    void SetUp() override {
        // Without an original the entry must stay absent, since an empty file would make the first
        // installation a replacement.
        if (GetParam().original) {
            tree_["T"] = *GetParam().original;
        }
        tree_["untouched"] = "u";
        // Taken before the first installation, so it holds no kept copies. Comparing with it at
        // the end also shows that none were left behind.
        before_ = tree_;
        first_ = Install("20261221T070438Z-001", {{"T", GetParam().first}, {"A", "a"}}, tree_);
        // Writes the target as "t" while the first wrote "T". The tree's order treats both as one
        // path, so the cases also cover records that spell a target differently.
        second_ = Install("20261221T070439Z-001", {{"t", GetParam().second}, {"B", "b"}}, tree_);
    }

    // Plans against the tree as it is now and requires that nothing is left, so each undo in these
    // tests has to be complete.
    void Undo(const InstallationRecord& record) {
        const auto actions = PlanUndo(record, Observe(tree_));
        EXPECT_EQ(StatusOf(actions), 0) << ::testing::PrintToString(Steps(actions));
        CarryOut(actions, tree_);
    }

    Tree tree_;
    Tree before_;
    InstallationRecord first_;
    InstallationRecord second_;
};

// In this order no hand-over is needed: undoing the second puts back exactly the content the first
// one recorded as installed.
TEST_P(TwoInstallations, UndoneLatestFirstGiveBackTheTree) {
    Undo(second_);
    Undo(first_);
    EXPECT_EQ(tree_, before_);
}

// The first cannot simply be undone here, because T may hold the second's bytes. HandOverTargets
// first moves T into the later record, so that undoing the earlier one no longer touches it.
TEST_P(TwoInstallations, UndoneEarliestFirstGiveBackTheTree) {
    const HandOver handOver = HandOverTargets(first_, second_);
    // Carried out before the undo, so that both records returned by the hand-over match the files
    // in the tree.
    CarryOut(handOver.actions, tree_);
    Undo(handOver.earlier);
    // What the second installed stays as it is.
    EXPECT_EQ(Verify({handOver.later}, Observe(tree_)), std::vector<Problem>{});
    EXPECT_EQ(tree_.at("t"), GetParam().second);
    // Only the first installed A, so A was not handed over and goes away with the first undo.
    EXPECT_EQ(tree_.count("A"), 0U);
    Undo(handOver.later);
    EXPECT_EQ(tree_, before_);
}

// Plans the hand-over again, once from the old later record and once from the new one, with the
// files already changed. Both must give the same two records, so a second run after a crash is
// harmless.
TEST_P(TwoInstallations, HandOverRunAgainAfterACrashGivesTheSame) {
    const HandOver handOver = HandOverTargets(first_, second_);
    CarryOut(handOver.actions, tree_);
    // Died before the later record was rewritten, or after.
    for (const InstallationRecord& later : {second_, handOver.later}) {
        const HandOver again = HandOverTargets(first_, later);
        EXPECT_EQ(again.later, handOver.later);
        EXPECT_EQ(again.earlier, handOver.earlier);
        CarryOut(again.actions, tree_);
    }
    Undo(handOver.earlier);
    Undo(handOver.later);
    EXPECT_EQ(tree_, before_);
}

// Each name tells what the first and then the second installation did to T. In
// "ReplacedThenReplaced" T goes from "o" to "x" to "y". Undone earliest first, it must still come
// back to "o", although the second installation itself kept "x".
INSTANTIATE_TEST_SUITE_P(Cases, TwoInstallations,
                         ::testing::Values(TwoCase{"CreatedThenIdentical", std::nullopt, "x", "x"},
                                           TwoCase{"CreatedThenReplaced", std::nullopt, "x", "y"},
                                           TwoCase{"IdenticalThenReplaced", "o", "o", "x"},
                                           TwoCase{"ReplacedThenIdentical", "o", "x", "x"},
                                           TwoCase{"ReplacedThenReplaced", "o", "x", "y"},
                                           TwoCase{"ReplacedThenPutBack", "o", "x", "o"},
                                           TwoCase{"IdenticalThenIdentical", "o", "o", "o"}),
                         [](const ::testing::TestParamInfo<TwoCase>& row) {
                             return std::string(row.param.name);
                         });

// T goes from "o" to "x" to "y", so the first kept "o" and the second kept "x".
TEST(HandOver, TakesEachTargetFromTheEarlierOne) {
    Tree tree{{"T", "o"}};
    const InstallationRecord first = Install("20261221T070438Z-001", {{"T", "x"}}, tree);
    const InstallationRecord second = Install("20261221T070439Z-001", {{"T", "y"}}, tree);
    const HandOver handOver = HandOverTargets(first, second);
    // T was the first record's only line, so handing it over leaves that record without lines.
    EXPECT_TRUE(handOver.earlier.lines.empty());
    ASSERT_EQ(handOver.later.lines.size(), 1U);
    // The later record now points to the first one's kept copy, which holds the content from
    // before both installations.
    EXPECT_EQ(handOver.later.lines[0].kept, first.lines[0].kept);
    EXPECT_EQ(handOver.later.lines[0].keptContent, ContentOf("o"));
    // The second's own copy holds "x", which no record would restore any more, so it is deleted.
    // The first's copy must not be, as the later record now relies on it.
    EXPECT_EQ(Steps(handOver.actions),
              std::vector<std::string>{"delete kept T " + second.lines[0].kept});
}

// --- Verify ---

TEST(Verify, NamesEachChangedOrMissingFileAgainstTheNewestRecord) {
    Tree tree{{"T", "o"}, {"R", "o"}};
    const InstallationRecord first =
        Install("20261221T070438Z-001", {{"T", "x"}, {"C", "c"}, {"R", "r"}}, tree);
    const InstallationRecord second = Install("20261221T070439Z-001", {{"T", "y"}}, tree);
    // Its file U is not in the tree. No problem may be reported for it, because a record already
    // undone no longer promises anything.
    const InstallationRecord undone =
        RecordOf("20261221T070440Z-001", RecordState::Undone,
                 {RecordLine{Kind::Created, "U", ContentOf("u"), {}, {}, {}}});
    // T holds "y" although the first record says "x". That is no problem, as only the newest
    // record that names a target counts for it.
    EXPECT_EQ(Verify({first, second, undone}, Observe(tree)), std::vector<Problem>{});

    tree.erase("C");
    tree["R"] = "mine";
    // Kept copies are checked for both records, also the first one's copy of T, because an undo
    // needs each of them. Here one is changed and the other removed, to get both messages.
    const std::string firstKept = KeptPathFor(first.id, "T");
    const std::string secondKept = KeptPathFor(second.id, "T");
    tree.erase(secondKept);
    tree[firstKept] = "odd";
    // The order counts in this comparison: installed files come first, then kept copies. The first
    // record's copy of R is intact, so it is not named.
    EXPECT_EQ(Verify({first, second, undone}, Observe(tree)),
              (std::vector<Problem>{{"C", "the file is missing"},
                                    {"R", "the file has changed"},
                                    {firstKept, "the kept copy of T has changed"},
                                    {secondKept, "the kept copy of T is missing"}}));
}

}  // namespace
}  // namespace cg::testing
