#include "platform/linux/PrefixDiscovery.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/Printable.h"
#include "platform/linux/GameEntryScan.h"
#include "platform/linux/HostPaths.h"
#include "platform/linux/LauncherFiles.h"
#include "platform/linux/PathMapper.h"
#include "platform/linux/SmallFile.h"
#include "platform/linux/WinePrefix.h"
#include "platform/linux/WineSettingsStore.h"

namespace cg {

namespace {

using Holds = SearchedPlace::Holds;

// Launchers' own files are small; anything larger is not one.
constexpr std::size_t kMaxLauncherFile = std::size_t{1} << 20;
// Folders are listed once each and never descended into, so the work is bounded by
// the entries of the folders below, and these caps bound even those.
constexpr std::size_t kMaxEntriesPerFolder = 10000;
constexpr std::size_t kMaxSteamLibraries = 64;
// user.reg files read at once.
constexpr std::size_t kReaders = 8;

constexpr std::string_view kNamedBy = "WINEPREFIX";
constexpr std::string_view kFlatpakSteam = "/.var/app/com.valvesoftware.Steam";
constexpr std::string_view kFlatpakHeroic = "/.var/app/com.heroicgameslauncher.hgl";
constexpr std::string_view kFlatpakLutris = "/.var/app/net.lutris.Lutris";
constexpr std::string_view kFlatpakBottles = "/.var/app/com.usebottles.bottles";

// XDG base directories must be absolute; anything else means the default.
std::string XdgDirectory(Process& process, const char* variable, const std::string& fallback) {
    const auto value = process.EnvironmentVariable(variable);
    if (value && !value->empty() && value->front() == '/') {
        return WithoutFinalSlashes(*value);
    }
    return fallback;
}

bool IsLater(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

class PlaceGatherer {
  public:
    PlaceGatherer(SystemCalls& calls, std::string home) : calls_(calls), home_(std::move(home)) {}

    // A folder that is a prefix, or holds one as "pfx"; listed as holding no prefix when
    // it is neither and listIfEmpty.
    bool Folder(const std::string& source, const std::string& path, bool listIfEmpty = true) {
        if (path.empty() || path.front() != '/') {
            return false;
        }
        for (const std::string& prefix : {path, JoinHostPath(path, "pfx")}) {
            struct stat userReg {};
            const std::string userRegPath = JoinHostPath(prefix, "user.reg");
            if (calls_.Stat(userRegPath.c_str(), &userReg) != 0 && errno != ELOOP &&
                errno != EACCES) {
                continue;
            }
            struct stat directory {};
            if (calls_.Stat(prefix.c_str(), &directory) != 0 ||
                !known_.insert({directory.st_dev, directory.st_ino}).second) {
                return true;
            }
            SearchedPlace place;
            place.source = source;
            place.path = prefix;
            place.holds = Holds::PrefixWithoutGame;  // until its user.reg is read
            place.userRegChanged = userReg.st_mtim;
            places_.push_back(std::move(place));
            return true;
        }
        if (listIfEmpty) {
            NoPrefix(source, path);
        }
        return false;
    }

    // Every folder in the folder.
    void EachIn(const std::string& source, const std::string& folder) {
        std::size_t found = 0;
        for (const std::string& name : Entries(source, folder)) {
            found += Folder(source, JoinHostPath(folder, name), false) ? 1 : 0;
        }
        if (found == 0) {
            NoPrefix(source, folder);
        }
    }

    // A Steam installation: its own library, and every library its libraryfolders.vdf
    // names, each with a prefix per game under steamapps/compatdata.
    void Steam(const std::string& source, const std::string& root) {
        std::vector<std::string> libraries = {root};
        for (const char* list : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"}) {
            if (const auto vdf = SmallFile(JoinHostPath(root, list))) {
                for (std::string& library : SteamLibraryPaths(*vdf)) {
                    libraries.push_back(std::move(library));
                }
            }
        }
        for (const std::string& library : libraries) {
            struct stat status {};
            if (libraries_.size() >= kMaxSteamLibraries || library.empty() ||
                library.front() != '/') {
                continue;
            }
            const std::string compatdata = JoinHostPath(library, "steamapps/compatdata");
            if (calls_.Stat(library.c_str(), &status) != 0) {
                // Searched all the same: a Steam elsewhere is then seen to be missed.
                NoPrefix(source + " library " + library, compatdata);
            } else if (libraries_.insert({status.st_dev, status.st_ino}).second) {
                EachIn(source + " library " + library, compatdata);
            }
        }
    }

    // Every prefix that the configuration files in the folder name.
    template <typename Reader>
    void Configurations(const std::string& source, const std::string& folder,
                        std::string_view extension, Reader read) {
        bool named = false;
        for (const std::string& name : Entries(source, folder)) {
            if (!name.ends_with(extension)) {
                continue;
            }
            const std::string file = JoinHostPath(folder, name);
            if (const auto text = SmallFile(file)) {
                for (const std::string& prefix : read(*text)) {
                    Folder(source + " " + file, Expanded(prefix));
                    named = true;
                }
            }
        }
        if (!named) {
            NoPrefix(source, folder);
        }
    }

    std::optional<std::string> SmallFile(const std::string& path) {
        return ReadSmallFile(calls_, path, kMaxLauncherFile);
    }

    // "~/" as the home directory.
    std::string Expanded(const std::string& path) const {
        return path.starts_with("~/") ? JoinHostPath(home_, path.substr(2))
                                      : WithoutFinalSlashes(path);
    }

    std::vector<SearchedPlace> Take() { return std::move(places_); }

  private:
    void NoPrefix(const std::string& source, const std::string& path) {
        if (listed_.insert(path).second) {
            SearchedPlace place;
            place.source = source;
            place.path = path;
            places_.push_back(std::move(place));
        }
    }

    // The names in a folder, in a repeatable order; none when it cannot be listed. Of
    // more than the cap, the newest, and the folder is listed as cut.
    std::vector<std::string> Entries(const std::string& source, const std::string& folder) {
        std::vector<SystemCalls::Entry> entries;
        if (calls_.ReadDirectory(folder.c_str(), entries) != 0) {
            return {};
        }
        std::vector<std::string> names;
        names.reserve(entries.size());
        for (SystemCalls::Entry& entry : entries) {
            names.push_back(std::move(entry.name));
        }
        if (names.size() > kMaxEntriesPerFolder) {
            std::vector<std::pair<struct timespec, std::string>> dated;
            dated.reserve(names.size());
            for (std::string& name : names) {
                struct stat status {};
                calls_.Stat(JoinHostPath(folder, name).c_str(), &status);
                dated.emplace_back(status.st_mtim, std::move(name));
            }
            std::nth_element(
                dated.begin(), dated.begin() + kMaxEntriesPerFolder - 1, dated.end(),
                [](const auto& a, const auto& b) { return IsLater(a.first, b.first); });
            SearchedPlace cut;
            cut.source = source;
            cut.path = folder;
            cut.holds = Holds::TooManyEntries;
            cut.detail = std::to_string(dated.size());
            places_.push_back(std::move(cut));
            dated.resize(kMaxEntriesPerFolder);
            names.clear();
            for (auto& [when, name] : dated) {
                names.push_back(std::move(name));
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    SystemCalls& calls_;
    std::string home_;
    std::vector<SearchedPlace> places_;
    std::set<std::pair<dev_t, ino_t>> known_;
    std::set<std::pair<dev_t, ino_t>> libraries_;
    std::set<std::string> listed_;
};

// Every place the launchers keep prefixes, in a fixed order.
std::vector<SearchedPlace> LauncherPlaces(Process& process, SystemCalls& calls,
                                          const std::string& home) {
    const std::string data = XdgDirectory(process, "XDG_DATA_HOME", home + "/.local/share");
    const std::string config = XdgDirectory(process, "XDG_CONFIG_HOME", home + "/.config");
    PlaceGatherer gather(calls, home);
    gather.Folder("Wine", home + "/.wine");

    gather.Steam("Steam", home + "/.steam/steam");
    gather.Steam("Steam", data + "/Steam");
    gather.Steam("Steam (Flatpak)", home + std::string(kFlatpakSteam) + "/.local/share/Steam");
    gather.Steam("Steam (Flatpak)", home + std::string(kFlatpakSteam) + "/data/Steam");

    const auto lutris = [](std::string_view text) { return LutrisGamePrefixes(text); };
    gather.Configurations("Lutris", config + "/lutris/games", ".yml", lutris);
    gather.Configurations("Lutris", data + "/lutris/games", ".yml", lutris);
    const std::string lutrisFlatpak = home + std::string(kFlatpakLutris);
    gather.Configurations("Lutris (Flatpak)", lutrisFlatpak + "/config/lutris/games", ".yml",
                          lutris);
    gather.Configurations("Lutris (Flatpak)", lutrisFlatpak + "/data/lutris/games", ".yml", lutris);
    gather.EachIn("Lutris games folder", home + "/Games");

    const auto heroicPrefixes = [](std::string_view text) {
        return JsonStringValues(text, "winePrefix");
    };
    for (const auto& [source, heroic] :
         {std::pair<std::string, std::string>{"Heroic", config + "/heroic"},
          {"Heroic (Flatpak)", home + std::string(kFlatpakHeroic) + "/config/heroic"}}) {
        gather.Configurations(source, heroic + "/GamesConfig", ".json", heroicPrefixes);
        if (const auto settings = gather.SmallFile(heroic + "/config.json")) {
            for (const std::string& prefix : JsonStringValues(*settings, "defaultWinePrefix")) {
                const std::string expanded = gather.Expanded(prefix);
                gather.EachIn(source + " prefixes folder",
                              expanded.substr(0, std::max<std::size_t>(expanded.rfind('/'), 1)));
            }
        }
    }
    gather.EachIn("Heroic prefixes folder", home + "/Games/Heroic/Prefixes");

    gather.EachIn("Bottles", data + "/bottles/bottles");
    gather.EachIn("Bottles (Flatpak)",
                  home + std::string(kFlatpakBottles) + "/data/bottles/bottles");
    gather.EachIn("winetricks", data + "/wineprefixes");
    gather.EachIn("PlayOnLinux", home + "/.PlayOnLinux/wineprefix");
    gather.EachIn("CrossOver", home + "/.cxoffice");
    return gather.Take();
}

// The prefix whose drive_c holds the folder, the innermost when prefixes nest.
std::optional<std::string> PrefixHolding(SystemCalls& calls, const std::string& folder) {
    const std::string path = folder + "/";
    for (std::size_t at = path.rfind("/drive_c/"); at != std::string::npos && at > 0;
         at = path.rfind("/drive_c/", at - 1)) {
        const std::string prefix = path.substr(0, at);
        struct stat userReg {};
        if (calls.Stat(JoinHostPath(prefix, "user.reg").c_str(), &userReg) == 0) {
            return prefix;
        }
    }
    return std::nullopt;
}

// What the place holds, given the game's entry in its user.reg.
void JudgeEntry(SystemCalls& calls, SearchedPlace& place, const Text& programPath) {
    place.detail = programPath;
    const Text gameDirectory = WithFinalSeparator(programPath);
    // "\" alone is no directory: the game is taken as not found.
    if (programPath.empty() || gameDirectory == "\\") {
        place.holds = Holds::PrefixWithoutGame;
        place.detail.clear();
        return;
    }
    PathMapper paths(place.path, calls);
    const auto host = paths.Map(gameDirectory);
    struct stat status {};
    const bool present =
        host && calls.Stat(host->path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    place.holds = present ? Holds::Game : Holds::GameDirectoryMissing;
}

// Reads the place's user.reg as far as the game's key, and looks for the game's directory.
void Examine(SystemCalls& calls, SearchedPlace& place) {
    const GameEntry entry = ScanForGameEntry(calls, JoinHostPath(place.path, "user.reg"),
                                             WineSettingsStore::kMaxFileSize);
    switch (entry.state) {
        case GameEntry::State::Missing:
            place.holds = Holds::NoPrefix;
            return;
        case GameEntry::State::Unreadable:
            place.holds = Holds::UnreadablePrefix;
            place.detail = "user.reg " + entry.problem;
            return;
        case GameEntry::State::Absent:
            place.holds = Holds::PrefixWithoutGame;
            return;
        case GameEntry::State::Found:
            JudgeEntry(calls, place, entry.programPath);
            return;
    }
}

// The installation reads the whole user.reg through the settings store: a candidate it
// would refuse is passed over, and its entry is the one the installation reads.
void Confirm(SystemCalls& calls, SearchedPlace& place) {
    const std::string userReg = JoinHostPath(place.path, "user.reg");
    try {
        JudgeEntry(calls, place,
                   WineSettingsStore(userReg, calls).Read("Brasmoor", "Settings", "Program Path"));
    } catch (const SettingsStoreError& failure) {
        std::string_view problem = failure.what();
        if (problem.starts_with(userReg + ": ")) {
            problem.remove_prefix(userReg.size() + 2);
        }
        place.holds = Holds::UnreadablePrefix;
        place.detail = "user.reg " + std::string(problem);
    }
}

// Reads the places' user.reg files side by side: a large one takes the time of a copy
// from the page cache, which one thread alone does at a fraction of the memory's speed.
void ExamineTogether(SystemCalls& calls, std::vector<SearchedPlace>& places,
                     const std::vector<std::size_t>& which) {
    std::atomic<std::size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            for (std::size_t k = next++; k < which.size(); k = next++) {
                Examine(calls, places[which[k]]);
            }
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failureLock);
            failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < which.size(); ++t) {
        helpers.emplace_back(work);
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// A prefix named by WINEPREFIX, or the prefix one level down in that folder.
std::string NamedPrefix(SystemCalls& calls, const std::string& named) {
    struct stat status {};
    if (calls.Stat(JoinHostPath(named, "user.reg").c_str(), &status) != 0 && errno == ENOENT &&
        calls.Stat(JoinHostPath(named, "pfx/user.reg").c_str(), &status) == 0) {
        return JoinHostPath(named, "pfx");
    }
    return named;
}

Text Describe(const SearchedPlace& place) {
    switch (place.holds) {
        case Holds::NoPrefix:
            return "no prefix";
        case Holds::TooManyEntries:
            return Printable(place.detail) + " entries: only the " +
                   std::to_string(kMaxEntriesPerFolder) + " newest were searched";
        case Holds::UnreadablePrefix:
            // A prefix WINEPREFIX names is used whatever it holds.
            return (place.source == kNamedBy ? "a prefix whose " : "a prefix passed over: ") +
                   Printable(place.detail);
        case Holds::PrefixWithoutGame:
            return "a prefix without the game";
        case Holds::GameDirectoryMissing:
            return "the game, in " + Printable(place.detail) + " (that directory is missing)";
        case Holds::Game:
            return "the game, in " + Printable(place.detail);
    }
    return {};
}

void ListPlaces(const PrefixChoice& choice, std::ostream& out) {
    for (const SearchedPlace& place : choice.searched) {
        out << "  " << Printable(place.path) << " (" << Printable(place.source)
            << "): " << Describe(place) << '\n';
    }
}

// Places the window's description lists; the rest are counted.
constexpr std::size_t kPlacesDescribed = 20;

constexpr std::string_view kHowToName =
    "To name the game's prefix, start the installer with WINEPREFIX set to it, e.g.\n"
    "  WINEPREFIX=\"$HOME/.steam/steam/steamapps/compatdata/<game id>/pfx\" ./cginstall\n";

}  // namespace

PrefixDiscovery::PrefixDiscovery(Process& process, SystemCalls& calls)
    : process_(process), calls_(calls) {}

PrefixChoice PrefixDiscovery::Choose() {
    return Discover(false);
}

PrefixChoice PrefixDiscovery::Survey() {
    return Discover(true);
}

PrefixChoice PrefixDiscovery::Discover(bool everyPlace) {
    PrefixChoice choice;
    if (const auto named = process_.EnvironmentVariable("WINEPREFIX"); named && !named->empty()) {
        choice.reason = PrefixChoice::Reason::Environment;
        choice.prefix = NamedPrefix(calls_, WithoutFinalSlashes(*named));
        if (everyPlace) {
            SearchedPlace place;
            place.source = kNamedBy;
            place.path = choice.prefix;
            Examine(calls_, place);
            choice.searched.push_back(std::move(place));
        }
        return choice;
    }

    const auto home = HomeDirectory(process_);
    std::vector<SearchedPlace> places;
    if (const auto holding = PrefixHolding(calls_, process_.ProgramDirectory())) {
        PlaceGatherer pack(calls_, home.value_or(""));
        pack.Folder("the pack's own prefix", *holding);
        places = pack.Take();
    }
    const bool packFirst = !places.empty();
    if (home) {
        for (SearchedPlace& place : LauncherPlaces(process_, calls_, *home)) {
            const bool again = std::any_of(places.begin(), places.end(), [&](const auto& one) {
                return one.path == place.path && one.holds != Holds::NoPrefix;
            });
            if (!again) {
                places.push_back(std::move(place));
            }
        }
    }

    // The pack's own prefix first, then the one whose user.reg changed last.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (places[i].holds == Holds::PrefixWithoutGame) {
            order.push_back(i);
        }
    }
    std::stable_sort(order.begin() + (packFirst ? 1 : 0), order.end(),
                     [&](std::size_t a, std::size_t b) {
                         return IsLater(places[a].userRegChanged, places[b].userRegChanged);
                     });
    std::optional<std::size_t> chosen;
    std::optional<std::size_t> moved;
    std::vector<bool> examined(places.size(), false);
    // A batch at a time, newest first, so the choice is the one a reading in order makes.
    for (std::size_t from = 0; from < order.size() && (everyPlace || !chosen); from += kReaders) {
        const std::vector<std::size_t> batch(
            order.begin() + static_cast<std::ptrdiff_t>(from),
            order.begin() + static_cast<std::ptrdiff_t>(std::min(from + kReaders, order.size())));
        ExamineTogether(calls_, places, batch);
        for (const std::size_t i : batch) {
            examined[i] = true;
            if ((places[i].holds == Holds::Game && !chosen) ||
                (places[i].holds == Holds::GameDirectoryMissing && !moved)) {
                Confirm(calls_, places[i]);
            }
            if (places[i].holds == Holds::Game && !chosen) {
                chosen = i;
            }
            if (places[i].holds == Holds::GameDirectoryMissing && !moved) {
                moved = i;
            }
        }
    }
    if (!chosen) {
        // A game that has moved is still the game: the installation says it has moved.
        chosen = moved;
    }
    for (std::size_t i = 0; i < places.size(); ++i) {
        // Prefixes not read are left out; folders are listed.
        if (examined[i] || places[i].holds != Holds::PrefixWithoutGame) {
            choice.searched.push_back(places[i]);
        }
    }
    if (chosen) {
        choice.prefix = places[*chosen].path;
        choice.reason = packFirst && *chosen == 0 ? PrefixChoice::Reason::HoldsThePack
                                                  : PrefixChoice::Reason::Search;
    } else {
        choice.prefix = WinePrefixDirectory(process_);
        choice.reason = PrefixChoice::Reason::NoneHoldsTheGame;
    }
    return choice;
}

Text PrefixDescription(const PrefixChoice& choice) {
    if (choice.reason != PrefixChoice::Reason::NoneHoldsTheGame) {
        return "Wine prefix: " + choice.prefix;
    }
    // Wine's default prefix is used then, but it may not even exist: a player who
    // double-clicked sees where the installer looked instead.
    Text description = "No Wine prefix holds the game. Looked in:\n";
    std::size_t listed = 0;
    for (const SearchedPlace& place : choice.searched) {
        if (listed++ == kPlacesDescribed) {
            description += "and " + std::to_string(choice.searched.size() - kPlacesDescribed) +
                           " more (\"cginstall --find\" lists them all)\n";
            break;
        }
        description += Printable(place.path) + ": " + Describe(place) + "\n";
    }
    return description + "Start the installer with WINEPREFIX set to the game's prefix to name it.";
}

void ReportChoice(const PrefixChoice& choice, std::ostream& out) {
    switch (choice.reason) {
        case PrefixChoice::Reason::Environment:
            out << "cginstall: Wine prefix: " << Printable(choice.prefix)
                << " (named by WINEPREFIX)\n";
            if (!choice.searched.empty() && choice.searched.front().holds != Holds::Game) {
                out << "cginstall: that prefix does not hold the game with its directory; "
                       "looked in:\n";
                ListPlaces(choice, out);
                out << kHowToName;
            }
            return;
        case PrefixChoice::Reason::HoldsThePack:
            out << "cginstall: Wine prefix: " << Printable(choice.prefix)
                << " (the pack lies in it)\n";
            return;
        case PrefixChoice::Reason::Search: {
            const auto place =
                std::find_if(choice.searched.begin(), choice.searched.end(),
                             [&](const SearchedPlace& one) { return one.path == choice.prefix; });
            out << "cginstall: Wine prefix: " << Printable(choice.prefix);
            if (place != choice.searched.end()) {
                out << " (found through " << Printable(place->source) << ")";
            }
            out << "; set WINEPREFIX to use another\n";
            return;
        }
        case PrefixChoice::Reason::NoneHoldsTheGame:
            out << "cginstall: no Wine prefix holds the game's settings; looked in:\n";
            ListPlaces(choice, out);
            out << kHowToName;
            return;
    }
}

bool ReportSurvey(const PrefixChoice& survey, std::ostream& out) {
    out << "Places searched for the game's Wine prefix:\n";
    ListPlaces(survey, out);
    if (survey.reason == PrefixChoice::Reason::NoneHoldsTheGame) {
        out << "No prefix holds the game: an installation would find no game directory.\n"
            << kHowToName;
        return false;
    }
    const auto used =
        std::find_if(survey.searched.begin(), survey.searched.end(),
                     [&](const SearchedPlace& one) { return one.path == survey.prefix; });
    const Holds holds = used == survey.searched.end() ? Holds::NoPrefix : used->holds;
    if (holds == Holds::Game) {
        out << "An installation would use: " << Printable(survey.prefix) << '\n';
        return true;
    }
    switch (holds) {
        case Holds::GameDirectoryMissing:
            out << Printable(survey.prefix)
                << " holds the game, but its directory is missing: an installation would stop."
                   " Run the game once so that it records where it is.\n";
            break;
        case Holds::UnreadablePrefix:
            out << "The user.reg of " << Printable(survey.prefix)
                << " cannot be read: an installation would stop.\n";
            break;
        default:
            out << "WINEPREFIX names " << Printable(survey.prefix)
                << ", which does not hold the game: an installation would find no game "
                   "directory.\n"
                << kHowToName;
            break;
    }
    return false;
}

}  // namespace cg
