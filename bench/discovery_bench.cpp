// Times the search for the game's Wine prefix over a fake home with many large prefixes.
// See README.md, "Prefix discovery".

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/GetGamePath.h"
#include "platform/Process.h"
#include "platform/linux/wine/PrefixDiscovery.h"

namespace {

namespace fs = std::filesystem;

struct Options {
    int prefixes = 200;
    std::size_t userRegSize = std::size_t{5} << 20;
    int rounds = 9;
    fs::path work;
    // Libraries the prefixes are spread over (one folder holds at most 10,000).
    int libraries = 1;
    // Thread counts --find is timed with, beside the installer's own.
    std::vector<int> readers = {1, 2, 4, 8};
};

class BenchProcess : public cg::Process {
  public:
    explicit BenchProcess(std::map<std::string, std::string> environment)
        : environment_(std::move(environment)) {}
    cg::Text ProgramDirectory() override { return "/nonexistent/pack"; }
    cg::Text CommandLine() override { return {}; }
    std::optional<std::string> EnvironmentVariable(std::string_view name) override {
        const auto found = environment_.find(std::string(name));
        return found == environment_.end() ? std::nullopt : std::optional(found->second);
    }
    std::chrono::sys_seconds Now() override { return {}; }
    void WriteErrorLine(const cg::Text& /*line*/) override {}
    [[noreturn]] void End(int status) override { std::exit(status); }

  private:
    std::map<std::string, std::string> environment_;
};

// A user.reg of the size, laid out as wineserver writes one (keys in order), with the
// game's key where the order puts it when withGame.
std::string UserReg(std::size_t size, bool withGame) {
    std::string bytes =
        "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
        "#arch=win64\n";
    const auto filler = [&](const char* root, std::size_t until) {
        for (int i = 0; bytes.size() < until; ++i) {
            bytes += std::string("\n[") + root + "\\\\Key" + std::to_string(i) +
                     "] 1700000000\n#time=1da1747c66d0000\n\"Name\"=\"C:\\\\windows\\\\system32\\\\"
                     "library" +
                     std::to_string(i) +
                     ".dll\"\n\"Flags\"=dword:00000001\n\"Data\"=hex:01,02,03,04,05,06,07,08,\\\n"
                     "  09,0a,0b,0c,0d,0e,0f,10\n";
        }
    };
    filler("Software\\\\Microsoft\\\\Windows\\\\CurrentVersion", size * 7 / 10);
    if (withGame) {
        bytes +=
            "\n[Software\\\\VB and VBA Program Settings\\\\Brasmoor\\\\Settings] 1700000000\n"
            "#time=1da1747c66d0000\n\"Program Path\"=\"C:\\\\Games\\\\Brasmoor\"\n";
    }
    filler("Software\\\\Wine\\\\Fonts", size);
    return bytes;
}

void Stamp(const fs::path& file, std::time_t when) {
    const struct timespec time = {when, 0};
    const struct timespec times[2] = {time, time};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// A Steam library of the fake home: Steam's own, then others named in libraryfolders.vdf.
fs::path Library(const Options& options, int library) {
    return library == 0 ? options.work / "home/.local/share/Steam"
                        : options.work / ("library" + std::to_string(library));
}

// Prefix i under a library's compatdata; its user.reg changed i + 1 minutes ago.
fs::path Prefix(const Options& options, int i) {
    return Library(options, i % options.libraries) / "steamapps/compatdata" /
           std::to_string(100000 + i) / "pfx";
}

void MakeHome(const Options& options) {
    std::string vdf = "\"libraryfolders\"\n{\n";
    for (int library = 0; library < options.libraries; ++library) {
        vdf += "\t\"" + std::to_string(library) + "\"\n\t{\n\t\t\"path\"\t\t\"" +
               Library(options, library).string() + "\"\n\t}\n";
    }
    fs::create_directories(Library(options, 0) / "steamapps");
    std::ofstream(Library(options, 0) / "steamapps/libraryfolders.vdf") << vdf << "}\n";
    const std::string plain = UserReg(options.userRegSize, false);
    const std::time_t now = std::time(nullptr);
    for (int i = 0; i < options.prefixes; ++i) {
        const fs::path prefix = Prefix(options, i);
        fs::create_directories(prefix / "dosdevices");
        fs::create_directories(prefix / "drive_c/Games/Brasmoor");
        if (!fs::exists(prefix / "dosdevices/c:")) {
            fs::create_symlink("../drive_c", prefix / "dosdevices/c:");
        }
        std::ofstream(prefix / "user.reg", std::ios::binary | std::ios::trunc) << plain;
        Stamp(prefix / "user.reg", now - 60 * (i + 1));
    }
}

void PutGame(const Options& options, int at, bool withGame) {
    const fs::path userReg = Prefix(options, at) / "user.reg";
    const auto stamp = fs::last_write_time(userReg);
    std::ofstream(userReg, std::ios::binary | std::ios::trunc)
        << UserReg(options.userRegSize, withGame);
    fs::last_write_time(userReg, stamp);
}

double MedianMs(const Options& options, const std::function<void()>& run) {
    run();  // warms the cache
    std::vector<double> times;
    for (int round = 0; round < options.rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool Expect(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "discovery_bench: wrong choice: %s\n", what);
    }
    return condition;
}

std::vector<int> ParseList(const std::string& text) {
    std::vector<int> numbers;
    for (std::size_t at = 0; at < text.size(); at = text.find(',', at) + 1) {
        numbers.push_back(std::max(1, std::atoi(text.c_str() + at)));
        if (text.find(',', at) == std::string::npos) {
            break;
        }
    }
    return numbers;
}

// What grep -l takes to find the key's line in the same files, for comparison.
double GrepMs(const Options& options) {
    const std::string command =
        "LC_ALL=C find '" + options.work.string() +
        "' -name user.reg -print0 | LC_ALL=C xargs -0 grep -l -i -F "
        "'[software\\\\vb and vba program settings\\\\brasmoor\\\\settings]' >/dev/null";
    return MedianMs(options, [&] {
        if (std::system(command.c_str()) < 0) {
            std::fprintf(stderr, "discovery_bench: cannot run grep\n");
        }
    });
}

std::size_t ParseSize(const std::string& text) {
    char* end = nullptr;
    std::size_t size = std::strtoull(text.c_str(), &end, 10);
    if (*end == 'K') {
        size <<= 10;
    } else if (*end == 'M') {
        size <<= 20;
    }
    return size;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--prefixes") {
            options.prefixes = std::max(2, std::atoi(value.c_str()));
        } else if (name == "--size") {
            options.userRegSize = ParseSize(value);
        } else if (name == "--rounds") {
            options.rounds = std::max(1, std::atoi(value.c_str()));
        } else if (name == "--work") {
            options.work = value;
        } else if (name == "--libraries") {
            options.libraries = std::max(1, std::atoi(value.c_str()));
        } else if (name == "--readers") {
            options.readers = ParseList(value);
        }
    }
    const bool ownWork = options.work.empty();
    if (ownWork) {
        options.work =
            fs::temp_directory_path() / ("cg-discovery-bench-" + std::to_string(::getpid()));
    }
    std::printf("%d prefixes in %d libraries, user.reg %zu bytes each, median of %d warm rounds\n",
                options.prefixes, options.libraries, options.userRegSize, options.rounds);
    MakeHome(options);
    const std::string home = (options.work / "home").string();
    BenchProcess searching({{"HOME", home}});
    bool right = true;
    const auto choose = [&] {
        return cg::PrefixDiscovery(cg::kGameDirectorySetting, searching).Choose();
    };
    const auto report = [](const char* what, double ms) {
        std::printf("%-46s %10.3f ms\n", what, ms);
    };

