#include "platform/linux/PrefixDiscovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/FakeProcess.h"
#include "tests/support/TempDirectory.h"

namespace cg::testing {
namespace {

namespace fs = std::filesystem;
using Holds = SearchedPlace::Holds;
using Reason = PrefixChoice::Reason;
using testing::FakeProcess;

const std::string kKey = "[Software\\\\VB and VBA Program Settings\\\\Brasmoor\\\\Settings] 1\n";

// A fake home and the places beside it, in one scratch directory.
class PrefixDiscoveryTest : public ::testing::Test {
  public:
    fs::path Home() const { return dir.Path() / "home"; }

    // A prefix as wineboot leaves it; with the game's entry when told, its directory made
    // when present, and user.reg stamped secondsAgo in the past.
    fs::path MakePrefix(const fs::path& prefix, std::optional<std::string> programPath,
                        bool present = true, int secondsAgo = 100) {
        fs::create_directories(prefix / "drive_c");
        fs::create_directories(prefix / "dosdevices");
        fs::create_symlink("../drive_c", prefix / "dosdevices" / "c:");
        std::string userReg = "WINE REGISTRY Version 2\n\n#arch=win64\n\n[Software\\\\Wine] 1\n";
        if (programPath) {
            std::string escaped;
            for (const char c : *programPath) {
                escaped += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
            }
            userReg += "\n" + kKey + "\"Program Path\"=\"" + escaped + "\"\n";
            if (present) {
                std::string host = programPath->substr(3);
                std::replace(host.begin(), host.end(), '\\', '/');
                fs::create_directories(prefix / "drive_c" / host);
            }
        }
        testing::WriteFileBytes(prefix / "user.reg", userReg);
        Stamp(prefix / "user.reg", secondsAgo);
        return prefix;
    }

    static void Stamp(const fs::path& file, int secondsAgo) {
        const struct timespec when = {std::time(nullptr) - secondsAgo, 0};
        const struct timespec times[2] = {when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }

    static void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        testing::WriteFileBytes(file, text);
    }

    PrefixChoice Choose(std::map<std::string, std::string> environment = {},
                        const std::string& programDirectory = "/nowhere/pack") {
        environment.try_emplace("HOME", Home().string());
        FakeProcess process(environment, programDirectory);
        return PrefixDiscovery(process).Choose();
    }

    PrefixChoice Survey(std::map<std::string, std::string> environment = {}) {
        environment.try_emplace("HOME", Home().string());
        FakeProcess process(environment, "/nowhere/pack");
        return PrefixDiscovery(process).Survey();
    }

