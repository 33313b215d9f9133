#include "app/frm_characterGroup.h"
#include "pack/PackNaming.h"

#include <gtest/gtest.h>

#include "tests/support/FormHarness.h"

namespace cg::testing {
namespace {

const HeadlessLabel& AsLabel(LabelControl* label) {
    return dynamic_cast<HeadlessLabel&>(*label);
}

TEST(FormCreation, EveryControlIsInItsStateAtCreation) {
    FormHarness h;
    frm_characterGroup& form = h.Form();
    EXPECT_EQ(form.Window().Caption(), "Quillane Character Group Installer");
    EXPECT_FALSE(form.cmd_install->Visible());
    EXPECT_FALSE(form.cmd_end->Visible());
    EXPECT_EQ(form.cmd_install->Caption(), "Install Character Group");
    EXPECT_EQ(form.cmd_end->Caption(), "End");
    const auto& end = dynamic_cast<HeadlessButton&>(*form.cmd_end).Design();
    const auto& install = dynamic_cast<HeadlessButton&>(*form.cmd_install).Design();
    EXPECT_TRUE(end.cancel);
    EXPECT_LT(end.tabIndex, install.tabIndex);
    for (PictureControl* picture : form.fxi_character) {
        EXPECT_FALSE(picture->Visible());
    }
    EXPECT_FALSE(form.fxi_logo0->Visible());
    for (ShapeControl* bar : form.fxi_topStep) {
        EXPECT_FALSE(bar->Visible());
    }
    for (LabelControl* label : form.lbl_Universal) {
        EXPECT_FALSE(label->Visible());
        EXPECT_EQ(label->Caption(), "Universal ");
        EXPECT_EQ(AsLabel(label).Design().font->family, "MS Sans Serif");
    }
    EXPECT_FALSE(form.Label1->Visible());
    EXPECT_EQ(form.Label1->Caption(), "");
    EXPECT_EQ(AsLabel(form.Label1).Design().font->pointSize, 12);
    EXPECT_EQ(AsLabel(form.lbl_Universal[2]).Design().alignment, Alignment::Right);
    EXPECT_FALSE(form.fxs_characterGroup->Visible());
    EXPECT_TRUE(form.fxs_characterGroup->NotifyOnYield());
    EXPECT_EQ(form.progressBar1->Percent(), 0);
    EXPECT_EQ(form.Window().WidthTwips(), 5640);
    EXPECT_EQ(form.Window().HeightTwips(), 4635);
}

struct LoadCase {
    const char* name;
    std::optional<Text> stored;
    Text gameDir;
    Text banner;
};

class FormLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(FormLoad, FindsTheGameAndSaysWhere) {
    FormHarness h;
    h.settings.values.clear();
    if (GetParam().stored) {
        h.settings.Write("Brasmoor", "Settings", "Program Path", *GetParam().stored);
    }
    h.Form().Form_Load();
    EXPECT_EQ(h.Form().gameTitle, "Brasmoor");
    EXPECT_EQ(h.Form().gameDir, GetParam().gameDir);
    EXPECT_EQ(h.Form().fxs_characterGroup->Caption(), GetParam().banner);
    EXPECT_FALSE(h.Form().fxs_characterGroup->Visible());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormLoad,
    ::testing::Values(
        LoadCase{"NoEntry", std::nullopt, "\\", "Game Directory NOT found."},
        LoadCase{"Empty", "", "\\", "Game Directory NOT found."},
        LoadCase{"Separator", "\\", "\\", "Game Directory NOT found."},
        LoadCase{"Plain", "C:\\Games\\Brasmoor", "C:\\Games\\Brasmoor\\",
                 "Brasmoor is located in: C:\\Games\\Brasmoor\\"},
        LoadCase{"FinalSeparator", "C:\\Games\\Brasmoor\\", "C:\\Games\\Brasmoor\\",
                 "Brasmoor is located in: C:\\Games\\Brasmoor\\"},
        LoadCase{"DriveRoot", "D:\\", "D:\\", "Brasmoor is located in: D:\\"},
        LoadCase{"Missing", "Q:\\Nowhere", "Q:\\Nowhere\\",
                 "Brasmoor is located in: Q:\\Nowhere\\"},
        LoadCase{"Blanks", "C:\\Game ", "C:\\Game \\", "Brasmoor is located in: C:\\Game \\"},
        LoadCase{"ForwardSlashes", "c:/Games/Brasmoor", "c:/Games/Brasmoor\\",
                 "Brasmoor is located in: c:/Games/Brasmoor\\"},
        LoadCase{"BareDrive", "D:", "D:\\", "Brasmoor is located in: D:\\"},
        LoadCase{"NetworkShare", "\\\\server\\share", "\\\\server\\share\\",
                 "Brasmoor is located in: \\\\server\\share\\"},
        // No Windows path: the game cannot have recorded it, and its targets
        // would land anywhere.
        LoadCase{"HostPath", "/home/player/hostgame", "\\", "Game Directory NOT found."},
        LoadCase{"Relative", "Games\\Brasmoor", "\\", "Game Directory NOT found."},
        LoadCase{"RootOfTheCurrentDrive", "\\Games\\Brasmoor", "\\", "Game Directory NOT found."},
        LoadCase{"RelativeToADrive", "C:Games", "\\", "Game Directory NOT found."},
        LoadCase{"LeadingBlank", " C:\\Game", "\\", "Game Directory NOT found."},
        LoadCase{"ShareWithoutServer", "\\\\\\share", "\\", "Game Directory NOT found."},
        LoadCase{"ServerWithoutShare", "\\\\server", "\\", "Game Directory NOT found."}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

class SmallScreenDesktop : public TestDesktop {
  public:
    double ScreenWidthTwips() const override { return 4000; }
    double ScreenHeightTwips() const override { return 3001; }
};

TEST(FormLoadPlacement, CentresWithFloatingPointHalves) {
    FormHarness h;
    h.Form().Form_Load();
    EXPECT_DOUBLE_EQ(h.Window().LeftTwips(), (1024.0 * 15 - 5640) / 2);
    EXPECT_DOUBLE_EQ(h.Window().TopTwips(), (768.0 * 15 - 4635) / 2);
    EXPECT_DOUBLE_EQ(h.Window().TopTwips(), 3442.5);

    SmallScreenDesktop small;
    FakeFileSystem files;
    FakeSettingsStore settings;
    FakeProcess process;
    InstallerModule module;
    frm_characterGroup form(small, files, settings, process, {}, module, {});
    form.Form_Load();
    EXPECT_DOUBLE_EQ(form.Window().LeftTwips(), -820);
    EXPECT_DOUBLE_EQ(form.Window().TopTwips(), -817);
}

struct PackCase {
    const char* name;
    std::vector<const char*> files;
    bool gameRegistered;
    Text caption;
    // After the whole activation, which turns a group 0 into 1.
    int groupNumber;
    std::vector<Text> messages;
    bool installEnabled;
};

const Text kGameMessage =
    "The main game \"Brasmoor\" was not detected, this game must be installed before this "
    "auxillary package can added.";
const Text kMissingFilesMessage =
    "Sorry, some of the files for this character group are missing or are corrupt.";

class PackInspection : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackInspection, TitlesTheWindowAndWarns) {
    const PackCase& c = GetParam();
    FormHarness h;
    if (!c.gameRegistered) {
        h.settings.values.clear();
    }
    for (const char* file : c.files) {
        h.AddPackFiles({file});
    }
    EXPECT_EQ(h.Start(), std::nullopt);
    frm_characterGroup& form = h.Form();
    EXPECT_EQ(form.Window().Caption(), c.caption);
    EXPECT_EQ(h.module.groupNumber, c.groupNumber);
    std::vector<Text> shown;
    for (const ShownMessage& message : h.desktop.messages) {
        EXPECT_EQ(message.icon, MessageIcon::Critical);
        EXPECT_EQ(message.caption, "Brasmoor");
        shown.push_back(message.text);
    }
    EXPECT_EQ(shown, c.messages);
    EXPECT_TRUE(form.cmd_install->Visible());
    EXPECT_TRUE(form.cmd_end->Visible());
    EXPECT_TRUE(form.fxs_characterGroup->Visible());
    EXPECT_EQ(form.cmd_install->Enabled(), c.installEnabled);
    EXPECT_TRUE(form.Label1->Visible());
    EXPECT_TRUE(form.Label2->Visible());
    EXPECT_EQ(form.Label1->Caption(), "Brasmoor Character Group Installer");
    EXPECT_EQ(form.Label2->Caption(), "(c) Makers");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackInspection,
    ::testing::Values(PackCase{"FullGroup2",
                               {"P7tPlace.txt", "p5tplace.TXT", "P8tPlace.txt", "P6TPLACE.txt"},
                               true,
                               "Brasmoor Character Group (Group 2 - players a,b,c,d)",
                               2,
                               {},
                               true},
                      PackCase{"Players5And7",
                               {"P5tPlace.txt", "P7tPlace.txt"},
                               true,
                               "Brasmoor Character Group (Group 2 - players a,c)",
                               2,
                               {},
                               true},
                      PackCase{"Players6And8",
                               {"P6tPlace.txt", "P8tPlace.txt"},
                               true,
                               "Brasmoor Character Group (Group 2 - players b,d)",
                               2,
                               {},
                               true},
                      PackCase{"Player7",
                               {"P7tPlace.txt"},
                               true,
                               "Brasmoor Character Group (Group 2 - player c)",
                               2,
                               {},
                               true},
                      PackCase{"Players4And5",
                               {"P4tPlace.txt", "P5tPlace.txt"},
                               true,
                               "Brasmoor Character Group (Group 2 - player a)",
                               2,
                               {},
                               true},
                      PackCase{"Group3",
                               {"P9tPlace.txt"},
                               true,
                               "Brasmoor Character Group (Group 3 - player a)",
                               3,
                               {},
                               true},
                      PackCase{"NoDigit",
                               {"P5tPlace.txt", "PxtPlace.txt"},
                               true,
                               "Brasmoor Character Group (Group 0 - player d)",
                               1,
                               {},
                               true},
                      PackCase{"NoPlaceFile",
                               {"P5bFull.bmp", "opponent2.dta"},
                               true,
                               "Quillane Character Group Installer",
                               1,
                               {kMissingFilesMessage},
                               false},
                      PackCase{"GameNotFound",
                               {"P5tPlace.txt"},
                               false,
                               "Brasmoor Character Group (Group 2 - player a)",
                               2,
                               {kGameMessage},
                               false},
                      PackCase{"GameNotFoundAndNoPlaceFile",
                               {},
                               false,
                               "Quillane Character Group Installer",
                               1,
                               {kGameMessage, kMissingFilesMessage},
                               false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(PackInspectionTiming, PortraitStepRunsOnceInTheYieldAfterThePortraitPattern) {
    FormHarness h;
    h.settings.values.clear();  // so a message box comes first
    h.AddPackFiles({"P5tPlace.txt", "P5bFull.bmp"});
    std::vector<std::pair<bool, int>> seen;  // (inside a message box, lastSlot)
    h.desktop.pendingEvents = [&] {
        seen.emplace_back(h.desktop.inMessageBox, h.module.lastSlot);
        if (!h.desktop.inMessageBox) {
            EXPECT_EQ(h.Form().fle_characterGroup.Pattern(), "??bFull.bmp");
        }
    };
    EXPECT_EQ(h.Start(), std::nullopt);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(true, 0));   // the game message: no portraits yet
    EXPECT_EQ(seen[1], std::make_pair(false, 1));  // the yield: portraits already placed
    EXPECT_FALSE(h.Form().fxs_characterGroup->NotifyOnYield());

    // No later yield raises it again.
    h.desktop.pendingEvents = nullptr;
    h.module.lastSlot = 0;
    h.desktop.Yield();
    EXPECT_EQ(h.module.lastSlot, 0);
}

struct PortraitCase {
    const char* name;
    int groupNumber;
    std::vector<const char*> portraits;
    std::array<Text, 4> placed;
    int lastSlot;
};

class PortraitStep : public ::testing::TestWithParam<PortraitCase> {};

TEST_P(PortraitStep, PlacesEachPortraitIntoItsSlot) {
    const PortraitCase& c = GetParam();
    FormHarness h;
    for (const char* name : c.portraits) {
        h.AddPackFiles({name});
    }
    frm_characterGroup& form = h.Form();
    h.module.groupNumber = c.groupNumber;
    form.fle_characterGroup.SetPath(kPackDir);
    form.fle_characterGroup.SetPattern("??bFull.bmp");
    form.fxs_characterGroup_Event9();
    for (std::size_t i = 0; i < 4; ++i) {
        const Text expected = c.placed[i].empty() ? "" : WithFinalSeparator(kPackDir) + c.placed[i];
        EXPECT_EQ(form.fxi_character[i]->PictureFile(), expected) << i;
        EXPECT_EQ(form.fxi_character[i]->Name(),
                  c.placed[i].empty() ? "" : "Player " + SlotLetter(static_cast<int>(i) + 1))
            << i;
        EXPECT_TRUE(form.fxi_character[i]->Visible()) << i;
    }
    EXPECT_TRUE(form.fxi_topStep[0]->Visible());
    EXPECT_TRUE(form.fxi_topStep[1]->Visible());
    EXPECT_EQ(h.module.lastSlot, c.lastSlot);
    EXPECT_FALSE(form.fxs_characterGroup->NotifyOnYield());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortraitStep,
    ::testing::Values(PortraitCase{"FullGroup2",
                                   2,
                                   {"P8bFull.bmp", "P5bFull.bmp", "p6bfull.BMP", "P7bFull.bmp"},
                                   {"P5bFull.bmp", "p6bfull.BMP", "P7bFull.bmp", "P8bFull.bmp"},
                                   4},
                      PortraitCase{"Players6And8",
                                   2,
                                   {"P6bFull.bmp", "P8bFull.bmp"},
                                   {"", "P6bFull.bmp", "", "P8bFull.bmp"},
                                   4},
                      PortraitCase{"FiveNames",
                                   2,
                                   {"P4bFull.bmp", "P5bFull.bmp", "P6bFull.bmp", "P7bFull.bmp",
                                    "P8bFull.bmp"},
                                   {"P5bFull.bmp", "P6bFull.bmp", "P7bFull.bmp", ""},
                                   3},
                      PortraitCase{"PlayerOfAnotherGroup",
                                   2,
                                   {"P5bFull.bmp", "P9bFull.bmp"},
                                   {"P5bFull.bmp", "", "", ""},
                                   1},
                      PortraitCase{"NoPortraits", 2, {}, {"", "", "", ""}, 0},
                      PortraitCase{"GroupZeroPlacesNothingForEmptyItems",
                                   0,
                                   {"PxbFull.bmp"},
                                   {"", "", "", "PxbFull.bmp"},
                                   4}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(PortraitStepPath, DirectoryEndingInSeparatorGetsNoSecond) {
    FormHarness h;
    h.files.AddFile("D:\\P5bFull.bmp");
    h.module.groupNumber = 2;
    h.Form().fle_characterGroup.SetPath("D:\\");
    h.Form().fle_characterGroup.SetPattern("??bFull.bmp");
    h.Form().fxs_characterGroup_Event9();
    EXPECT_EQ(h.Form().fxi_character[0]->PictureFile(), "D:\\P5bFull.bmp");
}

TEST(EndButton, EndsAtOnceWithStatusZeroByClickOrEscape) {
    for (const bool escape : {false, true}) {
        FormHarness h;
        h.AddPackFiles({"P5tPlace.txt"});
        ASSERT_EQ(h.Start(), std::nullopt);
        try {
            if (escape) {
                h.Window().PressEscape();
            } else {
                dynamic_cast<HeadlessButton&>(*h.Form().cmd_end).Click();
            }
            ADD_FAILURE() << "the program did not end";
        } catch (const ProgramEnded& ended) {
            EXPECT_EQ(ended.status, 0);
        }
    }
}

TEST(EndButton, EndsFromInsideActivationsYield) {
    FormHarness h;
    h.AddPackFiles({"P5tPlace.txt"});
    h.desktop.pendingEvents = [&] {
        if (!h.desktop.inMessageBox) {
            dynamic_cast<HeadlessButton&>(*h.Form().cmd_end).Click();
        }
    };
    EXPECT_EQ(h.Start(), 0);
    EXPECT_FALSE(h.Form().Label1->Visible());
}

}  // namespace
}  // namespace cg::testing
