#pragma once

#include <ctime>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/linux/SystemCalls.h"

namespace cg {

// One place looked at for the game's prefix, and what it holds.
struct SearchedPlace {
    enum class Holds {
        NoPrefix,
        // A folder of more entries than are searched (detail: how many); the newest are.
        TooManyEntries,
        // A prefix whose user.reg cannot be read (the reason is in detail).
        UnreadablePrefix,
        PrefixWithoutGame,
        // The game's entry names a directory that does not exist (detail: the entry).
        GameDirectoryMissing,
        Game,
    };
    // Who knows of the place: "WINEPREFIX", "Steam", "Lutris game configuration", ...
    std::string source;
    // The prefix, or the folder that held none.
    std::string path;
    Holds holds = Holds::NoPrefix;
    Text detail;
    struct timespec userRegChanged {};
};

struct PrefixChoice {
    enum class Reason {
        // WINEPREFIX names it; the choice is the user's, whatever it holds.
        Environment,
        // The pack lies in its drive_c.
        HoldsThePack,
        // Of the prefixes the launchers know, the one holding the game that ran last.
        Search,
        // Nothing holds the game: Wine's own default, so the game is reported not found.
        NoneHoldsTheGame,
    };
    std::string prefix;
    Reason reason = Reason::NoneHoldsTheGame;
    std::vector<SearchedPlace> searched;
};

// Finds the Wine prefix that holds the game, reading only the launchers' own files:
// WINEPREFIX when set and not empty (a folder holding a prefix "pfx" one level down
// means that one); else the prefix whose drive_c holds the pack; else every prefix of
// plain Wine, Steam (native and Flatpak, every library), Lutris, Heroic, Bottles,
// winetricks, PlayOnLinux and CrossOver, honouring XDG_DATA_HOME and XDG_CONFIG_HOME.
// Of those holding the game's Program Path, the one whose game directory exists and
// whose user.reg changed last. No launcher is run; an unreadable candidate is passed over.
class PrefixDiscovery {
  public:
    explicit PrefixDiscovery(Process& process, SystemCalls& calls = SystemCalls::Default());

    // What an installation uses. Prefixes are read newest first, up to the first that
    // holds the game with its directory.
    PrefixChoice Choose();
    // Every place, each read in full as far as its key, for a report.
    PrefixChoice Survey();

  private:
    PrefixChoice Discover(bool everyPlace);

    Process& process_;
    SystemCalls& calls_;
};

// The search order, for the program's usage text.
inline constexpr std::string_view kWhereTheGameIsLookedFor =
    "The game is looked for in the Wine prefix named by WINEPREFIX; when that is unset,\n"
    "in the prefix the pack lies in, then in the prefixes of Steam (Proton), Lutris,\n"
    "Heroic, Bottles, winetricks, PlayOnLinux and CrossOver, and ~/.wine: of those that\n"
    "hold the game, the one used last. \"cginstall --find\" shows where it looked.\n";

// "Wine prefix: <path>", for the banner's tool tip and description; when no prefix
// holds the game, that none does and where the installer looked.
Text PrefixDescription(const PrefixChoice& choice);

// What standard error says of the choice: the prefix used, or, when none holds the
// game (or the prefix WINEPREFIX names does not, as far as the choice read it), where the
// installer looked and how to name the prefix.
void ReportChoice(const PrefixChoice& choice, std::ostream& out);

// Every place searched, what it holds, and which prefix an installation would use; true
// when one would.
bool ReportSurvey(const PrefixChoice& survey, std::ostream& out);

}  // namespace cg
