#include "record/InstallationRecord.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <variant>

#include "tests/record/RecordTesting.h"

namespace cg::testing {
namespace {

using namespace std::chrono;
using Kind = RecordLine::Kind;

// Fills just the fields that the kind carries, so a line built here compares equal after a round
// trip. Creating and Folder get nothing beyond their target.
RecordLine Line(Kind kind, std::string target) {
    RecordLine line;
    line.kind = kind;
    line.target = std::move(target);
    if (kind == Kind::Created || kind == Kind::Replaced || kind == Kind::Identical) {
        line.content = ContentOf("new");
    }
    // Both kinds get the same kept path and content for a target, which lets a Replaced line match
    // the Replacing line announced before it.
    if (kind == Kind::Replacing || kind == Kind::Replaced) {
        line.kept = KeptPathFor("20261221T070438Z-001", line.target);
        line.keptContent = ContentOf("old");
    }
    if (kind == Kind::Failed) {
        line.reason = "the disk is full";
    }
    return line;
}

InstallationRecord SampleWithoutIdentities(RecordState state = RecordState::Complete) {
    InstallationRecord record;
    record.id = "20261221T070438Z-001";
    record.state = state;
    record.when = At(2026, 12, 21, 7, 4, 38);
    record.program = "cginstall 0.1.0";
    record.pack = "C:\\Packs\\Knights of Ash";
    record.group = 3;
    record.lines = {Line(Kind::Created, "p9\\p9tPlace.txt"),
                    Line(Kind::Replaced, "Data\\wave1.wav"),
                    Line(Kind::Identical, "p9\\p9bFull.bmp"), Line(Kind::Failed, "Wave\\p9a.wav"),
                    Line(Kind::Folder, "p9")};
    return record;
}

InstallationRecord Sample(RecordState state = RecordState::Complete) {
    InstallationRecord record = SampleWithoutIdentities(state);
    record.lines[0].identity = "2049:1311:1767546000.5:1767546000.5";
    return record;
}

// Turns a read error into a test failure with its line and reason, then returns an empty record.
// The failure is not fatal, so the caller's comparison still runs and fails too.
InstallationRecord Read(std::string_view text) {
    auto read = ReadRecord(text);
    if (const auto* error = std::get_if<RecordError>(&read)) {
        ADD_FAILURE() << "line " << error->line << ": " << error->what;
        return {};
    }
    return std::get<InstallationRecord>(read);
}

TEST(InstallationRecord, IsPlainTextAPlayerCanRead) {
    const std::string newHash = HashOf("new").Hex();
    const std::string oldHash = HashOf("old").Hex();
    // The whole text is spelled out because it is the format on disk. Sizes are 3 since "new" and
    // "old" have three bytes. Created, replaced and identical lines end with the identity or "-",
    // while failed and folder lines have no such field.
    EXPECT_EQ(WriteRecord(Sample()),
              "cginstall installation record\n"
              "format: 2\n"
              "id: 20261221T070438Z-001\n"
              "state: complete\n"
              "when: 2026-12-21T07:04:38Z\n"
              "program: cginstall 0.1.0\n"
              "pack: C:\\Packs\\Knights of Ash\n"
              "group: 3\n"
              "\n"
              "created\tp9\\p9tPlace.txt\t3\t" +
                  newHash +
                  "\t2049:1311:1767546000.5:1767546000.5\n"
                  "replaced\tData\\wave1.wav\t3\t" +
                  newHash + "\t.cginstall\\kept\\20261221T070438Z-001\\Data\\wave1.wav\t3\t" +
                  oldHash +
                  "\t-\n"
                  "identical\tp9\\p9bFull.bmp\t3\t" +
                  newHash +
                  "\t-\n"
                  "failed\tWave\\p9a.wav\tthe disk is full\n"
                  "folder\tp9\n");
}

// Written before the identities, a record reads with none known: its targets are read.
TEST(InstallationRecord, TheFirstFormatStillReads) {
    // No line here has an identity, so each identity field is written as "-" and the loop below
    // can find them all.
    std::string text = WriteRecord(SampleWithoutIdentities());
    text.replace(text.find("format: 2"), 9, "format: 1");
    // Kept with the first format's header but the second format's fields, a mix that must be
    // refused.
    const std::string withIdentities = text;
    // Erases the tab and the dash but leaves the line end, so each round removes one match and the
    // loop stops once none is left.
    for (std::size_t at; (at = text.find("\t-\n")) != std::string::npos;) {
        text.erase(at, 2);
    }
    EXPECT_EQ(Read(text), SampleWithoutIdentities());
    EXPECT_TRUE(std::holds_alternative<RecordError>(ReadRecord(withIdentities)));
}

TEST(InstallationRecord, EveryStateAndKindReadsBack) {
    // The state in progress is left out here: the sample's created and replaced lines have no
    // intent before them, which a journal does not allow.
    for (const RecordState state :
         {RecordState::Complete, RecordState::Undoing, RecordState::Undone}) {
        const InstallationRecord record = Sample(state);
        EXPECT_EQ(Read(WriteRecord(record)), record);
    }
    InstallationRecord journal = Sample(RecordState::InProgress);
    // Shows three courses side by side: "a" is announced and done, "b" is announced and still
    // open, and "c" is announced and failed. The outcome of "a" comes after the intent of "b", so
    // the two need not be neighbours.
    journal.lines = {Line(Kind::Creating, "a"), Line(Kind::Replacing, "b"),
                     Line(Kind::Created, "a"), Line(Kind::Replacing, "c"), Line(Kind::Failed, "c")};
    EXPECT_EQ(Read(WriteRecord(journal)), journal);
}

struct OddText {
    const char* name;
    std::string text;
    // As the record writes it.
    std::string written;
};

// GoogleTest finds this overload by argument type and prints the name in its messages instead of
// the raw bytes of the row.
void PrintTo(const OddText& row, std::ostream* out) {
    *out << row.name;
}

class OddTexts : public ::testing::TestWithParam<OddText> {};

// Puts the text into the pack, the program, the targets and the reason, and through the first
// target into a kept path as well.
TEST_P(OddTexts, AreEscapedOnOneLineAndReadBack) {
    InstallationRecord record = Sample();
    record.pack = "pack " + GetParam().text;
    record.program = GetParam().text;
    // The "x" in the second target keeps the two apart, since a second line for the same target
    // would be refused in a finished record.
    record.lines = {Line(Kind::Replaced, "p9\\" + GetParam().text),
                    Line(Kind::Failed, "p9\\x" + GetParam().text)};
    record.lines[1].reason = GetParam().text;
    const std::string text = WriteRecord(record);
    // The line ends on both sides pin the whole line, so a lost leading or trailing space would be
    // noticed.
    EXPECT_NE(text.find("\nprogram: " + GetParam().written + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nfailed\tp9\\x" + GetParam().written + '\t' + GetParam().written + '\n'),
              std::string::npos)
        << text;
    EXPECT_EQ(Read(text), record);
}

// A byte that needs escaping becomes "%" and two upper-case hex digits: a tab is "%09". The
// percent sign is escaped too, so "100%25" is written "100%2525" and reads back unchanged. Valid
// UTF-8 stays as it is, while stray bytes such as E9 become "%E9". The Nul case gives its length,
// because the literal alone would end at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, OddTexts,
    ::testing::Values(
        OddText{"Spaces", " two  spaces ", " two  spaces "}, OddText{"Tab", "a\tb", "a%09b"},
        OddText{"LineEnds", "a\nb\r\n", "a%0Ab%0D%0A"}, OddText{"Percent", "100%25", "100%2525"},
        OddText{"Nul", std::string("a\0b", 3), "a%00b"}, OddText{"Delete", "a\x7F", "a%7F"},
        OddText{"Utf8", "Ch\xC3\xA2teau \xE6\x97\xA5", "Ch\xC3\xA2teau \xE6\x97\xA5"},
        OddText{"NotUtf8", "\xE9t\xE9 \xC3", "%E9t%E9 %C3"}, OddText{"Backslash", "a\\b", "a\\b"}),
    [](const ::testing::TestParamInfo<OddText>& row) { return std::string(row.param.name); });

// Each case changes one thing in the text of the sample record.
struct BadText {
    // Becomes part of the test's name, so it must be unique in the suite and made of letters and
    // digits.
    const char* name;
    // Only the first match in the text is changed, so this has to be long enough to hit the
    // intended place.
    std::string from;
    std::string to;
    // Where the reader must report the error, counted from 1.
    int line;
};

void PrintTo(const BadText& row, std::ostream* out) {
    *out << row.name;
}

// Fails the test when the text to change is not there. Otherwise a case could go on with an
// unchanged record after the sample was edited, and prove nothing.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A record's first lines tell its state: the records in progress are found unread.
TEST(InstallationRecord, TheHeadAloneTellsTheState) {
    for (const RecordState state : {RecordState::InProgress, RecordState::Complete,
                                    RecordState::Undoing, RecordState::Undone}) {
        const std::string text = WriteRecord(Sample(state));
        // For a complete record the state line ends at byte 81, so 90 bytes hold it whole and stop
        // inside the next line.
        EXPECT_EQ(StateInRecordHead(text.substr(0, 90)), state);
        EXPECT_EQ(StateInRecordHead(text), state);
    }
    const std::string text = WriteRecord(Sample());
    // The number 4294967298 is 2^32 + 2, which would pass for format 2 if it were cut to 32 bits.
    // The last pair removes the line end after the state, so the state runs into the next line and
    // is not accepted.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"cginstall installation record", "cginstall record"},
             {"format: 2", "format: 3"},
             {"format: 2", "format: 4294967298"},
             {"Z-001", "Z-000"},
             {"state: complete", "state: done"},
             {"state: complete\n", "state: complete"}}) {
        EXPECT_EQ(StateInRecordHead(Replaced(text, from, to)), std::nullopt) << to;
    }
    EXPECT_EQ(StateInRecordHead(text.substr(0, 60)), std::nullopt);
}

