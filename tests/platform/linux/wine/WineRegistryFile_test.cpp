/*
 * Pins down how Wine registry text is parsed, queried, edited and written back byte for byte. Text
 * goes in through Parsed, which yields a WineRegistryFile; StringValue reads from it,
 * SetStringValue and DeleteValue change it, and Bytes gives the result to compare or parse again.
 * Reading tests append table rows to a shared header and key line, while editing tests make the
 * same change by hand in an expected string. The last tests cut, enlarge or randomise the input to
 * check that what loads can still be edited and read back.
 */
#include "platform/linux/wine/WineRegistryFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace cg::testing {
namespace {

using namespace std::string_literals;

// Callers pass the path with single backslashes; kKeyLine holds the same path with each backslash
// doubled, as the file escapes it.
constexpr std::string_view kPath = "Software\\VB and VBA Program Settings\\Brasmoor\\Settings";
constexpr std::string_view kName = "Program Path";
// Seconds since 1970. The #time line of kKeyLine is the same instant in 100 ns steps since 1601,
// in hex: (1700000000 + 11644473600) * 10000000 = 133444736000000000 = 0x1da1747c66d0000. Change
// one and the other must follow, or the tests that add a key fail.
constexpr std::int64_t kTime = 1700000000;

const std::string kHeader = "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S\n\n";
const std::string kKeyLine =
    "[Software\\\\VB and VBA Program Settings\\\\Brasmoor\\\\Settings] 1700000000\n"
    "#time=1da1747c66d0000\n";

// A refused input fails the test but still returns an empty new file, so the caller goes on
// without touching an empty optional. ASSERT_TRUE can't be used here because it needs a function
// that returns void.
WineRegistryFile Parsed(const std::string& bytes) {
    auto file = WineRegistryFile::Parse(bytes);
    EXPECT_TRUE(file.has_value()) << bytes;
    return file.value_or(WineRegistryFile::Create());
}

// Gives nullopt both when the value is absent and when it has a type that isn't a string, so a
// table row can't tell the two apart.
std::optional<Text> GameValue(const std::string& bytes) {
    return Parsed(bytes).StringValue(kPath, kName);
}

struct ReadCase {
    const char* what;
    std::string valueLine;
    std::optional<Text> expected;
};

// Rows are raw strings, so the escapes in them reach the parser undecoded, while the expected
// column is decoded by C++ itself. Values come out as UTF-8, apart from raw bytes that were no
// UTF-8 to begin with.
TEST(WineRegistryFileTest, ReadsEveryStringFormAndEscape) {
    // A surrogate pair is joined: \xd83d\xde00 gives 0x10000 + (0x3d << 10) + 0x200 = U+1F600. A
    // lone \xdc80 to \xdcff stands for the byte 0x80 to 0xff, so \xdce9 gives 0xe9, but after a
    // high surrogate it is half of a pair. Other lone surrogates become U+FFFD. Octal takes up to
    // three digits and may pass a byte: \777 is 511, U+01FF, written as c7 bf.
    const std::vector<ReadCase> cases = {
        {"plain", R"("Program Path"="C:\\Games\\Brasmoor")", "C:\\Games\\Brasmoor"},
        {"str:", R"("Program Path"=str:"C:\\Games")", "C:\\Games"},
        {"str(2):", R"("Program Path"=str(2):"%ProgramFiles%\\B")", "%ProgramFiles%\\B"},
        {"final backslash", R"("Program Path"="D:\\")", "D:\\"},
        {"empty", R"("Program Path"="")", ""},
        {"blanks kept", R"("Program Path"=" C:\\x ")", " C:\\x "},
        {"blanks around =", R"(  "Program Path" =	"x")", "x"},
        {"text after the string", R"("Program Path"="x" trailing)", "x"},
        {"quote and backslash", R"("Program Path"="a\"b\\c")", "a\"b\\c"},
        {"named escapes", R"("Program Path"="\a\b\e\f\n\r\t\v")", "\a\b\x1b\f\n\r\t\v"},
        {"other escaped characters", R"("Program Path"="\q\[\]")", "q[]"},
        {"\\x with one digit", R"("Program Path"="\x4")", "\x04"},
        {"\\x as ASCII", R"("Program Path"="\x41\x0042")", "AB"},
        {"\\x takes four digits at most", R"("Program Path"="\x00411")", "A1"},
        {"\\x without digits", R"("Program Path"="\xz")", "xz"},
        {"\\x Latin-1", R"("Program Path"="caf\x00e9")", "caf\xc3\xa9"},
        {"\\x BMP", R"("Program Path"="\x20ac")", "\xe2\x82\xac"},
        {"\\x surrogate pair", R"("Program Path"="\xd83d\xde00")", "\xf0\x9f\x98\x80"},
        {"lone high surrogate", R"("Program Path"="\xd83dA")",
         "\xef\xbf\xbd"
         "A"},
        {"high surrogate at the end", R"("Program Path"="\xd83d")", "\xef\xbf\xbd"},
        {"lone low surrogate", R"("Program Path"="\xde00")", "\xef\xbf\xbd"},
        {"lone surrogate of a byte", R"("Program Path"="\xdce9\xdc80\xdcff")", "\xe9\x80\xff"},
        {"pair is no byte", R"("Program Path"="\xd800\xdc80")", "\xf0\x90\x82\x80"},
        {"octal", R"("Program Path"="\101\1012")", "AA2"},
        {"octal NUL", R"("Program Path"="a\0b")", "a\0b"s},
        {"octal stops at 8", R"("Program Path"="\18")",
         "\x01"
         "8"},
        {"octal beyond a byte", R"("Program Path"="\777")", "\xc7\xbf"},
        {"raw UTF-8", "\"Program Path\"=\"Caf\xc3\xa9\"", "Caf\xc3\xa9"},
        {"raw bytes kept", "\"Program Path\"=\"\xe9\"", "\xe9"},
        {"name in other case", R"("PROGRAM path"="x")", "x"},
        {"escaped name", R"("Program\x20Path"="x")", "x"},
        {"unterminated", R"("Program Path"="C:\\x)", std::nullopt},
        {"backslash at the end", R"("Program Path"="C:\)", std::nullopt},
        {"no =", R"("Program Path" "x")", std::nullopt},
        {"unterminated name", R"("Program Path="x")", std::nullopt},
        {"multi-string", R"("Program Path"=str(7):"a\0b\0")", std::nullopt},
        {"dword", R"("Program Path"=dword:0000002a)", std::nullopt},
        {"binary", R"("Program Path"=hex:43,00)", std::nullopt},
        {"other hex type", R"("Program Path"=hex(1):43,00,00,00)", std::nullopt},
        {"unknown type", R"("Program Path"=Str:"x")", std::nullopt},
        {"other value", R"("Program Paths"="x")", std::nullopt},
    };
    for (const ReadCase& c : cases) {
        EXPECT_EQ(GameValue(kHeader + kKeyLine + c.valueLine + "\n"), c.expected) << c.what;
        // The same row with a CRLF end must give the same result, so the carriage return may
        // neither join the value nor rescue a line that is malformed.
        EXPECT_EQ(GameValue(kHeader + kKeyLine + c.valueLine + "\r\n"), c.expected)
            << c.what << " (CRLF)";
    }
}

