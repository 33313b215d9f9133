#pragma once

#include <string_view>

#include "text/Text.h"

namespace cg {

// A pack is a flat directory whose files are recognised by name alone.

inline constexpr std::string_view kPlaceFilePattern = "??tPlace.txt";
inline constexpr std::string_view kPortraitFilePattern = "??bFull.bmp";
inline constexpr std::string_view kAddInfoPattern = "AddInfo*.dta";
inline constexpr std::string_view kWavePattern = "*.wav";
inline constexpr std::string_view kAnyFilePattern = "*.*";

// The value of the second character when it is a decimal digit, else 0.
int PlayerNumberOf(std::string_view name);

// The smallest whole number not below x / 4.
int GroupNumberOf(int playerNumber);

// 1 to 4 for a player of the group; any other value means another group.
int SlotOf(int playerNumber, int groupNumber);

// "a" to "d" for slots 1 to 4; empty text otherwise.
Text SlotLetter(int slot);

// True when the first "." of the name directly follows the player's number text.
bool IsTalkFileOf(std::string_view name, int playerNumber);

// True when the sixth character from the end is "x" in either case; names of fewer
// than six characters carry no mark.
bool HasRRatedMark(std::string_view name);

// A wave of the pack is shared unless its name begins with "p" in either case.
bool IsSharedWave(std::string_view name);

// Players of group N are 4N - 3 to 4N.
int FirstPlayerOf(int groupNumber);
int LastPlayerOf(int groupNumber);

// The players of every group a pack can be of, its number coming from one digit: group 0
// (a place file without a digit) gives -3 to 0.
int FirstPlayerOfAnyGroup();
int LastPlayerOfAnyGroup();

Text OpponentFileName(int groupNumber);
Text PlaceFileName(int playerNumber);
Text TalkFilePattern(int playerNumber);
Text PlayerPicturePattern(int playerNumber);
Text PlayerVoicePattern(int playerNumber);

// Target directories under the game directory, which ends in "\".
Text DataDirectory(const Text& gameDir);
Text WaveDirectory(const Text& gameDir);
Text PlayerDirectory(const Text& gameDir, int playerNumber);
Text PlaceDirectory(const Text& gameDir, int playerNumber);
Text TalkDirectory(const Text& gameDir, int playerNumber);
Text PictureDirectory(const Text& gameDir, int playerNumber);
Text VoiceDirectory(const Text& gameDir, int playerNumber);

// Where the main character group keeps the portrait of a slot, under the game directory.
Text MainGroupPicturePath(const Text& gameDir, int slot);

}  // namespace cg