class BadTexts : public ::testing::TestWithParam<BadText> {};

TEST_P(BadTexts, AreRefusedAtTheirLine) {
    const auto read = ReadRecord(Replaced(WriteRecord(Sample()), GetParam().from, GetParam().to));
    // Has to be an ASSERT: std::get below would throw if the text had been read as a record.
    ASSERT_TRUE(std::holds_alternative<RecordError>(read));
    const auto& error = std::get<RecordError>(read);
    EXPECT_EQ(error.line, GetParam().line) << error.what;
    EXPECT_FALSE(error.what.empty());
}

const std::string kHash = HashOf("new").Hex();

INSTANTIATE_TEST_SUITE_P(
    Cases, BadTexts,
    ::testing::Values(
        BadText{"Title", "cginstall installation record", "cginstall record", 1},
        BadText{"NewerFormat", "format: 2", "format: 3", 2},
        BadText{"FormatZero", "format: 2", "format: 0", 2},
        BadText{"FormatBeyondAnInt", "format: 2", "format: 4294967298", 2},
        BadText{"FormatLeadingZero", "format: 2", "format: 02", 2},
        BadText{"NoIdentity", "\t-\nidentical", "\nidentical", 11},
        BadText{"EmptyIdentity", "\t-\nidentical", "\t\nidentical", 11},
        BadText{"IdCounterZero", "Z-001", "Z-000", 3},
        BadText{"IdNoDate", "id: 20261221", "id: 20261321", 3},
        BadText{"IdShort", "Z-001", "Z-01", 3},
        BadText{"State", "state: complete", "state: done", 4},
        BadText{"StateCase", "state: complete", "state: Complete", 4},
        BadText{"NoDay", "when: 2026-12-21", "when: 2026-02-29", 5},
        BadText{"LeapDay", "when: 2026-12-21", "when: 2100-02-29", 5},
        BadText{"Hour", "T07:04:38Z", "T24:04:38Z", 5},
        BadText{"NotUtc", "T07:04:38Z", "T07:04:38+01", 5},
        BadText{"NoProgram", "program: cginstall 0.1.0", "program: ", 6},
        BadText{"RawTabInProgram", "cginstall 0.1.0", "cginstall\t0.1.0", 6},
        BadText{"LowerEscape", "Knights of Ash", "Knights%2fof Ash", 7},
        BadText{"NeedlessEscape", "Knights of Ash", "Knights%20of Ash", 7},
        BadText{"CutEscape", "Knights of Ash", "Knights of Ash%4", 7},
        BadText{"GroupZero", "group: 3", "group: 0", 8},
        BadText{"GroupTwoDigits", "group: 3", "group: 10", 8},
        BadText{"NoBlankLine", "group: 3\n\n", "group: 3\nx\n", 9},
        BadText{"UnknownKind", "identical\t", "same\t", 12},
        BadText{"TooManyFields", "\tthe disk is full", "\tthe disk\tis full", 13},
        BadText{"SizeNotNumber", "p9tPlace.txt\t3\t", "p9tPlace.txt\tthree\t", 10},
        BadText{"SizeLeadingZero", "p9tPlace.txt\t3\t", "p9tPlace.txt\t03\t", 10},
        BadText{"SizeTooLarge", "p9tPlace.txt\t3\t", "p9tPlace.txt\t18446744073709551616\t", 10},
        BadText{"HashUpperCase", "p9tPlace.txt\t3\t" + kHash,
                "p9tPlace.txt\t3\t" + HashOf("x").Hex().replace(0, 1, "A"), 10},
        BadText{"HashShort", "p9tPlace.txt\t3\t" + kHash, "p9tPlace.txt\t3\t" + kHash.substr(1),
                10},
        BadText{"TargetUp", "created\tp9\\", "created\t..\\", 10},
        BadText{"TargetDot", "created\tp9\\", "created\t.\\", 10},
        BadText{"TargetRooted", "created\tp9\\", "created\t\\p9\\", 10},
        BadText{"TargetDrive", "created\tp9\\", "created\tC:\\", 10},
        BadText{"TargetEmptyName", "created\tp9\\", "created\tp9\\\\", 10},
        BadText{"TargetSlash", "created\tp9\\", "created\tp9/", 10},
        BadText{"TargetInOurFolder", "created\tp9\\", "created\t.CGINSTALL\\", 10},
        BadText{"KeptOutsideOurFolder", "\t.cginstall\\kept\\", "\t.cginstall\\records\\", 11},
        BadText{"KeptIsTheFolder", "\t.cginstall\\kept\\20261221T070438Z-001\\Data\\wave1.wav",
                "\t.cginstall\\kept", 11},
        BadText{"IntentWhenFinished", "created\tp9", "creating\tp9", 10},
        BadText{"SecondLineForTarget", "p9\\p9bFull.bmp", "P9\\P9TPLACE.TXT", 12},
        BadText{"NoLineEnd", "is full\n", "is full", 13}),
    [](const ::testing::TestParamInfo<BadText>& row) { return std::string(row.param.name); });