// Letter case is ignored and escapes in the key are decoded before comparing, so \x6d matches m.
// The time stamp may be missing, but the closing bracket may not. A parent, a subkey or a blank
// before a backslash makes it another key.
TEST(WineRegistryFileTest, MatchesKeysAsWineDoes) {
    struct KeyCase {
        std::string keyLine;
        bool matches;
    };
    const std::vector<KeyCase> cases = {
        {"[software\\\\vb and vba program settings\\\\BRASMOOR\\\\SETTINGS] 1", true},
        {"[Software\\\\VB and VBA Program Settings\\\\Brasmoor\\\\Settings]", true},
        {"  [Software\\\\VB and VBA Program Settings\\\\Bras\\x6door\\\\Settings]", true},
        {"[Software\\\\VB and VBA Program Settings\\\\Brasmoor\\\\Settings\\\\More] 1", false},
        {"[Software\\\\VB and VBA Program Settings\\\\Brasmoor] 1", false},
        {"[Software\\\\VB and VBA Program Settings\\\\Brasmoor \\\\Settings] 1", false},
        {"[Software\\\\VB and VBA Program Settings\\\\Brasmoor\\\\Settings 1", false},
    };
    for (const KeyCase& c : cases) {
        // The value follows the key line directly, which also shows that no #time line is needed
        // between them.
        const auto value = GameValue(kHeader + c.keyLine + "\n\"Program Path\"=\"x\"\n");
        EXPECT_EQ(value.has_value(), c.matches) << c.keyLine;
    }
}

