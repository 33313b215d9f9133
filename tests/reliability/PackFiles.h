#pragma once

namespace cg::testing {

// Pack files of group 2, one of each kind, and where each lands under the game directory.
struct PackFile {
    const char* name;
    const char* target;
};

inline constexpr PackFile kGroupTwoFiles[] = {
    {"opponent2.dta", "Data/opponent2.dta"},
    {"p5TPlace.txt", "p5/Pos/p5TPlace.txt"},
    {"p5a.bmp", "p5/Pics/p5a.bmp"},
    {"p6a.wav", "p6/Voice/p6a.wav"},
    {"7.tlk", "p7/Text/7.tlk"},
    {"p8b.bmp", "p8/Pics/p8b.bmp"},
    {"Battle.wav", "Wave/Battle.wav"},
    {"Theme.wav", "Wave/Theme.wav"},
};

}  // namespace cg::testing
