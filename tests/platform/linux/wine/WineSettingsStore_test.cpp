#include "platform/linux/wine/WineSettingsStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/linux/FileReplacement.h"
#include "tests/support/FaultySystemCalls.h"
#include "tests/support/TempDirectory.h"

namespace cg::testing {
namespace {

using testing::TempDirectory;

// A user.reg as Wine leaves it, but with CRLF ends and names in other case.
const std::string kUserReg =
    "WINE REGISTRY Version 2\r\n"
    ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\r\n"
    "\r\n"
    "#arch=win64\r\n"
    "\r\n"
    "[Control Panel\\\\Desktop] 1699999999\r\n"
    "#time=1da1747c5d3b600\r\n"
    "\"Wallpaper\"=\"C:\\\\x\\x00e9.bmp\"\r\n"
    "\r\n"
    "[software\\\\vb and vba program settings\\\\brasmoor\\\\settings] 1700000000\r\n"
    "#time=1da1747c66d0000\r\n"
    "\"PROGRAM PATH\"=\"C:\\\\Games\\\\Brasmoor\"\r\n"
    "\"Volume\"=\"7\"\r\n"
    "\r\n"
    "[Software\\\\Wine\\\\Fonts] 1700000001\r\n"
    "\"LogPixels\"=dword:00000060\r\n";

class WineSettingsStoreTest : public ::testing::Test {
  protected:
    std::string Reg() const { return dir.File("user.reg"); }
    std::string Contents() const { return demo::ReadFileBytes(Reg()); }
    void Put(const std::string& bytes) const { demo::WriteFileBytes(Reg(), bytes); }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    Text ReadGame() { return store.Read("Brasmoor", "Settings", "Program Path"); }
    // The failure names the file and the reason.
    template <typename Action>
    void ExpectFailure(Action action, const std::string& ending) {
        try {
            action();
            ADD_FAILURE() << "no failure, expected " << ending;
        } catch (const SettingsStoreError& failure) {
            const std::string message = failure.what();
            EXPECT_EQ(message.substr(0, Reg().size()), Reg());
            EXPECT_NE(message.find(ending), std::string::npos) << message;
        }
    }