// One row of whole lines placed after the header, unlike ReadCase, whose single line always sits
// under kKeyLine.
struct LinesCase {
    const char* what;
    std::string body;
    std::optional<Text> expected;
};

// The last matching line decides, whatever its type: a later dword hides an earlier string and the
// read gives nullopt. A key line without its bracket closes the current key, so values after it
// belong to no key and the earlier value stands.
TEST(WineRegistryFileTest, FollowsTheLoadersLineRules) {
    const std::string other = "\n[Software\\\\Other] 1\n";
    // A backslash after hex data makes the next line part of that data, even if it looks like a
    // value, so "Program Path" vanishes there. With hex:01,zz the parser stops at zz, before it
    // gets to the backslash, and the next line counts again.
    const std::vector<LinesCase> cases = {
        {"the later of two lines wins",
         kKeyLine + "\"Program Path\"=\"a\"\n\"program path\"=\"b\"\n", "b"},
        {"a key given twice is one key",
         kKeyLine + "\"Program Path\"=\"a\"\n" + other +
             "[SOFTWARE\\\\VB and VBA Program Settings\\\\Brasmoor\\\\Settings] 2\n"
             "\"PROGRAM PATH\"=\"b\"\n",
         "b"},
        {"a later line of another type wins",
         kKeyLine + "\"Program Path\"=\"a\"\n\"Program Path\"=dword:00000001\n", std::nullopt},
        {"values of another key", kKeyLine + other + "\"Program Path\"=\"x\"\n", std::nullopt},
        {"a broken key line ends the key",
         kKeyLine + "\"Program Path\"=\"a\"\n[Broken\n\"Program Path\"=\"b\"\n", "a"},
        {"a value before any key", "\"Program Path\"=\"x\"\n" + kKeyLine, std::nullopt},
        {"hex data going on swallows the next line",
         kKeyLine + "\"Other\"=hex:01,02,\\\n\"Program Path\"=\"x\"\n", std::nullopt},
        {"hex data going on over lines",
         kKeyLine + "\"Other\"=hex(3):01,\\\n  02,\\\n  03\n\"Program Path\"=\"x\"\n", "x"},
        {"broken hex data stops there",
         kKeyLine + "\"Other\"=hex:01,zz,\\\n\"Program Path\"=\"x\"\n", "x"},
        {"comments, options and junk",
         kKeyLine + ";\"Program Path\"=\"c\"\n#link\njunk\n"
                    "\"Program Path\"=\"x\"\n",
         "x"},
    };
    for (const LinesCase& c : cases) {
        EXPECT_EQ(GameValue(kHeader + c.body), c.expected) << c.what;
    }
}

// The loader reads a line up to its newline and takes it as ending at its first NUL: an
// unclean shutdown's zero-filled tail is a run of empty lines, a NUL in a value spoils only
// that line.
TEST(WineRegistryFileTest, ALineEndsAtItsFirstNul) {
    const std::string value = "\"Program Path\"=\"C:\\\\Games\"\n";
    // Literals with a NUL inside need the s suffix; without it the conversion from a character
    // pointer would stop at the first NUL and the row would lose its tail.
    const std::vector<LinesCase> cases = {
        {"a zero-filled tail", kKeyLine + value + std::string(4096, '\0'), "C:\\Games"},
        {"a zero-filled tail ending a line", kKeyLine + value + "\0\0\0\n"s, "C:\\Games"},
        {"a NUL in another key's value",
         "[Software\\\\Bar] 1\n\"b\"=\"x\0y\"\n"s + kKeyLine + value, "C:\\Games"},
        {"a NUL after the value", kKeyLine + "\"Program Path\"=\"x\"\0\"y\"\n"s, "x"},
        {"a NUL in the key line's stamp",
         "[Software\\\\VB and VBA Program Settings\\\\Brasmoor\\\\Settings] 17\0x\n"s + value,
         "C:\\Games"},
        {"a NUL in the value", kKeyLine + "\"Program Path\"=\"C:\0x\"\n"s, std::nullopt},
        {"a NUL before the later line", kKeyLine + value + "\0\"Program Path\"=\"y\"\n"s,
         "C:\\Games"},
    };
    for (const LinesCase& c : cases) {
        EXPECT_EQ(GameValue(kHeader + c.body), c.expected) << c.what;
    }

    // Replacing a value must touch only the part of the line before its NUL. The NUL, the junk
    // after it and the zero-filled tail come back unchanged.
    WineRegistryFile file =
        Parsed(kHeader + kKeyLine + "\"Program Path\"=\"old\"\0junk\n"s + std::string(16, '\0'));
    file.SetStringValue(kPath, kName, "new", kTime);
    EXPECT_EQ(file.Bytes(),
              kHeader + kKeyLine + "\"Program Path\"=\"new\"\0junk\n"s + std::string(16, '\0'));
    EXPECT_EQ(Parsed(file.Bytes()).StringValue(kPath, kName), "new");
}

