/*
 * Finds the Wine prefix that holds a game by going through the folders where launchers keep
 * prefixes and reading the user.reg of each candidate. PlaceGatherer collects the places in a
 * repeatable order, ExamineTogether replaces the candidates' provisional state with what their
 * user.reg says, and Search picks one by the pack's location and the user.reg times. A WINEPREFIX
 * in the environment takes precedence in Discover, which judges that prefix only when asked to.
 * Survey may do all this in a separate process that sends its PrefixChoice back through a pipe as
 * length-prefixed fields. The reporting functions at the end work from the PrefixChoice alone and
 * find the chosen place again by comparing paths.
 */
#include "platform/linux/wine/PrefixDiscovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/linux/HostPaths.h"
#include "platform/linux/PathMapper.h"
#include "platform/linux/SmallFile.h"
#include "platform/linux/wine/GameEntryScan.h"
#include "platform/linux/wine/LauncherFiles.h"
#include "platform/linux/wine/WinePrefix.h"
#include "platform/linux/wine/WineSettingsStore.h"
#include "text/Printable.h"
#include "util/WorkerThreads.h"

namespace cg {

namespace {

using Holds = SearchedPlace::Holds;
using Clock = std::chrono::steady_clock;

// Launchers' own files are small; anything larger is not one.
constexpr std::size_t kMaxLauncherFile = std::size_t{1} << 20;
// Folders are listed once each and never descended into, so the work is bounded by
// the entries of the folders below, and these caps bound even those.
constexpr std::size_t kMaxEntriesPerFolder = 10000;
// Counted over all the Steam installations one PlaceGatherer visits, not per installation, since
// they share one set of libraries.
constexpr std::size_t kMaxSteamLibraries = 64;

// Serves both as the source shown for a prefix taken from the environment and as the mark by which
// Describe words an unreadable one differently.
constexpr std::string_view kNamedBy = "WINEPREFIX";
// These are appended straight to the home directory, so each starts with a slash and ends without
// one; the callers add the launcher's own data or config folder behind.
constexpr std::string_view kFlatpakSteam = "/.var/app/com.valvesoftware.Steam";
constexpr std::string_view kSnapSteam = "/snap/steam/common/.local/share/Steam";
constexpr std::string_view kFlatpakHeroic = "/.var/app/com.heroicgameslauncher.hgl";
constexpr std::string_view kFlatpakLutris = "/.var/app/net.lutris.Lutris";
constexpr std::string_view kFlatpakBottles = "/.var/app/com.usebottles.bottles";
constexpr std::string_view kFlatpakPortProton = "/.var/app/ru.linux_gaming.PortProton";

// XDG base directories must be absolute; anything else means the default.
std::string XdgDirectory(Process& process, const char* variable, const std::string& fallback) {
    // Final slashes go because callers append "/Steam" and the like: "/data/" has to give
    // "/data/Steam". An unset, empty or relative value gives the fallback.
    const auto value = process.EnvironmentVariable(variable);
    if (value && !value->empty() && value->front() == '/') {
        return WithoutFinalSlashes(*value);
    }
    return fallback;
}

// Equal times are not later. Sorting with this as the order needs that, and in Search it lets the
// place gathered first win a tie.
bool IsLater(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Runs the work on each item on up to `threads` threads and waits for each item at most
// kPatience: an item whose thread does not answer in time (a file on a stalled mount) is
// nothing, its thread is left behind with a share of its own, and another takes the
// rest. When no thread can be started the calling thread does the work, unbounded.
template <typename Item>
std::vector<std::optional<Item>> WithinPatience(std::vector<Item> items,
                                                std::function<void(Item&)> work, int threads) {
    // The lock guards everything here except work, which is set before any thread starts and then
    // only called. An entry of done turns true once, set either by the thread that finished the
    // item or by the waiting caller that passed it over, and finished counts those entries.
    // working counts the threads still relied on, so one left behind is no longer in it.
    struct Shared {
        std::mutex lock;
        std::condition_variable allDone;
        std::vector<Item> items;
        std::vector<bool> done;
        std::vector<bool> passedOver;
        std::map<std::size_t, Clock::time_point> underWay;
        std::size_t next = 0;
        std::size_t finished = 0;
        int working = 0;
        std::function<void(Item&)> work;
        std::exception_ptr failure;
    };
    auto shared = std::make_shared<Shared>();
    shared->items = std::move(items);
    shared->done.assign(shared->items.size(), false);
    shared->passedOver.assign(shared->items.size(), false);
    shared->work = std::move(work);
    const std::size_t count = shared->items.size();

    // Takes items until none is left, or until this thread is found to be left behind.
    const auto take = [](const std::shared_ptr<Shared>& state) {
        std::unique_lock hold(state->lock);
        while (state->next < state->items.size()) {
            const std::size_t k = state->next++;
            state->underWay[k] = Clock::now();
            // Works on a copy because the lock is released meanwhile: a thread left behind must
            // not write into an element whose result the caller has already taken.
            Item item = state->items[k];
            hold.unlock();
            // Held until the bookkeeping below is done, so an item that throws still counts as
            // finished and the caller's wait can end.
            std::exception_ptr failure;
            try {
                state->work(item);
            } catch (...) {
                failure = std::current_exception();
            }
            hold.lock();
            state->underWay.erase(k);
            // The caller took this thread off working when it passed the item over, so returning
            // here skips the decrement at the end, which would count it twice. The late result is
            // dropped, and so is a late exception.
            if (state->done[k]) {
                return;  // passed over meanwhile: another thread has this one's place
            }
            state->done[k] = true;
            state->items[k] = std::move(item);
            if (failure) {
                // One failure does not stop the other items. When several fail, the one recorded
                // last is the one the caller sees.
                state->failure = failure;
            }
            if (++state->finished == state->items.size()) {
                state->allDone.notify_all();
            }
        }
        // Signalled here as well as on the last item, so that the caller looks at working again
        // and can take over items that no thread is left to do.
        --state->working;
        state->allDone.notify_all();
    };
    // A thread left behind keeps the shared state for as long as it runs.
    WorkerThreads pool(WorkerThreads::AtEnd::LeaveRunning);
    const auto start = [&](std::size_t more) {
        return pool.Start(more, [shared, take] { take(shared); });
    };

    std::unique_lock hold(shared->lock);
    // The lock is held while threads start, so none can lower working before it has been raised.
    // With 8 threads and 3 items, 3 are started; a thread count of zero or less starts none, and
    // the loop below does the work itself.
    shared->working +=
        static_cast<int>(start(std::min(static_cast<std::size_t>(std::max(threads, 0)), count)));
    while (shared->finished < count) {
        if (shared->working == 0) {
            // No thread (left) to do the rest: this one does it.
            ++shared->working;
            hold.unlock();
            take(shared);
            hold.lock();
            continue;
        }
        Clock::time_point wake = Clock::now() + PrefixDiscovery::kPatience;
        for (const auto& [k, since] : shared->underWay) {
            wake = std::min(wake, since + PrefixDiscovery::kPatience);
        }
        shared->allDone.wait_until(hold, wake);
        const auto now = Clock::now();
        std::vector<std::size_t> late;
        for (const auto& [k, since] : shared->underWay) {
            // An item passed over in an earlier round may still be under way, so done is checked
            // to keep it from being counted again.
            if (!shared->done[k] && now - since >= PrefixDiscovery::kPatience) {
                late.push_back(k);
            }
        }
        for (const std::size_t k : late) {
            // Setting done tells the late thread, once it comes back, that it has lost its place.
            // A replacement is started only while untaken items remain: with 10 items of which 7
            // are taken, one late thread brings one new one. Should that start fail and no thread
            // be left, the next round does the rest here.
            shared->done[k] = true;
            shared->passedOver[k] = true;
            ++shared->finished;
            --shared->working;
            if (shared->next < count) {
                shared->working += static_cast<int>(start(1));
            }
        }
    }
    // Thrown only after each item has finished or been passed over, so no item is left unstarted
    // when the caller sees the failure.
    if (shared->failure) {
        std::rethrow_exception(shared->failure);
    }
    // Same size and order as the items given, so callers can match results by index; an empty
    // optional marks an item passed over.
    std::vector<std::optional<Item>> results(count);
    for (std::size_t k = 0; k < count; ++k) {
        if (!shared->passedOver[k]) {
            results[k] = std::move(shared->items[k]);
        }
    }
    return results;
}

// A launcher's file, read as a user.reg is: a file on a stalled mount is passed over.
std::optional<std::string> LauncherFile(SystemCalls& calls, const std::string& path) {
    // Carries its path along with the result because a reader left behind may outlive the caller's
    // string.
    struct Read {
        std::string path;
        std::optional<std::string> text;
    };
    // The system calls are captured by reference, so they have to outlive a reader that was passed
    // over.
    auto read = WithinPatience<Read>(
        {Read{path, std::nullopt}},
        [&calls](Read& one) { one.text = ReadSmallFile(calls, one.path, kMaxLauncherFile); }, 1);
    // A read that did not answer and one that gave no text look the same to callers: both are
    // nothing, and the file is skipped.
    return read.front() ? std::move(read.front()->text) : std::nullopt;
}

// Builds the list of places in the order its methods are called. That order matters twice: a
// prefix reached by several routes keeps the source that named it first, and Search settles equal
// times in favour of the earlier place.
class PlaceGatherer {
  public:
    PlaceGatherer(SystemCalls& calls, std::string home) : calls_(calls), home_(std::move(home)) {}

    // A folder that is a prefix, or holds one as "pfx"; listed as holding none when it
    // is neither and listIfEmpty.
    bool Folder(const std::string& source, const std::string& path, bool listIfEmpty = true) {
        // Configuration files can name anything; a relative path has no meaning here and is
        // dropped without being listed.
        if (path.empty() || path.front() != '/') {
            return false;
        }
        // The folder itself is tried before its "pfx", so for a Steam game's compatdata folder,
        // which has its user.reg one level down, the place listed is the "pfx" folder.
        for (const std::string& prefix : {path, JoinHostPath(path, "pfx")}) {
            struct stat userReg {};
            const std::string userRegPath = JoinHostPath(prefix, "user.reg");
            // A user.reg that is there but cannot be reached through its links or permissions
            // still marks a prefix, so that the later read reports it instead of the prefix
            // silently vanishing from the list.
            if (calls_.Stat(userRegPath.c_str(), &userReg) != 0 && errno != ELOOP &&
                errno != EACCES) {
                continue;
            }
            struct stat directory {};
            // Prefixes are told apart by device and inode, so one reached through a symbolic link
            // and again directly is listed once. The answer is still true for a known one, which
            // keeps EachIn from reporting a folder of known prefixes as holding none.
            if (calls_.Stat(prefix.c_str(), &directory) != 0 ||
                !known_.insert({directory.st_dev, directory.st_ino}).second) {
                return true;
            }
            SearchedPlace place;
            place.source = source;
            place.path = prefix;
            // Search selects the places to read by this very value, so a prefix gathered with
            // another one would never be examined.
            place.holds = Holds::PrefixWithoutGame;  // until its user.reg is read
            place.userRegChanged = userReg.st_mtim;
            places_.push_back(std::move(place));
            return true;
        }
        if (listIfEmpty) {
            struct stat status {};
            const int found = calls_.Stat(path.c_str(), &status);
            NotAPrefix(source, path, found == 0 ? 0 : errno);
        }
        return false;
    }

    // Every folder in the folder.
    void EachIn(const std::string& source, const std::string& folder) {
        std::size_t found = 0;
        int error = 0;
        for (const std::string& name : Entries(source, folder, error)) {
            // Entries that are no prefix are not listed one by one: a folder with 300 unrelated
            // folders gives a single line below rather than 300.
            found += Folder(source, JoinHostPath(folder, name), false) ? 1 : 0;
        }
        // Also covers a folder that could not be listed: there are no names then, so found is 0
        // and error holds the reason.
        if (found == 0) {
            NotAPrefix(source, folder, error);
        }
    }

    // A Steam installation: its own library, and every library its libraryfolders.vdf
    // names, each with a prefix per game under steamapps/compatdata.
    void Steam(const std::string& source, const std::string& root) {
        // The installation's own folder comes first, so it is searched even when neither list can
        // be read. If a list names it again, the set of known libraries drops the repeat.
        std::vector<std::string> libraries = {root};
        for (const char* list : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"}) {
            if (const auto vdf = LauncherFile(calls_, JoinHostPath(root, list))) {
                for (std::string& library : SteamLibraryPaths(*vdf)) {
                    libraries.push_back(std::move(library));
                }
            }
        }
        for (const std::string& library : libraries) {
            struct stat status {};
            // The cap looks at distinct libraries that exist, so missing ones do not use it up.
            if (libraries_.size() >= kMaxSteamLibraries || library.empty() ||
                library.front() != '/') {
                continue;
            }
            const std::string compatdata = JoinHostPath(library, "steamapps/compatdata");
            if (calls_.Stat(library.c_str(), &status) != 0) {
                // Searched all the same: a Steam elsewhere is then seen to be missed.
                NotAPrefix(source + " library " + library, compatdata, errno);
            } else if (libraries_.insert({status.st_dev, status.st_ino}).second) {
                // The library's path goes into the source, so a player with several disks can tell
                // which library a prefix came from.
                EachIn(source + " library " + library, compatdata);
            }
        }
    }

    // Every prefix that the configuration files in the folder name.
    void Configurations(const std::string& source, const std::string& folder,
                        std::string_view extension,
                        const std::function<std::vector<std::string>(std::string_view)>& read) {
        // Set as soon as a file names a prefix, even one that is not there: for an absolute path
        // Folder then lists that missing place itself, which says more than a line about the
        // configuration folder.
        bool named = false;
        int error = 0;
        for (const std::string& name : Entries(source, folder, error)) {
            if (!name.ends_with(extension)) {
                continue;
            }
            const std::string file = JoinHostPath(folder, name);
            // A file that cannot be read is skipped; the folder is listed below only if none of
            // its files named a prefix.
            if (const auto text = LauncherFile(calls_, file)) {
                for (const std::string& prefix : read(*text)) {
                    Folder(source + " " + file, Expanded(prefix));
                    named = true;
                }
            }
        }
        if (!named) {
            NotAPrefix(source, folder, error);
        }
    }

    // "~" and $HOME at the start as the home directory, as the launchers expand them.
    std::string Expanded(const std::string& path) const {
        // The name must end there or be followed by a slash. With a home of "/home/player",
        // "~/Games/" becomes "/home/player/Games", while "~other/Games" and "$HOMEDIR/x" stay as
        // they are.
        for (const std::string_view home : {"~", "$HOME", "${HOME}"}) {
            if (path == home || (path.starts_with(home) && path[home.size()] == '/')) {
                return WithoutFinalSlashes(home_ + path.substr(home.size()));
            }
        }
        return WithoutFinalSlashes(path);
    }

    // Hands the list over and leaves the gatherer without one, so it belongs after the last place
    // has been gathered.
    std::vector<SearchedPlace> Take() { return std::move(places_); }

  private:
    // A place that holds no prefix: no such folder (error ENOENT or ENOTDIR), one that
    // cannot be read (another error), or a folder without one (0).
    void NotAPrefix(const std::string& source, const std::string& path, int error) {
        // Compared as text, since a folder that does not exist has no inode to compare. As with
        // prefixes, the first source to name it is the one shown.
        if (!listed_.insert(path).second) {
            return;
        }
        SearchedPlace place;
        place.source = source;
        place.path = path;
        if (error == 0) {
            place.holds = Holds::NoPrefix;
        } else if (error == ENOENT || error == ENOTDIR) {
            place.holds = Holds::NoFolder;
        } else {
            place.holds = Holds::UnreadableFolder;
            place.detail = std::strerror(error);
        }
        places_.push_back(std::move(place));
    }

    // When a prefix in the folder's entry was last used: its user.reg's time, which a
    // game's run changes, or the entry's own.
    struct timespec LastUsed(const std::string& entry) {
        struct stat status {};
        calls_.Stat(entry.c_str(), &status);
        struct timespec latest = status.st_mtim;
        for (const char* userReg : {"user.reg", "pfx/user.reg"}) {
            // The latest of up to three times wins: the entry's own, its user.reg's and its
            // pfx/user.reg's. Writing to a file inside a folder does not change the folder's time,
            // so the entry alone would make a prefix in use look old.
            if (calls_.Stat(JoinHostPath(entry, userReg).c_str(), &status) == 0 &&
                IsLater(status.st_mtim, latest)) {
                latest = status.st_mtim;
            }
        }
        return latest;
    }

    // The names in a folder, in a repeatable order; none when it cannot be listed (error
    // says why). Of more than the cap, those used last, and the folder is listed as cut.
    std::vector<std::string> Entries(const std::string& source, const std::string& folder,
                                     int& error) {
        std::vector<SystemCalls::Entry> entries;
        // On success error is left untouched, so callers set it to 0 beforehand.
        if (calls_.ReadDirectory(folder.c_str(), entries) != 0) {
            error = errno;
            return {};
        }
        std::vector<std::string> names;
        names.reserve(entries.size());
        for (SystemCalls::Entry& entry : entries) {
            names.push_back(std::move(entry.name));
        }
        // Times are looked up only past the cap, because each name then costs three more Stat
        // calls.
        if (names.size() > kMaxEntriesPerFolder) {
            std::vector<std::pair<struct timespec, std::string>> dated;
            dated.reserve(names.size());
            for (std::string& name : names) {
                // The name is still whole when LastUsed reads it: std::move is only a cast, and
                // the string is moved inside emplace_back, after both arguments have been
                // evaluated.
                dated.emplace_back(LastUsed(JoinHostPath(folder, name)), std::move(name));
            }
            // Brings the 10000 latest entries to the front in no particular order, without sorting
            // the rest. The pivot is the last index kept, 9999, so the resize below cuts exactly
            // behind it.
            std::nth_element(
                dated.begin(), dated.begin() + kMaxEntriesPerFolder - 1, dated.end(),
                [](const auto& a, const auto& b) { return IsLater(a.first, b.first); });
            SearchedPlace cut;
            cut.source = source;
            cut.path = folder;
            cut.holds = Holds::TooManyEntries;
            // The full count before the cut, which Describe prints in front of "entries".
            cut.detail = std::to_string(dated.size());
            places_.push_back(std::move(cut));
            dated.resize(kMaxEntriesPerFolder);
            names.clear();
            for (auto& [when, name] : dated) {
                names.push_back(std::move(name));
            }
        }
        // A directory may give its names in any order; sorting makes the listing, and the outcome
        // of equal times, the same from run to run.
        std::sort(names.begin(), names.end());
        return names;
    }

    SystemCalls& calls_;
    // Empty when no home directory is known; Search then leaves out the launchers' places.
    std::string home_;
    std::vector<SearchedPlace> places_;
    // Device and inode of each prefix folder already in places_.
    std::set<std::pair<dev_t, ino_t>> known_;
    // Device and inode of each Steam library already searched, shared by the native, Flatpak and
    // Snap installations.
    std::set<std::pair<dev_t, ino_t>> libraries_;
    // Paths already listed as holding no prefix, so that two sources naming one missing folder
    // give one line.
    std::set<std::string> listed_;
};

// Every place the launchers keep prefixes, in a fixed order.
void LauncherPlaces(PlaceGatherer& gather, Process& process, SystemCalls& calls,
                    const std::string& home) {
    // The XDG variables steer the native launchers only; the Flatpak and Snap folders below are
    // built from the home directory whatever those variables say.
    const std::string data = XdgDirectory(process, "XDG_DATA_HOME", home + "/.local/share");
    const std::string config = XdgDirectory(process, "XDG_CONFIG_HOME", home + "/.config");
    gather.Folder("Wine", home + "/.wine");

    // Where this path is a link to the next one, both lead to the same libraries, and the inode
    // sets keep these from being searched twice.
    gather.Steam("Steam", home + "/.steam/steam");
    gather.Steam("Steam", data + "/Steam");
    gather.Steam("Steam (Flatpak)", home + std::string(kFlatpakSteam) + "/.local/share/Steam");
    gather.Steam("Steam (Flatpak)", home + std::string(kFlatpakSteam) + "/data/Steam");
    gather.Steam("Steam (Snap)", home + std::string(kSnapSteam));

    // Wraps the single string of a Lutris file in a list of none or one, the form Configurations
    // expects, as a Heroic file may hold several.
    const auto lutris = [](std::string_view text) {
        std::vector<std::string> prefixes;
        if (auto prefix = YamlString(text, {"game", "prefix"})) {
            prefixes.push_back(std::move(*prefix));
        }
        return prefixes;
    };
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
    // The first pair spells out its type because the loop's list is deduced from it; the second,
    // in plain braces, is then converted to the same type.
    for (const auto& [source, heroic] :
         {std::pair<std::string, std::string>{"Heroic", config + "/heroic"},
          {"Heroic (Flatpak)", home + std::string(kFlatpakHeroic) + "/config/heroic"}}) {
        gather.Configurations(source, heroic + "/GamesConfig", ".json", heroicPrefixes);
        if (const auto settings = LauncherFile(calls, heroic + "/config.json")) {
            // The prefix of every game without one of its own, and the folder holding a
            // folder per game.
            for (const std::string& prefix : JsonStringValues(*settings, "winePrefix")) {
                gather.Folder(source + " settings", gather.Expanded(prefix));
            }
            for (const std::string& folder : JsonStringValues(*settings, "defaultWinePrefix")) {
                gather.EachIn(source + " prefixes folder", gather.Expanded(folder));
            }
        }
    }
    // EachIn looks just one level down, so the "default" folder and the one above it are both
    // named to reach prefixes at either depth.
    gather.EachIn("Heroic prefixes folder", home + "/Games/Heroic/Prefixes/default");
    gather.EachIn("Heroic prefixes folder", home + "/Games/Heroic/Prefixes");

    for (const auto& [source, bottles] :
         {std::pair<std::string, std::string>{"Bottles", data + "/bottles"},
          {"Bottles (Flatpak)", home + std::string(kFlatpakBottles) + "/data/bottles"}}) {
        gather.EachIn(source, bottles + "/bottles");
        if (const auto settings = LauncherFile(calls, bottles + "/data.yml")) {
            // A custom path adds to the standard bottles folder and does not replace it, so
            // bottles left in either are found.
            if (const auto custom = YamlString(*settings, {"custom_bottles_path"})) {
                gather.EachIn(source + " custom_bottles_path", gather.Expanded(*custom));
            }
        }
    }
    gather.EachIn("PortProton", home + "/PortProton/data/prefixes");
    gather.EachIn("PortProton (Flatpak)",
                  home + std::string(kFlatpakPortProton) + "/data/prefixes");
    gather.EachIn("Faugus Launcher", config + "/faugus-launcher/prefixes");
    gather.EachIn("umu", home + "/Games/umu");
    gather.EachIn("winetricks", data + "/wineprefixes");
    gather.EachIn("PlayOnLinux", home + "/.PlayOnLinux/wineprefix");
    gather.EachIn("CrossOver", home + "/.cxoffice");
}

// The prefix whose drive_c holds the folder, the innermost when prefixes nest.
std::optional<std::string> PrefixHolding(SystemCalls& calls, const std::string& folder) {
    // The added slash lets a folder that is drive_c itself match. For "/a/drive_c/b/drive_c/c" the
    // first try is "/a/drive_c/b" and, without a user.reg there, the next is "/a". Position 0 is
    // excluded, since the prefix would be an empty path.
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

// A folder that cannot be looked at counts as no directory too, so callers treat it as missing.
bool IsDirectory(SystemCalls& calls, const std::string& path) {
    struct stat status {};
    return calls.Stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Which host folder of a missing game directory is not there: a drive whose link leads
// nowhere (a disk that is not mounted), or the first folder of the path that is missing.
Text MissingPart(SystemCalls& calls, const std::string& prefix, const Text& programPath,
                 const std::optional<PathMapper::HostPath>& host) {
    // An empty path gives a null character, which fails the letter check below and goes on to the
    // part about host folders.
    const char letter = programPath.empty() ? '\0' : LowerAscii(programPath[0]);
    if (programPath.size() >= 2 && programPath[1] == ':' && letter >= 'a' && letter <= 'z') {
        const std::string drive(1, letter);
        // Shown in capitals as Windows writes it, while the link is looked up in small letters:
        // "d:\Games" is reported as "D:" and read from dosdevices/d:.
        const Text name = Text(1, static_cast<char>(letter - 'a' + 'A')) + ":";
        const std::string link = prefix + "/dosdevices/" + drive + ":";
        // The link's own text, only to be shown: it names what the player has to mount.
        std::string target(4096, '\0');
        // readlink writes no terminating null and returns the length, so the buffer is cut to that
        // length before use.
        const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
        if (length > 0 && !IsDirectory(calls, link)) {
            target.resize(static_cast<std::size_t>(length));
            // A relative link counts from the folder the link is in: "../drive_c" means
            // dosdevices/../drive_c inside the prefix.
            const std::string reached =
                target.front() == '/' ? target : JoinHostPath(prefix + "/dosdevices", target);
            struct stat status {};
            // MissingAdvice looks for the words " leads to " in this sentence to decide on its
            // advice, so rewording one means changing the other.
            return name + " leads to " + Printable(reached) +
                   (calls.Stat(reached.c_str(), &status) == 0
                        ? ", which is no folder"
                        : ", which does not exist (a disk that is not mounted?)");
        }
        // Reached without a link to read. A real folder in the link's place is accepted, and drive
        // C falls through to the folder search below.
        if (length <= 0 && !IsDirectory(calls, link) && drive != "c") {
            return name + " is no drive of this prefix";
        }
    }
    // Nothing to say about a path with no host form; callers test for the empty text before
    // printing it.
    if (!host) {
        return {};
    }
    // The first missing folder, under the real path of the part that exists.
    std::string missing = WithoutFinalSlashes(host->path);
    // Drops the last folder until its parent exists. For "/mnt/Games/X/Y" with only "/mnt/Games"
    // there, "/mnt/Games/X" is no directory, so Y goes; "/mnt/Games" is one, so the loop stops and
    // "/mnt/Games/X" is named.
    std::size_t slash = missing.rfind('/');
    while (slash != std::string::npos && slash > 0 &&
           !IsDirectory(calls, missing.substr(0, slash))) {
        missing.resize(slash);
        slash = missing.rfind('/');
    }
    std::string existing;
    // Only the existing parent can be resolved, as the missing folder has no real path; its name
    // is put back behind the result. If resolving fails, the unresolved path is shown.
    if (slash != std::string::npos && slash > 0 &&
        calls.RealPath(missing.substr(0, slash).c_str(), existing) == 0) {
        missing = JoinHostPath(existing, missing.substr(slash + 1));
    }
    return Printable(missing) + " does not exist";
}

// What the place holds, given the game's entry in its user.reg.
void JudgeEntry(SystemCalls& calls, SearchedPlace& place, const Text& programPath) {
    // Keeps the Windows path as recorded, which the reports show beside the host folder; it is
    // cleared again when the entry names no directory.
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
    if (host && IsDirectory(calls, host->path)) {
        place.holds = Holds::Game;
        // Where it really is, past the drive links.
        std::string real;
        // The directory exists, so a failed resolution only costs the tidier path: the mapped one
        // is used instead.
        place.gameFolder =
            calls.RealPath(host->path.c_str(), real) == 0 ? real : WithoutFinalSlashes(host->path);
        return;
    }
    place.holds = Holds::GameDirectoryMissing;
    // In this state gameFolder holds a sentence for the player, not a path. Its pieces have been
    // through Printable already, so the reports print it as it is.
    place.gameFolder = MissingPart(calls, place.path, programPath, host);
}

// The installation reads the whole user.reg through the settings store: a candidate it
// would refuse is passed over, and its entry is the one the installation reads.
void Confirm(SystemCalls& calls, const SettingsEntry& game, SearchedPlace& place) {
    const std::string userReg = JoinHostPath(place.path, "user.reg");
    try {
        // The registry is read while the arguments are evaluated, so a store that refuses the file
        // throws before JudgeEntry has changed the place.
        JudgeEntry(
            calls, place,
            WineSettingsStore(userReg, calls).Read(game.application, game.section, game.key));
    } catch (const SettingsStoreError& failure) {
        std::string_view problem = failure.what();
        // The place's path is printed anyway, so a message that begins with the file's name loses
        // it: "/p/user.reg: too large" becomes "user.reg too large". The 2 stands for the colon
        // and the space.
        if (problem.starts_with(userReg + ": ")) {
            problem.remove_prefix(userReg.size() + 2);
        }
        place.holds = Holds::UnreadablePrefix;
        place.detail = "user.reg " + std::string(problem);
    }
}

// Reads the place's user.reg as far as the game's key; when it holds the game, reads it
// whole as the installation will, and looks for the game's directory.
void Examine(SystemCalls& calls, const SettingsEntry& game, SearchedPlace& place) {
    // Given the settings store's own size limit, so the scan and the full read that may follow
    // agree on which files are too large.
    const GameEntry entry = ScanForGameEntry(calls, JoinHostPath(place.path, "user.reg"), game,
                                             WineSettingsStore::kMaxFileSize);
    switch (entry.state) {
        // Gathered prefixes had a user.reg a moment ago, but it can be gone by now, and a prefix
        // named by WINEPREFIX comes here without that check. The folder itself decides between the
        // two answers.
        case GameEntry::State::Missing: {
            struct stat status {};
            place.holds =
                calls.Stat(place.path.c_str(), &status) == 0 ? Holds::NoPrefix : Holds::NoFolder;
            return;
        }
        case GameEntry::State::Unreadable:
            place.holds = Holds::UnreadablePrefix;
            place.detail = "user.reg " + entry.problem;
            return;
        case GameEntry::State::Absent:
            place.holds = Holds::PrefixWithoutGame;
            return;
        case GameEntry::State::Found:
            Confirm(calls, game, place);
            return;
    }
}

// Reads the places side by side: a large user.reg takes the time of a copy from the page
// cache, which one thread alone does at a fraction of the memory's speed.
void ExamineTogether(SystemCalls& calls, const SettingsEntry& game,
                     std::vector<SearchedPlace>& places, const std::vector<std::size_t>& which,
                     int readers) {
    std::vector<SearchedPlace> candidates;
    candidates.reserve(which.size());
    for (const std::size_t i : which) {
        // Copied rather than moved: a place whose reader is passed over still needs its source and
        // path for the report.
        candidates.push_back(places[i]);
    }
    // A reader passed over may go on after the search: it keeps a copy of the entry.
    auto examined = WithinPatience<SearchedPlace>(
        std::move(candidates),
        [&calls, game](SearchedPlace& place) { Examine(calls, game, place); }, readers);
    // Results come back in the order of which: with places 2 and 5 chosen, the second result goes
    // to place 5. The other places stay as they were gathered.
    for (std::size_t k = 0; k < which.size(); ++k) {
        if (examined[k]) {
            places[which[k]] = std::move(*examined[k]);
        } else {
            places[which[k]].holds = Holds::NotAnswering;
        }
    }
}

// A prefix named by WINEPREFIX, or the prefix one level down in that folder.
std::string NamedPrefix(SystemCalls& calls, const std::string& named) {
    struct stat status {};
    // errno is tested before the second Stat can overwrite it. Any failure other than a missing
    // file keeps the folder as named, and so does a folder with a user.reg in neither place.
    if (calls.Stat(JoinHostPath(named, "user.reg").c_str(), &status) != 0 && errno == ENOENT &&
        calls.Stat(JoinHostPath(named, "pfx/user.reg").c_str(), &status) == 0) {
        return JoinHostPath(named, "pfx");
    }
    return named;
}

// A missing directory still counts, because the prefix's registry names the game; the disk may
// merely not be mounted.
bool HoldsTheGame(const SearchedPlace& place) {
    return place.holds == Holds::Game || place.holds == Holds::GameDirectoryMissing;
}

// When a user.reg changed, in local time, as a player reads a date.
std::string Date(const struct timespec& when) {
    struct tm local {};
    const std::time_t seconds = when.tv_sec;
    // The format takes 16 characters for a four-digit year. strftime returns 0 when the text does
    // not fit, and the buffer's content may then not be used.
    char text[32] = {};
    if (::localtime_r(&seconds, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) == 0) {
        return "at an unknown time";
    }
    return text;
}

// What detail means depends on holds: an error text, a number of entries, a complaint about
// user.reg or the game's Windows path. A new value of Holds needs a case here, or its line in the
// list ends after the colon.
Text Describe(const SearchedPlace& place) {
    switch (place.holds) {
        case Holds::NoFolder:
            return "no such folder";
        case Holds::NoPrefix:
            return "a folder that holds no prefix";
        case Holds::UnreadableFolder:
            return "a folder that cannot be read: " + Printable(place.detail);
        case Holds::TooManyEntries:
            return Printable(place.detail) + " entries: only the " +
                   std::to_string(kMaxEntriesPerFolder) + " used last were searched";
        case Holds::UnreadablePrefix:
            // A prefix WINEPREFIX names is used whatever it holds.
            return (place.source == kNamedBy ? "a prefix whose " : "a prefix passed over: ") +
                   Printable(place.detail);
        case Holds::NotAnswering:
            return "a prefix passed over: its user.reg did not answer within " +
                   std::to_string(PrefixDiscovery::kPatience.count() / 1000) +
                   " seconds (a stalled mount?)";
        case Holds::PrefixWithoutGame:
            return "a prefix without the game";
        case Holds::GameDirectoryMissing:
            return "the game, in " + Printable(place.detail) + ", but that directory is missing" +
                   (place.gameFolder.empty() ? "" : ": " + place.gameFolder);
        case Holds::Game:
            return "the game, in " + Printable(place.detail);
    }
    return {};
}

// Gives the first searched place with the chosen path, or null when that path was not searched, as
// can happen with Wine's default prefix or a WINEPREFIX that was not read. The pointer leads into
// choice.searched and lasts no longer than that list stays unchanged.
const SearchedPlace* Used(const PrefixChoice& choice) {
    const auto used =
        std::find_if(choice.searched.begin(), choice.searched.end(),
                     [&](const SearchedPlace& one) { return one.path == choice.prefix; });
    return used == choice.searched.end() ? nullptr : &*used;
}

constexpr std::string_view kWhatToDo =
    "Run the game once through its launcher: it then records where it is, and the\n"
    "installer finds it. Or name the game's prefix (for Steam, its compatdata/<game id>),\n"
    "with /cgi when there is no display:\n"
    "  WINEPREFIX=\"/path/to/the/prefix\" ./cginstall\n"
    "  WINEPREFIX=\"/path/to/the/prefix\" ./cginstall /cgi\n";

// Prefixes named in the few lines; the rest are counted.
constexpr std::size_t kPrefixesNamed = 5;

// A few lines for a player: what was searched, and what to do next.
std::string NothingFound(const PrefixChoice& choice) {
    std::size_t folders = 0;
    std::size_t absent = 0;
    std::size_t unreadable = 0;
    std::vector<const SearchedPlace*> prefixes;
    for (const SearchedPlace& place : choice.searched) {
        switch (place.holds) {
            case Holds::NoFolder:
                ++absent;
                break;
            case Holds::NoPrefix:
            case Holds::TooManyEntries:
                ++folders;
                break;
            case Holds::UnreadableFolder:
                ++unreadable;
                break;
            // Whatever is left is a prefix, including one that was unreadable or did not answer,
            // so the player sees by name why it was not taken.
            default:
                prefixes.push_back(&place);
                break;
        }
    }
    std::vector<std::string> counts;
    if (absent > 0) {
        counts.push_back(std::to_string(absent) +
                         (absent == 1 ? " folder does not exist" : " folders do not exist"));
    }
    if (folders > 0) {
        counts.push_back(std::to_string(folders) + (folders == 1 ? " holds" : " hold") +
                         " no prefix");
    }
    if (unreadable > 0) {
        counts.push_back(std::to_string(unreadable) + " cannot be read");
    }
    std::string text =
        "No Wine prefix holds the game. Searched the folders of Wine, Steam, Lutris, Heroic,\n"
        "Bottles, PortProton, Faugus, umu, winetricks, PlayOnLinux and CrossOver:\n";
    for (std::size_t k = 0; k < counts.size(); ++k) {
        // The first count gets the indent, the last an "and", those between a comma: "  2 folders
        // do not exist, 5 hold no prefix and 1 cannot be read". A lone count gets just the indent.
        text += (k == 0 ? "  " : k + 1 == counts.size() ? " and " : ", ") + counts[k];
    }
    if (!counts.empty()) {
        text += ".\n";
    }
    // With 8 prefixes, five are described and the line after them says "and 3 more".
    for (std::size_t k = 0; k < prefixes.size() && k < kPrefixesNamed; ++k) {
        text += "  " + Printable(prefixes[k]->path) + ": " + Describe(*prefixes[k]) + "\n";
    }
    if (prefixes.size() > kPrefixesNamed) {
        text += "  and " + std::to_string(prefixes.size() - kPrefixesNamed) + " more\n";
    }
    return text + std::string(kWhatToDo) + "\"cginstall --find\" lists every place searched.\n";
}

// The other prefixes holding the game, and why the chosen one was taken.
std::string WhyThisOne(const PrefixChoice& choice, std::string_view indent) {
    std::vector<const SearchedPlace*> holding;
    for (const SearchedPlace& place : choice.searched) {
        if (HoldsTheGame(place)) {
            holding.push_back(&place);
        }
    }
    const SearchedPlace* used = Used(choice);
    // With a single prefix there was no choice to explain. This also keeps the text empty for
    // WINEPREFIX, whose searched list has at most the one place.
    if (holding.size() < 2 || used == nullptr) {
        return {};
    }
    std::string text = std::to_string(holding.size()) + " prefixes hold the game:\n";
    for (const SearchedPlace* place : holding) {
        text += std::string(indent) + Printable(place->path) + " (" + Printable(place->source) +
                "): user.reg changed " + Date(place->userRegChanged) +
                (place->holds == Holds::Game ? "" : ", its game directory is missing") + "\n";
    }
    text += "Taken: " + Printable(used->path);
    if (choice.reason == PrefixChoice::Reason::HoldsThePack) {
        text += ", since the pack lies in it.\n";
    } else if (used->holds != Holds::Game) {
        // A prefix without its directory is taken by time only when no other has its directory, so
        // the time is the whole reason.
        text += ", whose user.reg changed last (" + Date(used->userRegChanged) + ").\n";
    } else {
        // Prefixes with a missing directory take part in this comparison. If one of them changed
        // after the one taken, claiming that the game ran here last would be wrong, so the text
        // gives the existing directory as the reason.
        const bool newest = std::none_of(holding.begin(), holding.end(), [&](const auto* one) {
            return IsLater(one->userRegChanged, used->userRegChanged);
        });
        text += newest ? ", whose user.reg changed last (" + Date(used->userRegChanged) +
                             "): the game ran there last.\n"
                       : ", the newest whose game directory exists (user.reg changed " +
                             Date(used->userRegChanged) + ").\n";
    }
    return text + "To take another, set WINEPREFIX to it.\n";
}

// What to do when the prefix's game directory is missing.
std::string MissingAdvice(const SearchedPlace& used) {
    // gameFolder is MissingPart's sentence here: "D: leads to /mnt/games, which does not exist"
    // asks for a disk, while "/mnt/games/X does not exist" asks for a run of the game.
    if (used.gameFolder.find(" leads to ") != Text::npos) {
        return "Mount that disk, then start the installer again.\n";
    }
    return "Run the game once through its launcher so that it records where it is.\n";
}

std::string WithoutWineprefix(const PrefixChoice& choice) {
    // Discover puts at most one place in this list, and only when the prefix named by WINEPREFIX
    // lacks the game or its directory.
    if (choice.withoutWineprefix.empty()) {
        return {};
    }
    const SearchedPlace& found = choice.withoutWineprefix.front();
    return "Without WINEPREFIX the search finds the game in " + Printable(found.path) + " (" +
           Printable(found.source) +
           "); to install there, start the installer without it: env -u WINEPREFIX ./cginstall\n";
}

void ListPlaces(const std::vector<SearchedPlace>& places, std::ostream& out) {
    for (const SearchedPlace& place : places) {
        out << "  " << Printable(place.path) << " (" << Printable(place.source)
            << "): " << Describe(place) << '\n';
    }
}

// The text, with the program's name before it.
void Said(std::string_view text, std::ostream& out) {
    // An empty text prints nothing at all, so callers can pass on what WhyThisOne gives without
    // testing it. Only the first line gets the name, and the text brings its own line breaks.
    if (!text.empty()) {
        out << "cginstall: " << text;
    }
}

// A choice as bytes, for the search made in a process of its own: each field as its
// length, ":" and its bytes.
void Put(std::string& out, std::string_view field) {
    // Because the length comes first, a field may hold colons or line breaks unescaped: "a:b" is
    // written as "3:a:b".
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

void PutPlaces(std::string& out, const std::vector<SearchedPlace>& places) {
    // The count goes first so that the reader knows how many places follow. The fields after it
    // must keep the order in which Fields::Places takes them. States travel as plain numbers,
    // which works because both ends are the same running program, forked.
    Put(out, std::to_string(places.size()));
    for (const SearchedPlace& place : places) {
        Put(out, place.source);
        Put(out, place.path);
        Put(out, std::to_string(static_cast<int>(place.holds)));
        Put(out, place.detail);
        Put(out, place.gameFolder);
        Put(out, std::to_string(place.userRegChanged.tv_sec));
        Put(out, std::to_string(place.userRegChanged.tv_nsec));
    }
}

std::string Serialized(const PrefixChoice& choice) {
    std::string out;
    Put(out, choice.prefix);
    Put(out, std::to_string(static_cast<int>(choice.reason)));
    PutPlaces(out, choice.searched);
    PutPlaces(out, choice.withoutWineprefix);
    return out;
}

// Takes the fields back out in the order they were put in. It holds only a view, so the bytes have
// to outlive it; the strings it returns are copies.
class Fields {
  public:
    explicit Fields(std::string_view bytes) : bytes_(bytes) {}

    std::string Next() {
        const std::size_t colon = bytes_.find(':');
        if (colon == std::string_view::npos) {
            throw std::runtime_error("the search's answer is cut short");
        }
        const std::size_t size = std::stoull(std::string(bytes_.substr(0, colon)));
        // Compared by subtraction because adding a huge length to the position could wrap around
        // and pass. The colon lies inside the bytes, so the subtraction itself cannot go below
        // zero.
        if (size > bytes_.size() - colon - 1) {
            throw std::runtime_error("the search's answer is cut short");
        }
        std::string field(bytes_.substr(colon + 1, size));
        bytes_.remove_prefix(colon + 1 + size);
        return field;
    }
    // Signed, since a file's time may lie before the epoch; text that is no number makes
    // std::stoll throw.
    long long Number() { return std::stoll(Next()); }

    std::vector<SearchedPlace> Places() {
        std::vector<SearchedPlace> places(static_cast<std::size_t>(Number()));
        for (SearchedPlace& place : places) {
            place.source = Next();
            place.path = Next();
            place.holds = static_cast<Holds>(Number());
            place.detail = Next();
            place.gameFolder = Next();
            place.userRegChanged.tv_sec = static_cast<std::time_t>(Number());
            place.userRegChanged.tv_nsec = static_cast<long>(Number());
        }
        return places;
    }

  private:
    std::string_view bytes_;
};

PrefixChoice Deserialized(std::string_view bytes) {
    Fields fields(bytes);
    PrefixChoice choice;
    choice.prefix = fields.Next();
    choice.reason = static_cast<PrefixChoice::Reason>(fields.Number());
    choice.searched = fields.Places();
    choice.withoutWineprefix = fields.Places();
    return choice;
}

bool WriteAll(int fd, std::string_view bytes) {
    // A pipe may take only part of a long answer, so the rest is offered again; an interrupted
    // call is simply repeated.
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

}  // namespace

// At least one reader is kept: 0 or a negative number becomes 1.
PrefixDiscovery::PrefixDiscovery(SettingsEntry game, Process& process, SystemCalls& calls,
                                 int readers, Isolation isolation)
    : game_(std::move(game)),
      process_(process),
      calls_(calls),
      readers_(std::max(readers, 1)),
      isolation_(isolation) {}

// With WINEPREFIX set this returns that prefix without judging it, so searched stays empty and the
// reports have less to say.
PrefixChoice PrefixDiscovery::Choose() {
    return Discover(false);
}

// Reads even a prefix named by WINEPREFIX, since its purpose is to tell what is there.
PrefixChoice PrefixDiscovery::Survey() {
    return isolation_ == Isolation::OwnProcess ? DiscoverInOwnProcess(true) : Discover(true);
}

// Runs Discover in a grandchild and reads the answer from a pipe. When the pipe or a fork fails,
// or the answer does not arrive whole, the same search is made in this process instead, so the
// caller gets a result either way.
PrefixChoice PrefixDiscovery::DiscoverInOwnProcess(bool readNamed) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        return Discover(readNamed);
    }
    // The searching process is a grandchild, so that none is left to be waited for.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // The middle process leaves at once, so the wait for it below is short. If this second
        // fork fails, nothing is written and the reader finds the pipe closed.
        if (::fork() == 0) {
            std::string answer;
            try {
                // The answer is two fields, a word and its content: "6:choice" and then the
                // serialized choice as one field.
                Put(answer, "choice");
                Put(answer, Serialized(Discover(readNamed)));
            } catch (const std::exception& failure) {
                // Discover may throw after "choice" has been put in, so that word is removed
                // before the failure is written.
                answer.clear();
                Put(answer, "failure");
                Put(answer, failure.what());
            }
            std::string message;
            // The whole answer is wrapped as one more field, so that its length comes first and
            // the reader knows when to stop without waiting for the pipe to close.
            Put(message, answer);
            WriteAll(channel[1], message);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    if (child < 0) {
        ::close(channel[0]);
        return Discover(readNamed);
    }
    ::waitpid(child, nullptr, 0);
    // The answer ends where its length says: the searching process may still be held by a
    // stalled mount, with the pipe open, long after it has answered.
    std::string received;
    std::optional<std::size_t> expected;
    char buffer[65536];
    // Reading also stops at the end of the pipe, which comes once no process holds the writing
    // end; this process has closed its own for that reason.
    while (!expected || received.size() < *expected) {
        const ssize_t count = ::read(channel[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(count));
        if (const std::size_t colon = received.find(':'); !expected && colon != std::string::npos) {
            // The total is the digits, the colon and the content: for "120:" the colon is at 3, so
            // 3 + 1 + 120 = 124 bytes are awaited. The digits may arrive in pieces, so nothing is
            // worked out before the colon is there.
            expected = colon + 1 + std::stoull(received.substr(0, colon));
        }
    }
    ::close(channel[0]);
    if (!expected || received.size() < *expected) {
        // The searching process could not answer: search here.
        return Discover(readNamed);
    }
    // Kept in a variable of its own because fields only views it.
    const std::string answer = Fields(received).Next();
    Fields fields(answer);
    if (fields.Next() == "failure") {
        // Just the message crosses the pipe, so whatever was thrown there arrives here as a
        // std::runtime_error.
        throw std::runtime_error(fields.Next());
    }
    return Deserialized(fields.Next());
}

PrefixChoice PrefixDiscovery::Discover(bool readNamed) {
    const auto named = process_.EnvironmentVariable("WINEPREFIX");
    // An empty WINEPREFIX counts as unset.
    if (!named || named->empty()) {
        return Search();
    }
    if (named->front() != '/') {
        // Wine's own words: it would not start in such a prefix either.
        throw std::runtime_error("invalid directory " + Printable(*named) +
                                 " in WINEPREFIX: not an absolute path");
    }
    PrefixChoice choice;
    choice.reason = PrefixChoice::Reason::Environment;
    choice.prefix = NamedPrefix(calls_, WithoutFinalSlashes(*named));
    if (!readNamed) {
        return choice;
    }
    SearchedPlace place;
    place.source = kNamedBy;
    place.path = choice.prefix;
    // Goes through the same examination as a search, with a list of one and one reader, so a
    // WINEPREFIX on a stalled mount is given up on as well.
    std::vector<SearchedPlace> one = {place};
    ExamineTogether(calls_, game_, one, {0}, 1);
    choice.searched = std::move(one);
    if (choice.searched.front().holds != Holds::Game) {
        // A WINEPREFIX set for the whole session hides the game the search would find.
        PrefixChoice search = Search();
        // A search that found nothing has only a default prefix to offer, which is no advice. The
        // place is copied since the search's result ends with this block.
        if (search.reason != PrefixChoice::Reason::NoneHoldsTheGame) {
            if (const SearchedPlace* found = Used(search)) {
                choice.withoutWineprefix.push_back(*found);
            }
        }
    }
    return choice;
}

PrefixChoice PrefixDiscovery::Search() {
    PrefixChoice choice;
    const auto home = HomeDirectory(process_);
    PlaceGatherer gather(calls_, home.value_or(""));
    bool packFirst = false;
    if (const auto holding = PrefixHolding(calls_, process_.ProgramDirectory())) {
        // Gathered before the launchers' places so that it sits at index 0, where the choice below
        // and its reason look for it. Gathering it later would credit the pack's location to some
        // other prefix.
        packFirst = gather.Folder("the pack's own prefix", *holding);
    }
    if (home) {
        LauncherPlaces(gather, process_, calls_, *home);
    }
    std::vector<SearchedPlace> places = gather.Take();

    // Picked out by the provisional state, before the examination changes it; the list is used
    // again below to choose among them.
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (places[i].holds == Holds::PrefixWithoutGame) {
            candidates.push_back(i);
        }
    }
    ExamineTogether(calls_, game_, places, candidates, readers_);

    // The pack's own prefix first, then the one whose user.reg changed last: with its game
    // directory, or else (the game may have moved) without.
    const auto newest = [&](Holds wanted) -> std::optional<std::size_t> {
        // The pack's prefix wins whatever its time, but only within the state asked for: if its
        // game directory is missing and another prefix has its own, that other one is taken.
        if (packFirst && places.front().holds == wanted) {
            return 0;
        }
        std::optional<std::size_t> found;
        for (const std::size_t i : candidates) {
            if (places[i].holds == wanted &&
                (!found || IsLater(places[i].userRegChanged, places[*found].userRegChanged))) {
                found = i;
            }
        }
        return found;
    };
    // Example without a pack: A, directory missing, changed at 300; B, directory present, at 200;
    // C, directory present, at 100. The first call passes over A and takes B as later than C. A
    // would be taken only if neither B nor C had its directory.
    std::optional<std::size_t> chosen = newest(Holds::Game);
    if (!chosen) {
        chosen = newest(Holds::GameDirectoryMissing);
    }
    if (chosen) {
        choice.prefix = places[*chosen].path;
        choice.reason = packFirst && *chosen == 0 ? PrefixChoice::Reason::HoldsThePack
                                                  : PrefixChoice::Reason::Search;
    } else {
        // Still names a prefix, so callers have to look at reason, not at an empty path, to learn
        // that nothing was found.
        choice.prefix = WinePrefixDirectory(process_);
        choice.reason = PrefixChoice::Reason::NoneHoldsTheGame;
    }
    // Moved last, since the chosen path is copied out of this list above.
    choice.searched = std::move(places);
    return choice;
}

Text PrefixDescription(const PrefixChoice& choice) {
    // When none holds the game, Wine's default prefix is used, but it may not even exist:
    // a player who double-clicked sees what was searched and what to do instead.
    Text description = choice.reason == PrefixChoice::Reason::NoneHoldsTheGame
                           ? NothingFound(choice)
                           : "Wine prefix: " + Printable(choice.prefix);
    const SearchedPlace* used = Used(choice);
    // The empty test matters because MissingPart may have nothing to say, and the sentence would
    // then end in a bare colon.
    if (used != nullptr && used->holds == Holds::GameDirectoryMissing &&
        !used->gameFolder.empty() && choice.reason != PrefixChoice::Reason::NoneHoldsTheGame) {
        description +=
            "\nThe game's directory is missing: " + used->gameFolder + ".\n" + MissingAdvice(*used);
    }
    if (const std::string why = WhyThisOne(choice, "  "); !why.empty()) {
        description += "\n" + why;
    }
    if (const std::string elsewhere = WithoutWineprefix(choice); !elsewhere.empty()) {
        description += "\nIt does not hold the game. " + elsewhere;
    }
    // The parts end in line breaks of their own, which would leave empty lines at the end of a
    // message shown on its own.
    while (description.ends_with('\n')) {
        description.pop_back();
    }
    return description;
}

void ReportChoice(const PrefixChoice& choice, std::ostream& out) {
    const SearchedPlace* used = Used(choice);
    switch (choice.reason) {
        case PrefixChoice::Reason::Environment:
            out << "cginstall: Wine prefix: " << Printable(choice.prefix)
                << " (named by WINEPREFIX)\n";
            // After Choose nothing was searched, so used is null and the first line is all that is
            // printed; the rest appears when the prefix has been read.
            if (used != nullptr && used->holds != Holds::Game) {
                out << "cginstall: that prefix does not hold the game with its directory:\n";
                ListPlaces(choice.searched, out);
                const std::string elsewhere = WithoutWineprefix(choice);
                // The most useful advice wins: another prefix that holds the game, then what to do
                // about the missing directory, then the general instructions.
                Said(!elsewhere.empty()                           ? elsewhere
                     : used->holds == Holds::GameDirectoryMissing ? MissingAdvice(*used)
                                                                  : std::string(kWhatToDo),
                     out);
            }
            return;
        case PrefixChoice::Reason::HoldsThePack:
            out << "cginstall: Wine prefix: " << Printable(choice.prefix)
                << " (the pack lies in it)\n";
            break;
        case PrefixChoice::Reason::Search:
            out << "cginstall: Wine prefix: " << Printable(choice.prefix);
            if (used != nullptr) {
                out << " (found through " << Printable(used->source) << ")";
            }
            out << "; set WINEPREFIX to use another\n";
            break;
        case PrefixChoice::Reason::NoneHoldsTheGame:
            Said(NothingFound(choice), out);
            return;
    }
    // Reached for a prefix that was searched for, including the pack's own; the other two reasons
    // have returned above with advice of their own.
    if (used != nullptr && used->holds == Holds::GameDirectoryMissing &&
        !used->gameFolder.empty()) {
        Said("the game's directory is missing: " + used->gameFolder + "\n" + MissingAdvice(*used),
             out);
    }
    Said(WhyThisOne(choice, "  "), out);
}

// Returns true only when the chosen prefix holds the game and its directory exists, that is, when
// an installation would find where to go.
bool ReportSurvey(const PrefixChoice& survey, std::ostream& out) {
    out << "Places searched for the game's Wine prefix:\n";
    ListPlaces(survey.searched, out);
    if (survey.reason == PrefixChoice::Reason::NoneHoldsTheGame) {
        out << NothingFound(survey);
        return false;
    }
    const SearchedPlace* used = Used(survey);
    // A null used is turned into a state handled by the default case, so the cases that read
    // through used are reached only when there is one.
    const Holds holds = used == nullptr ? Holds::NoFolder : used->holds;
    out << WhyThisOne(survey, "  ");
    switch (holds) {
        case Holds::Game:
            out << "An installation would use: " << Printable(survey.prefix) << '\n'
                << "The game's directory: " << Printable(used->gameFolder) << '\n';
            return true;
        case Holds::GameDirectoryMissing:
            out << Printable(survey.prefix)
                << " holds the game, but its directory is missing: an installation would stop.\n";
            if (!used->gameFolder.empty()) {
                out << "Missing: " << used->gameFolder << ".\n";
            }
            out << MissingAdvice(*used);
            break;
        // Search settles only on prefixes that hold the game, so this case and the default one
        // concern a prefix named by WINEPREFIX, which the default text says outright.
        case Holds::UnreadablePrefix:
            out << "The user.reg of " << Printable(survey.prefix)
                << " cannot be read: an installation would stop.\n";
            break;
        default: {
            out << "WINEPREFIX names " << Printable(survey.prefix)
                << ", which does not hold the game: an installation would find no game "
                   "directory.\n";
            const std::string elsewhere = WithoutWineprefix(survey);
            if (!elsewhere.empty()) {
                out << elsewhere;
            } else {
                out << kWhatToDo;
            }
            break;
        }
    }
    return false;
}

}  // namespace cg
