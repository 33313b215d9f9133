#include "platform/linux/wine/GameEntryScan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/support/GameSetting.h"
#include "tests/support/TempDirectory.h"

namespace cg::testing {
namespace {

using State = GameEntry::State;

const std::string kHeader = "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\n\n";
const std::string kKey = "[Software\\\\VB and VBA Program Settings\\\\Brasmoor\\\\Settings] 1\n";
const std::string kValue = "\"Program Path\"=\"C:\\\\Games\\\\Brasmoor\"\n";
constexpr std::size_t kLimit = std::size_t{64} << 20;

// Keys of other programs, as many bytes as asked for.
std::string Filler(std::size_t size) {
    std::string bytes;
    for (int i = 0; bytes.size() < size; ++i) {
        bytes += "[Software\\\\Other\\\\Key" + std::to_string(i) +
                 "] 1\n\"Value\"=\"C:\\\\settings]\"\n\"Data\"=hex:01,02,\\\n  03\n";
    }
    return bytes;
}

// Counts the bytes read.
struct CountingCalls : SystemCalls {
    std::size_t bytesRead = 0;
    int readError = 0;
    ssize_t Read(int fd, void* buffer, std::size_t size) override {
        if (readError != 0) {
            errno = readError;
            return -1;
        }
        const ssize_t count = SystemCalls::Read(fd, buffer, size);
        bytesRead += count > 0 ? static_cast<std::size_t>(count) : 0;
        return count;
    }
};

class GameEntryScanTest : public ::testing::Test {
  protected:
    GameEntry Scan(const std::string& bytes, std::size_t limit = kLimit) {
        demo::WriteFileBytes(path, bytes);
        return ScanForGameEntry(calls, path, testing::kGameSetting, limit);
    }