// The @ line is stored under the empty name, so asking for a value called @ finds nothing.
TEST(WineRegistryFileTest, DefaultValueHasTheEmptyName) {
    const auto file = Parsed(kHeader + kKeyLine + "@=\"d\"\n\"Program Path\"=\"x\"\n");
    EXPECT_EQ(file.StringValue(kPath, ""), "d");
    EXPECT_EQ(file.StringValue(kPath, "@"), std::nullopt);
}

// The first line must match exactly, with one carriage return allowed only if a newline follows
// it. An #arch line before any key must name a known architecture and agree with earlier ones. A
// broken key line doesn't count as a key, so the #arch=x after it is still checked and refused.
TEST(WineRegistryFileTest, RefusesWhatWineWouldNotLoad) {
    const std::vector<std::string> refused = {
        "",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n",
        "Windows Registry Editor Version 5.00\r\n",
        "WINE REGISTRY Version 1\n",
        " WINE REGISTRY Version 2\n",
        "\xef\xbb\xbfWINE REGISTRY Version 2\n",
        "WINE REGISTRY Version 2 \n",
        "WINE REGISTRY Version 2\r",
        "WINE REGISTRY Version 2\r\r\n",
        "WINE REGISTRY Version 2\n#arch=win16\n",
        "WINE REGISTRY Version 2\n#arch=win32\n#arch=win64\n",
        "WINE REGISTRY Version 2\n[Broken\n#arch=x\n",
        "\x7f"
        "ELF\x02\x01\x01\0\0\0"s,
    };
    for (const std::string& bytes : refused) {
        EXPECT_FALSE(WineRegistryFile::Parse(bytes).has_value()) << bytes;
    }
    // The header may lack its newline, the same #arch may be repeated, and once a proper key line
    // has been read an #arch line is no longer checked.
    const std::vector<std::string> accepted = {
        "WINE REGISTRY Version 2",
        "WINE REGISTRY Version 2\r\n",
        "WINE REGISTRY Version 2\n#arch=win32\n#arch=win32\n",
        "WINE REGISTRY Version 2\n" + kKeyLine + "#arch=anything\n",
    };
    for (const std::string& bytes : accepted) {
        EXPECT_TRUE(WineRegistryFile::Parse(bytes).has_value()) << bytes;
    }
}

TEST(WineRegistryFileTest, CreatesWhatWineWritesForANewPrefix) {
    WineRegistryFile file = WineRegistryFile::Create();
    EXPECT_EQ(file.Bytes(),
              "WINE REGISTRY Version 2\n"
              ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
              "\n"
              "#arch=win64\n");
    // Adding the first key also writes a blank line before it, the stamp in seconds on the key
    // line and the #time line in hex.
    file.SetStringValue(kPath, kName, "C:\\Games\\Brasmoor", kTime);
    EXPECT_EQ(file.Bytes(),
              "WINE REGISTRY Version 2\n"
              ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
              "\n"
              "#arch=win64\n"
              "\n"
              "[Software\\\\VB and VBA Program Settings\\\\Brasmoor\\\\Settings] 1700000000\n"
              "#time=1da1747c66d0000\n"
              "\"Program Path\"=\"C:\\\\Games\\\\Brasmoor\"\n");
    EXPECT_TRUE(WineRegistryFile::Parse(file.Bytes()).has_value());
}

