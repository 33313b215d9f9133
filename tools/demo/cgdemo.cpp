// cgdemo: writes demonstration packs and Wine prefixes with the game registered.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/demo/Pack.h"
#include "tools/demo/Prefix.h"

namespace {

using cg::demo::PackOptions;
using cg::demo::PrefixOptions;
using cg::demo::SlotFlags;

constexpr std::string_view kUsage =
    "Usage:\n"
    "  cgdemo pack DIR [options]     write a character-group pack into DIR\n"
    "  cgdemo prefix DIR [options]   write a Wine prefix with the game registered\n"
    "  cgdemo demo DIR               write DIR/pack (group 2) and DIR/prefix\n"
    "\n"
    "pack options:\n"
    "  --group N                 group 1 to 3 (default 2: players 5 to 8)\n"
    "  --place SLOTS             slots with a place file (default all)\n"
    "  --portraits SLOTS         slots with a portrait\n"
    "  --talk SLOTS              slots with talk files\n"
    "  --pictures SLOTS          slots with player pictures\n"
    "  --voices SLOTS            slots with player voices\n"
    "  --addinfo SLOTS           slots with an additional-information file\n"
    "  --universal SLOTS         universal slots in the opponent file (default 2,4)\n"
    "  --no-place                no place files (same as --place none)\n"
    "  --no-opponent             no opponent file\n"
    "  --no-waves                no shared waves\n"
    "  --r-rated SLOT            an R-rated talk file for the player of SLOT\n"
    "  --extra N                 N more talk files, pictures, voices and waves\n"
    "  --extra-min SIZE          smallest extra file (default 4K)\n"
    "  --extra-max SIZE          largest extra file (default 4M)\n"
    "  --large-wave SIZE         one large shared wave, sparse silence\n"
    "  --streamed                write the large wave as a tone instead\n"
    "\n"
    "prefix options:\n"
    "  --program-path TEXT       the stored game directory (default C:\\Games\\Brasmoor)\n"
    "  --unregistered            store no game directory\n"
    "  --no-user-reg             write no user.reg at all\n"
    "  --no-game-dir             make no game directory\n"
    "  --no-wave                 make no Wave directory in it\n"
    "  --main-group              install character group 1's portraits\n"
    "\n"
    "SLOTS is a comma-separated list of slots 1 to 4, \"all\" or \"none\".\n"
    "SIZE is a number of bytes with an optional K, M or G suffix (powers of 1024).\n";

struct UsageError {
    std::string what;
};

std::optional<SlotFlags> ParseSlots(std::string_view text) {
    if (text == "all") {
        return cg::demo::kAllSlots;
    }
    SlotFlags slots = cg::demo::kNoSlots;
    if (text == "none") {
        return slots;
    }
    bool expectDigit = true;
    for (const char c : text) {
        if (expectDigit && c >= '1' && c <= '4') {
            slots[static_cast<std::size_t>(c - '1')] = true;
            expectDigit = false;
        } else if (!expectDigit && c == ',') {
            expectDigit = true;
        } else {
            return std::nullopt;
        }
    }
    if (expectDigit) {
        return std::nullopt;
    }
    return slots;
}

std::optional<std::uint64_t> ParseSize(std::string_view text) {
    std::uint64_t value = 0;
    std::size_t at = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        if (value > (UINT64_MAX - 9) / 10) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
    }
    if (at == 0 || at + 1 < text.size()) {
        return std::nullopt;
    }
    int shift = 0;
    if (at < text.size()) {
        switch (text[at]) {
            case 'k':
            case 'K':
                shift = 10;
                break;
            case 'm':
            case 'M':
                shift = 20;
                break;
            case 'g':
            case 'G':
                shift = 30;
                break;
            default:
                return std::nullopt;
        }
    }
    if (value > (UINT64_MAX >> shift)) {
        return std::nullopt;
    }
    return value << shift;
}

class Arguments {
  public:
    Arguments(int argc, char** argv) : args_(argv + 1, argv + argc) {}

    bool Done() const { return next_ >= args_.size(); }

    std::string Take() {
        if (Done()) {
            throw UsageError{"an argument is missing"};
        }
        return args_[next_++];
    }

    std::string ValueOf(const std::string& option) {
        if (Done()) {
            throw UsageError{option + " needs a value"};
        }
        return Take();
    }

    SlotFlags SlotsOf(const std::string& option) {
        const std::optional<SlotFlags> slots = ParseSlots(ValueOf(option));
        if (!slots) {
            throw UsageError{option + " takes slots such as 1,3 or all or none"};
        }
        return *slots;
    }

    std::uint64_t SizeOf(const std::string& option) {
        const std::optional<std::uint64_t> size = ParseSize(ValueOf(option));
        if (!size) {
            throw UsageError{option + " takes a size such as 512, 64K or 2G"};
        }
        return *size;
    }

