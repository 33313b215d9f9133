#include "tools/demo/Pack.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "tools/demo/Bitmap.h"
#include "tools/demo/Figure.h"
#include "tools/demo/FileBytes.h"
#include "tools/demo/Wave.h"

namespace cg::demo {

namespace {

constexpr std::array<const char*, 12> kCharacterNames{
    "Aldric", "Brenna", "Corvin", "Dagny",  "Elowen",  "Fenwick",
    "Gisela", "Harald", "Isolde", "Jorund", "Kestrel", "Lunet",
};

constexpr int kPictureWidth = 64;
constexpr int kPictureHeight = 64;

struct SharedWave {
    const char* name;
    double frequencyHz;
    std::uint64_t bytes;
};

constexpr std::array<SharedWave, 3> kSharedWaves{{
    {"Applause.wav", 523.25, 8864},
    {"Fanfare.wav", 659.25, 11068},
    {"Gong.wav", 196.0, 13274},
}};

Text Numbered(const char* prefix, int number, const char* suffix) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", number);
    return Text(prefix) + digits + suffix;
}

class PackWriter {
  public:
    PackWriter(const std::filesystem::path& directory, const PackOptions& options)
        : options_(options) {
        contents_.directory = directory;
    }

    PackContents Write() {
        std::filesystem::create_directories(contents_.directory);
        for (int slot = 1; slot <= 4; ++slot) {
            WritePlayer(slot);
        }
        if (options_.sharedWaves) {
            for (const SharedWave& wave : kSharedWaves) {
                Wave(wave.name, wave.bytes, wave.frequencyHz);
            }
        }
        if (options_.opponentFile) {
            const std::string bytes =
                EncodeOpponentFile(DefaultOpponentRecords(options_.group, options_.universal));
            Bytes(OpponentName(options_.group), bytes);
        }
        if (options_.rRatedSlot != 0) {
            const int player = PlayerOfSlot(options_.rRatedSlot);
            Bytes(RRatedTalkName(player),
                  "[R] " + CharacterName(player) + ": Come closer, stranger...\r\n");
        }
        WriteExtras();
        if (options_.largeWave.bytes > 0) {
            const std::filesystem::path path = contents_.directory / "Soundtrack.wav";
            const std::uint64_t written =
                options_.largeWave.sparse ? WriteSilentWave(path, options_.largeWave.bytes)
                                          : WriteToneWave(path, options_.largeWave.bytes, 110.0);
            contents_.files.push_back({"Soundtrack.wav", written});
        }
        return std::move(contents_);
    }

  private:
    int PlayerOfSlot(int slot) const { return FirstPlayerOf(options_.group) + slot - 1; }

    static bool Has(const SlotFlags& flags, int slot) {
        return flags[static_cast<std::size_t>(slot - 1)];
    }

    void Bytes(const Text& name, std::string_view bytes) {
        WriteFileBytes(contents_.directory / name, bytes);
        contents_.files.push_back({name, bytes.size()});
    }

    void Wave(const Text& name, std::uint64_t bytes, double frequencyHz) {
        contents_.files.push_back(
            {name, WriteToneWave(contents_.directory / name, bytes, frequencyHz)});
    }

    void WritePlayer(int slot) {
        const int player = PlayerOfSlot(slot);
        const Text j = std::to_string(player);
        const Text who = CharacterName(player);
        const bool nameable = player <= 9;
        if (nameable && Has(options_.placeFiles, slot)) {
            Bytes(PlaceName(player), "[Player " + j + "]\r\nName=" + who +
                                         "\r\nStart=" + std::to_string(40 * slot) + "," +
                                         std::to_string(30 + 15 * player) +
                                         "\r\nFacing=" + std::to_string(90 * (slot - 1)) + "\r\n");
        }
        if (nameable && Has(options_.portraits, slot)) {
            Bytes(PortraitName(player),
                  DrawFigure(player, kPortraitWidth, kPortraitHeight, Mood::Calm).Encode());
        }
        if (Has(options_.talkFiles, slot)) {
            Bytes("Greet" + j + ".tlk",
                  who + ": Well met, traveller!\r\n" + who + ": The road to Brasmoor is long.\r\n");
            Bytes("Taunt" + j + ".tlk",
                  who + ": You will not pass!\r\n" + who + ": Is that all you have?\r\n");
        }
        if (Has(options_.pictures, slot)) {
            Bytes("p" + j + "Win.bmp",
                  DrawFigure(player, kPictureWidth, kPictureHeight, Mood::Happy).Encode());
            Bytes("p" + j + "Lose.bmp",
                  DrawFigure(player, kPictureWidth, kPictureHeight, Mood::Sad).Encode());
        }
        if (Has(options_.voices, slot)) {
            Wave("p" + j + "Hello.wav", 6000 + 400 * static_cast<std::uint64_t>(slot),
                 220.0 * (1.0 + 0.25 * slot));
            Wave("p" + j + "Win.wav", 7000 + 400 * static_cast<std::uint64_t>(slot),
                 330.0 * (1.0 + 0.25 * slot));
        }
        if (Has(options_.addInfo, slot)) {
            Bytes("AddInfo" + j + ".dta", "Name=" + who + "\r\nPlayer=" + j + "\r\nGroup=" +
                                              std::to_string(options_.group) + "\r\n");
        }
    }

