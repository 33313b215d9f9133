/*
 * Checks the readers that pull paths out of launcher files: Steam's library list, a YAML string
 * found by its key path, and the JSON strings stored under one key. The tests compare the whole
 * result, so an extra path fails just as a wrong one does. Damaged text has to give an empty list
 * or nullopt, except that a library list keeps the paths completed before the damage.
 */
#include "platform/linux/wine/LauncherFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/SmallFile.h"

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
        // The same text behind the three bytes of a UTF-8 byte-order mark must give the same
        // paths; for the empty case the input is then the mark alone.
        EXPECT_EQ(SteamLibraryPaths("\xEF\xBB\xBF" + c.vdf), c.expected)
            << "with a BOM: " << c.what;
    }
}

TEST(LauncherFilesTest, YamlStringsAsLutrisAndBottlesWriteThem) {
    // Written by PyYAML's safe_dump, as both launchers save them (write_fixtures.py).
    const struct {
        const char* file;
        std::initializer_list<std::string_view> keys;
        std::string expected;
    } written[] = {
        {"lutris-non-ascii.yml",
         {"game", "prefix"},
         "/home/jos\xc3\xa9/Jeux/Biblioth\xc3\xa8que/brasmoor"},
        {"lutris-long.yml",
         {"game", "prefix"},
         "/home/someone/a folder with a rather long name/another folder with a long name/"
         "brasmoor prefix"},
        {"lutris-quote.yml", {"game", "prefix"}, "/home/u/Games/Brasmoor: Tom's Edition"},
        {"lutris-home-variable.yml", {"game", "prefix"}, "$HOME/Games/brasmoor"},
        {"bottles-data.yml",
         {"custom_bottles_path"},
         "/mnt/disque dur/biblioth\xc3\xa8que de bouteilles Wine pour les jeux anciens/bottles"},
    };
    for (const auto& c : written) {
        const auto yaml = ReadSmallFile(SystemCalls::Default(),
                                        std::string(CG_LAUNCHER_FILES) + "/" + c.file, 1 << 20);
        // Stops the test here, because the next line dereferences the optional.
        ASSERT_TRUE(yaml) << c.file;
        EXPECT_EQ(YamlString(*yaml, c.keys), c.expected) << c.file;
    }

    const std::initializer_list<std::string_view> prefix = {"game", "prefix"};
    EXPECT_EQ(YamlString("game:\n  prefix: /a\nsystem:\n  prefix: /not/this\n", prefix), "/a");
    EXPECT_EQ(YamlString("game:\r\n  prefix: \"/a b\" # set by hand\r\n", prefix), "/a b");
    // nullopt, not an empty string, is the answer to a key without a value, a prefix outside game,
    // a list where a mapping or a string belongs, an unclosed brace, no text and bytes that are
    // not UTF-8.
    for (const char* none : {"game:\n  prefix:\n", "prefix: /top\n", "game: [prefix]\n",
                             "game:\n  prefix: [/a]\n", "game: {prefix: /a\n", "", "\xff\xfe"}) {
        EXPECT_EQ(YamlString(none, prefix), std::nullopt) << none;
    }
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
    // zz are not hexadecimal digits, so the whole value is dropped.
    EXPECT_EQ(JsonStringValues("{\"winePrefix\": \"\\u00zz\"}", "winePrefix"), Paths{});
}

}  // namespace
}  // namespace cg::testing
