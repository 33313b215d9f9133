#include "pack/PackNaming.h"

#include <cmath>
#include <vector>

#include "text/Utf8.h"

namespace cg {

int PlayerNumberOf(std::string_view name) {
    // Names are UTF-8: the second character starts after however many bytes the first takes.
    std::size_t second = 0;
    if (!name.empty()) {
        NextUtf8Character(name, second);
    }
    if (second >= name.size() || name[second] < '0' || name[second] > '9') {
        return 0;
    }
    return name[second] - '0';
}

int GroupNumberOf(int playerNumber) {
    // Rounds half to even (the default floating-point mode), then raises what fell short.
    int group = static_cast<int>(std::nearbyint(playerNumber / 4.0));
    if (4 * group < playerNumber) {
        ++group;
    }
    return group;
}

int SlotOf(int playerNumber, int groupNumber) {
    return playerNumber - 4 * groupNumber + 4;
}

Text SlotLetter(int slot) {
    if (slot < 1 || slot > 4) {
        return {};
    }
    return Text(1, static_cast<char>('a' + slot - 1));
}

bool IsTalkFileOf(std::string_view name, int playerNumber) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    return name.substr(dot - 1, 1) == NumberText(playerNumber);
}

bool HasRRatedMark(std::string_view name) {
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos < name.size(); NextUtf8Character(name, pos)) {
        starts.push_back(pos);
    }
    if (starts.size() < 6) {
        return false;
    }
    return LowerAscii(name[starts[starts.size() - 6]]) == 'x';
}

bool IsSharedWave(std::string_view name) {
    return name.empty() || LowerAscii(name[0]) != 'p';
}

int FirstPlayerOf(int groupNumber) {
    return 4 * groupNumber - 3;
}
int LastPlayerOf(int groupNumber) {
    return 4 * groupNumber;
}

int FirstPlayerOfAnyGroup() {
    return FirstPlayerOf(GroupNumberOf(0));
}
int LastPlayerOfAnyGroup() {
    return LastPlayerOf(GroupNumberOf(9));
}

Text OpponentFileName(int groupNumber) {
    return "opponent" + NumberText(groupNumber) + ".dta";
}
Text PlaceFileName(int playerNumber) {
    return "p" + NumberText(playerNumber) + "TPlace.txt";
}
Text TalkFilePattern(int playerNumber) {
    return "*" + NumberText(playerNumber) + ".tlk";
}
Text PlayerPicturePattern(int playerNumber) {
    return "p" + NumberText(playerNumber) + "*.bmp";
}
Text PlayerVoicePattern(int playerNumber) {
    return "p" + NumberText(playerNumber) + "*.wav";
}

Text DataDirectory(const Text& gameDir) {
    return gameDir + "Data";
}
Text WaveDirectory(const Text& gameDir) {
    return gameDir + "Wave";
}
Text PlayerDirectory(const Text& gameDir, int playerNumber) {
    return gameDir + "p" + NumberText(playerNumber);
}
Text PlaceDirectory(const Text& gameDir, int playerNumber) {
    return PlayerDirectory(gameDir, playerNumber) + "\\Pos";
}
Text TalkDirectory(const Text& gameDir, int playerNumber) {
    return PlayerDirectory(gameDir, playerNumber) + "\\Text";
}
Text PictureDirectory(const Text& gameDir, int playerNumber) {
    return PlayerDirectory(gameDir, playerNumber) + "\\Pics";
}
Text VoiceDirectory(const Text& gameDir, int playerNumber) {
    return PlayerDirectory(gameDir, playerNumber) + "\\Voice";
}

Text MainGroupPicturePath(const Text& gameDir, int slot) {
    const Text s = NumberText(slot);
    return gameDir + "P" + s + "\\Pics\\P" + s + "bfull.bmp";
}

}  // namespace cg
