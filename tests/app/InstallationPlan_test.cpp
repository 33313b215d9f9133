#include "app/InstallationPlan.h"

#include <gtest/gtest.h>

#include "app/Installation.h"
#include "tests/support/FakeFileSystem.h"

namespace cg::testing {
namespace {

const Text kGame = "C:\\Games\\Brasmoor\\";

std::vector<InstallStep> CopiesInto(const InstallationPlan& plan, const Text& directory) {
    std::vector<InstallStep> copies;
    for (const InstallStep& step : plan.steps) {
        if (step.action == InstallStep::Action::Copy && step.directory == kGame + directory) {
            copies.push_back(step);
        }
    }
    return copies;
}

TEST(InstallationPlan, NamesThatDifferOnlyInCaseInstallTheFirstInListOrder) {
    const InstallationPlan plan = PlanInstallation({{"GREET5.TLK", EntryKind::File},
                                                    {"Greet5.tlk", EntryKind::File},
                                                    {"greet5.tlk", EntryKind::File},
                                                    {"OPPONENT2.DTA", EntryKind::File},
                                                    {"opponent2.dta", EntryKind::File},
                                                    {"p5tplace.txt", EntryKind::File},
                                                    {"P5TPLACE.TXT", EntryKind::File},
                                                    // Every letter, as Wine and Windows see them.
                                                    {"Ärger.wav", EntryKind::File},
                                                    {"ärger.WAV", EntryKind::File},
                                                    {"Σοφία.wav", EntryKind::File},
                                                    {"ΣΟΦΊΑ.wav", EntryKind::File}},
                                                   2, kGame);
    const Text sameName = "another pack file has the same name in other case";
    const auto talk = CopiesInto(plan, "p5\\Text");
    ASSERT_EQ(talk.size(), 3u);
    EXPECT_EQ(talk[0].source, "GREET5.TLK");
    EXPECT_EQ(talk[0].skipReason, "");
    for (const std::size_t i : {1u, 2u}) {
        EXPECT_EQ(talk[i].skipReason, sameName) << i;
        // Counted as before, so the progress moves as it always did.
        EXPECT_TRUE(talk[i].counted) << i;
    }
    const auto data = CopiesInto(plan, "Data");
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].source, "OPPONENT2.DTA");
    EXPECT_EQ(data[0].target, "opponent2.dta");
    EXPECT_EQ(data[1].skipReason, sameName);
    const auto place = CopiesInto(plan, "p5\\Pos");
    ASSERT_EQ(place.size(), 2u);
    EXPECT_EQ(place[0].target, "p5TPlace.txt");
    EXPECT_EQ(place[0].skipReason, "");
    EXPECT_EQ(place[1].skipReason, sameName);
    const auto waves = CopiesInto(plan, "Wave");
    ASSERT_EQ(waves.size(), 4u);
    for (const std::size_t i : {0u, 2u}) {
        EXPECT_EQ(waves[i].skipReason, "") << waves[i].source;
        EXPECT_EQ(waves[i + 1].skipReason, sameName) << waves[i + 1].source;
    }
}

TEST(InstallationPlan, EntriesThatAreNoFilesAreRefusedOnlyUnderInstalledNames) {
    const InstallationPlan plan = PlanInstallation({{"Drums.wav", EntryKind::Other},
                                                    {"Extra.wav", EntryKind::Directory},
                                                    {"p5Env.bmp", EntryKind::LinkOutside},
                                                    {"readme.txt", EntryKind::LinkOutside},
                                                    {"Thunder.wav", EntryKind::File}},
                                                   2, kGame);
    EXPECT_EQ(plan.refused, (std::vector<RefusedEntry>{{"p5Env.bmp", "it links outside the pack"},
                                                       {"Drums.wav", "it is not a regular file"}}));
    const auto waves = CopiesInto(plan, "Wave");
    ASSERT_EQ(waves.size(), 1u);
    EXPECT_EQ(waves[0].source, "Thunder.wav");
}

TEST(InstallationPlan, EveryPlayerGetsItsDirectoriesAndAYieldAfterItsPlaceFile) {
    const InstallationPlan plan = PlanInstallation({}, 3, kGame);
    std::vector<Text> made;
    std::size_t yields = 0;
    for (const InstallStep& step : plan.steps) {
        if (step.action == InstallStep::Action::MakeDirectory) {
            made.push_back(step.directory.substr(kGame.size()));
        } else if (step.action == InstallStep::Action::Yield) {
            ++yields;
            EXPECT_EQ(made.back().substr(made.back().find('\\')), "\\Pos");
        }
    }
    EXPECT_EQ(yields, 4u);
    ASSERT_EQ(made.size(), 21u);
    EXPECT_EQ(made[0], "Data");
    EXPECT_EQ(made[1], "p9");
    EXPECT_EQ(made[20], "p12\\Voice");
}

TEST(CarryingOutAPlan, TellsWhatBecameOfEveryFile) {
    FakeFileSystem files;
    files.AddDirectory(kGame + "Wave");
    files.AddFile(kGame + "Wave\\Old.wav", "before");
    for (const char* name : {"opponent2.dta", "Old.wav", "New.wav", "Lost.wav"}) {
        files.AddFile(Text("/pack/") + name, name);
    }
    files.copyFailures[FakeFileSystem::Key(kGame + "Wave\\Lost.wav")] =
        std::make_error_code(std::errc::no_space_on_device);
    InstallationPlan plan = PlanInstallation({{"Lost.wav", EntryKind::File},
                                              {"New.wav", EntryKind::File},
                                              {"Old.wav", EntryKind::File},
                                              {"opponent2.dta", EntryKind::File},
                                              {"Hum.wav", EntryKind::Other},
                                              {"x\\y.wav", EntryKind::File}},
                                             2, kGame);
    int counted = 0;
    int yields = 0;
    RecordStore store(files, files, kGame);
    InstallationJournal journal(store, files, kGame, {});
    const InstallationResult result =
        Installation(files, files, journal, plan, "/pack/", kGame, kCopyThreads)
            .CarryOut({[&] { ++counted; }, [&] { ++yields; }, {}});

    using Outcome = FileResult::Outcome;
    const std::vector<std::tuple<Text, Outcome, Text>> expected = {
        {"opponent2.dta", Outcome::Installed, ""},
        {"Lost.wav", Outcome::Failed,
         std::make_error_code(std::errc::no_space_on_device).message()},
        {"New.wav", Outcome::Installed, ""},
        {"Old.wav", Outcome::Replaced, ""},
        {"x\\y.wav", Outcome::Skipped, "its name cannot be used as a file name here"},
        {"Hum.wav", Outcome::Skipped, "it is not a regular file"},
    };
    std::vector<std::tuple<Text, Outcome, Text>> told;
    for (const FileResult& file : result.files) {
        told.emplace_back(file.name, file.outcome, file.reason);
    }
    EXPECT_EQ(told, expected);
    EXPECT_EQ(counted, 4);
    EXPECT_EQ(yields, 4);
    EXPECT_EQ(files.Contents(kGame + "Wave\\Old.wav"), "Old.wav");
    EXPECT_FALSE(result.Complete());
    EXPECT_EQ(result.NotInstalled().size(), 3u);
}

}  // namespace
}  // namespace cg::testing
