// What every FileSystem promises, checked against each real one and against the fake
// the other tests stand on, so that the fake cannot drift from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "tests/support/FakeFileSystem.h"

#ifdef _WIN32
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsApi.h"
#include "platform/windows/WindowsFileSystem.h"
#include "tools/demo/FileBytes.h"
#else
#include "platform/linux/PathMapper.h"
#include "platform/linux/PosixFileSystem.h"
#include "tests/support/TempDirectory.h"
#endif

namespace cg::testing {
namespace {

namespace fs = std::filesystem;

// Each world offers an empty directory, Root(), and a way to put a file into it that the
// file system did not write (before the file system looks: it may remember listings).
class FakeWorld {
  public:
    FakeWorld() { files_.AddDirectory(Root()); }
    FileSystem& Files() { return files_; }
    Text Root() const { return "C:\\Contract"; }
    void PutFile(const Text& name, const std::string& bytes) {
        files_.AddFile(Root() + "\\" + name, bytes);
    }

  private:
    FakeFileSystem files_;
};

#ifdef _WIN32
class WindowsWorld {
  public:
    WindowsWorld() {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        root_ = fs::path(temp) / (L"cg-contract-" + std::to_wstring(GetCurrentProcessId()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~WindowsWorld() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    FileSystem& Files() { return files_; }
    Text Root() const { return Narrow(root_.wstring()); }
    void PutFile(const Text& name, const std::string& bytes) {
        demo::WriteFileBytes(root_ / Widen(name), bytes);
    }

  private:
    fs::path root_;
    WindowsFileSystem files_;
};

using Worlds = ::testing::Types<FakeWorld, WindowsWorld>;
#else
// Paths on the prefix's drive C:, whose parts are matched without regard to case.
class PosixWorld {
  public:
    PosixWorld() {
        fs::create_directories(prefix_.Path() / "drive_c" / "Contract");
        fs::create_directories(prefix_.Path() / "dosdevices");
        fs::create_directory_symlink("../drive_c", prefix_.Path() / "dosdevices" / "c:");
    }
    FileSystem& Files() { return files_; }
    Text Root() const { return "C:\\Contract"; }
    void PutFile(const Text& name, const std::string& bytes) {
        demo::WriteFileBytes(prefix_.Path() / "drive_c" / "Contract" / name, bytes);
    }

  private:
    TempDirectory prefix_;
    PathMapper paths_{prefix_.Path().string()};
    PosixFileSystem files_{paths_};
};

using Worlds = ::testing::Types<FakeWorld, PosixWorld>;
#endif

template <typename World>
class FileSystemContract : public ::testing::Test {
  protected:
    Text At(const Text& relative) const { return world_.Root() + "\\" + relative; }
    FileSystem& Files() { return world_.Files(); }
    // The file's bytes as the file system reads them; "(unreadable)" when it cannot.
    std::string Read(const Text& relative) {
        std::error_code error;
        const auto in = Files().OpenForReading(At(relative), error);
        if (!in) {
            return "(unreadable)";
        }
        return {std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>()};
    }

    World world_;
};

TYPED_TEST_SUITE(FileSystemContract, Worlds);

TYPED_TEST(FileSystemContract, DirectoriesAreMadeOneLevelAtATime) {
    EXPECT_EQ(this->Files().CreateDirectory(this->At("Data\\Sub")),
              std::errc::no_such_file_or_directory);
    EXPECT_FALSE(this->Files().DirectoryExists(this->At("Data")));
    EXPECT_FALSE(this->Files().CreateDirectory(this->At("Data")));
    EXPECT_FALSE(this->Files().CreateDirectory(this->At("Data\\Sub")));
    EXPECT_TRUE(this->Files().DirectoryExists(this->At("Data\\Sub")));
}

TYPED_TEST(FileSystemContract, WhatExistsIsNotMadeAgainAndWhatIsMissingIsNamedSo) {
    this->world_.PutFile("file.txt", "x");
    ASSERT_FALSE(this->Files().CreateDirectory(this->At("Data")));
    EXPECT_EQ(this->Files().CreateDirectory(this->At("Data")), std::errc::file_exists);
    EXPECT_EQ(this->Files().CreateDirectory(this->At("file.txt")), std::errc::file_exists);
    EXPECT_TRUE(this->Files().FileExists(this->At("file.txt")));
    EXPECT_FALSE(this->Files().FileExists(this->At("Data")));
    EXPECT_FALSE(this->Files().DirectoryExists(this->At("file.txt")));
    EXPECT_FALSE(this->Files().FileExists(this->At("none.txt")));

    std::error_code error;
    EXPECT_EQ(this->Files().OpenForReading(this->At("none.txt"), error), nullptr);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_TRUE(this->Files().ListEntries(this->At("none"), error).empty());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(this->Files().CopyFile(this->At("file.txt"), this->At("none\\file.txt")).error,
              std::errc::no_such_file_or_directory);
    EXPECT_TRUE(this->Files().CopyFile(this->At("none.txt"), this->At("copy.txt")).error);
    EXPECT_FALSE(this->Files().FileExists(this->At("copy.txt")));
}

TYPED_TEST(FileSystemContract, ACopyTellsWhetherItReplacedAFile) {
    this->world_.PutFile("first.txt", "first");
    this->world_.PutFile("second.txt", "second");
    const CopyResult fresh = this->Files().CopyFile(this->At("first.txt"), this->At("target.txt"));
    EXPECT_FALSE(fresh.error);
    EXPECT_FALSE(fresh.replaced);
    EXPECT_EQ(this->Read("target.txt"), "first");
    const CopyResult over = this->Files().CopyFile(this->At("second.txt"), this->At("target.txt"));
    EXPECT_FALSE(over.error);
    EXPECT_TRUE(over.replaced);
    EXPECT_EQ(this->Read("target.txt"), "second");
    EXPECT_EQ(this->Read("second.txt"), "second");
}

TYPED_TEST(FileSystemContract, CancelledCopiesLeaveTheirTargetsAsTheyWere) {
    this->world_.PutFile("new.txt", "new");
    this->world_.PutFile("old.txt", "old");
    this->Files().CancelCopies();
    EXPECT_EQ(this->Files().CopyFile(this->At("new.txt"), this->At("old.txt")).error,
              std::errc::operation_canceled);
    EXPECT_EQ(this->Files().CopyFile(this->At("new.txt"), this->At("other.txt")).error,
              std::errc::operation_canceled);
    EXPECT_EQ(this->Read("old.txt"), "old");
    EXPECT_FALSE(this->Files().FileExists(this->At("other.txt")));
}

TYPED_TEST(FileSystemContract, AListingNamesFilesAndDirectoriesAsSpelled) {
    this->world_.PutFile("Sound.WAV", "x");
    ASSERT_FALSE(this->Files().CreateDirectory(this->At("Portraits")));
    ASSERT_FALSE(this->Files().CreateDirectory(this->At("Portraits\\Inner")));
    std::error_code error;
    std::vector<DirectoryEntry> entries = this->Files().ListEntries(this->world_.Root(), error);
    EXPECT_FALSE(error);
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    EXPECT_EQ(entries, (std::vector<DirectoryEntry>{{"Portraits", EntryKind::Directory},
                                                    {"Sound.WAV", EntryKind::File, 1}}));
}

TYPED_TEST(FileSystemContract, NamesMatchWithoutRegardToCaseBeyondAscii) {
    this->world_.PutFile("Ωμέγα.txt", "omega");
    ASSERT_FALSE(this->Files().CreateDirectory(this->At("Ärger")));
    EXPECT_TRUE(this->Files().DirectoryExists(this->At("ärger")));
    EXPECT_TRUE(this->Files().DirectoryExists(this->At("ÄRGER")));
    EXPECT_EQ(this->Files().CreateDirectory(this->At("ärger")), std::errc::file_exists);
    EXPECT_TRUE(this->Files().FileExists(this->At("ΩΜΈΓΑ.TXT")));
    EXPECT_FALSE(this->Files().CopyFile(this->At("ωμέγα.txt"), this->At("ÄRGER\\Ωμέγα.txt")).error);
    EXPECT_EQ(this->Read("ärger\\ΩΜΈΓΑ.txt"), "omega");
    EXPECT_FALSE(this->Files().DirectoryExists(this->At("Arger")));
}

}  // namespace
}  // namespace cg::testing
