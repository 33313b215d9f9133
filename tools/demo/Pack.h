#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "text/Text.h"
#include "tools/demo/OpponentFile.h"

namespace cg::demo {

// One flag per slot of the group; element 0 is slot 1.
using SlotFlags = std::array<bool, 4>;
inline constexpr SlotFlags kAllSlots{true, true, true, true};
inline constexpr SlotFlags kNoSlots{false, false, false, false};

// Further talk files, pictures, voices and shared waves, taken in turn, for the players
// of the group in turn. Sizes climb evenly on a log scale from minBytes to maxBytes.
// Talk files get the exact size, waves whole samples, pictures whole rows.
struct ExtraFiles {
    int count = 0;
    std::uint64_t minBytes = 4 * 1024;
    std::uint64_t maxBytes = 4 * 1024 * 1024;
};

// One shared wave "Soundtrack.wav" of about `bytes` bytes (0: none, at most 4 GiB),
// never held in memory: silence in a sparse file, or a tone streamed to disk.
struct LargeWave {
    std::uint64_t bytes = 0;
    bool sparse = true;
};

struct PackOptions {
    int group = 2;  // 1 to 3
    // Which slots get files of each kind. Players above 9 never get a place or portrait
    // file, since such names hold a single player digit.
    SlotFlags placeFiles = kAllSlots;
    SlotFlags portraits = kAllSlots;
    SlotFlags talkFiles = kAllSlots;
    SlotFlags pictures = kAllSlots;
    SlotFlags voices = kAllSlots;
    SlotFlags addInfo = kAllSlots;
    SlotFlags universal{false, true, false, true};
    bool opponentFile = true;
    bool sharedWaves = true;
    // Slot 1 to 4 whose player gets an R-rated talk file "Flirtx<j>.tlk"; 0 for none.
    int rRatedSlot = 0;
    ExtraFiles extras;
    LargeWave largeWave;
};

struct PackFile {
    Text name;
    std::uint64_t bytes = 0;
};

struct PackContents {
    std::filesystem::path directory;
    std::vector<PackFile> files;  // in the order written

    std::uint64_t TotalBytes() const;
};

// Portraits are drawn at the size of the window's portrait controls.
inline constexpr int kPortraitWidth = 114;
inline constexpr int kPortraitHeight = 94;

int FirstPlayerOf(int group);
Text PortraitName(int player);    // P5bFull.bmp
Text PlaceName(int player);       // P5tPlace.txt
Text OpponentName(int group);     // opponent2.dta
Text RRatedTalkName(int player);  // Flirtx5.tlk
Text CharacterName(int player);   // the record text of the player's opponent record

// The four records of a group's opponent file, universal where `universal` says so.
std::vector<OpponentRecord> DefaultOpponentRecords(int group, const SlotFlags& universal);

// Writes the pack's files into the directory (created when missing; other files in it
// are left alone). Throws invalid_argument for impossible options, filesystem_error
// when a file cannot be written.
PackContents WritePack(const std::filesystem::path& directory, const PackOptions& options = {});

}  // namespace cg::demo
