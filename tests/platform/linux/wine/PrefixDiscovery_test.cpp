#include "platform/linux/wine/PrefixDiscovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/FakeProcess.h"
#include "tests/support/GameSetting.h"
#include "tests/support/TempDirectory.h"

namespace cg::testing {
namespace {

namespace fs = std::filesystem;
using Holds = SearchedPlace::Holds;
using Reason = PrefixChoice::Reason;
using testing::FakeProcess;

// The registry file doubles the backslash between key names, so the literal needs four of them for
// one separator. MakePrefix puts the "Program Path" value directly below this line, which makes
// the value belong to the key.
const std::string kKey = "[Software\\\\VB and VBA Program Settings\\\\Brasmoor\\\\Settings] 1\n";

// Writes a file as Lutris and Bottles save theirs: PyYAML's safe_dump of the data, which
// is given as a Python expression of the variable p (the path).
void SafeDump(const fs::path& file, const std::string& data, const fs::path& path) {
    // Python's open with 'w' creates the file but not its folders, and a freshly made home has
    // none of them.
    fs::create_directories(file.parent_path());
    // The data becomes part of the Python source, but both paths travel as arguments. A quote, as
    // in "Tom's Edition", or a character beyond ASCII therefore needs no escaping here. With -c,
    // sys.argv[0] is "-c" itself, so the file is argv[1] and the path is argv[2].
    const std::string script =
        "import sys, yaml\np = sys.argv[2]\n"
        "with open(sys.argv[1], 'w') as out:\n"
        "    yaml.safe_dump(" +
        data + ", out, default_flow_style=False)\n";
    std::vector<std::string> arguments = {"python3", "-c", script, file.string(), path.string()};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        // The pointers aim into the strings of arguments, so that vector must not change or go
        // away before the spawn.
        argv.push_back(argument.data());
    }
    // The argument list has to end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns an error number and does not set errno, so 0 means that the child was
    // started. A failed ASSERT leaves only this helper: the calling test is marked as failed but
    // runs on.
    ASSERT_EQ(::posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    // Waiting is needed for more than the status: the file is complete only once Python has ended.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "python3 -c " << script;
}

// A Lutris game configuration naming the prefix.
void LutrisGame(const fs::path& file, const fs::path& prefix) {
    // safe_dump picks the style by the path it is given, so the same call yields plain, quoted,
    // escaped or folded text. The exe entry begins with the same path, which means that the prefix
    // has to be found by its key and not by the first path in the file.
    SafeDump(file,
             "{'game': {'exe': p + '/drive_c/Games/Brasmoor/Brasmoor.exe', 'prefix': p}, "
             "'name': 'Brasmoor', 'runner': 'wine', 'slug': 'brasmoor', "
             "'wine': {'version': 'lutris-7.2'}}",
             prefix);
}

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
        // The link target is relative to dosdevices, so drive C leads to this prefix's own drive_c
        // wherever the prefix lies. create_symlink throws if the link is already there, so a
        // prefix can be made only once at one path.
        fs::create_symlink("../drive_c", prefix / "dosdevices" / "c:");
        std::string userReg = "WINE REGISTRY Version 2\n\n#arch=win64\n\n[Software\\\\Wine] 1\n";
        if (programPath) {
            std::string escaped;
            for (const char c : *programPath) {
                // Writes the value as a registry file escapes it: C:\Games becomes C:\\Games, and
                // a line break becomes a backslash and the letter n. A raw line break would end
                // the value's line too early.
                escaped += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
            }
            userReg += "\n" + kKey + "\"Program Path\"=\"" + escaped + "\"\n";
            if (present) {
                // Drops the drive letter, colon and backslash: C:\Games\Brasmoor becomes
                // Games\Brasmoor, then Games/Brasmoor below drive_c. The letter itself is not
                // looked at, so a path on another drive has to come with present set to false. A
                // path of fewer than three characters makes substr throw.
                std::string host = programPath->substr(3);
                std::replace(host.begin(), host.end(), '\\', '/');
                fs::create_directories(prefix / "drive_c" / host);
            }
        }
        demo::WriteFileBytes(prefix / "user.reg", userReg);
        // Comes after the write, because writing sets the file's time to now.
        Stamp(prefix / "user.reg", secondsAgo);
        return prefix;
    }

    static void Stamp(const fs::path& file, int secondsAgo) {
        // Counted back from now, so a larger number means an older file. The first entry of times
        // is the access time and the second the modification time; both get the same value.
        const struct timespec when = {std::time(nullptr) - secondsAgo, 0};
        const struct timespec times[2] = {when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }

    static void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        demo::WriteFileBytes(file, text);
    }

    // The default programDirectory lies in no prefix. The rule that the prefix around the pack
    // wins therefore stays out of play until a test passes a directory inside one.
    PrefixChoice Choose(std::map<std::string, std::string> environment = {},
                        const std::string& programDirectory = "/nowhere/pack") {
        // try_emplace adds HOME only when the test has not given one itself.
        environment.try_emplace("HOME", Home().string());
        FakeProcess process(environment, programDirectory);
        return PrefixDiscovery(testing::kGameSetting, process).Choose();
    }

    // Differs from Choose most when WINEPREFIX is set. Choose takes the named prefix without
    // reading it and leaves searched empty, while Survey reads it and, if the game is not there,
    // also looks for the game as if WINEPREFIX were not set.
    PrefixChoice Survey(std::map<std::string, std::string> environment = {}) {
        environment.try_emplace("HOME", Home().string());
        FakeProcess process(environment, "/nowhere/pack");
        return PrefixDiscovery(testing::kGameSetting, process).Survey();
    }

    testing::TempDirectory dir;
};