// Each case is the lines of a record in progress, one of them out of place.
struct BadJournal {
    const char* name;
    // The line out of place must come last, because the test works out the expected error line
    // from the number of lines.
    std::vector<RecordLine> lines;
};

void PrintTo(const BadJournal& row, std::ostream* out) {
    *out << row.name;
}

class BadJournals : public ::testing::TestWithParam<BadJournal> {};

TEST_P(BadJournals, AreRefusedAtTheLineOutOfPlace) {
    InstallationRecord journal = Sample(RecordState::InProgress);
    journal.lines = GetParam().lines;
    // The writer does not check the order of lines, so a bad journal can be built with it and only
    // the reader refuses it.
    const auto read = ReadRecord(WriteRecord(journal));
    ASSERT_TRUE(std::holds_alternative<RecordError>(read));
    EXPECT_EQ(std::get<RecordError>(read).line, 9 + static_cast<int>(journal.lines.size()));
}

// Changes the kept path by one character, so a Replaced line no longer agrees with its Replacing
// line.
RecordLine KeptElsewhere(RecordLine line) {
    line.kept += "2";
    return line;
}

// Gives a line the kept path of another target, which would make two targets share one kept copy.
RecordLine KeptAs(RecordLine line, const RecordLine& other) {
    line.kept = other.kept;
    return line;
}

