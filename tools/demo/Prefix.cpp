#include "tools/demo/Prefix.h"

#include <cstdio>

#include "text/Utf8.h"
#include "tools/demo/Bitmap.h"
#include "tools/demo/Figure.h"
#include "tools/demo/FileBytes.h"
#include "tools/demo/Pack.h"

namespace cg::demo {

namespace {

// Seconds from 1601-01-01 (the FILETIME epoch) to 1970-01-01.
constexpr std::uint64_t kFileTimeEpochOffset = 11644473600ull;

std::string Hex4(unsigned unit) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "\\x%04x", unit & 0xFFFFu);
    return digits;
}

void ReplaceLink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code ignored;
    std::filesystem::remove(link, ignored);
    std::filesystem::create_symlink(target, link);
}

}  // namespace

std::string RegistryString(const Text& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = NextUtf8Character(text, at);
        if (c == U'\\' || c == U'"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c < 0x10000) {
            out += Hex4(static_cast<unsigned>(c));
        } else {
            const char32_t v = c - 0x10000;
            out += Hex4(static_cast<unsigned>(0xD800 + (v >> 10)));
            out += Hex4(static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
        }
    }
    return out;
}

std::string UserRegistryText(const PrefixOptions& options) {
    std::string text =
        "WINE REGISTRY Version 2\n"
        ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
        "\n"
        "#arch=" +
        options.arch + "\n";
    if (options.programPath) {
        const std::uint64_t fileTime =
            (static_cast<std::uint64_t>(options.keyTime) + kFileTimeEpochOffset) * 10000000ull;
        char hex[24];
        std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(fileTime));
        text += "\n[Software\\\\VB and VBA Program Settings\\\\Brasmoor\\\\Settings] " +
                std::to_string(options.keyTime) + "\n#time=" + hex + "\n\"Program Path\"=\"" +
                RegistryString(*options.programPath) + "\"\n";
    }
    return text;
}

PrefixPaths WritePrefix(const std::filesystem::path& prefix, const PrefixOptions& options) {
    PrefixPaths paths{prefix, prefix / "user.reg", prefix / "drive_c",
                      prefix / "drive_c" / options.gameLocation};
    std::filesystem::create_directories(paths.driveC);
    std::filesystem::create_directories(prefix / "dosdevices");
    ReplaceLink("../drive_c", prefix / "dosdevices" / "c:");
    ReplaceLink("/", prefix / "dosdevices" / "z:");
    for (const DriveLink& drive : options.extraDrives) {
        const char letter = (drive.letter >= 'A' && drive.letter <= 'Z')
                                ? static_cast<char>(drive.letter - 'A' + 'a')
                                : drive.letter;
        ReplaceLink(drive.target, prefix / "dosdevices" / (std::string(1, letter) + ":"));
    }
    if (options.userRegistry) {
        WriteFileBytes(paths.userRegistry, UserRegistryText(options));
    }
    if (!options.gameDirectory) {
        return paths;
    }
    const std::filesystem::path& game = paths.gameDirectory;
    std::filesystem::create_directories(game);
    // Stands in for the game's program; only its presence matters here.
    WriteFileBytes(game / "Brasmoor.exe", std::string("MZ") + std::string(62, '\0'));
    if (options.waveDirectory) {
        std::filesystem::create_directories(game / "Wave");
    }
    if (options.dataDirectory) {
        std::filesystem::create_directories(game / "Data");
    }
    if (options.mainGroupInstalled) {
        for (int player = 1; player <= 4; ++player) {
            const std::filesystem::path playerDir = game / ("p" + std::to_string(player));
            for (const char* sub : {"Pos", "Text", "Voice", "Pics"}) {
                std::filesystem::create_directories(playerDir / sub);
            }
            WriteFileBytes(
                playerDir / "Pics" / PortraitName(player),
                DrawFigure(player, kPortraitWidth, kPortraitHeight, Mood::Calm).Encode());
        }
    }
    return paths;
}

}  // namespace cg::demo