    testing::TempDirectory dir;
    std::string path = dir.File("user.reg");
    CountingCalls calls;
};

TEST_F(GameEntryScanTest, FindsTheEntryWhereverTheKeyLies) {
    const struct {
        const char* what;
        std::string bytes;
        Text expected;
    } cases[] = {
        {"alone", kHeader + kKey + kValue, "C:\\Games\\Brasmoor"},
        {"names in other case, CRLF",
         "WINE REGISTRY Version 2\r\n\r\n[software\\\\vb and vba program settings\\\\BRASMOOR\\\\"
         "settings] 1\r\n\"PROGRAM PATH\"=\"D:\\\\B\"\r\n",
         "D:\\B"},
        {"value after others, key not last",
         kHeader + kKey + "\"Volume\"=\"7\"\n" + kValue + "\n[Software\\\\Wine] 1\n\"x\"=\"y\"\n",
         "C:\\Games\\Brasmoor"},
        // A chunk is 256 KiB: the key line and the key's lines may run over its end.
        {"key line across chunks", kHeader + Filler((256 << 10) - 80) + "\n" + kKey + kValue,
         "C:\\Games\\Brasmoor"},
        {"value in the next chunk",
         kHeader + Filler((256 << 10) - 200) + "\n" + kKey + std::string(300, ';') + "\n" + kValue,
         "C:\\Games\\Brasmoor"},
        {"far into the file", kHeader + Filler(3 << 20) + "\n" + kKey + kValue,
         "C:\\Games\\Brasmoor"},
        {"a zero-filled tail", kHeader + kKey + kValue + std::string(4096, '\0'),
         "C:\\Games\\Brasmoor"},
        // The key is read whole, as the installation reads it, however much it holds.
        {"after more than 1 MiB of the key's own values",
         kHeader + kKey + "\"Notes\"=\"" + std::string((1 << 20) + 4096, 'n') + "\"\n" + kValue,
         "C:\\Games\\Brasmoor"},
    };
    for (const auto& c : cases) {
        const GameEntry entry = Scan(c.bytes);
        EXPECT_EQ(entry.state, State::Found) << c.what << ": " << entry.problem;
        EXPECT_EQ(entry.programPath, c.expected) << c.what;
        EXPECT_FALSE(entry.expandable) << c.what;
    }
    // A REG_EXPAND_SZ is found as it is stored, and said to want expanding.
    const GameEntry expandable =
        Scan(kHeader + kKey + "\"Program Path\"=str(2):\"%SystemDrive%\\\\Games\\\\Brasmoor\"\n");
    EXPECT_EQ(expandable.state, State::Found);
    EXPECT_EQ(expandable.programPath, "%SystemDrive%\\Games\\Brasmoor");
    EXPECT_TRUE(expandable.expandable);
}

// The entry looked for is the one asked for, of whatever game.
TEST_F(GameEntryScanTest, FindsTheEntryItIsGiven) {
    demo::WriteFileBytes(path, kHeader + kKey + kValue +
                                   "\n[Software\\\\VB and VBA Program Settings\\\\Other "
                                   "Game\\\\Setup] 1\n\"Folder\"=\"D:\\\\Other\"\n");
    const GameEntry other =
        ScanForGameEntry(calls, path, {"Other Game", "Setup", "Folder"}, kLimit);
    EXPECT_EQ(other.state, State::Found) << other.problem;
    EXPECT_EQ(other.programPath, "D:\\Other");
    EXPECT_EQ(ScanForGameEntry(calls, path, {"Brasmoor", "Settings", "Folder"}, kLimit).state,
              State::Absent);
}

TEST_F(GameEntryScanTest, ReadsNoFurtherThanTheKey) {
    const std::string bytes = kHeader + kKey + kValue + "\n" + Filler(5 << 20);
    EXPECT_EQ(Scan(bytes).state, State::Found);
    EXPECT_LE(calls.bytesRead, std::size_t{256} << 10);
}

TEST_F(GameEntryScanTest, NoEntryOrAnUnreadableFile) {
    const struct {
        const char* what;
        std::string bytes;
        State state;
        const char* problem;
    } cases[] = {
        {"no key", kHeader + Filler(1500), State::Absent, ""},
        {"a key named alike",
         kHeader +
             "[Software\\\\VB and VBA Program Settings\\\\Brasmoor\\\\"
             "Settings2] 1\n" +
             kValue,
         State::Absent, ""},
        {"key without the value", kHeader + kKey + "\"Volume\"=\"7\"\n[Other] 1\n" + kValue,
         State::Absent, ""},
        {"empty value", kHeader + kKey + "\"Program Path\"=\"\"\n", State::Absent, ""},
        {"no header", kKey + kValue, State::Unreadable, "is not a Wine registry file"},
        {"empty file", "", State::Unreadable, "is not a Wine registry file"},
        {"header only", "WINE REGISTRY Version 2", State::Absent, ""},
        {"too large", kHeader + kKey + kValue + Filler(2000), State::Unreadable,
         "is too large to be a registry file"},
    };
    for (const auto& c : cases) {
        const GameEntry entry = Scan(c.bytes, 2000);
        EXPECT_EQ(entry.state, c.state) << c.what;
        EXPECT_EQ(entry.problem, c.problem) << c.what;
    }
}

TEST_F(GameEntryScanTest, WhatCannotBeReadSaysWhy) {
    EXPECT_EQ(ScanForGameEntry(calls, dir.File("none"), testing::kGameSetting, kLimit).state,
              State::Missing);
    EXPECT_EQ(
        ScanForGameEntry(calls, dir.File("none/user.reg"), testing::kGameSetting, kLimit).state,
        State::Missing);
    EXPECT_EQ(ScanForGameEntry(calls, dir.Path().string(), testing::kGameSetting, kLimit).problem,
              "is not a regular file");
    calls.readError = EIO;
    EXPECT_EQ(Scan(kHeader + kKey + kValue).problem, "cannot be read: Input/output error");
}

}  // namespace
}  // namespace cg::testing