// A target takes at most one intent and then one outcome of the fitting kind. Created needs
// Creating, Replaced needs Replacing with the same kept path, and Identical takes no intent at
// all. "SecondIntent" uses "a" and "A" to show that case makes no new target.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadJournals,
    ::testing::Values(
        BadJournal{"CreatedUnannounced", {Line(Kind::Created, "a")}},
        BadJournal{"ReplacedUnannounced", {Line(Kind::Replaced, "a")}},
        BadJournal{"CreatedAfterReplacing", {Line(Kind::Replacing, "a"), Line(Kind::Created, "a")}},
        BadJournal{"ReplacedAfterCreating", {Line(Kind::Creating, "a"), Line(Kind::Replaced, "a")}},
        BadJournal{"ReplacedKeptElsewhere",
                   {Line(Kind::Replacing, "a"), KeptElsewhere(Line(Kind::Replaced, "a"))}},
        BadJournal{"IdenticalAfterIntent", {Line(Kind::Creating, "a"), Line(Kind::Identical, "a")}},
        BadJournal{"SecondIntent", {Line(Kind::Creating, "a"), Line(Kind::Creating, "A")}},
        BadJournal{"IntentAfterOutcome", {Line(Kind::Failed, "a"), Line(Kind::Creating, "a")}},
        BadJournal{"SecondOutcome",
                   {Line(Kind::Creating, "a"), Line(Kind::Created, "a"), Line(Kind::Failed, "a")}},
        BadJournal{"KeptOfAnotherTarget",
                   {Line(Kind::Replacing, "a"),
                    KeptAs(Line(Kind::Replacing, "b"), Line(Kind::Replacing, "a"))}}),
    [](const ::testing::TestParamInfo<BadJournal>& row) { return std::string(row.param.name); });

