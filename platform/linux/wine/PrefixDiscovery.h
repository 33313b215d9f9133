#pragma once

#include <chrono>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "platform/SettingsStore.h"
#include "platform/linux/SystemCalls.h"
#include "text/Text.h"

namespace cg {

// One place looked at for the game's prefix, and what it holds.
struct SearchedPlace {
    enum class Holds {
        NoFolder,
        // A folder without a prefix (or without a launcher file naming one).
        NoPrefix,
        // A folder that cannot be listed (the reason is in detail).
        UnreadableFolder,
        // A folder of more entries than are searched (detail: how many); the newest are.
        TooManyEntries,
        // A prefix whose user.reg cannot be read (the reason is in detail).
        UnreadablePrefix,
        // A prefix whose user.reg did not answer in time (a stalled mount): passed over.
        NotAnswering,
        PrefixWithoutGame,
        // The game's entry names a directory that does not exist (detail: the entry;
        // missing: which host folder is not there).
        GameDirectoryMissing,
        Game,
    };
    // Who knows of the place: "WINEPREFIX", "Steam", "Lutris game configuration", ...
    std::string source;
    // The prefix, or the folder that held none.
    std::string path;
    Holds holds = Holds::NoFolder;
    Text detail;
    // Game: the game's directory as a host path. GameDirectoryMissing: what is missing.
    Text gameFolder;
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
    // When WINEPREFIX names a prefix without the game (in a survey): the prefixes the
    // search without it finds holding the game, the one it would take first.
    std::vector<SearchedPlace> withoutWineprefix;
};

// Finds the Wine prefix that holds the game, reading only the launchers' own files:
// WINEPREFIX when set and not empty (a folder holding a prefix "pfx" one level down
// means that one; a relative path is refused, as Wine refuses it); else the prefix whose
// drive_c holds the pack; else every prefix of plain Wine, Steam (native, Flatpak and
// Snap, every library), Lutris, Heroic, Bottles, PortProton, Faugus, umu, winetricks,
// PlayOnLinux and CrossOver, honouring XDG_DATA_HOME and XDG_CONFIG_HOME. Of those
// holding the game's settings entry, the one whose game directory exists and whose user.reg
// changed last. No launcher is run; an unreadable candidate is passed over, and so is one
// whose files do not answer within kPatience (each is read on a thread of its own, which
// is left behind when it stalls).
class PrefixDiscovery {
  public:
    static constexpr std::chrono::milliseconds kPatience{2000};
    // Threads reading user.reg files at once (see bench/README.md).
    static constexpr int kReaders = 4;

    // Where the reading is done. A thread blocked on a mount that stopped answering cannot
    // be ended, and its process cannot end before it: the program searches in a process of
    // its own, which it need not wait for.
    enum class Isolation { SameProcess, OwnProcess };

    // game: the settings entry in which the game records its directory.
    PrefixDiscovery(SettingsEntry game, Process& process,
                    SystemCalls& calls = SystemCalls::Default(), int readers = kReaders,
                    Isolation isolation = Isolation::SameProcess);

    // What an installation uses; every candidate is read, so that the choice can be told.
    // A relative WINEPREFIX is a std::runtime_error.
    PrefixChoice Choose();
    // The same, and also the prefix WINEPREFIX names, for a report.
    PrefixChoice Survey();

  private:
    PrefixChoice Discover(bool readNamed);
    PrefixChoice DiscoverInOwnProcess(bool readNamed);
    PrefixChoice Search();

    SettingsEntry game_;
    Process& process_;
    SystemCalls& calls_;
    int readers_;
    Isolation isolation_;
};

// For the banner's tool tip and description: the prefix and why it was taken; when no
// prefix holds the game, what was searched and what to do.
Text PrefixDescription(const PrefixChoice& choice);

// What standard error says of the choice: the prefix used and why, or, when none holds
// the game (or the prefix WINEPREFIX names does not, as far as the choice read it), what
// was searched and what to do.
void ReportChoice(const PrefixChoice& choice, std::ostream& out);

// Every place searched, what it holds, and which prefix an installation would use; true
// when one would find the game's directory.
bool ReportSurvey(const PrefixChoice& survey, std::ostream& out);

}  // namespace cg
