#include "platform/linux/LauncherFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cg::testing {
namespace {

using Paths = std::vector<std::string>;

TEST(LauncherFilesTest, SteamLibrariesOfEveryForm) {
    const struct {
        const char* what;
        std::string vdf;
        Paths expected;
    } cases[] = {
        {"current",
         "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/u/.local/share/Steam\"\n"
         "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"123\"\n\t\t}\n\t}\n"
         "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/Steam \\\"Library\\\"\"\n\t}\n}\n",
         {"/home/u/.local/share/Steam", "/mnt/games/Steam \"Library\""}},
        {"very old",
         "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1\"\n\t\"1\"\t\"/mnt/a\"\n}\n",
         {"/mnt/a"}},
        {"comment", "// made by hand\n\"libraryfolders\" { \"1\" { \"path\" \"/x\" } }", {"/x"}},
        {"cut short keeps what came before",
         "\"libraryfolders\" { \"0\" { \"path\" \"/a\" } \"1\" { \"path\" \"/b",
         {"/a"}},
        {"not VDF", "path=/a\n", {}},
        {"close without open", "} \"1\" \"/a\"", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SteamLibraryPaths(c.vdf), c.expected) << c.what;
    }
}

TEST(LauncherFilesTest, LutrisPrefixUnderGameOnly) {
    const std::string config =
        "game:\n"
        "  exe: /home/u/Games/brasmoor/drive_c/Games/Brasmoor/Brasmoor.exe\n"
        "  prefix: /home/u/Games/brasmoor\n"
        "system:\n"
        "  prefix: /not/this\n"
        "wine:\n"
        "  version: lutris-7.2\n";
    EXPECT_EQ(LutrisGamePrefixes(config), Paths{"/home/u/Games/brasmoor"});
    EXPECT_EQ(LutrisGamePrefixes("game:\n  prefix: '~/Games/b'\n"), Paths{"~/Games/b"});
    EXPECT_EQ(LutrisGamePrefixes("game:\r\n  prefix: \"/a b\"\r\n"), Paths{"/a b"});
    EXPECT_EQ(LutrisGamePrefixes("game:\n  prefix:\n"), Paths{});
    EXPECT_EQ(LutrisGamePrefixes("prefix: /top\n"), Paths{});
}

TEST(LauncherFilesTest, JsonStringValuesOfOneKey) {
    const std::string config =
        "{\n  \"Brasmoor\": {\n    \"winePrefix\": \"/home/u/Games/Heroic/Prefixes/Bras\\u00e9\",\n"
        "    \"wineVersion\": {\"bin\": \"/usr/bin/wine\", \"winePrefix\": \"\"},\n"
        "    \"other\": \"\\\"winePrefix\\\": \\\"/no\\\"\"\n  }\n}";
    EXPECT_EQ(JsonStringValues(config, "winePrefix"),
              Paths{"/home/u/Games/Heroic/Prefixes/Bras\xc3\xa9"});
    EXPECT_EQ(JsonStringValues("{\"winePrefix\": \"/a\\/b\"}", "winePrefix"), Paths{"/a/b"});
    EXPECT_EQ(JsonStringValues("{\"winePrefix\": \"/cut", "winePrefix"), Paths{});
    EXPECT_EQ(JsonStringValues("{\"winePrefix\": 3}", "winePrefix"), Paths{});
    EXPECT_EQ(JsonStringValues("{\"winePrefix\": \"\\u00zz\"}", "winePrefix"), Paths{});
}

}  // namespace
}  // namespace cg::testing