TEST(InstallationRecord, JournalCutShortInALineReadsWithoutIt) {
    InstallationRecord journal = Sample(RecordState::InProgress);
    journal.lines = {Line(Kind::Creating, "a")};
    const std::string whole = WriteRecord(journal);
    const std::string next = WriteRecordLine(Line(Kind::Created, "a"));
    // Tries each length from nothing up to one byte short of the line. Even with only its last
    // byte missing, the line does not count. A finished record cut in the same way is refused
    // instead, as the NoLineEnd case shows.
    for (std::size_t cut = 0; cut < next.size(); ++cut) {
        EXPECT_EQ(Read(whole + next.substr(0, cut)), journal) << "cut at " << cut;
    }
    journal.lines.push_back(Line(Kind::Created, "a"));
    EXPECT_EQ(Read(whole + next), journal);
}

TEST(InstallationRecord, HeaderCutShortIsRefused) {
    const std::string whole = WriteRecord(Sample(RecordState::InProgress));
    // The last cut keeps the line end of the group but not the blank line after it. So the
    // tolerance for a cut journal starts only after the whole header.
    for (const std::size_t cut :
         {std::size_t{0}, std::size_t{10}, whole.find("group"), whole.find("\n\n") + 1}) {
        EXPECT_TRUE(std::holds_alternative<RecordError>(ReadRecord(whole.substr(0, cut))))
            << "cut at " << cut;
    }
}

struct IdCase {
    const char* name;
    std::vector<std::string> existing;
    // Empty when no id can be given because the counter has run out.
    std::optional<std::string> next;
};

void PrintTo(const IdCase& row, std::ostream* out) {
    *out << row.name;
}

class NextIds : public ::testing::TestWithParam<IdCase> {};

// The time is the same for each case, so only the existing names decide the result.
TEST_P(NextIds, SortAfterEveryExistingOne) {
    EXPECT_EQ(NextRecordId(At(2026, 12, 21, 7, 4, 38), GetParam().existing), GetParam().next);
}

// Ids must keep rising even when the clock does not. With 20270101T000000Z-001 present and a clock
// in 2026, the next id keeps the later date and counts on to 002. Names that are not well-formed
// ids, such as one ending in "Z-1", have no say. After 999 there is no next id.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextIds,
    ::testing::Values(
        IdCase{"First", {}, "20261221T070438Z-001"},
        IdCase{"EarlierSecond", {"20261221T070437Z-004"}, "20261221T070438Z-001"},
        IdCase{
            "SameSecond", {"20261221T070438Z-002", "20261221T070438Z-001"}, "20261221T070438Z-003"},
        IdCase{"ClockWentBack", {"20270101T000000Z-001"}, "20270101T000000Z-002"},
        IdCase{"OtherNamesIgnored", {"notes", "20261221T070438Z-1"}, "20261221T070438Z-001"},
        IdCase{"CounterUsedUp", {"20261221T070438Z-999"}, std::nullopt}),
    [](const ::testing::TestParamInfo<IdCase>& row) { return std::string(row.param.name); });

TEST(InstallationRecord, PathsLieInOurFolder) {
    EXPECT_EQ(RecordPath("20261221T070438Z-001"), ".cginstall\\records\\20261221T070438Z-001.txt");
    // The id is a folder of its own in the path, so two installations can keep copies of the same
    // target side by side.
    EXPECT_EQ(KeptPathFor("20261221T070438Z-001", "p9\\a b.bmp"),
              ".cginstall\\kept\\20261221T070438Z-001\\p9\\a b.bmp");
}

}  // namespace
}  // namespace cg::testing