    std::uint64_t ExtraSize(int index) const {
        const ExtraFiles& extras = options_.extras;
        if (extras.count == 1) {
            return extras.minBytes;
        }
        const double ratio =
            static_cast<double>(extras.maxBytes) / static_cast<double>(extras.minBytes);
        const double share = static_cast<double>(index) / (extras.count - 1);
        return static_cast<std::uint64_t>(
            std::llround(static_cast<double>(extras.minBytes) * std::pow(ratio, share)));
    }

    void WriteExtras() {
        for (int i = 0; i < options_.extras.count; ++i) {
            const int number = i + 1;
            const int player = PlayerOfSlot(i / 4 % 4 + 1);
            const Text j = std::to_string(player);
            const std::uint64_t size = ExtraSize(i);
            switch (i % 4) {
                case 0: {
                    const Text name = Numbered("Line", number, ("_" + j + ".tlk").c_str());
                    WriteRepeatedFile(contents_.directory / name, size,
                                      CharacterName(player) + ": More to say, always more.\r\n");
                    contents_.files.push_back({name, size});
                    break;
                }
                case 1: {
                    // Square-ish and unpadded (width a multiple of 4), near the asked size.
                    const auto pixels = static_cast<double>(size > 54 ? size - 54 : 0) / 3.0;
                    const int width = std::max(4, static_cast<int>(std::sqrt(pixels)) / 4 * 4);
                    const int height = std::max(1, static_cast<int>(pixels / width));
                    Bytes(Numbered(("p" + j + "Pic").c_str(), number, ".bmp"),
                          DrawFigure(player, width, height, Mood::Happy).Encode());
                    break;
                }
                case 2:
                    Wave(Numbered(("p" + j + "Say").c_str(), number, ".wav"), size,
                         200.0 + 10.0 * (number % 40));
                    break;
                default:
                    Wave(Numbered("Sound", number, ".wav"), size, 300.0 + 10.0 * (number % 40));
                    break;
            }
        }
    }

    const PackOptions& options_;
    PackContents contents_;
};

void Check(const PackOptions& options) {
    if (options.group < 1 || options.group > 3) {
        throw std::invalid_argument("the group must be 1, 2 or 3");
    }
    if (options.rRatedSlot < 0 || options.rRatedSlot > 4) {
        throw std::invalid_argument("the R-rated slot must be 0 (none) or 1 to 4");
    }
    if (options.rRatedSlot != 0 && FirstPlayerOf(options.group) + options.rRatedSlot - 1 > 9) {
        throw std::invalid_argument("an R-rated talk file needs a player of one digit");
    }
    const ExtraFiles& extras = options.extras;
    if (extras.count < 0 ||
        (extras.count > 0 && (extras.minBytes == 0 || extras.minBytes > extras.maxBytes))) {
        throw std::invalid_argument("extra files need 0 < minBytes <= maxBytes");
    }
    if (extras.maxBytes > kMaxWaveFileBytes || options.largeWave.bytes > kMaxWaveFileBytes) {
        throw std::invalid_argument("a wave file cannot be larger than 4 GiB");
    }
}

}  // namespace

std::uint64_t PackContents::TotalBytes() const {
    std::uint64_t total = 0;
    for (const PackFile& file : files) {
        total += file.bytes;
    }
    return total;
}

int FirstPlayerOf(int group) {
    return 4 * group - 3;
}

Text PortraitName(int player) {
    return "P" + std::to_string(player) + "bFull.bmp";
}

Text PlaceName(int player) {
    return "P" + std::to_string(player) + "tPlace.txt";
}

Text OpponentName(int group) {
    return "opponent" + std::to_string(group) + ".dta";
}

Text RRatedTalkName(int player) {
    return "Flirtx" + std::to_string(player) + ".tlk";
}

Text CharacterName(int player) {
    return kCharacterNames[static_cast<std::size_t>(((player - 1) % 12 + 12) % 12)];
}

std::vector<OpponentRecord> DefaultOpponentRecords(int group, const SlotFlags& universal) {
    std::vector<OpponentRecord> records;
    for (int slot = 1; slot <= 4; ++slot) {
        const int player = FirstPlayerOf(group) + slot - 1;
        const auto stat = [player](int k) {
            return static_cast<std::int16_t>((player * 7 + k * 5) % 20 + 1);
        };
        records.push_back({CharacterName(player), stat(1), stat(2), stat(3), stat(4), stat(5),
                           stat(6), static_cast<std::int16_t>(universal[slot - 1] ? 1 : 0)});
    }
    return records;
}

PackContents WritePack(const std::filesystem::path& directory, const PackOptions& options) {
    Check(options);
    return PackWriter(directory, options).Write();
}

}  // namespace cg::demo
