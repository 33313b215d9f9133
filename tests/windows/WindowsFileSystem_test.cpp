#include "platform/windows/WindowsFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FaultyFileCalls.h"
#include "platform/FileList.h"
#include "platform/windows/WideText.h"

namespace cg::testing {
namespace {

namespace fs = std::filesystem;

// A fresh folder with a name outside every ANSI code page.
class WindowsFileSystemTest : public ::testing::Test {
  protected:
    WindowsFileSystemTest() {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        root_ = fs::path(temp) /
                (L"cg-files-" + std::to_wstring(GetCurrentProcessId()) + L"-Ελληνικά-日本語");
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~WindowsFileSystemTest() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    Text Path(const std::wstring& relative) const { return Narrow((root_ / relative).wstring()); }
    void Write(const std::wstring& relative, const std::string& bytes) const {
        std::ofstream(root_ / relative, std::ios::binary) << bytes;
    }
    std::string Read(const std::wstring& relative) const {
        std::ifstream in(root_ / relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // What the folder holds besides the named files: temporaries left behind.
    std::vector<std::wstring> Names() const {
        std::vector<std::wstring> names;
        for (const auto& entry : fs::directory_iterator(root_)) {
            names.push_back(entry.path().filename().wstring());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root_;
    FaultyFileCalls calls_;
    WindowsFileSystem files_{calls_};
};

TEST_F(WindowsFileSystemTest, ACopyReplacesItsTargetAndLeavesNothingElse) {
    Write(L"ゲーム.wav", "new sound");
    Write(L"Ήχος.wav", "old");
    EXPECT_FALSE(files_.CopyFile(Path(L"ゲーム.wav"), Path(L"Ήχος.wav")));
    EXPECT_EQ(Read(L"Ήχος.wav"), "new sound");
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Ήχος.wav", L"ゲーム.wav"}));
}

TEST_F(WindowsFileSystemTest, AFailedCopyKeepsThePreviousFileAndNamesTheReason) {
    Write(L"source.dta", "new");
    Write(L"target.dta", "previous");
    const struct {
        DWORD* call;
        DWORD error;
        std::errc condition;
    } faults[] = {
        {&calls_.failWrites, ERROR_DISK_FULL, std::errc::no_space_on_device},
        {&calls_.failFlushes, ERROR_DISK_FULL, std::errc::no_space_on_device},
        {&calls_.failMoves, ERROR_ACCESS_DENIED, std::errc::permission_denied},
    };
    for (const auto& fault : faults) {
        *fault.call = fault.error;
        const std::error_code error = files_.CopyFile(Path(L"source.dta"), Path(L"target.dta"));
        *fault.call = ERROR_SUCCESS;
        EXPECT_EQ(error, fault.condition) << error.message();
        EXPECT_FALSE(error.message().empty());
        EXPECT_EQ(Read(L"target.dta"), "previous");
        EXPECT_EQ(Names(), (std::vector<std::wstring>{L"source.dta", L"target.dta"}));
    }
}

TEST_F(WindowsFileSystemTest, MissingSourcesAndFoldersAreTold) {
    Write(L"here.txt", "x");
    EXPECT_EQ(files_.CopyFile(Path(L"gone.txt"), Path(L"copy.txt")),
              std::errc::no_such_file_or_directory);
    EXPECT_EQ(files_.CopyFile(Path(L"here.txt"), Path(L"no folder\\copy.txt")),
              std::errc::no_such_file_or_directory);
    fs::create_directory(root_ / L"folder");
    EXPECT_EQ(files_.CopyFile(Path(L"folder"), Path(L"copy.txt")), std::errc::is_a_directory);
}

TEST_F(WindowsFileSystemTest, DirectoriesAreMadeOneLevelAtATime) {
    EXPECT_FALSE(files_.CreateDirectory(Path(L"Data")));
    EXPECT_EQ(files_.CreateDirectory(Path(L"Data")), std::errc::file_exists);
    EXPECT_EQ(files_.CreateDirectory(Path(L"p5\\Pos")), std::errc::no_such_file_or_directory);
    // "/" separates as "\" does.
    EXPECT_FALSE(files_.CreateDirectory(Path(L"Data") + "/Sub"));
    EXPECT_TRUE(fs::is_directory(root_ / L"Data" / L"Sub"));
}

TEST_F(WindowsFileSystemTest, TheFileListShowsRegularVisibleFilesInOrderWithoutRegardToCase) {
    for (const wchar_t* name : {L"P7tPlace.txt", L"p5tplace.TXT", L"P8TPLACE.txt", L"p6tPlace.txt",
                                L"hidden.txt", L"readme.doc"}) {
        Write(name, "x");
    }
    SetFileAttributesW((root_ / L"hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    fs::create_directory(root_ / L"P9tPlace.txt");

    FileList list(files_);
    list.SetPath(Narrow(root_.wstring()));
    list.SetPattern("??tPlace.txt");
    ASSERT_EQ(list.ListCount(), 4);
    EXPECT_EQ(list.List(0), "p5tplace.TXT");
    EXPECT_EQ(list.List(1), "p6tPlace.txt");
    EXPECT_EQ(list.List(2), "P7tPlace.txt");
    EXPECT_EQ(list.List(3), "P8TPLACE.txt");
    list.SetPattern("*.*");
    EXPECT_EQ(list.ListCount(), 5);

    std::error_code error;
    EXPECT_EQ(files_.ListOtherEntries(Narrow(root_.wstring()), error),
              std::vector<Text>{"P9tPlace.txt"});
    EXPECT_FALSE(error);
    files_.ListFiles(Path(L"missing"), error);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST_F(WindowsFileSystemTest, ExistenceMeansARegularFile) {
    Write(L"opponent2.dta", "x");
    fs::create_directory(root_ / L"Data");
    EXPECT_TRUE(files_.FileExists(Path(L"OPPONENT2.DTA")));
    EXPECT_FALSE(files_.FileExists(Path(L"Data")));
    EXPECT_FALSE(files_.FileExists(Path(L"missing.dta")));
}

TEST_F(WindowsFileSystemTest, ReadingGivesTheBytesAndAFailedReadIsNoEnd) {
    const std::string bytes("record\0with a zero", 18);
    Write(L"opponent2.dta", bytes);
    std::error_code error;
    auto stream = files_.OpenForReading(Path(L"opponent2.dta"), error);
    ASSERT_TRUE(stream);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*stream), {}), bytes);

    calls_.failReads = ERROR_CRC;
    stream = files_.OpenForReading(Path(L"opponent2.dta"), error);
    ASSERT_TRUE(stream);
    char first = 0;
    stream->read(&first, 1);
    EXPECT_TRUE(stream->bad());

    fs::create_directory(root_ / L"Data");
    EXPECT_FALSE(files_.OpenForReading(Path(L"Data"), error));
    EXPECT_EQ(error, std::errc::is_a_directory);
}

TEST_F(WindowsFileSystemTest, OnlyTemporariesOfCopiesAreRemovedAsStale) {
    Write(L".cginstall-Ab3dE9.tmp", "left by a crash");
    Write(L".cginstall-short.tmp", "kept");
    Write(L"P5bFull.bmp", "kept");
    EXPECT_FALSE(files_.RemoveStaleTemporaries(Narrow(root_.wstring())));
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L".cginstall-short.tmp", L"P5bFull.bmp"}));
}

}  // namespace
}  // namespace cg::testing