    testing::TempDirectory dir;
};

TEST_F(PrefixDiscoveryTest, FindsTheGameInEveryLaunchersLayout) {
    struct Layout {
        const char* launcher;
        // Makes the launcher's files; gives the prefix that holds the game.
        std::function<fs::path(PrefixDiscoveryTest&, const fs::path& home)> make;
        std::map<std::string, std::string> environment = {};
    };
    const std::string game = "C:\\Games\\Brasmoor";
    const std::vector<Layout> layouts = {
        {"plain Wine", [&](auto& t, const fs::path& h) { return t.MakePrefix(h / ".wine", game); }},
        {"Steam through ~/.steam/steam",
         [&](auto& t, const fs::path& h) {
             fs::create_directories(h / ".local/share/Steam");
             fs::create_directories(h / ".steam");
             fs::create_symlink(h / ".local/share/Steam", h / ".steam/steam");
             return t.MakePrefix(h / ".local/share/Steam/steamapps/compatdata/2471/pfx", game);
         }},
        {"Steam, Flatpak",
         [&](auto& t, const fs::path& h) {
             return t.MakePrefix(h / ".var/app/com.valvesoftware.Steam/.local/share/Steam/"
                                     "steamapps/compatdata/2471/pfx",
                                 game);
         }},
        {"Steam, Flatpak in data",
         [&](auto& t, const fs::path& h) {
             return t.MakePrefix(
                 h / ".var/app/com.valvesoftware.Steam/data/Steam/steamapps/compatdata/9/pfx",
                 game);
         }},
        {"Steam library on a second path",
         [&](auto& t, const fs::path& h) {
             const fs::path library = t.dir.Path() / "mnt/games/SteamLibrary";
             Write(h / ".local/share/Steam/steamapps/libraryfolders.vdf",
                   "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                       (h / ".local/share/Steam").string() + "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"" +
                       "\t\t\"" + library.string() + "\"\n\t}\n}\n");
             return t.MakePrefix(library / "steamapps/compatdata/2471/pfx", game);
         }},
        {"Steam library in the old list",
         [&](auto& t, const fs::path& h) {
             const fs::path library = t.dir.Path() / "old library";
             Write(h / ".local/share/Steam/config/libraryfolders.vdf",
                   "\"LibraryFolders\"\n{\n\t\"1\"\t\"" + library.string() + "\"\n}\n");
             return t.MakePrefix(library / "steamapps/compatdata/2471/pfx", game);
         }},
        {"Lutris game configuration",
         [&](auto& t, const fs::path& h) {
             const fs::path prefix = t.dir.Path() / "elsewhere/brasmoor";
             Write(h / ".config/lutris/games/brasmoor-1700000000.yml",
                   "game:\n  exe: x.exe\n  prefix: " + prefix.string() + "\nwine: {}\n");
             return t.MakePrefix(prefix, game);
         }},
        {"Lutris game configuration, newer place",
         [&](auto& t, const fs::path& h) {
             Write(h / ".local/share/lutris/games/brasmoor-1.yml",
                   "game:\n  prefix: ~/lutris/brasmoor\n");
             return t.MakePrefix(h / "lutris/brasmoor", game);
         }},
        {"Lutris, Flatpak",
         [&](auto& t, const fs::path& h) {
             const fs::path prefix = t.dir.Path() / "elsewhere/flatpak";
             Write(h / ".var/app/net.lutris.Lutris/data/lutris/games/brasmoor-2.yml",
                   "game:\n  prefix: " + prefix.string() + "\n");
             return t.MakePrefix(prefix, game);
         }},
        {"Lutris default games folder",
         [&](auto& t, const fs::path& h) { return t.MakePrefix(h / "Games/brasmoor", game); }},
        {"Heroic game configuration with a Proton prefix",
         [&](auto& t, const fs::path& h) {
             const fs::path prefix = t.dir.Path() / "heroic/Brasmoor";
             Write(h / ".config/heroic/GamesConfig/abc123.json",
                   "{\"abc123\": {\"winePrefix\": \"" + prefix.string() + "\"}}");
             return t.MakePrefix(prefix / "pfx", game);
         }},
        {"Heroic, Flatpak",
         [&](auto& t, const fs::path& h) {
             const fs::path prefix = t.dir.Path() / "heroic-flatpak/Brasmoor";
             Write(h / ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/a.json",
                   "{\"a\": {\"winePrefix\": \"" + prefix.string() + "\"}}");
             return t.MakePrefix(prefix, game);
         }},
        {"Heroic default prefixes folder",
         [&](auto& t, const fs::path& h) {
             return t.MakePrefix(h / "Games/Heroic/Prefixes/Brasmoor", game);
         }},
        {"Heroic prefixes folder moved in its settings",
         [&](auto& t, const fs::path& h) {
             const fs::path folder = t.dir.Path() / "prefixes";
             Write(h / ".config/heroic/config.json",
                   "{\"defaultSettings\": {\"defaultWinePrefix\": \"" +
                       (folder / "default").string() + "\"}}");
             return t.MakePrefix(folder / "Brasmoor", game);
         }},
        {"Bottles",
         [&](auto& t, const fs::path& h) {
             return t.MakePrefix(h / ".local/share/bottles/bottles/Brasmoor", game);
         }},
        {"Bottles, Flatpak",
         [&](auto& t, const fs::path& h) {
             return t.MakePrefix(
                 h / ".var/app/com.usebottles.bottles/data/bottles/bottles/Brasmoor", game);
         }},
        {"winetricks",
         [&](auto& t, const fs::path& h) {
             return t.MakePrefix(h / ".local/share/wineprefixes/brasmoor", game);
         }},
        {"PlayOnLinux",
         [&](auto& t, const fs::path& h) {
             return t.MakePrefix(h / ".PlayOnLinux/wineprefix/Brasmoor", game);
         }},
        {"CrossOver",
         [&](auto& t, const fs::path& h) { return t.MakePrefix(h / ".cxoffice/Brasmoor", game); }},
        {"XDG_DATA_HOME",
         [&](auto& t, const fs::path&) {
             return t.MakePrefix(t.dir.Path() / "data/bottles/bottles/Brasmoor", game);
         },
         {{"XDG_DATA_HOME", dir.Path().string() + "/data"}}},
        {"XDG_CONFIG_HOME",
         [&](auto& t, const fs::path&) {
             const fs::path prefix = t.dir.Path() / "lutris-prefix";
             Write(t.dir.Path() / "config/lutris/games/b.yml",
                   "game:\n  prefix: " + prefix.string() + "\n");
             return t.MakePrefix(prefix, game);
         },
         {{"XDG_CONFIG_HOME", dir.Path().string() + "/config"}}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.launcher);
        fs::remove_all(Home());
        for (const char* other : {"mnt", "old library", "elsewhere", "heroic", "heroic-flatpak",
                                  "prefixes", "data", "config", "lutris-prefix"}) {
            fs::remove_all(dir.Path() / other);
        }
        fs::create_directories(Home());
        // A prefix without the game, newer, in the way everywhere.
        MakePrefix(Home() / ".local/share/wineprefixes/other", std::nullopt, true, 1);
        const fs::path expected = layout.make(*this, Home());
        const PrefixChoice choice = Choose(layout.environment);
        // Through whichever link reaches it first.
        EXPECT_TRUE(fs::exists(choice.prefix) && fs::equivalent(choice.prefix, expected))
            << choice.prefix;
        EXPECT_EQ(choice.reason, Reason::Search);
    }
}

TEST_F(PrefixDiscoveryTest, BrokenLibraryListStillLeavesSteamsOwnLibrary) {
    const fs::path steam = Home() / ".local/share/Steam";
    Write(steam / "steamapps/libraryfolders.vdf", "\"libraryfolders\" { \"1\" { \"path\" \"/mn");
    const fs::path prefix = MakePrefix(steam / "steamapps/compatdata/2471/pfx", "C:\\Games\\B");
    EXPECT_EQ(Choose().prefix, prefix.string());
}

TEST_F(PrefixDiscoveryTest, OfSeveralGamesTheOneWithItsDirectoryThatRanLast) {
    const fs::path compatdata = Home() / ".local/share/Steam/steamapps/compatdata";
    const fs::path gone = MakePrefix(compatdata / "1/pfx", "C:\\Games\\Brasmoor", false, 10);
    const fs::path older = MakePrefix(compatdata / "2/pfx", "C:\\Games\\Brasmoor", true, 300);
    const fs::path newer = MakePrefix(Home() / "Games/brasmoor", "C:\\Brasmoor", true, 200);
    EXPECT_EQ(Choose().prefix, newer.string());

    const PrefixChoice survey = Survey();
    EXPECT_EQ(survey.prefix, newer.string());
    std::map<std::string, Holds> holds;
    for (const SearchedPlace& place : survey.searched) {
        holds[place.path] = place.holds;
    }
    EXPECT_EQ(holds[gone.string()], Holds::GameDirectoryMissing);
    EXPECT_EQ(holds[older.string()], Holds::Game);
    EXPECT_EQ(holds[newer.string()], Holds::Game);

    // With every directory gone, the game that ran last is still the game: the
    // installation then says that it has moved.
    fs::remove_all(older / "drive_c/Games");
    fs::remove_all(newer / "drive_c/Brasmoor");
    EXPECT_EQ(Choose().prefix, gone.string());
}

TEST_F(PrefixDiscoveryTest, ThePrefixThePackLiesInComesFirst) {
    const fs::path own = MakePrefix(dir.Path() / "own prefix", "C:\\Games\\Brasmoor", true, 500);
    MakePrefix(Home() / ".wine", "C:\\Games\\Brasmoor", true, 1);
    const fs::path pack = own / "drive_c/Games/Brasmoor/Groups/Group 2";
    fs::create_directories(pack);
    const PrefixChoice choice = Choose({}, pack.string());
    EXPECT_EQ(choice.prefix, own.string());
    EXPECT_EQ(choice.reason, Reason::HoldsThePack);

    // A pack in a prefix without the game: the search goes on.
    const fs::path bare = MakePrefix(dir.Path() / "bare", std::nullopt);
    fs::create_directories(bare / "drive_c/users/u/Downloads/pack");
    EXPECT_EQ(Choose({}, (bare / "drive_c/users/u/Downloads/pack").string()).prefix,
              (Home() / ".wine").string());
}

TEST_F(PrefixDiscoveryTest, WineprefixIsTakenAsItIsWithoutReadingIt) {
    MakePrefix(Home() / ".wine", "C:\\Games\\Brasmoor");
    const fs::path without = MakePrefix(dir.Path() / "no game", std::nullopt);
    PrefixChoice choice = Choose({{"WINEPREFIX", without.string() + "/"}});
    EXPECT_EQ(choice.prefix, without.string());
    EXPECT_EQ(choice.reason, Reason::Environment);
    EXPECT_TRUE(choice.searched.empty());

    // compatdata/<id> holds the prefix one level down.
    const fs::path compatdata = dir.Path() / "compatdata/2471";
    MakePrefix(compatdata / "pfx", "C:\\Games\\Brasmoor");
    EXPECT_EQ(Choose({{"WINEPREFIX", compatdata.string()}}).prefix, (compatdata / "pfx").string());
    // A folder that is nothing yet stays as named.
    EXPECT_EQ(Choose({{"WINEPREFIX", "/nothing/here"}}).prefix, "/nothing/here");
    // An empty WINEPREFIX is none.
    EXPECT_EQ(Choose({{"WINEPREFIX", ""}}).prefix, (Home() / ".wine").string());
}

TEST_F(PrefixDiscoveryTest, BrokenCandidatesAndLinkLoopsArePassedOver) {
    const fs::path good = MakePrefix(Home() / "Games/good", "C:\\Games\\Brasmoor", true, 100);
    const fs::path garbage = MakePrefix(Home() / "Games/garbage", std::nullopt, true, 1);
    testing::WriteFileBytes(garbage / "user.reg",
                            "\x7f"
                            "ELF not a registry");
    const fs::path folder = MakePrefix(Home() / "Games/folder", std::nullopt, true, 1);
    fs::remove(folder / "user.reg");
    fs::create_directory(folder / "user.reg");
    // Sound as far as the game's key, refused by the installation's full read.
    const fs::path refused = MakePrefix(Home() / "Games/refused", "C:\\Games\\Brasmoor", true, 1);
    {
        std::ofstream tail(refused / "user.reg", std::ios::app);
        tail << "\n[Broken\n#arch=win16\n";
    }
    Stamp(refused / "user.reg", 1);
    fs::create_symlink(Home() / "Games", Home() / "Games/loop");
    fs::create_directories(Home() / ".local/share/Steam/steamapps/compatdata");
    fs::create_symlink("self", Home() / ".local/share/Steam/steamapps/compatdata/self");
    fs::create_symlink(Home() / ".local/share/Steam",
                       Home() / ".local/share/Steam/steamapps/compatdata/42");

    EXPECT_EQ(Choose().prefix, good.string());
    const PrefixChoice survey = Survey();
    std::map<std::string, SearchedPlace> places;
    for (const SearchedPlace& place : survey.searched) {
        places[place.path] = place;
    }
    EXPECT_EQ(places[garbage.string()].holds, Holds::UnreadablePrefix);
    EXPECT_EQ(places[garbage.string()].detail, "user.reg is not a Wine registry file");
    EXPECT_EQ(places[folder.string()].holds, Holds::UnreadablePrefix);
    EXPECT_EQ(places[refused.string()].holds, Holds::UnreadablePrefix);
    EXPECT_EQ(places[refused.string()].detail, "user.reg is not a Wine registry file");
    EXPECT_EQ(places.count((Home() / "Games/loop").string()), 0U);
}

// Counts the calls that reach the file system.
struct CountingCalls : SystemCalls {
    std::size_t opens = 0;
    std::size_t stats = 0;
    std::size_t listings = 0;
    int Open(const char* path, int flags, mode_t mode) override {
        ++opens;
        return SystemCalls::Open(path, flags, mode);
    }
    int Stat(const char* path, struct stat* info) override {
        ++stats;
        return SystemCalls::Stat(path, info);
    }
    int ReadDirectory(const char* path, std::vector<Entry>& entries) override {
        ++listings;
        return SystemCalls::ReadDirectory(path, entries);
    }
};

TEST_F(PrefixDiscoveryTest, WorkGrowsWithTheEntriesOnlyAndNotAtAllWithWineprefix) {
    const fs::path compatdata = Home() / ".local/share/Steam/steamapps/compatdata";
    constexpr int kEntries = 3000;
    for (int i = 0; i < kEntries; ++i) {
        fs::create_directories(compatdata / std::to_string(i));
    }
    const fs::path game = MakePrefix(compatdata / "2471/pfx", "C:\\Games\\Brasmoor");
    FakeProcess process({{"HOME", Home().string()}}, "/nowhere/pack");
    CountingCalls calls;
    EXPECT_EQ(PrefixDiscovery(process, calls).Choose().prefix, game.string());
    EXPECT_LE(calls.stats, std::size_t{3} * kEntries + 100);
    EXPECT_LE(calls.listings, 20U);

    FakeProcess named({{"HOME", Home().string()}, {"WINEPREFIX", game.string()}}, "/pack");
    CountingCalls none;
    EXPECT_EQ(PrefixDiscovery(named, none).Choose().prefix, game.string());
    EXPECT_EQ(none.opens, 0U);
    EXPECT_EQ(none.listings, 0U);
    EXPECT_LE(none.stats, 1U);
}

TEST_F(PrefixDiscoveryTest, AFolderOfTooManyEntriesKeepsTheNewestAndSaysSo) {
    const fs::path compatdata = Home() / ".local/share/Steam/steamapps/compatdata";
    constexpr int kEntries = 10050;
    for (int i = 0; i < kEntries; ++i) {
        fs::create_directories(compatdata / std::to_string(i));
        Stamp(compatdata / std::to_string(i), 1000);
    }
    // Last by name, newest by time.
    const fs::path game = MakePrefix(compatdata / "99999/pfx", "C:\\Games\\Brasmoor");
    EXPECT_EQ(Choose().prefix, game.string());
    std::ostringstream out;
    EXPECT_TRUE(ReportSurvey(Survey(), out));
    EXPECT_NE(out.str().find(compatdata.string() + " (Steam library "), std::string::npos);
    EXPECT_NE(out.str().find("10051 entries: only the 10000 newest were searched"),
              std::string::npos)
        << out.str().substr(0, 3000);
}

TEST_F(PrefixDiscoveryTest, NoGameAnywhereSaysWhereItLookedAndHowToNameThePrefix) {
    MakePrefix(Home() / ".local/share/Steam/steamapps/compatdata/7/pfx", std::nullopt);
    const PrefixChoice choice = Choose();
    EXPECT_EQ(choice.reason, Reason::NoneHoldsTheGame);
    EXPECT_EQ(choice.prefix, (Home() / ".wine").string());
    std::ostringstream said;
    ReportChoice(choice, said);
    EXPECT_NE(said.str().find(Home().string() + "/.wine (Wine): no prefix\n"), std::string::npos)
        << said.str();
    EXPECT_NE(said.str().find("compatdata/7/pfx (Steam library "), std::string::npos);
    EXPECT_NE(said.str().find("): a prefix without the game\n"), std::string::npos);
    EXPECT_NE(said.str().find("WINEPREFIX="), std::string::npos);
    // Every place searched is named, also where no folder exists.
    for (const char* place : {
             "/.steam/steam/steamapps/compatdata (Steam library ",
             "/.var/app/com.valvesoftware.Steam/data/Steam/steamapps/compatdata (Steam (Flatpak)",
             "/.config/lutris/games (Lutris): no prefix\n",
             "/.var/app/net.lutris.Lutris/data/lutris/games (Lutris (Flatpak)): no prefix\n",
             "/.config/heroic/GamesConfig (Heroic): no prefix\n",
         }) {
        EXPECT_NE(said.str().find(Home().string() + place), std::string::npos) << place << "\nin:\n"
                                                                               << said.str();
    }
    // The window names no prefix that was not found: it says where it looked.
    const Text description = PrefixDescription(choice);
    EXPECT_TRUE(description.starts_with("No Wine prefix holds the game. Looked in:\n"))
        << description;
    EXPECT_NE(description.find("compatdata/7/pfx: a prefix without the game\n"), Text::npos)
        << description;
    EXPECT_NE(description.find("WINEPREFIX"), Text::npos) << description;

    std::ostringstream found;
    EXPECT_FALSE(ReportSurvey(Survey(), found));
    EXPECT_NE(found.str().find("No prefix holds the game"), std::string::npos) << found.str();

    // A prefix WINEPREFIX names that does not hold the game gets the same hint.
    const std::string typo = (dir.Path() / "typo").string();
    std::ostringstream named;
    ReportChoice(Survey({{"WINEPREFIX", typo}}), named);
    EXPECT_NE(named.str().find(typo + " (named by WINEPREFIX)\n"), std::string::npos);
    EXPECT_NE(named.str().find("  " + typo + " (WINEPREFIX): no prefix\n"), std::string::npos)
        << named.str();
    EXPECT_NE(named.str().find("WINEPREFIX=\""), std::string::npos) << named.str();
    const fs::path game = MakePrefix(dir.Path() / "game", "C:\\Games\\Brasmoor");
    std::ostringstream used;
    ReportChoice(Survey({{"WINEPREFIX", game.string()}}), used);
    EXPECT_EQ(used.str(), "cginstall: Wine prefix: " + game.string() + " (named by WINEPREFIX)\n");
}

// The survey succeeds only when an installation would find the game's directory.
TEST_F(PrefixDiscoveryTest, TheSurveySucceedsOnlyWhenTheGamesDirectoryWouldBeFound) {
    const fs::path game = MakePrefix(dir.Path() / "game", "C:\\Games\\Brasmoor");
    const fs::path without = MakePrefix(dir.Path() / "without", std::nullopt);
    const fs::path gone = MakePrefix(dir.Path() / "gone", "C:\\Games\\Brasmoor", false);
    const fs::path unreadable = MakePrefix(dir.Path() / "unreadable", std::nullopt);
    testing::WriteFileBytes(unreadable / "user.reg", "not a registry");
    const struct {
        std::string named;
        bool found;
        const char* says;
    } cases[] = {
        {game.string(), true, "An installation would use: "},
        {without.string(), false, "): a prefix without the game\n"},
        {(dir.Path() / "nothing").string(), false, "(WINEPREFIX): no prefix\n"},
        {gone.string(), false, "(that directory is missing)\n"},
        {unreadable.string(), false, "user.reg is not a Wine registry file"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        EXPECT_EQ(ReportSurvey(Survey({{"WINEPREFIX", c.named}}), out), c.found) << c.named;
        const std::string report = out.str();
        EXPECT_NE(report.find(c.says), std::string::npos) << report;
        EXPECT_EQ(report.find("passed over"), std::string::npos) << report;
        if (!c.found) {
            EXPECT_EQ(report.find("An installation would use"), std::string::npos) << report;
            EXPECT_NE(report.find("an installation would "), std::string::npos) << report;
        }
    }

    // Found by the search, but its directory is gone: the installation would stop.
    MakePrefix(Home() / ".wine", "C:\\Games\\Brasmoor", false);
    std::ostringstream out;
    EXPECT_FALSE(ReportSurvey(Survey(), out));
    EXPECT_NE(out.str().find("directory is missing"), std::string::npos) << out.str();
}

TEST_F(PrefixDiscoveryTest, TheSurveyReportsEveryPlaceAndTheChoice) {
    const fs::path game = MakePrefix(Home() / ".wine", "C:\\Games\\Brasmoor\\");
    MakePrefix(Home() / "Games/gone", "C:\\Gone\\Bras\nmoor", false);
    std::ostringstream out;
    EXPECT_TRUE(ReportSurvey(Survey(), out));
    const std::string report = out.str();
    for (const std::string& line : {
             game.string() + " (Wine): the game, in C:\\Games\\Brasmoor\\\n",
             Home().string() + "/Games/gone (Lutris games folder): the game, in C:\\Gone\\Bras" +
                 "\\nmoor (that directory is missing)\n",
             Home().string() + "/.cxoffice (CrossOver): no prefix\n",
             "An installation would use: " + game.string() + "\n",
         }) {
        EXPECT_NE(report.find(line), std::string::npos) << line << "\nin:\n" << report;
    }
    std::ostringstream said;
    const PrefixChoice choice = Choose();
    ReportChoice(choice, said);
    EXPECT_EQ(said.str(), "cginstall: Wine prefix: " + game.string() +
                              " (found through Wine); set WINEPREFIX to use another\n");
    EXPECT_EQ(PrefixDescription(choice), "Wine prefix: " + game.string());
}

}  // namespace
}  // namespace cg::testing
