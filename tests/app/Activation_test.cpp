#include <gtest/gtest.h>

#include "tests/support/FormHarness.h"

namespace cg::testing {
namespace {

const Text kNotice =
    "The R rated characters shown are an extension of Character Group 2.\r\n\r\n"
    "The R rated characters in this file can be installed now, but they will not be available "
    "until the Main Character Group for these characters is installed.  \r\n\r\n"
    "Character Group 2 is available on our site at https://x/";

TEST(UnattendedMode, InstallsAtOnceAndEndsBeforeTheRestOfActivation) {
    FormHarness h;
    h.AddGame();
    h.AddPackFiles({"P5tPlace.txt", "P5bFull.bmp", "abcx5.tlk"});
    h.files.AddFile("/packs/group/opponent2.dta", OpponentFileBytes({1, 1, 1, 1}));
    h.process.commandLine = "/cgi";
    EXPECT_EQ(h.Start(), 0);
    EXPECT_TRUE(h.module.unattended);
    EXPECT_TRUE(h.files.FileExists("C:\\Games\\Brasmoor\\Data\\opponent2.dta"));
    EXPECT_FALSE(h.Window().Visible());
    for (LabelControl* label : h.Form().lbl_Universal) {
        EXPECT_FALSE(label->Visible());
    }
    EXPECT_FALSE(h.Form().fxi_logo0->Visible());
    EXPECT_EQ(h.Form().Label1->Caption(), "Brasmoor Character Group Installer");
    EXPECT_TRUE(h.desktop.messages.empty());
}

TEST(UnattendedMode, RunsEvenWhenTheButtonWasDisabledAndKeepsGroupZero) {
    FormHarness h;
    h.AddGame();
    h.files.AddFile("/packs/group/opponent0.dta", OpponentFileBytes({0}));
    h.process.commandLine = "/cgi";
    EXPECT_EQ(h.Start(), 0);
    EXPECT_EQ(h.module.groupNumber, 0);
    EXPECT_TRUE(h.files.FileExists("C:\\Games\\Brasmoor\\Data\\opponent0.dta"));
    ASSERT_EQ(h.desktop.messages.size(), 1u);  // the missing place files
}

TEST(UnattendedMode, OnlyTheExactArgumentSelectsIt) {
    for (const Text commandLine : {"/CGI", "/cgi x", " /cgi", "cgi"}) {
        FormHarness h;
        h.AddGame();
        h.AddPackFiles({"P5tPlace.txt", "opponent2.dta"});
        h.process.commandLine = commandLine;
        EXPECT_EQ(h.Start(), std::nullopt) << commandLine;
        EXPECT_FALSE(h.module.unattended);
        EXPECT_TRUE(h.files.copies.empty());
        EXPECT_TRUE(h.Form().fxi_logo0->Visible());
    }
}

TEST(UniversalLabels, FollowTheOpponentFile) {
    FormHarness h;
    h.AddPackFiles({"P5tPlace.txt", "P8tPlace.txt"});
    h.files.AddFile("/packs/group/opponent2.dta", OpponentFileBytes({1, 0, 1, 2}));
    EXPECT_EQ(h.Start(), std::nullopt);
    const bool expected[] = {true, false, true, false};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(h.Form().lbl_Universal[k]->Visible(), expected[k]) << k;
        // The portrait under the label says so too.
        EXPECT_EQ(h.Form().fxi_character[k]->Description(), expected[k] ? "universal" : "") << k;
    }
    EXPECT_TRUE(h.Form().fxi_logo0->Visible());
    EXPECT_EQ(h.Form().fle_characterGroup.Pattern(), "*.*");
}

TEST(UniversalLabels, GroupZeroReadsGroupOne) {
    FormHarness h;
    h.files.AddFile("/packs/group/opponent1.dta", OpponentFileBytes({0, 1}));
    EXPECT_EQ(h.Start(), std::nullopt);
    EXPECT_EQ(h.module.groupNumber, 1);
    EXPECT_TRUE(h.Form().lbl_Universal[1]->Visible());
}

TEST(RRatedNotice, NoMarkedNameLeavesTheTitleAlone) {
    FormHarness h;
    h.AddPackFiles({"P5tPlace.txt", "abcd5.tlk", "x.wav"});
    EXPECT_EQ(h.Start(), std::nullopt);
    EXPECT_EQ(h.Form().Label1->Caption(), "Brasmoor Character Group Installer");
    EXPECT_TRUE(h.desktop.messages.empty());
}

TEST(RRatedNotice, MainGroupInstalledRetitlesWithoutNotice) {
    FormHarness h;
    h.AddPackFiles({"P5tPlace.txt", "P5bFull.bmp", "P6tPlace.txt", "P6bFull.bmp", "abcx5.tlk"});
    h.files.AddFile("C:\\Games\\Brasmoor\\P2\\Pics\\P2bfull.bmp");
    EXPECT_EQ(h.Start(), std::nullopt);
    EXPECT_EQ(h.module.lastSlot, 2);
    EXPECT_EQ(h.Form().Label1->Caption(), "Brasmoor Character Group (R) Installer");
    EXPECT_TRUE(h.desktop.messages.empty());
}

TEST(RRatedNotice, MainGroupMissingShowsTheNoticeOnce) {
    FormHarness h;
    h.AddPackFiles({"P5tPlace.txt", "P5bFull.bmp", "ABCX5.TLK", "zzzzzx.bmp"});
    EXPECT_EQ(h.Start(), std::nullopt);
    EXPECT_EQ(h.Form().Label1->Caption(), "Brasmoor Character Group (R) Installer");
    ASSERT_EQ(h.desktop.messages.size(), 1u);
    EXPECT_EQ(h.desktop.messages[0].text, kNotice);
    EXPECT_EQ(h.desktop.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(h.desktop.messages[0].caption, "Brasmoor");
}

TEST(RRatedNotice, NoPortraitTestsSlotZero) {
    FormHarness h;
    h.AddPackFiles({"P5tPlace.txt", "abcx5.tlk"});
    h.files.AddFile("C:\\Games\\Brasmoor\\P0\\Pics\\P0bfull.bmp");
    EXPECT_EQ(h.Start(), std::nullopt);
    EXPECT_EQ(h.module.lastSlot, 0);
    EXPECT_TRUE(h.desktop.messages.empty());
}

TEST(RRatedNotice, ShortNamesCarryNoMark) {
    FormHarness h;
    h.AddPackFiles({"P5tPlace.txt", "x", "x.a", "xxxxx"});
    EXPECT_EQ(h.Start(), std::nullopt);
    EXPECT_EQ(h.Form().Label1->Caption(), "Brasmoor Character Group Installer");
}

}  // namespace
}  // namespace cg::testing