    TempDirectory dir;
    WineSettingsStore store{dir.File("user.reg")};
};

TEST_F(WineSettingsStoreTest, ReadsTheGamesEntryWithNamesInAnyCase) {
    Put(kUserReg);
    EXPECT_EQ(ReadGame(), "C:\\Games\\Brasmoor");
    EXPECT_EQ(store.Read("BRASMOOR", "settings", "program path"), "C:\\Games\\Brasmoor");
    EXPECT_EQ(store.Read("Brasmoor", "Settings", "Volume"), "7");
}

// Wine stores a REG_EXPAND_SZ as str(2):"..."; Windows hands it to the game expanded, with
// what the prefix's processes have in their environment.
TEST_F(WineSettingsStoreTest, AnExpandableStringReadsExpandedWithThePrefixsEnvironment) {
    const std::string key = "[Software\\\\VB and VBA Program Settings\\\\Brasmoor\\\\Settings] 1\n";
    const struct {
        const char* stored;
        Text expected;
    } cases[] = {
        {"%SystemDrive%\\\\Games\\\\Brasmoor", "C:\\Games\\Brasmoor"},
        {"%systemroot%\\\\..\\\\Brasmoor", "C:\\windows\\..\\Brasmoor"},
        // The user's variables, themselves expanded, over the machine's.
        {"%GAMES%\\\\Brasmoor", "F:\\Jeux\\Brasmoor"},
        {"%Drive%%Home%", "F:E:"},
        // Unknown names and lone percent signs stay, as Windows leaves them.
        {"%NoSuchName%\\\\100%\\\\%SystemDrive%", "%NoSuchName%\\100%\\C:"},
        {"C:\\\\50%%\\\\B", "C:\\50%%\\B"},
    };
    demo::WriteFileBytes(dir.File("system.reg"),
                         "WINE REGISTRY Version 2\n#arch=win64\n\n"
                         "[System\\\\CurrentControlSet\\\\Control\\\\Session Manager\\\\"
                         "Environment] 1\n\"Drive\"=\"F:\"\n\"Games\"=\"Z:\\\\x\"\n");
    for (const auto& c : cases) {
        Put("WINE REGISTRY Version 2\n#arch=win64\n\n[Environment] 1\n"
            "\"GAMES\"=str(2):\"%Drive%\\\\Jeux\"\n\"Home\"=\"E:\"\n\n" +
            key + "\"Program Path\"=str(2):\"" + c.stored + "\"\n");
        EXPECT_EQ(ReadGame(), c.expected) << c.stored;
    }
    // A plain string is taken as it is.
    Put("WINE REGISTRY Version 2\n\n" + key + "\"Program Path\"=\"%SystemDrive%\\\\B\"\n");
    EXPECT_EQ(ReadGame(), "%SystemDrive%\\B");
}

TEST_F(WineSettingsStoreTest, ReadsAndWritesAFileEndingInTheZerosOfAnUncleanShutdown) {
    Put(kUserReg + std::string(4096, '\0'));
    EXPECT_EQ(ReadGame(), "C:\\Games\\Brasmoor");
    store.Write("Brasmoor", "Settings", "Program Path", "D:\\Brasmoor");
    EXPECT_EQ(ReadGame(), "D:\\Brasmoor");
}

TEST_F(WineSettingsStoreTest, AbsentFileKeyOrValueReadsEmpty) {
    EXPECT_EQ(ReadGame(), "");
    Put(kUserReg);
    EXPECT_EQ(store.Read("Other", "Settings", "Program Path"), "");
    EXPECT_EQ(store.Read("Brasmoor", "Other", "Program Path"), "");
    EXPECT_EQ(store.Read("Brasmoor", "Settings", "Program Path "), "");
    EXPECT_EQ(store.Read("Wine", "Fonts", "LogPixels"), "");
    EXPECT_EQ(store.Read("", "Settings", "Program Path"), "");
    EXPECT_EQ(WineSettingsStore(dir.File("none/user.reg")).Read("Brasmoor", "Settings", "x"), "");
}

TEST_F(WineSettingsStoreTest, WriteCreatesTheFileAndKey) {
    const std::time_t before = std::time(nullptr);
    store.Write("Brasmoor", "Settings", "Program Path", "C:\\Games\\Br\xc3\xa4smoor");
    const std::time_t after = std::time(nullptr);

    const std::string written = Contents();
    const std::regex form(
        "WINE REGISTRY Version 2\n"
        ";; All keys relative to \\\\\\\\User\\\\\\\\S-1-5-21-0-0-0-1000\n"
        "\n"
        "#arch=win64\n"
        "\n"
        "\\[Software\\\\\\\\VB and VBA Program Settings\\\\\\\\Brasmoor\\\\\\\\Settings\\] "
        "([0-9]+)\n"
        "#time=([0-9a-f]+)\n"
        "\"Program Path\"=\"C:\\\\\\\\Games\\\\\\\\Br\\\\x00e4smoor\"\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(written, match, form)) << written;
    const long long stamp = std::stoll(match[1].str());
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    char fileTime[32];
    std::snprintf(fileTime, sizeof fileTime, "%" PRIx64,
                  static_cast<std::uint64_t>((stamp + 11644473600LL) * 10000000LL));
    EXPECT_EQ(match[2].str(), fileTime);

    EXPECT_EQ(ReadGame(), "C:\\Games\\Br\xc3\xa4smoor");
    EXPECT_EQ(Entries(), std::vector<std::string>{"user.reg"});
}

TEST_F(WineSettingsStoreTest, WriteChangesOnlyThatLine) {
    Put(kUserReg);
    store.Write("Brasmoor", "Settings", "Program Path", "D:\\");
    std::string expected = kUserReg;
    const std::string old = "\"PROGRAM PATH\"=\"C:\\\\Games\\\\Brasmoor\"\r\n";
    expected.replace(expected.find(old), old.size(), "\"PROGRAM PATH\"=\"D:\\\\\"\r\n");
    EXPECT_EQ(Contents(), expected);
    EXPECT_EQ(ReadGame(), "D:\\");
    EXPECT_EQ(Entries(), std::vector<std::string>{"user.reg"});
}

TEST_F(WineSettingsStoreTest, WriteAddsValueAndKeyBesideOthers) {
    Put(kUserReg);
    store.Write("brasmoor", "SETTINGS", "Last Group", "2");
    store.Write("Other Game", "Options", "Sound", "on");
    const std::string written = Contents();
    const std::string keyLine =
        "[software\\\\vb and vba program settings\\\\brasmoor\\\\settings] 1700000000\r\n"
        "#time=1da1747c66d0000\r\n";
    std::string expected = kUserReg;
    expected.insert(expected.find(keyLine) + keyLine.size(), "\"Last Group\"=\"2\"\r\n");
    ASSERT_EQ(written.substr(0, expected.size()), expected);
    const std::regex added(
        "\r\n\\[Software\\\\\\\\VB and VBA Program Settings\\\\\\\\Other Game\\\\\\\\Options\\] "
        "[0-9]+\r\n#time=[0-9a-f]+\r\n\"Sound\"=\"on\"\r\n");
    EXPECT_TRUE(std::regex_match(written.substr(expected.size()), added)) << written;
    EXPECT_EQ(store.Read("Brasmoor", "Settings", "Last Group"), "2");
    EXPECT_EQ(store.Read("Other Game", "Options", "Sound"), "on");
    EXPECT_EQ(ReadGame(), "C:\\Games\\Brasmoor");
}

TEST_F(WineSettingsStoreTest, ValuesRoundTrip) {
    const std::vector<Text> values = {
        "",
        " C:\\Games\\Brasmoor\\ ",
        "quote \" and [brackets]",
        "tab\tline\nfeed\r",
        "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xae",
        std::string("nul\0inside", 10),
        "\x01\x7f",
        // Bytes that are no UTF-8: alone, cut short, overlong, a surrogate's form.
        "C:\\Caf\xe9",
        "\xc3",
        "\xc0\xaf",
        "\xed\xb2\x80",
    };
    Put(kUserReg);
    for (const Text& value : values) {
        store.Write("Brasmoor", "Settings", "Program Path", value);
        EXPECT_EQ(ReadGame(), value);
    }
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const Text alone(1, static_cast<char>(byte));
        store.Write("Brasmoor", "Settings", "Program Path", alone);
        EXPECT_EQ(ReadGame(), alone) << byte;
        store.Write("Brasmoor", alone + "Settings", "Key" + alone, "x" + alone);
        EXPECT_EQ(store.Read("Brasmoor", alone + "Settings", "Key" + alone), "x" + alone) << byte;
    }
}

TEST_F(WineSettingsStoreTest, DeleteRemovesOnlyThatValue) {
    Put(kUserReg);
    store.Delete("BRASMOOR", "Settings", "program path");
    std::string expected = kUserReg;
    const std::string old = "\"PROGRAM PATH\"=\"C:\\\\Games\\\\Brasmoor\"\r\n";
    expected.erase(expected.find(old), old.size());
    EXPECT_EQ(Contents(), expected);
    EXPECT_EQ(ReadGame(), "");
    EXPECT_EQ(store.Read("Brasmoor", "Settings", "Volume"), "7");
}

TEST_F(WineSettingsStoreTest, DeleteOfNothingStoredLeavesTheFileAlone) {
    store.Delete("Brasmoor", "Settings", "Program Path");
    EXPECT_TRUE(Entries().empty());

    Put(kUserReg);
    struct stat before {};
    ASSERT_EQ(::stat(Reg().c_str(), &before), 0);
    store.Delete("Brasmoor", "Settings", "Nothing");
    store.Delete("Nothing", "Settings", "Program Path");
    struct stat after {};
    ASSERT_EQ(::stat(Reg().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Contents(), kUserReg);
}

TEST_F(WineSettingsStoreTest, FileThatIsNotWinesIsNeitherReadNorWritten) {
    const std::vector<std::string> foreign = {
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Brasmoor\\"
        "Settings]\r\n\"Program Path\"=\"C:\\\\Games\"\r\n",
        "WINE REGISTRY Version 2\n#arch=win32\n#arch=win64\n",
        std::string("\0WINE REGISTRY Version 2\n", 25),
        "",
    };
    for (const std::string& bytes : foreign) {
        Put(bytes);
        ExpectFailure([&] { ReadGame(); }, "user.reg: is not a Wine registry file");
        EXPECT_THROW(store.Write("Brasmoor", "Settings", "Program Path", "x"), SettingsStoreError);
        EXPECT_THROW(store.Delete("Brasmoor", "Settings", "Program Path"), SettingsStoreError);
        EXPECT_EQ(Contents(), bytes);
        EXPECT_EQ(Entries(), std::vector<std::string>{"user.reg"});
    }
}

TEST_F(WineSettingsStoreTest, FileLargerThanTheBoundIsUnreadable) {
    WineSettingsStore bounded(Reg(), SystemCalls::Default(), kUserReg.size());
    Put(kUserReg);
    EXPECT_EQ(bounded.Read("Brasmoor", "Settings", "Program Path"), "C:\\Games\\Brasmoor");
    Put(kUserReg + ";");
    ExpectFailure([&] { bounded.Read("Brasmoor", "Settings", "Program Path"); },
                  "user.reg: is too large to be a registry file");
    EXPECT_THROW(bounded.Write("Brasmoor", "Settings", "Program Path", "x"), SettingsStoreError);
    EXPECT_EQ(Contents(), kUserReg + ";");

    // The default bound, with a sparse file that costs no disk.
    ASSERT_EQ(::truncate(Reg().c_str(), static_cast<off_t>(WineSettingsStore::kMaxFileSize + 1)),
              0);
    ExpectFailure([&] { ReadGame(); }, "user.reg: is too large to be a registry file");
    EXPECT_THROW(store.Write("Brasmoor", "Settings", "Program Path", "x"), SettingsStoreError);
    EXPECT_EQ(std::filesystem::file_size(Reg()), WineSettingsStore::kMaxFileSize + 1);
}

TEST_F(WineSettingsStoreTest, WhatIsNotARegularFileIsNeitherReadNorReplaced) {
    ASSERT_EQ(::mkfifo(Reg().c_str(), 0600), 0);
    ExpectFailure([&] { ReadGame(); }, "user.reg: is not a regular file");
    EXPECT_THROW(store.Write("Brasmoor", "Settings", "Program Path", "x"), SettingsStoreError);
    EXPECT_TRUE(std::filesystem::is_fifo(Reg()));
    std::filesystem::remove(Reg());

    std::filesystem::create_directory(Reg());
    ExpectFailure([&] { ReadGame(); }, "user.reg: is a directory");
    EXPECT_THROW(store.Write("Brasmoor", "Settings", "Program Path", "x"), SettingsStoreError);
    EXPECT_TRUE(std::filesystem::is_directory(Reg()));
}

TEST_F(WineSettingsStoreTest, FileThatCannotBeOpenedOrReadIsAFailure) {
    Put(kUserReg);
    struct Refusing : SystemCalls {
        int openError = 0;
        int Open(const char* path, int flags, mode_t mode) override {
            if (openError != 0) {
                errno = openError;
                return -1;
            }
            return SystemCalls::Open(path, flags, mode);
        }
        int readError = 0;
        ssize_t Read(int fd, void* buffer, std::size_t size) override {
            if (readError != 0) {
                errno = readError;
                return -1;
            }
            return SystemCalls::Read(fd, buffer, size);
        }
    } calls;
    WineSettingsStore refused(Reg(), calls);
    calls.openError = EACCES;
    ExpectFailure([&] { refused.Read("Brasmoor", "Settings", "Program Path"); },
                  "user.reg: cannot be opened: Permission denied");
    calls.openError = 0;
    calls.readError = EIO;
    ExpectFailure([&] { refused.Read("Brasmoor", "Settings", "Program Path"); },
                  "user.reg: cannot be read: Input/output error");
    // A prefix that is not there holds no settings: no failure.
    calls.readError = 0;
    calls.openError = ENOENT;
    EXPECT_EQ(refused.Read("Brasmoor", "Settings", "Program Path"), "");
}

TEST_F(WineSettingsStoreTest, FailedReplacementLeavesTheFileAsItWasAndNoTemporary) {
    using Fault = testing::FaultySystemCalls::Fault testing::FaultySystemCalls::*;
    const struct {
        Fault fault;
        int error;
        std::string ending;
    } cases[] = {
        {&testing::FaultySystemCalls::create, EACCES,
         "user.reg: cannot create a temporary file: Permission denied"},
        {&testing::FaultySystemCalls::write, ENOSPC,
         "user.reg: cannot be written: No space left on device"},
        {&testing::FaultySystemCalls::close, EIO,
         "user.reg: cannot be written: Input/output error"},
        {&testing::FaultySystemCalls::rename, EXDEV,
         "user.reg: cannot be replaced: Invalid cross-device link"},
    };
    for (const auto& one : cases) {
        Put(kUserReg);
        testing::FaultySystemCalls calls;
        (calls.*one.fault).error = one.error;
        WineSettingsStore faulty(Reg(), calls);
        ExpectFailure([&] { faulty.Write("Brasmoor", "Settings", "Program Path", "D:\\"); },
                      one.ending);
        ExpectFailure([&] { faulty.Delete("Brasmoor", "Settings", "Program Path"); }, one.ending);
        EXPECT_EQ(Contents(), kUserReg) << one.ending;
        EXPECT_EQ(Entries(), std::vector<std::string>{"user.reg"}) << one.ending;
    }

    // A write cut off before its temporary could go leaves one the clean-up knows.
    testing::FaultySystemCalls calls;
    calls.rename.error = EIO;
    calls.unlink.error = EIO;
    EXPECT_THROW(WineSettingsStore(Reg(), calls).Write("Brasmoor", "Settings", "Volume", "1"),
                 SettingsStoreError);
    EXPECT_EQ(Entries().size(), 2U);
    EXPECT_FALSE(
        FileReplacement::RemoveStaleTemporaries(SystemCalls::Default(), dir.Path().string()));
    EXPECT_EQ(Entries(), std::vector<std::string>{"user.reg"});
    EXPECT_EQ(Contents(), kUserReg);
}

TEST_F(WineSettingsStoreTest, WriteIntoAMissingPrefixFails) {
    WineSettingsStore missing(dir.File("no prefix/user.reg"));
    EXPECT_THROW(missing.Write("Brasmoor", "Settings", "Program Path", "x"), SettingsStoreError);
    EXPECT_TRUE(Entries().empty());
}

TEST_F(WineSettingsStoreTest, EmptyNamesAreRefused) {
    Put(kUserReg);
    EXPECT_THROW(store.Write("", "Settings", "Program Path", "x"), SettingsStoreError);
    EXPECT_THROW(store.Write("Brasmoor", "", "Program Path", "x"), SettingsStoreError);
    EXPECT_THROW(store.Write("Brasmoor", "Settings", "", "x"), SettingsStoreError);
    EXPECT_THROW(store.Delete("Brasmoor", "Settings", ""), SettingsStoreError);
    EXPECT_EQ(Contents(), kUserReg);
}

TEST_F(WineSettingsStoreTest, ReplacingKeepsPermissionsAndLinks) {
    const std::string real = dir.File("real.reg");
    demo::WriteFileBytes(real, kUserReg);
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    std::filesystem::create_symlink("real.reg", Reg());

    store.Write("Brasmoor", "Settings", "Program Path", "E:\\B");
    EXPECT_TRUE(std::filesystem::is_symlink(Reg()));
    EXPECT_EQ(ReadGame(), "E:\\B");
    struct stat status {};
    ASSERT_EQ(::stat(real.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640U);
    EXPECT_EQ(Entries().size(), 2U);
}

}  // namespace
}  // namespace cg::testing