    int NumberOf(const std::string& option, int low, int high) {
        const std::optional<std::uint64_t> value = ParseSize(ValueOf(option));
        if (!value || *value < static_cast<std::uint64_t>(low) ||
            *value > static_cast<std::uint64_t>(high)) {
            throw UsageError{option + " takes a number from " + std::to_string(low) + " to " +
                             std::to_string(high)};
        }
        return static_cast<int>(*value);
    }

  private:
    std::vector<std::string> args_;
    std::size_t next_ = 0;
};

PackOptions ParsePackOptions(Arguments& args) {
    PackOptions options;
    while (!args.Done()) {
        const std::string option = args.Take();
        if (option == "--group") {
            options.group = args.NumberOf(option, 1, 3);
        } else if (option == "--place") {
            options.placeFiles = args.SlotsOf(option);
        } else if (option == "--portraits") {
            options.portraits = args.SlotsOf(option);
        } else if (option == "--talk") {
            options.talkFiles = args.SlotsOf(option);
        } else if (option == "--pictures") {
            options.pictures = args.SlotsOf(option);
        } else if (option == "--voices") {
            options.voices = args.SlotsOf(option);
        } else if (option == "--addinfo") {
            options.addInfo = args.SlotsOf(option);
        } else if (option == "--universal") {
            options.universal = args.SlotsOf(option);
        } else if (option == "--no-place") {
            options.placeFiles = cg::demo::kNoSlots;
        } else if (option == "--no-opponent") {
            options.opponentFile = false;
        } else if (option == "--no-waves") {
            options.sharedWaves = false;
        } else if (option == "--r-rated") {
            options.rRatedSlot = args.NumberOf(option, 1, 4);
        } else if (option == "--extra") {
            options.extras.count = args.NumberOf(option, 0, 1000000);
        } else if (option == "--extra-min") {
            options.extras.minBytes = args.SizeOf(option);
        } else if (option == "--extra-max") {
            options.extras.maxBytes = args.SizeOf(option);
        } else if (option == "--large-wave") {
            options.largeWave.bytes = args.SizeOf(option);
        } else if (option == "--streamed") {
            options.largeWave.sparse = false;
        } else {
            throw UsageError{"unknown pack option " + option};
        }
    }
    return options;
}

PrefixOptions ParsePrefixOptions(Arguments& args) {
    PrefixOptions options;
    while (!args.Done()) {
        const std::string option = args.Take();
        if (option == "--program-path") {
            options.programPath = args.ValueOf(option);
        } else if (option == "--unregistered") {
            options.programPath.reset();
        } else if (option == "--no-user-reg") {
            options.userRegistry = false;
        } else if (option == "--no-game-dir") {
            options.gameDirectory = false;
        } else if (option == "--no-wave") {
            options.waveDirectory = false;
        } else if (option == "--main-group") {
            options.mainGroupInstalled = true;
        } else {
            throw UsageError{"unknown prefix option " + option};
        }
    }
    return options;
}

void ReportPack(const cg::demo::PackContents& pack, const PackOptions& options) {
    const int first = cg::demo::FirstPlayerOf(options.group);
    std::cout << "Pack of group " << options.group << " (players " << first << " to " << first + 3
              << "), " << pack.files.size() << " files, " << pack.TotalBytes()
              << " bytes: " << pack.directory.string() << "\n";
}

void ReportPrefix(const cg::demo::PrefixPaths& paths, const PrefixOptions& options) {
    std::cout << "Wine prefix: " << paths.prefix.string() << "\n";
    if (options.userRegistry && options.programPath) {
        std::cout << "  Program Path: " << *options.programPath << "\n";
    } else {
        std::cout << "  the game is not registered\n";
    }
    if (options.gameDirectory) {
        std::cout << "  game directory: " << paths.gameDirectory.string() << "\n";
    }
}

int Run(int argc, char** argv) {
    Arguments args(argc, argv);
    const std::string command = args.Take();
    if (command == "-h" || command == "--help") {
        std::cout << kUsage;
        return 0;
    }
    const std::filesystem::path directory = args.Take();
    if (command == "pack") {
        const PackOptions options = ParsePackOptions(args);
        ReportPack(cg::demo::WritePack(directory, options), options);
    } else if (command == "prefix") {
        const PrefixOptions options = ParsePrefixOptions(args);
        ReportPrefix(cg::demo::WritePrefix(directory, options), options);
    } else if (command == "demo") {
        if (!args.Done()) {
            throw UsageError{"demo takes no options"};
        }
        const PackOptions packOptions;
        const PrefixOptions prefixOptions;
        ReportPack(cg::demo::WritePack(directory / "pack", packOptions), packOptions);
        ReportPrefix(cg::demo::WritePrefix(directory / "prefix", prefixOptions), prefixOptions);
        std::cout << "Run the installer from the pack with WINEPREFIX="
                  << (directory / "prefix").string() << "\n";
    } else {
        throw UsageError{"unknown command " + command};
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "cgdemo: " << error.what << "\n\n" << kUsage;
        return 2;
    } catch (const std::invalid_argument& error) {
        std::cerr << "cgdemo: " << error.what() << "\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "cgdemo: " << error.what() << "\n";
        return 1;
    }
}