// A file as Wine leaves it, with CRLF ends as an editor on another system might leave them.
const std::string kCrlfFile =
    "WINE REGISTRY Version 2\r\n"
    ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\r\n"
    "\r\n"
    "#arch=win64\r\n"
    "\r\n"
    "[Control Panel\\\\Desktop] 1699999999\r\n"
    "#time=1da1747c5d3b600\r\n"
    "\"Wallpaper\"=\"\"\r\n"
    "\r\n"
    "[software\\\\vb and vba program settings\\\\brasmoor\\\\settings] 1700000000\r\n"
    "#time=1da1747c66d0000\r\n"
    "\"Other\"=hex:01,02,\\\r\n"
    "  03\r\n"
    "\"program path\"=str(2):\"C:\\\\Old\"  \r\n"
    "\"Last\"=dword:00000001\r\n"
    "\r\n"
    "[Software\\\\Wine\\\\Fonts] 1700000001\r\n"
    "\"LogPixels\"=dword:00000060\r\n";

TEST(WineRegistryFileTest, ReplacesOnlyTheValuesLine) {
    WineRegistryFile file = Parsed(kCrlfFile);
    file.SetStringValue(kPath, kName, "D:\\New \"Dir\"\\", kTime);
    std::string expected = kCrlfFile;
    const std::string old = "\"program path\"=str(2):\"C:\\\\Old\"  \r\n";
    expected.replace(expected.find(old), old.size(),
                     "\"program path\"=\"D:\\\\New \\\"Dir\\\"\\\\\"\r\n");
    EXPECT_EQ(file.Bytes(), expected);
    EXPECT_EQ(file.StringValue(kPath, kName), "D:\\New \"Dir\"\\");
}

// The value spans two lines, and both must go: a leftover "  03" would be a stray line in the key.
// The name stays "Other" although the caller passes OTHER.
TEST(WineRegistryFileTest, ReplacesHexDataOverSeveralLines) {
    WineRegistryFile file = Parsed(kCrlfFile);
    file.SetStringValue(kPath, "OTHER", "x", kTime);
    std::string expected = kCrlfFile;
    const std::string old = "\"Other\"=hex:01,02,\\\r\n  03\r\n";
    expected.replace(expected.find(old), old.size(), "\"Other\"=\"x\"\r\n");
    EXPECT_EQ(file.Bytes(), expected);
}

// A new value goes right after the #time line, ahead of the values already there. Its name is
// escaped like a value, so the two UTF-8 bytes of U+00E9 become \x00e9, and it is found again with
// its ASCII letters in other case.
TEST(WineRegistryFileTest, AddsAValueAtTheTopOfItsKeyWithTheFilesLineEnds) {
    WineRegistryFile file = Parsed(kCrlfFile);
    file.SetStringValue(kPath, "Caf\xc3\xa9", "1", kTime);
    std::string expected = kCrlfFile;
    const std::string after = "#time=1da1747c66d0000\r\n";
    expected.insert(expected.find(after) + after.size(), "\"Caf\\x00e9\"=\"1\"\r\n");
    EXPECT_EQ(file.Bytes(), expected);
    EXPECT_EQ(file.StringValue(kPath, "CAF\xc3\xa9"), "1");
}

// Brackets are escaped in key names, since a bare ] would end the name early. The new lines take
// the CRLF ends of the rest of the file.
TEST(WineRegistryFileTest, AddsAKeyAtTheEnd) {
    WineRegistryFile file = Parsed(kCrlfFile);
    file.SetStringValue("Software\\VB and VBA Program Settings\\Br[a]s\\Settings", kName, "v",
                        kTime);
    EXPECT_EQ(file.Bytes(),
              kCrlfFile +
                  "\r\n[Software\\\\VB and VBA Program Settings\\\\Br\\[a\\]s\\\\Settings] "
                  "1700000000\r\n#time=1da1747c66d0000\r\n\"Program Path\"=\"v\"\r\n");
}

// Without the extra newline the new text would run on from the last line. An existing key only
// gets its value line; no #time line is added to it.
TEST(WineRegistryFileTest, EndsAnUnfinishedLastLineBeforeAdding) {
    const std::string keyOnly = kHeader + kKeyLine.substr(0, kKeyLine.find('\n'));
    WineRegistryFile first = Parsed(keyOnly);
    first.SetStringValue(kPath, kName, "v", kTime);
    EXPECT_EQ(first.Bytes(), keyOnly + "\n\"Program Path\"=\"v\"\n");

    // Here the key is missing too, so two newlines are written: one ends the comment and the other
    // leaves a blank line before the new key.
    const std::string unfinished = kHeader + "; no end";
    WineRegistryFile second = Parsed(unfinished);
    second.SetStringValue(kPath, kName, "v", kTime);
    EXPECT_EQ(second.Bytes(), unfinished + "\n\n" + kKeyLine + "\"Program Path\"=\"v\"\n");
}