    // The game in the prefix that ran last: it is read first, up to the key.
    PutGame(options, 0, true);
    right &= Expect(choose().prefix == Prefix(options, 0).string(), "newest");
    report("game in the prefix used last", MedianMs(options, [&] { choose(); }));
    PutGame(options, 0, false);

    // The game in the prefix used first: every other user.reg is read to its end.
    const int oldest = options.prefixes - 1;
    PutGame(options, oldest, true);
    right &= Expect(choose().prefix == Prefix(options, oldest).string(), "oldest");
    report("game in the prefix used first (worst case)", MedianMs(options, [&] { choose(); }));
    report("cginstall --find (every prefix read)", MedianMs(options, [&] {
               cg::PrefixDiscovery(cg::kGameDirectorySetting, searching).Survey();
           }));
    for (const int readers : options.readers) {
        const std::string what =
            "  --find on " + std::to_string(readers) + (readers == 1 ? " thread" : " threads");
        report(what.c_str(), MedianMs(options, [&] {
                   cg::PrefixDiscovery(cg::kGameDirectorySetting, searching,
                                       cg::SystemCalls::Default(), readers)
                       .Survey();
               }));
    }
    report("grep -l over the same user.reg files", GrepMs(options));
    PutGame(options, oldest, false);

    right &= Expect(choose().reason == cg::PrefixChoice::Reason::NoneHoldsTheGame, "none");
    report("no prefix holds the game", MedianMs(options, [&] { choose(); }));

    BenchProcess named({{"HOME", home}, {"WINEPREFIX", Prefix(options, 3).string()}});
    right &= Expect(cg::PrefixDiscovery(cg::kGameDirectorySetting, named).Choose().prefix ==
                        Prefix(options, 3).string(),
                    "WINEPREFIX");
    report("WINEPREFIX set", MedianMs(options, [&] {
               cg::PrefixDiscovery(cg::kGameDirectorySetting, named).Choose();
           }));

    if (ownWork) {
        fs::remove_all(options.work);
    }
    return right ? 0 : 1;
}