TEST_F(PrefixDiscoveryTest, FindsTheGameInEveryLaunchersLayout) {
    struct Layout {
        const char* launcher;
        // Makes the launcher's files; gives the prefix that holds the game.
        std::function<fs::path(PrefixDiscoveryTest&, const fs::path& home)> make;
        // Empty except in the two XDG cases. Their values are put together along with the list,
        // before the folders they name exist.
        std::map<std::string, std::string> environment = {};
    };
    // The lambdas below capture this by reference, so it has to live until the loop has called the
    // last of them.
    const std::string game = "C:\\Games\\Brasmoor";
    const std::vector<Layout> layouts = {
        {"plain Wine", [&](auto& t, const fs::path& h) { return t.MakePrefix(h / ".wine", game); }},
        {"Steam through ~/.steam/steam",
         [&](auto& t, const fs::path& h) {
             fs::create_directories(h / ".local/share/Steam");
             fs::create_directories(h / ".steam");
             // Two paths now lead to the same library, and the search may report the prefix under
             // either of them. That is why the loop at the end compares with fs::equivalent and
             // not by the text of the path.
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
             // Entry 0 repeats Steam's own folder, where this case puts no prefix. Entry 1 is the
             // way to the library outside the home, so the case fails if the reader stops after
             // the first entry.
             Write(h / ".local/share/Steam/steamapps/libraryfolders.vdf",
                   "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                       (h / ".local/share/Steam").string() + "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"" +
                       "\t\t\"" + library.string() + "\"\n\t}\n}\n");
             return t.MakePrefix(library / "steamapps/compatdata/2471/pfx", game);
         }},
        {"Steam library list with a byte-order mark",
         [&](auto& t, const fs::path& h) {
             const fs::path library = t.dir.Path() / "mnt/games/SteamLibrary";
             // The mark stands directly before the first quote. A reader that took it for part of
             // the text would not recognise the list and would miss the library.
             Write(h / ".local/share/Steam/steamapps/libraryfolders.vdf",
                   "\xEF\xBB\xBF\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                       library.string() + "\"\n\t}\n}\n");
             return t.MakePrefix(library / "steamapps/compatdata/2471/pfx", game);
         }},
        {"Steam, Snap",
         [&](auto& t, const fs::path& h) {
             return t.MakePrefix(h / "snap/steam/common/.local/share/Steam/steamapps/compatdata/"
                                     "2471/pfx",
                                 game);
         }},
        {"Steam, Snap, second library",
         [&](auto& t, const fs::path& h) {
             const fs::path library = t.dir.Path() / "mnt/games/SteamLibrary";
             Write(h / "snap/steam/common/.local/share/Steam/steamapps/libraryfolders.vdf",
                   "\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + library.string() +
                       "\"\n\t}\n}\n");
             return t.MakePrefix(library / "steamapps/compatdata/2471/pfx", game);
         }},
        {"Steam library in the old list",
         [&](auto& t, const fs::path& h) {
             // Covers three things at once: a list in config instead of steamapps, the older form
             // in which the path follows the number directly, and a space in the path.
             const fs::path library = t.dir.Path() / "old library";
             Write(h / ".local/share/Steam/config/libraryfolders.vdf",
                   "\"LibraryFolders\"\n{\n\t\"1\"\t\"" + library.string() + "\"\n}\n");
             return t.MakePrefix(library / "steamapps/compatdata/2471/pfx", game);
         }},
        {"Lutris game configuration",
         [&](auto& t, const fs::path& h) {
             const fs::path prefix = t.dir.Path() / "elsewhere/brasmoor";
             LutrisGame(h / ".config/lutris/games/brasmoor-1700000000.yml", prefix);
             return t.MakePrefix(prefix, game);
         }},
        {"Lutris game configuration, a path beyond ASCII",
         [&](auto& t, const fs::path& h) {
             // By default safe_dump writes a character beyond ASCII as an escape inside double
             // quotes. The reader has to turn it back into UTF-8 bytes, or it would look for a
             // folder that does not exist.
             const fs::path prefix =
                 t.dir.Path() / "elsewhere/jos\xc3\xa9/Biblioth\xc3\xa8que/brasmoor";
             LutrisGame(h / ".config/lutris/games/brasmoor-1700000001.yml", prefix);
             return t.MakePrefix(prefix, game);
         }},
        {"Lutris game configuration, a path folded over two lines",
         [&](auto& t, const fs::path& h) {
             // safe_dump breaks long text at a space once the line is about 80 characters wide.
             // The reader has to join the parts with one space, otherwise the folder names come
             // out wrong.
             const fs::path prefix = t.dir.Path() /
                                     "elsewhere/a folder with a rather long name/another folder "
                                     "with a long name/brasmoor prefix";
             LutrisGame(h / ".config/lutris/games/brasmoor-1700000002.yml", prefix);
             return t.MakePrefix(prefix, game);
         }},
        {"Lutris game configuration, a quote in single quotes",
         [&](auto& t, const fs::path& h) {
             // The colon followed by a space forces quotes around the path, and inside single
             // quotes an apostrophe is doubled: the file holds Tom''s, which must be read as
             // Tom's.
             const fs::path prefix = t.dir.Path() / "elsewhere/Brasmoor: Tom's Edition";
             LutrisGame(h / ".config/lutris/games/brasmoor-1700000003.yml", prefix);
             return t.MakePrefix(prefix, game);
         }},
        {"Lutris game configuration, $HOME",
         [&](auto& t, const fs::path& h) {
             // Written as plain text, since $HOME has to stand in the file unexpanded. The search
             // must replace it with the HOME of the process it is given, which is the fake home.
             Write(h / ".config/lutris/games/brasmoor-1700000004.yml",
                   "game:\n  prefix: $HOME/Jeux/brasmoor\nname: Brasmoor\n");
             return t.MakePrefix(h / "Jeux/brasmoor", game);
         }},
        {"Lutris game configuration, newer place",
         [&](auto& t, const fs::path& h) {
             // The tilde is expanded by the search too. YAML and the file system treat it as an
             // ordinary character here.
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
             // The configuration names the folder above the prefix. With Proton the prefix itself
             // lies in pfx below it, so the search has to look one level further down than the
             // file says.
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
             // The two settings differ in kind: defaultWinePrefix names a folder whose subfolders
             // are prefixes, while winePrefix names one prefix. The latter points to ~/.wine,
             // which this case does not create, so the game can be found through the first setting
             // alone.
             const fs::path folder = t.dir.Path() / "prefixes/default";
             Write(h / ".config/heroic/config.json",
                   "{\n  \"defaultSettings\": {\n    \"defaultWinePrefix\": \"" + folder.string() +
                       "\",\n    \"winePrefix\": \"" + (h / ".wine").string() +
                       "\"\n  },\n  \"version\": \"v0\"\n}\n");
             return t.MakePrefix(folder / "Brasmoor", game);
         }},
        {"Heroic's own folder per game, with Proton",
         [&](auto& t, const fs::path& h) {
             return t.MakePrefix(h / "Games/Heroic/Prefixes/default/Brasmoor/pfx", game);
         }},
        {"Heroic's global prefix",
         [&](auto& t, const fs::path& h) {
             const fs::path prefix = t.dir.Path() / "heroic/global";
             Write(h / ".var/app/com.heroicgameslauncher.hgl/config/heroic/config.json",
                   "{\"defaultSettings\": {\"winePrefix\": \"" + prefix.string() + "\"}}");
             return t.MakePrefix(prefix, game);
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
        {"Bottles, custom_bottles_path",
         [&](auto& t, const fs::path& h) {
             // The prefix lies directly in the custom folder, with no further "bottles" folder
             // between them as there is in the default place. The path also has spaces and
             // characters beyond ASCII, which safe_dump escapes.
             const fs::path library = t.dir.Path() /
                                      "mnt/disque dur/biblioth\xc3\xa8que de "
                                      "bouteilles Wine pour les jeux anciens";
             SafeDump(h / ".local/share/bottles/data.yml",
                      "{'custom_bottles_path': p, 'library': {}}", library);
             return t.MakePrefix(library / "Brasmoor", game);
         }},
        {"Bottles, Flatpak, custom_bottles_path",
         [&](auto& t, const fs::path& h) {
             const fs::path library = t.dir.Path() / "mnt/bottles";
             SafeDump(h / ".var/app/com.usebottles.bottles/data/bottles/data.yml",
                      "{'custom_bottles_path': p}", library);
             return t.MakePrefix(library / "Brasmoor", game);
         }},
        {"PortProton",
         [&](auto& t, const fs::path& h) {
             return t.MakePrefix(h / "PortProton/data/prefixes/DEFAULT", game);
         }},
        {"PortProton, Flatpak",
         [&](auto& t, const fs::path& h) {
             return t.MakePrefix(h / ".var/app/ru.linux_gaming.PortProton/data/prefixes/DEFAULT",
                                 game);
         }},
        {"Faugus Launcher",
         [&](auto& t, const fs::path& h) {
             return t.MakePrefix(h / ".config/faugus-launcher/prefixes/brasmoor", game);
         }},
        {"umu", [&](auto& t,
                    const fs::path& h) { return t.MakePrefix(h / "Games/umu/umu-default", game); }},
        {"plain Wine, the game's path as REG_EXPAND_SZ",
         [&](auto& t, const fs::path& h) {
             const fs::path prefix = t.MakePrefix(h / ".wine", game);
             std::string userReg = demo::ReadFileBytes(prefix / "user.reg");
             // The five characters replaced are the quote, C, the colon and two backslashes. The
             // value then reads str(2):"%SystemDrive%\\Games\\Brasmoor", the form of a string with
             // variables in it, and the search has to expand %SystemDrive% to C: before it can
             // look for the directory.
             userReg.replace(userReg.find("\"C:\\\\"), 5, "str(2):\"%SystemDrive%\\\\");
             demo::WriteFileBytes(prefix / "user.reg", userReg);
             return prefix;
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
             // The folder lies beside the home, where the usual ~/.local/share does not lead, so
             // the prefix is found only if XDG_DATA_HOME is followed.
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
        // The layouts share one scratch directory, so what an earlier one made is removed first,
        // both in the home and beside it. A new layout that uses another folder name beside the
        // home has to add it to this list, or its files would still be there for the layouts after
        // it.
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
        // Compares the text of the paths this time: the chosen prefix has to stand in the searched
        // list exactly as it is spelled in the choice. The ASSERT that follows keeps the end
        // iterator from being dereferenced.
        const auto used =
            std::find_if(choice.searched.begin(), choice.searched.end(),
                         [&](const auto& place) { return place.path == choice.prefix; });
        ASSERT_NE(used, choice.searched.end());
        EXPECT_EQ(used->holds, Holds::Game) << used->detail;
    }
}

TEST_F(PrefixDiscoveryTest, BrokenLibraryListStillLeavesSteamsOwnLibrary) {
    const fs::path steam = Home() / ".local/share/Steam";
    // The text breaks off inside a quoted path, so "/mn" must not count as a library. Steam's own
    // folder does not depend on the list and still has to be searched.
    Write(steam / "steamapps/libraryfolders.vdf", "\"libraryfolders\" { \"1\" { \"path\" \"/mn");
    const fs::path prefix = MakePrefix(steam / "steamapps/compatdata/2471/pfx", "C:\\Games\\B");
    EXPECT_EQ(Choose().prefix, prefix.string());
}

TEST_F(PrefixDiscoveryTest, OfSeveralGamesTheOneWithItsDirectoryThatRanLast) {
    const fs::path compatdata = Home() / ".local/share/Steam/steamapps/compatdata";
    // The ages are 10, 300 and 200 seconds. By time alone this prefix would win, but its game
    // directory was never made, so the choice falls to the 200-second one over the 300-second one.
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
    // Its user.reg is 500 seconds old and that of ~/.wine only 1 second, and both have the game's
    // directory. A choice by time would go to ~/.wine, so the result shows that the pack's own
    // prefix is preferred before times are compared.
    const fs::path own = MakePrefix(dir.Path() / "own prefix", "C:\\Games\\Brasmoor", true, 500);
    MakePrefix(Home() / ".wine", "C:\\Games\\Brasmoor", true, 1);
    // Several folders below drive_c, so the search has to climb from the pack until it meets the
    // prefix.
    const fs::path pack = own / "drive_c/Games/Brasmoor/Groups/Group 2";
    fs::create_directories(pack);
    const PrefixChoice choice = Choose({}, pack.string());
    EXPECT_EQ(choice.prefix, own.string());
    EXPECT_EQ(choice.reason, Reason::HoldsThePack);

    // A pack in a prefix without the game: the search goes on.
    const fs::path bare = MakePrefix(dir.Path() / "bare", std::nullopt);
    fs::create_directories(bare / "drive_c/users/u/Downloads/pack");
    // The prefix used above still exists, but it lies in none of the launchers' folders and no
    // longer holds the pack. ~/.wine is therefore the one that is left.
    EXPECT_EQ(Choose({}, (bare / "drive_c/users/u/Downloads/pack").string()).prefix,
              (Home() / ".wine").string());
}

TEST_F(PrefixDiscoveryTest, WineprefixIsTakenAsItIsWithoutReadingIt) {
    MakePrefix(Home() / ".wine", "C:\\Games\\Brasmoor");
    const fs::path without = MakePrefix(dir.Path() / "no game", std::nullopt);
    // ~/.wine holds the game, yet the named prefix without it must be taken. The slash at the end
    // is there to be removed: the expected path comes back without it.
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
    // At 100 seconds this is older than the broken prefixes around it. One of them, refused, also
    // has the game's key, and would win by time if it were accepted.
    const fs::path good = MakePrefix(Home() / "Games/good", "C:\\Games\\Brasmoor", true, 100);
    const fs::path garbage = MakePrefix(Home() / "Games/garbage", std::nullopt, true, 1);
    demo::WriteFileBytes(garbage / "user.reg",
                         "\x7f"
                         "ELF not a registry");
    const fs::path folder = MakePrefix(Home() / "Games/folder", std::nullopt, true, 1);
    fs::remove(folder / "user.reg");
    // A directory in place of the file can still be opened for reading on Linux, and the error
    // comes with the first read. Such a prefix has to be listed as unreadable.
    fs::create_directory(folder / "user.reg");
    // Sound as far as the game's key, refused by the installation's full read.
    const fs::path refused = MakePrefix(Home() / "Games/refused", "C:\\Games\\Brasmoor", true, 1);
    {
        // The additions stand after the game's key: a key line without its closing bracket and an
        // arch line that contradicts win64 at the top. A reader that stopped at the game's key
        // would not notice them and would pick a prefix that the installation then refuses.
        std::ofstream tail(refused / "user.reg", std::ios::app);
        tail << "\n[Broken\n#arch=win16\n";
    }
    // Appending moved the file's time to now, so it is set again.
    Stamp(refused / "user.reg", 1);
    // The first of three loops: a folder that contains a link to itself. Below come a link whose
    // target is its own name, which cannot be resolved at all, and a compatdata entry that leads
    // back up to Steam's folder. The search has to finish in spite of them.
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
    // The link leads to a folder of prefixes and is not a prefix itself, so it must not appear as
    // a place.
    EXPECT_EQ(places.count((Home() / "Games/loop").string()), 0U);
}

// Counts the calls that reach the file system.
struct CountingCalls : SystemCalls {
    std::size_t opens = 0;
    std::size_t stats = 0;
    std::size_t listings = 0;
    // Counts before passing the call on, so attempts that fail are included. The real call still
    // runs, which lets the search work on the files of the test.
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
    // Enough empty entries for work per entry to stand out from the fixed part. The game's 2471 is
    // one of the numbers below 3000, so it adds no further entry.
    constexpr int kEntries = 3000;
    for (int i = 0; i < kEntries; ++i) {
        fs::create_directories(compatdata / std::to_string(i));
    }
    const fs::path game = MakePrefix(compatdata / "2471/pfx", "C:\\Games\\Brasmoor");
    FakeProcess process({{"HOME", Home().string()}}, "/nowhere/pack");
    CountingCalls calls;
    EXPECT_EQ(PrefixDiscovery(testing::kGameSetting, process, calls).Choose().prefix,
              game.string());
    // Allows three stat calls for an entry and 100 for the fixed places, 9100 in total. Listings
    // get a fixed limit of 20, because listing the inside of the entries one by one would already
    // take 3000.
    EXPECT_LE(calls.stats, std::size_t{3} * kEntries + 100);
    EXPECT_LE(calls.listings, 20U);

    // With WINEPREFIX set, Choose may neither open nor list anything. One stat is left to it,
    // since it still has to tell whether the named folder is a prefix or holds one in pfx.
    FakeProcess named({{"HOME", Home().string()}, {"WINEPREFIX", game.string()}}, "/pack");
    CountingCalls none;
    EXPECT_EQ(PrefixDiscovery(testing::kGameSetting, named, none).Choose().prefix, game.string());
    EXPECT_EQ(none.opens, 0U);
    EXPECT_EQ(none.listings, 0U);
    EXPECT_LE(none.stats, 1U);
}

TEST_F(PrefixDiscoveryTest, AFolderOfTooManyEntriesKeepsThoseUsedLastAndSaysSo) {
    const fs::path compatdata = Home() / ".local/share/Steam/steamapps/compatdata";
    // Together with 99999 below this makes 10051 entries, 51 more than the 10000 that are
    // searched.
    constexpr int kEntries = 10050;
    for (int i = 0; i < kEntries; ++i) {
        fs::create_directories(compatdata / std::to_string(i));
        Stamp(compatdata / std::to_string(i), 1000);
    }
    // Last by name, its folder the oldest of all, but its game ran today: its user.reg
    // is the newest.
    const fs::path game = MakePrefix(compatdata / "99999/pfx", "C:\\Games\\Brasmoor");
    // Going by the folders' times, this entry would be among the 51 left out: 5000 seconds against
    // 1000 for the rest. Its user.reg, 100 seconds old, has to save it. The stamps come after
    // MakePrefix, because creating files inside a folder renews the folder's time.
    Stamp(compatdata / "99999/pfx", 5000);
    Stamp(compatdata / "99999", 5000);
    EXPECT_EQ(Choose().prefix, game.string());
    std::ostringstream out;
    EXPECT_TRUE(ReportSurvey(Survey(), out));
    EXPECT_NE(out.str().find(compatdata.string() + " (Steam library "), std::string::npos);
    // The limit must not be silent: the report gives the full number of entries next to the number
    // searched.
    EXPECT_NE(out.str().find("10051 entries: only the 10000 used last were searched"),
              std::string::npos)
        << out.str().substr(0, 3000);
}

// The lines a player reads, with the fake home's path as "~".
std::string AsRead(std::string text, const fs::path& home) {
    // The search goes on from the replaced place, and the "~" put there cannot match again, so the
    // loop ends. An empty home would match at the same place forever.
    for (std::size_t at = text.find(home.string()); at != std::string::npos;
         at = text.find(home.string(), at)) {
        text.replace(at, home.string().size(), "~");
    }
    return text;
}

// The scratch directory's path differs between runs. With "~" in its place, a test can compare the
// whole report word for word.
std::string Reported(const PrefixChoice& choice, const fs::path& home) {
    std::ostringstream out;
    ReportChoice(choice, out);
    return AsRead(out.str(), home);
}

std::string Surveyed(const PrefixChoice& survey, const fs::path& home, bool expected) {
    std::ostringstream out;
    // Checks the return value here, so that callers state the expected outcome as an argument and
    // deal only with the text.
    EXPECT_EQ(ReportSurvey(survey, out), expected);
    return AsRead(out.str(), home);
}

TEST_F(PrefixDiscoveryTest, NoGameAnywhereSaysInAFewLinesWhatWasSearchedAndWhatToDo) {
    // Has drive_c and a user.reg but no entry for the game, so the report names it on a line of
    // its own and does not add it to the folders without a prefix.
    MakePrefix(Home() / ".local/share/Steam/steamapps/compatdata/7/pfx", std::nullopt);
    // Creates Games as well, which is searched as the Lutris games folder. These two and
    // .config/lutris/games are the 3 folders without a prefix in the counts below; .cxoffice is
    // the fourth or, if it cannot be read, is counted apart.
    fs::create_directories(Home() / "Games/Heroic/Prefixes");
    fs::create_directories(Home() / ".config/lutris/games");
    fs::create_directories(Home() / ".cxoffice");
    ::chmod((Home() / ".cxoffice").c_str(), 0);
    // Mode 0 does not keep root out, so the test asks whether this process is really refused. The
    // expected counts depend on it: 3 without a prefix and 1 unreadable, or 4 without a prefix.
    const bool unreadable = ::access((Home() / ".cxoffice").c_str(), R_OK) != 0;
    const PrefixChoice choice = Choose();
    ::chmod((Home() / ".cxoffice").c_str(), 0755);
    EXPECT_EQ(choice.reason, Reason::NoneHoldsTheGame);
    EXPECT_EQ(choice.prefix, (Home() / ".wine").string());
    const std::string counts = unreadable
                                   ? "  19 folders do not exist, 3 hold no prefix and 1 cannot "
                                     "be read.\n"
                                   : "  19 folders do not exist and 4 hold no prefix.\n";
    const std::string advice =
        "Run the game once through its launcher: it then records where it is, and the\n"
        "installer finds it. Or name the game's prefix (for Steam, its compatdata/<game id>),\n"
        "with /cgi when there is no display:\n"
        "  WINEPREFIX=\"/path/to/the/prefix\" ./cginstall\n"
        "  WINEPREFIX=\"/path/to/the/prefix\" ./cginstall /cgi\n";
    // One text with two uses: ReportChoice puts the program's name in front of it, and
    // PrefixDescription returns it without the last line break.
    const std::string searched =
        "No Wine prefix holds the game. Searched the folders of Wine, Steam, Lutris, Heroic,\n"
        "Bottles, PortProton, Faugus, umu, winetricks, PlayOnLinux and CrossOver:\n" +
        counts + "  ~/.local/share/Steam/steamapps/compatdata/7/pfx: a prefix without the game\n" +
        advice + "\"cginstall --find\" lists every place searched.\n";
    EXPECT_EQ(Reported(choice, Home()), "cginstall: " + searched);
    EXPECT_EQ(AsRead(PrefixDescription(choice), Home()) + "\n", searched);

    // --find tells each kind of place apart.
    const std::string found = Surveyed(Survey(), Home(), false);
    for (const std::string line : {
             "  ~/.wine (Wine): no such folder\n",
             "  ~/.local/share/Steam/steamapps/compatdata/7/pfx (Steam library "
             "~/.local/share/Steam): a prefix without the game\n",
             "  ~/.config/lutris/games (Lutris): a folder that holds no prefix\n",
             "  ~/Games/Heroic/Prefixes (Heroic prefixes folder): a folder that holds no prefix\n",
             "  ~/.var/app/net.lutris.Lutris/data/lutris/games (Lutris (Flatpak)): no such "
             "folder\n",
         }) {
        EXPECT_NE(found.find(line), std::string::npos) << line << "\nin:\n" << found;
    }
    EXPECT_TRUE(found.ends_with(searched)) << found;
}

TEST_F(PrefixDiscoveryTest, TwoPrefixesHoldingTheGameAreBothNamedWithTheReasonForTheChoice) {
    const fs::path lutris =
        MakePrefix(Home() / "Games/brasmoor", "C:\\Games\\Brasmoor", true, 3600);
    const fs::path steam = MakePrefix(Home() / ".local/share/Steam/steamapps/compatdata/2471/pfx",
                                      "C:\\Games\\Brasmoor", true, 60);
    // Takes the time from the file and formats it as the report does, in local time down to the
    // minute, so the expected text does not depend on when the test runs. The two ages, 3600 and
    // 60 seconds, are 59 minutes apart, so the two dates cannot read the same.
    const auto date = [&](const fs::path& prefix) {
        struct stat status {};
        ::stat((prefix / "user.reg").c_str(), &status);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", std::localtime(&status.st_mtime));
        return std::string(text);
    };
    // Shared by the three outputs checked below, which differ in the lines around it. Both
    // prefixes have their game directory, so the time of user.reg is what decides, and the text
    // has to say so.
    const std::string both =
        "2 prefixes hold the game:\n"
        "  ~/.local/share/Steam/steamapps/compatdata/2471/pfx (Steam library "
        "~/.local/share/Steam): user.reg changed " +
        date(steam) +
        "\n"
        "  ~/Games/brasmoor (Lutris games folder): user.reg changed " +
        date(lutris) +
        "\n"
        "Taken: ~/.local/share/Steam/steamapps/compatdata/2471/pfx, whose user.reg changed last (" +
        date(steam) +
        "): the game ran there last.\n"
        "To take another, set WINEPREFIX to it.\n";
    const PrefixChoice choice = Choose();
    EXPECT_EQ(choice.prefix, steam.string());
    EXPECT_EQ(Reported(choice, Home()),
              "cginstall: Wine prefix: ~/.local/share/Steam/steamapps/compatdata/2471/pfx (found "
              "through Steam library ~/.local/share/Steam); set WINEPREFIX to use another\n"
              "cginstall: " +
                  both);
    EXPECT_TRUE(Surveyed(Survey(), Home(), true)
                    .ends_with(both +
                               "An installation would use: "
                               "~/.local/share/Steam/steamapps/compatdata/2471/pfx\n"
                               "The game's directory: "
                               "~/.local/share/Steam/steamapps/compatdata/2471/pfx/drive_c/Games/"
                               "Brasmoor\n"))
        << Surveyed(Survey(), Home(), true);
    // The description ends without a line break, hence the last character of the shared text is
    // cut off.
    EXPECT_EQ(AsRead(PrefixDescription(choice), Home()),
              "Wine prefix: ~/.local/share/Steam/steamapps/compatdata/2471/pfx\n" +
                  both.substr(0, both.size() - 1));

    // The newer one's game directory is gone: the older one is taken, and why is said.
    fs::remove_all(steam / "drive_c/Games");
    std::ostringstream out;
    ReportChoice(Choose(), out);
    // The Steam prefix still has the newer user.reg, so "changed last" would be untrue of the
    // prefix taken now. The reason has to change to the newest whose game directory exists.
    EXPECT_NE(out.str().find("\nTaken: " + lutris.string() +
                             ", the newest whose game directory exists (user.reg changed " +
                             date(lutris) + ").\n"),
              std::string::npos)
        << out.str();
}

TEST_F(PrefixDiscoveryTest, AWineprefixThatHidesTheGameIsKeptAndTheGameFoundWithoutItIsNamed) {
    const fs::path game = MakePrefix(Home() / ".local/share/Steam/steamapps/compatdata/2471/pfx",
                                     "C:\\Games\\Brasmoor");
    const fs::path session = MakePrefix(Home() / ".wine-session", std::nullopt);
    // What WINEPREFIX names is not overruled, even though the search finds the game elsewhere. The
    // prefix and the reason stay as named, and the other prefix appears only as advice.
    const PrefixChoice survey = Survey({{"WINEPREFIX", session.string()}});
    EXPECT_EQ(survey.prefix, session.string());
    EXPECT_EQ(survey.reason, Reason::Environment);
    const std::string elsewhere =
        "Without WINEPREFIX the search finds the game in "
        "~/.local/share/Steam/steamapps/compatdata/2471/pfx (Steam library "
        "~/.local/share/Steam); to install there, start the installer without it: env -u "
        "WINEPREFIX ./cginstall\n";
    EXPECT_EQ(Reported(survey, Home()),
              "cginstall: Wine prefix: ~/.wine-session (named by WINEPREFIX)\n"
              "cginstall: that prefix does not hold the game with its directory:\n"
              "  ~/.wine-session (WINEPREFIX): a prefix without the game\n"
              "cginstall: " +
                  elsewhere);
    // The expected result is false although the game was found: an installation would go to the
    // named prefix, and there it would find no game directory.
    EXPECT_EQ(Surveyed(survey, Home(), false),
              "Places searched for the game's Wine prefix:\n"
              "  ~/.wine-session (WINEPREFIX): a prefix without the game\n"
              "WINEPREFIX names ~/.wine-session, which does not hold the game: an installation "
              "would find no game directory.\n" +
                  elsewhere);
    EXPECT_EQ(AsRead(PrefixDescription(survey), Home()),
              "Wine prefix: ~/.wine-session\nIt does not hold the game. " +
                  elsewhere.substr(0, elsewhere.size() - 1));
    // Holding the game itself, it is all that is read.
    const PrefixChoice named = Survey({{"WINEPREFIX", game.string()}});
    // An empty withoutWineprefix and a single searched place show that no search followed once the
    // named prefix turned out to hold the game.
    EXPECT_TRUE(named.withoutWineprefix.empty());
    EXPECT_EQ(named.searched.size(), 1U);
}

TEST_F(PrefixDiscoveryTest, ARelativeWineprefixIsRefusedAsWineRefusesIt) {
    // "~/.wine" counts as relative as well: expanding the tilde is the shell's work, and a value
    // that arrives with it still in place does not begin with a slash.
    for (const char* relative : {"prefix", "./prefix", "~/.wine"}) {
        try {
            Choose({{"WINEPREFIX", relative}});
            // Reached only when Choose returns normally, so accepting a relative path fails the
            // test instead of passing unnoticed.
            ADD_FAILURE() << relative;
        } catch (const std::runtime_error& refused) {
            EXPECT_EQ(std::string(refused.what()), "invalid directory " + std::string(relative) +
                                                       " in WINEPREFIX: not an absolute path");
        }
    }
}

TEST_F(PrefixDiscoveryTest, AMissingGameDirectorySaysWhichHostFolderIsMissing) {
    // The directory is left out on purpose, since MakePrefix would make it below drive_c whatever
    // the drive letter. Drive D: is the link added next, whose target does not exist, just as when
    // a disk is not mounted.
    const fs::path prefix = MakePrefix(Home() / ".wine", "D:\\Games\\Brasmoor", false);
    fs::create_symlink(dir.Path() / "media/notmounted", prefix / "dosdevices/d:");
    const PrefixChoice choice = Choose();
    EXPECT_EQ(Reported(choice, Home()),
              "cginstall: Wine prefix: ~/.wine (found through Wine); set WINEPREFIX to use "
              "another\n"
              "cginstall: the game's directory is missing: D: leads to " +
                  (dir.Path() / "media/notmounted").string() +
                  ", which does not exist (a disk that is not mounted?)\n"
                  "Mount that disk, then start the installer again.\n");

    // On a disk that is there, the first folder that is not.
    fs::remove(prefix / "dosdevices/d:");
    // Now the drive and its Games folder exist and Brasmoor is the first part that does not. The
    // report must name that folder, and its advice changes from mounting a disk to running the
    // game once.
    fs::create_directories(dir.Path() / "media/mounted/Games");
    fs::create_symlink(dir.Path() / "media/mounted", prefix / "dosdevices/d:");
    std::ostringstream out;
    EXPECT_FALSE(ReportSurvey(Survey(), out));
    EXPECT_NE(out.str().find("Missing: " + (dir.Path() / "media/mounted/Games/Brasmoor").string() +
                             " does not exist.\nRun the game once through its launcher so that "
                             "it records where it is.\n"),
              std::string::npos)
        << out.str();
}

TEST_F(PrefixDiscoveryTest, APackInsideASteamPrefixIsListedOnce) {
    // Three ways lead to the one prefix made below: the pack lying in it, Steam's folder, and the
    // link ~/.steam/steam. The count of places holding the game has to stay at 1, or the player
    // would be told of several prefixes where there is one.
    const fs::path steam = Home() / ".local/share/Steam";
    fs::create_directories(Home() / ".steam");
    fs::create_symlink(steam, Home() / ".steam/steam");
    const fs::path prefix =
        MakePrefix(steam / "steamapps/compatdata/2471/pfx", "C:\\Games\\Brasmoor");
    const fs::path pack = prefix / "drive_c/Games/Brasmoor/Groups/Group 2";
    fs::create_directories(pack);
    const PrefixChoice choice = Choose({}, pack.string());
    EXPECT_EQ(choice.reason, Reason::HoldsThePack);
    std::size_t holding = 0;
    for (const SearchedPlace& place : choice.searched) {
        holding += place.holds == Holds::Game ? 1 : 0;
    }
    EXPECT_EQ(holding, 1U);
    // When the pack's place decides, the line gives that as the reason and leaves out the hint to
    // set WINEPREFIX.
    EXPECT_EQ(Reported(choice, Home()),
              "cginstall: Wine prefix: ~/.local/share/Steam/steamapps/compatdata/2471/pfx (the "
              "pack lies in it)\n");
}

// A user.reg on a mount that does not answer: reads of it wait until released.
struct StallingCalls : SystemCalls {
    // The path whose reads are to wait. It is set before the first search and not changed
    // afterwards, so Open can compare it without taking the lock.
    std::string stalled;
    std::mutex lock;
    std::condition_variable changed;
    // Descriptors currently open on the stalled path. This set, released and waiting are shared
    // between threads and are used only with the lock held.
    std::set<int> stalledFds;
    bool released = false;
    // Reads blocked at this moment; Release waits until the number is back to 0.
    int waiting = 0;

    int Open(const char* path, int flags, mode_t mode) override {
        const int fd = SystemCalls::Open(path, flags, mode);
        // The open itself succeeds, and the stall comes with the read. A failed open has no
        // descriptor to remember.
        if (fd >= 0 && path == stalled) {
            const std::lock_guard hold(lock);
            stalledFds.insert(fd);
        }
        return fd;
    }
    ssize_t Read(int fd, void* buffer, std::size_t size) override {
        std::unique_lock hold(lock);
        if (stalledFds.contains(fd)) {
            ++waiting;
            // wait gives up the lock while it sleeps, so other threads can go on opening, reading
            // and closing files. The condition lets a read that arrives after the release pass at
            // once, and sends a thread that woke for another reason back to sleep.
            changed.wait(hold, [&] { return released; });
            --waiting;
            // Release sleeps on the same condition variable until waiting is 0, so a read that
            // leaves has to wake it.
            changed.notify_all();
        }
        // The real read runs without the lock, so that a slow one does not hold up the other
        // threads.
        hold.unlock();
        return SystemCalls::Read(fd, buffer, size);
    }
    int Close(int fd) override {
        {
            // The number leaves the set before the file is really closed. After that the system
            // may hand the same number to another file, and a read of that file would wait by
            // mistake.
            const std::lock_guard hold(lock);
            stalledFds.erase(fd);
        }
        return SystemCalls::Close(fd);
    }
    // Lets the stalled reads go on, and waits for them.
    void Release() {
        std::unique_lock hold(lock);
        // Changed with the lock held, so a reader cannot test the condition just before the change
        // and then sleep through the wake-up.
        released = true;
        changed.notify_all();
        // Makes sure that the reads have left the wait, not that their threads have ended. They
        // still use this object for the real read and the close.
        changed.wait(hold, [&] { return waiting == 0; });
    }
};

TEST_F(PrefixDiscoveryTest, AUserRegThatDoesNotAnswerIsPassedOverAndSaid) {
    // Older than the stalled prefix, 100 seconds against 1, so it is chosen only because the other
    // one could not be read.
    const fs::path good = MakePrefix(Home() / "Games/good", "C:\\Games\\Brasmoor", true, 100);
    const fs::path stalled = MakePrefix(Home() / "Games/stalled", "C:\\Games\\Brasmoor", true, 1);
    // The reader left behind may still be at work when the program ends: the calls are
    // never destroyed.
    static StallingCalls& calls = *new StallingCalls;
    calls.stalled = (stalled / "user.reg").string();
    // A single reader is the hard case: it may be stuck in the stalled file while the good prefix
    // still waits to be read. Nothing is released between the two rounds, so the second one meets
    // the same stall.
    for (const int readers : {1, PrefixDiscovery::kReaders}) {
        FakeProcess process({{"HOME", Home().string()}}, "/nowhere/pack");
        const PrefixChoice survey =
            PrefixDiscovery(testing::kGameSetting, process, calls, readers).Survey();
        EXPECT_EQ(survey.prefix, good.string());
        std::ostringstream out;
        EXPECT_TRUE(ReportSurvey(survey, out));
        EXPECT_NE(out.str().find("  " + stalled.string() +
                                 " (Lutris games folder): a prefix passed over: its user.reg did "
                                 "not answer within 2 seconds (a stalled mount?)\n"),
                  std::string::npos)
            << out.str();
    }
    // Has to come after both rounds, since a released stall cannot be set up again.
    calls.Release();
}

// The survey succeeds only when an installation would find the game's directory.
TEST_F(PrefixDiscoveryTest, TheSurveySucceedsOnlyWhenTheGamesDirectoryWouldBeFound) {
    // These prefixes lie beside the home, where the search does not look. Each case reaches its
    // own through WINEPREFIX, so the result depends on that prefix alone.
    const fs::path game = MakePrefix(dir.Path() / "game", "C:\\Games\\Brasmoor");
    const fs::path without = MakePrefix(dir.Path() / "without", std::nullopt);
    const fs::path gone = MakePrefix(dir.Path() / "gone", "C:\\Games\\Brasmoor", false);
    const fs::path unreadable = MakePrefix(dir.Path() / "unreadable", std::nullopt);
    demo::WriteFileBytes(unreadable / "user.reg", "not a registry");
    const struct {
        std::string named;
        bool found;
        const char* says;
    } cases[] = {
        {game.string(), true, "An installation would use: "},
        {without.string(), false, "): a prefix without the game\n"},
        {(dir.Path() / "nothing").string(), false, "(WINEPREFIX): no such folder\n"},
        {gone.string(), false, ", but that directory is missing: "},
        {unreadable.string(), false, "user.reg is not a Wine registry file"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        EXPECT_EQ(ReportSurvey(Survey({{"WINEPREFIX", c.named}}), out), c.found) << c.named;
        const std::string report = out.str();
        EXPECT_NE(report.find(c.says), std::string::npos) << report;
        // "Passed over" belongs to a search that goes on to other prefixes. A prefix named by
        // WINEPREFIX is kept even when its user.reg cannot be read, so the words would be untrue
        // here.
        EXPECT_EQ(report.find("passed over"), std::string::npos) << report;
        if (!c.found) {
            // The capital letter matters, as find tells upper from lower case. "An installation
            // would use" announces success and must be missing, while the lower-case form begins
            // the explanation of what would go wrong.
            EXPECT_EQ(report.find("An installation would use"), std::string::npos) << report;
            EXPECT_NE(report.find("an installation would "), std::string::npos) << report;
        }
    }

    // Found by the search, but its directory is gone: the installation would stop.
    MakePrefix(Home() / ".wine", "C:\\Games\\Brasmoor", false);
    std::ostringstream out;
    // A game whose directory is gone can still be the one chosen when there is no better, so
    // having a choice is not enough for the survey to return true.
    EXPECT_FALSE(ReportSurvey(Survey(), out));
    EXPECT_NE(out.str().find("directory is missing"), std::string::npos) << out.str();
}

TEST_F(PrefixDiscoveryTest, TheSurveyReportsEveryPlaceAndTheChoice) {
    // The recorded path ends in a backslash. The list shows it as recorded, but the host path in
    // the last line must come without a slash at the end.
    const fs::path game = MakePrefix(Home() / ".wine", "C:\\Games\\Brasmoor\\");
    // The line break in the name has to be printed as a backslash and n, so that one place stays
    // on one line of the report. At 10 seconds this prefix is newer than ~/.wine at 100, which
    // leaves the missing directory as the reason it is not taken.
    MakePrefix(Home() / "Games/gone", "C:\\Gone\\Bras\nmoor", false, 10);
    const std::string report = Surveyed(Survey(), Home(), true);
    for (const std::string line : {
             "  ~/.wine (Wine): the game, in C:\\Games\\Brasmoor\\\n",
             "  ~/Games/gone (Lutris games folder): the game, in C:\\Gone\\Bras\\nmoor, but that "
             "directory is missing: ~/Games/gone/drive_c/Gone does not exist\n",
             "  ~/.cxoffice (CrossOver): no such folder\n",
         }) {
        EXPECT_NE(report.find(line), std::string::npos) << line << "\nin:\n" << report;
    }
    // The game that has moved holds the game too, but the one with its directory is taken.
    EXPECT_NE(report.find("Taken: ~/.wine, the newest whose game directory exists"),
              std::string::npos)
        << report;
    EXPECT_TRUE(
        report.ends_with("An installation would use: ~/.wine\n"
                         "The game's directory: ~/.wine/drive_c/Games/Brasmoor\n"))
        << report;
    const PrefixChoice choice = Choose();
    // Compares only the beginning, because two prefixes hold the game and the report goes on to
    // list them.
    EXPECT_TRUE(Reported(choice, Home())
                    .starts_with("cginstall: Wine prefix: ~/.wine (found through Wine); set "
                                 "WINEPREFIX to use another\n"));
}

}  // namespace
}  // namespace cg::testing