// Control characters use the shortest octal form unless a digit follows. Byte 1 before x is \1x,
// but before 7 it is \0017, because \17 would be read back as byte 15. Hex escapes have four
// digits, the most the reader takes, so \x20ac1 is the euro sign and then 1.
TEST(WineRegistryFileTest, WritesEscapesWineReadsBack) {
    struct WriteCase {
        std::string value;
        std::string written;
    };
    const std::vector<WriteCase> cases = {
        {"C:\\Games\\Brasmoor\\", R"(C:\\Games\\Brasmoor\\)"},
        {"say \"hi\"", R"(say \"hi\")"},
        {"[x]", "[x]"},
        {"caf\xc3\xa9", R"(caf\x00e9)"},
        {
            "\xe2\x82\xac"
            "1",
            R"(\x20ac1)",
        },
        {"\xf0\x9f\x98\x80", R"(\xd83d\xde00)"},
        {"\a\b\t\n\v\f\r\x1b", R"(\a\b\t\n\v\f\r\e)"},
        {
            "\x01"
            "x",
            R"(\1x)",
        },
        {
            "\x01"
            "7",
            R"(\0017)",
        },
        {"\x1f", R"(\37)"},
        {
            "\x1f"
            "0",
            R"(\0370)",
        },
        {"a\0b"s, R"(a\0b)"},
        {"\x7f", "\x7f"},
        // Bytes that are no UTF-8 as lone surrogates, which no character can be.
        {"\xe9", R"(\xdce9)"},
        {"\xed\xa0\x80", R"(\xdced\xdca0\xdc80)"},
    };
    for (const WriteCase& c : cases) {
        // A new file for each row keeps the expected bytes independent of the rows before it.
        WineRegistryFile file = Parsed(kHeader + kKeyLine + "\"Program Path\"=\"old\"\n");
        file.SetStringValue(kPath, kName, c.value, kTime);
        EXPECT_EQ(file.Bytes(), kHeader + kKeyLine + "\"Program Path\"=\"" + c.written + "\"\n")
            << c.written;
        const auto reparsed = WineRegistryFile::Parse(file.Bytes());
        // Stops the test before an empty optional is dereferenced below.
        ASSERT_TRUE(reparsed.has_value());
        EXPECT_EQ(reparsed->StringValue(kPath, kName), c.value) << c.written;
    }
}

// The value occurs three times, in two sections of the same key and in different letter case.
// Leaving one behind would bring an older value back to life, as the last line left decides. The
// hex value takes its continuation line " 02" with it, while the emptied second key line stays.
TEST(WineRegistryFileTest, DeletesEveryLineOfTheValueAndNothingElse) {
    const std::string twice = kHeader + kKeyLine +
                              "\"Program Path\"=\"a\"\n\"Keep\"=\"k\"\n\"PROGRAM PATH\"=hex:01,\\\n"
                              " 02\n\n[software\\\\vb and vba program settings\\\\brasmoor\\\\"
                              "settings]\n\"program path\"=\"b\"\n";
    WineRegistryFile file = Parsed(twice);
    EXPECT_TRUE(file.DeleteValue(kPath, kName));
    EXPECT_EQ(file.Bytes(), kHeader + kKeyLine +
                                "\"Keep\"=\"k\"\n\n[software\\\\vb and vba program settings\\\\"
                                "brasmoor\\\\settings]\n");
    EXPECT_EQ(file.StringValue(kPath, kName), std::nullopt);
    EXPECT_EQ(file.StringValue(kPath, "Keep"), "k");

    const std::string before = file.Bytes();
    // Nothing is left to delete, so the call returns false and the bytes must stay as they were.
    // The same holds for a key that isn't in the file.
    EXPECT_FALSE(file.DeleteValue(kPath, kName));
    EXPECT_FALSE(file.DeleteValue("Software\\Other", "Keep"));
    EXPECT_EQ(file.Bytes(), before);
}

