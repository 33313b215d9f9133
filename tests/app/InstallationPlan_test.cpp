#include "app/InstallationPlan.h"

#include <gtest/gtest.h>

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
                                                    {"P5TPLACE.TXT", EntryKind::File}},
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

}  // namespace
}  // namespace cg::testing
