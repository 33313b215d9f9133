#include "pack/PackNaming.h"

#include <gtest/gtest.h>

namespace cg::testing {
namespace {

TEST(PackNaming, PlayerNumberIsTheSecondCharacterWhenADigit) {
    const struct {
        std::string_view name;
        int player;
    } cases[] = {
        {"P5tPlace.txt", 5},
        {"p9bFull.bmp", 9},
        {"x0tPlace.txt", 0},
        {"PztPlace.txt", 0},
        {"P", 0},
        {"", 0},
        {"P-1", 0},
        {"A7", 7},
        // A letter beyond ASCII is one character, however many bytes it takes.
        {"\xc3\xa9"
         "5tPlace.txt",
         5},
        {"\xe6\x97\xa5"
         "7tPlace.txt",
         7},
        {"\xc3\xa9", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlayerNumberOf(c.name), c.player) << c.name;
    }
}

TEST(PackNaming, GroupNumberIsTheCeilingOfAQuarter) {
    const int groups[] = {0, 1, 1, 1, 1, 2, 2, 2, 2, 3};
    for (int player = 0; player <= 9; ++player) {
        EXPECT_EQ(GroupNumberOf(player), groups[player]) << player;
    }
    for (int player = 10; player <= 200; ++player) {
        EXPECT_EQ(GroupNumberOf(player), (player + 3) / 4) << player;
    }
}

TEST(PackNaming, SlotsAndLetters) {
    EXPECT_EQ(SlotOf(5, 2), 1);
    EXPECT_EQ(SlotOf(8, 2), 4);
    EXPECT_EQ(SlotOf(1, 2), -3);
    EXPECT_EQ(SlotOf(9, 2), 5);
    EXPECT_EQ(SlotOf(0, 0), 4);
    EXPECT_EQ(SlotLetter(1), "a");
    EXPECT_EQ(SlotLetter(4), "d");
    EXPECT_EQ(SlotLetter(0), "");
    EXPECT_EQ(SlotLetter(5), "");
    EXPECT_EQ(FirstPlayerOf(3), 9);
    EXPECT_EQ(LastPlayerOf(3), 12);
    EXPECT_EQ(FirstPlayerOf(0), -3);
    EXPECT_EQ(FirstPlayerOfAnyGroup(), -3);
    EXPECT_EQ(LastPlayerOfAnyGroup(), 12);
}

TEST(PackNaming, TalkFileRule) {
    const struct {
        std::string_view name;
        int player;
        bool talk;
    } cases[] = {
        {"5.tlk", 5, true},       {"Ab5.tlk", 5, true}, {"ab.c5.tlk", 5, false},
        {"Greet6.tlk", 5, false}, {".5tlk", 5, false},  {"notalk", 5, false},
        {"x10.tlk", 10, false},   {"x0.tlk", 0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsTalkFileOf(c.name, c.player), c.talk) << c.name;
    }
}

TEST(PackNaming, RRatedMarkIsTheSixthCharacterFromTheEnd) {
    const struct {
        std::string_view name;
        bool marked;
    } cases[] = {
        {"abcx5.tlk", true},
        {"ABCX5.TLK", true},
        {"abcd5.tlk", false},
        {"x5.tlk", true},
        {"y5.tlk", false},
        {"x.tlk", false},
        {"", false},
        {"xxxxx", false},
        {"\xc3\xa9x5.tlk", true},
        {"x\xc3\xa9.tlk", true},
        {"\xc3\xa9\xc3\xa9.tlk", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasRRatedMark(c.name), c.marked) << c.name;
    }
}

TEST(PackNaming, SharedWavesDoNotBeginWithP) {
    EXPECT_TRUE(IsSharedWave("Thunder.wav"));
    EXPECT_FALSE(IsSharedWave("pop.wav"));
    EXPECT_FALSE(IsSharedWave("Pop.wav"));
}

TEST(PackNaming, NamesPatternsAndTargetsAreFormedFromNumbers) {
    const Text gameDir = "C:\\Games\\Brasmoor\\";
    EXPECT_EQ(OpponentFileName(2), "opponent2.dta");
    EXPECT_EQ(PlaceFileName(5), "p5TPlace.txt");
    EXPECT_EQ(TalkFilePattern(12), "*12.tlk");
    EXPECT_EQ(PlayerPicturePattern(5), "p5*.bmp");
    EXPECT_EQ(PlayerVoicePattern(5), "p5*.wav");
    EXPECT_EQ(DataDirectory(gameDir), "C:\\Games\\Brasmoor\\Data");
    EXPECT_EQ(WaveDirectory(gameDir), "C:\\Games\\Brasmoor\\Wave");
    EXPECT_EQ(PlaceDirectory(gameDir, 5), "C:\\Games\\Brasmoor\\p5\\Pos");
    EXPECT_EQ(TalkDirectory(gameDir, 5), "C:\\Games\\Brasmoor\\p5\\Text");
    EXPECT_EQ(PictureDirectory(gameDir, 5), "C:\\Games\\Brasmoor\\p5\\Pics");
    EXPECT_EQ(VoiceDirectory(gameDir, 5), "C:\\Games\\Brasmoor\\p5\\Voice");
    EXPECT_EQ(MainGroupPicturePath(gameDir, 2), "C:\\Games\\Brasmoor\\P2\\Pics\\P2bfull.bmp");
    EXPECT_EQ(MainGroupPicturePath("D:\\", 0), "D:\\P0\\Pics\\P0bfull.bmp");
}

}  // namespace
}  // namespace cg::testing