// Cuts the file at every length, as an interrupted write might. The value must be read whole or
// not at all, never as a shortened path.
TEST(WineRegistryFileTest, TruncatedFileGivesTheValueOrNothing) {
    const std::string full = kCrlfFile;
    const Text value = "C:\\Old";
    // The quoted text is 9 characters long in the file, counting both quotes and the doubled
    // backslash, so this is the first length that includes the closing quote.
    const std::size_t complete = full.find("\"C:\\\\Old\"") + 9;
    // From arch + 6 the line is "#arch=" with a missing or cut name, which is refused. At arch +
    // 11 it reads win64 in full and loads. At arch + 12 it ends in a carriage return without a
    // newline and is refused again, until the newline comes at arch + 13.
    const std::size_t arch = full.find("#arch=");
    for (std::size_t size = 0; size <= full.size(); ++size) {
        const auto file = WineRegistryFile::Parse(full.substr(0, size));
        // Wine too refuses a cut first line, and a cut "#arch=win64" as an unknown one.
        const bool inArch = size >= arch + 6 && size <= arch + 12 && size != arch + 11;
        // The first line has 23 characters and loads at exactly that length. At 24 it ends in a
        // bare carriage return and is refused; from 25 it is complete.
        if (!file) {
            EXPECT_TRUE(size < 25 || inArch) << size;
            continue;
        }
        EXPECT_FALSE(inArch) << size;
        const auto read = file->StringValue(kPath, kName);
        EXPECT_EQ(read, size >= complete ? std::optional<Text>(value) : std::nullopt) << size;
        // Whatever loads must also take an edit, whether the cut fell in the key line, in hex data
        // or in the old value.
        WineRegistryFile edited = *file;
        edited.SetStringValue(kPath, kName, "new", kTime);
        EXPECT_EQ(WineRegistryFile::Parse(edited.Bytes()).value().StringValue(kPath, kName), "new")
            << size;
    }
}

// Each kind of line gets a run of 2097152 characters. Scanning the rest of a line again for each
// of its characters would take about 4 trillion steps, so such a change shows as a test that
// hardly ends.
TEST(WineRegistryFileTest, HugeLinesAreReadInOnePass) {
    const std::size_t huge = std::size_t{2} << 20;
    const std::string longValue(huge, 'v');
    const std::string longName(huge, 'n');
    // Each round adds two backslashes, an escaped pair, so the text is exactly as long as the
    // other runs. The value it goes into has no closing quote, and the parser must give up on it
    // without trying again from each escape.
    const std::string escapes = [&] {
        std::string s;
        for (std::size_t i = 0; i < huge / 2; ++i) {
            s += "\\\\";
        }
        return s;
    }();
    const std::string bytes = kHeader + std::string(huge, '[') + "\n" + "[" +
                              std::string(huge, 'k') + "]\n\"x\"=\"" + escapes + "\n" + kKeyLine +
                              "\"" + longName + "\"=\"1\"\n\"Program Path\"=\"" + longValue +
                              "\"\n;" + std::string(huge, '"');
    WineRegistryFile file = Parsed(bytes);
    EXPECT_EQ(file.StringValue(kPath, kName), longValue);
    EXPECT_EQ(file.StringValue(kPath, longName), "1");
    file.SetStringValue(kPath, kName, "short", kTime);
    EXPECT_EQ(file.StringValue(kPath, kName), "short");
    // Only the long value gave way to the 5 letters of "short"; everything else keeps its length.
    EXPECT_EQ(file.Bytes().size(), bytes.size() - huge + 5);
}

// The same key and value come 30000 times, so a read must find the last one and a delete must
// remove 30000 lines. Shifting the rest of the file for each removed line would make this very
// slow.
TEST(WineRegistryFileTest, ManyLinesAreEditedInOnePass) {
    std::string bytes = kHeader;
    for (int i = 0; i < 30000; ++i) {
        bytes += kKeyLine + "\"Program Path\"=\"" + std::to_string(i) + "\"\n\"Keep\"=\"k\"\n";
    }
    WineRegistryFile file = Parsed(bytes);
    EXPECT_EQ(file.StringValue(kPath, kName), "29999");
    EXPECT_TRUE(file.DeleteValue(kPath, kName));
    EXPECT_EQ(file.StringValue(kPath, kName), std::nullopt);
    EXPECT_EQ(file.StringValue(kPath, "Keep"), "k");
    file.SetStringValue(kPath, kName, "new", kTime);
    EXPECT_EQ(file.StringValue(kPath, kName), "new");
}

// Files put together from pieces Wine and hand edits leave, in every order.
TEST(WineRegistryFileTest, EditsOfMixedFilesReadBackAndKeepOtherKeys) {
    // Some pieces only matter for what follows them: the Bin line swallows the next line, [Broken
    // leaves the values after it without a key, and the unterminated value must not hide an
    // earlier one.
    const std::vector<std::string> pieces = {
        kKeyLine,
        "[SOFTWARE\\\\vb and vba program settings\\\\Brasmoor\\\\Settings]\r\n",
        "\"Program Path\"=\"old\"\n",
        "\"program path\"=dword:00000001\r\n",
        "\"Bin\"=hex:01,\\\n",
        "  02,03\n",
        "[Broken\n",
        "[Software\\\\Other] 5\n\"Keep\"=\"yes\"\n",
        "#time=1\n",
        "@=\"default\"\n",
        "\n",
        ";; comment\n",
        "junk \"Program Path\"=\"no\"\n",
        "\"Program Path\"=\"unterminated\n",
    };
    // A fixed seed repeats the same files on each run with the same standard library, so a failure
    // can be reproduced.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(0, 10);
    for (int round = 0; round < 500; ++round) {
        std::string bytes = kHeader;
        for (int i = count(random); i > 0; --i) {
            bytes += pieces[pick(random)];
        }
        // The leading newline is needed: if the last piece was the Bin line, its continuation
        // takes the empty line instead of the key line. So Keep can be read in each round,
        // whatever came before.
        bytes += "\n[Software\\\\Other] 5\n\"Keep\"=\"yes\"\n";
        // Every third round ends in a piece without its last character, so the edit also meets
        // unfinished last lines, such as hex data that stops at its backslash.
        if (round % 3 == 0) {
            bytes += pieces[pick(random)];
            bytes.pop_back();
        }
        WineRegistryFile file = Parsed(bytes);
        // The new value must win over old lines of any type and over repeated sections of the key,
        // which is why it is read from the reparsed bytes.
        file.SetStringValue(kPath, kName, "new", kTime);
        auto written = WineRegistryFile::Parse(file.Bytes());
        ASSERT_TRUE(written.has_value()) << bytes;
        EXPECT_EQ(written->StringValue(kPath, kName), "new") << bytes;
        EXPECT_EQ(written->StringValue("Software\\Other", "Keep"), "yes") << bytes;
        EXPECT_TRUE(written->DeleteValue(kPath, kName)) << bytes;
        EXPECT_EQ(written->StringValue(kPath, kName), std::nullopt) << bytes;
        EXPECT_EQ(written->StringValue("Software\\Other", "Keep"), "yes") << bytes;
    }
}

TEST(WineRegistryFileTest, RandomBytesNeverBreakIt) {
    std::mt19937 random(7);
    // The standard doesn't allow char as the type of this distribution, so it draws int and the
    // result is cast.
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> length(0, 600);
    // Made of the characters the format gives a meaning to, so random text often comes close to
    // key lines, escapes and hex data.
    const std::string alphabet = "[]\"\\@#=x\r\n :,hexstr(2)";
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    for (int round = 0; round < 2000; ++round) {
        // Even rounds start with the header and get past the first line; odd ones mostly test
        // refusal. Rounds 0 and 1 of each four draw from the alphabet, 2 and 3 from all byte
        // values, so each source is tried with and without the header.
        std::string bytes = round % 2 == 0 ? kHeader : "";
        for (std::size_t i = length(random); i > 0; --i) {
            bytes += round % 4 < 2 ? alphabet[letter(random)] : static_cast<char>(byte(random));
        }
        auto file = WineRegistryFile::Parse(bytes);
        if (!file) {
            continue;
        }
        // The result can be anything here; the read only has to return.
        file->StringValue(kPath, kName);
        file->SetStringValue(kPath, kName, "new", kTime);
        // What an edit writes must load again, however odd the bytes around it were.
        auto written = WineRegistryFile::Parse(file->Bytes());
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(written->StringValue(kPath, kName), "new");
        written->DeleteValue(kPath, kName);
        EXPECT_EQ(written->StringValue(kPath, kName), std::nullopt);
    }
}

}  // namespace
}  // namespace cg::testing
