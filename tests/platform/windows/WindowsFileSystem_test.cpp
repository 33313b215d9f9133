#include "platform/windows/WindowsFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "FaultyFileCalls.h"
#include "UnixHost.h"
#include "app/FileList.h"
#include "platform/CopyErrors.h"
#include "platform/TemporaryName.h"
#include "platform/windows/WideText.h"
#include "tools/demo/FileBytes.h"

#include <winioctl.h>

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
        demo::WriteFileBytes(root_ / relative, bytes);
    }
    std::string Read(const std::wstring& relative) const {
        return demo::ReadFileBytes(root_ / relative);
    }
    // What the folder holds once the copies are finished (the flush ends them): besides
    // the named files, temporaries or their folders left behind.
    std::vector<std::wstring> Names() {
        files_.FlushFileSystemOf(Narrow(root_.wstring()));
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
    const CopyResult over = files_.CopyFile(Path(L"ゲーム.wav"), Path(L"Ήχος.wav"));
    EXPECT_FALSE(over.error);
    EXPECT_TRUE(over.replaced);
    const CopyResult fresh = files_.CopyFile(Path(L"ゲーム.wav"), Path(L"Νέος.wav"));
    EXPECT_FALSE(fresh.error);
    EXPECT_FALSE(fresh.replaced);
    EXPECT_EQ(Read(L"Ήχος.wav"), "new sound");
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Ήχος.wav", L"Νέος.wav", L"ゲーム.wav"}));
}

TEST_F(WindowsFileSystemTest, AFailedCopyOrWriteKeepsThePreviousFileAndNamesTheReason) {
    Write(L"source.dta", "new");
    Write(L"target.dta", "previous");
    const struct {
        DWORD* call;
        DWORD error;
        std::errc condition;
    } faults[] = {
        {&calls_.failWrites, ERROR_DISK_FULL, std::errc::no_space_on_device},
        {&calls_.failFlushes, ERROR_DISK_FULL, std::errc::no_space_on_device},
        {&calls_.failRenames, ERROR_ACCESS_DENIED, std::errc::permission_denied},
    };
    const std::function<std::error_code()> writes[] = {
        [&] { return files_.CopyFile(Path(L"source.dta"), Path(L"target.dta")).error; },
        [&] { return files_.WriteFile(Path(L"target.dta"), "new"); },
    };
    for (const auto& write : writes) {
        for (const auto& fault : faults) {
            *fault.call = fault.error;
            const std::error_code error = write();
            *fault.call = ERROR_SUCCESS;
            EXPECT_EQ(error, fault.condition) << error.message();
            EXPECT_FALSE(error.message().empty());
            EXPECT_EQ(Read(L"target.dta"), "previous");
            EXPECT_EQ(Names(), (std::vector<std::wstring>{L"source.dta", L"target.dta"}));
        }
    }
}

TEST_F(WindowsFileSystemTest, AWholeFileIsWrittenNewOrOverTheOldAndLeavesNothingElse) {
    // Past one write's buffer, and with a zero byte.
    const std::string large = std::string("\0record", 8) + std::string(3 * 1024 * 1024, 'r');
    Write(L"Ήχος.txt", "old");
    EXPECT_FALSE(files_.WriteFile(Path(L"Ήχος.txt"), large));
    EXPECT_FALSE(files_.WriteFile(Path(L"new.txt"), ""));
    EXPECT_TRUE(Read(L"Ήχος.txt") == large);
    EXPECT_EQ(Read(L"new.txt"), "");
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"new.txt", L"Ήχος.txt"}));
    EXPECT_EQ(files_.WriteFile(Path(L"no folder\\x.txt"), "x"),
              std::errc::no_such_file_or_directory);
}

TEST_F(WindowsFileSystemTest, ACopyCancelledUnderWayGivesUpAndKeepsThePreviousFile) {
    Write(L"source.dta", "new");
    Write(L"target.dta", "previous");
    calls_.afterWrite = [this] { files_.CancelCopies(); };
    EXPECT_EQ(files_.CopyFile(Path(L"source.dta"), Path(L"target.dta")).error,
              std::errc::operation_canceled);
    calls_.afterWrite = nullptr;
    EXPECT_EQ(Read(L"target.dta"), "previous");
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"source.dta", L"target.dta"}));
    // The program is ending: no later copy begins.
    EXPECT_EQ(files_.CopyFile(Path(L"source.dta"), Path(L"copy.dta")).error,
              std::errc::operation_canceled);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"source.dta", L"target.dta"}));
}

TEST_F(WindowsFileSystemTest, ASourceChangedDuringItsCopyIsNotInstalled) {
    // Changed past Windows, whose share modes would refuse it, as a Linux player can.
    const struct {
        const char* what;
        const char* command;
    } changes[] = {
        {"cut short", "truncate -s 1000 {}"},
        {"grown", "printf more >> {}"},
        {"written, same size",
         "printf X | dd of={} bs=1 seek=5 conv=notrunc status=none && "
         "touch -d @1000000000 {}"},
        {"replaced", "cp {} {}.new && mv {}.new {}"},
    };
    for (const auto& change : changes) {
        Write(L"source.wav", std::string(3 * 1024 * 1024, 'a'));
        Write(L"target.wav", "previous");
        std::string command = change.command;
        for (std::size_t at; (at = command.find("{}")) != std::string::npos;) {
            command.replace(at, 2, Quoted(UnixPathOf(root_ / L"source.wav")));
        }
        bool changed = false;
        calls_.afterWrite = [&] {
            if (!std::exchange(changed, true)) {
                RunUnixShell(command);
            }
        };
        const std::error_code error =
            files_.CopyFile(Path(L"source.wav"), Path(L"target.wav")).error;
        calls_.afterWrite = nullptr;
        EXPECT_EQ(error.message(), "it changed while it was being copied") << change.what;
        // Compared as a truth, so that a failure does not print megabytes.
        EXPECT_TRUE(Read(L"target.wav") == "previous") << change.what;
        EXPECT_EQ(Names(), (std::vector<std::wstring>{L"source.wav", L"target.wav"}))
            << change.what;
    }
}

TEST_F(WindowsFileSystemTest, MissingSourcesAndFoldersAreTold) {
    Write(L"here.txt", "x");
    EXPECT_EQ(files_.CopyFile(Path(L"gone.txt"), Path(L"copy.txt")).error,
              std::errc::no_such_file_or_directory);
    EXPECT_EQ(files_.CopyFile(Path(L"here.txt"), Path(L"no folder\\copy.txt")).error,
              std::errc::no_such_file_or_directory);
    fs::create_directory(root_ / L"folder");
    EXPECT_EQ(files_.CopyFile(Path(L"folder"), Path(L"copy.txt")).error, std::errc::is_a_directory);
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
}

TEST_F(WindowsFileSystemTest, EntriesAreListedWithTheirKindAndAMissingFolderIsTold) {
    Write(L"Ήχος.wav", "x");
    Write(L"hidden.txt", "x");
    SetFileAttributesW((root_ / L"hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    fs::create_directory(root_ / L"Extra.wav");
    std::error_code error;
    std::vector<DirectoryEntry> entries = files_.ListEntries(Narrow(root_.wstring()), error);
    EXPECT_FALSE(error);
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    EXPECT_EQ(entries, (std::vector<DirectoryEntry>{{"Extra.wav", EntryKind::Directory},
                                                    {Narrow(L"Ήχος.wav"), EntryKind::File, 1}}));
    EXPECT_TRUE(files_.ListEntries(Path(L"missing"), error).empty());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

// Names as Windows lists them: Wine alone marks a name hidden for its leading dot.
class WindowsListingCalls : public FaultyFileCalls {
  public:
    bool ListDirectory(const wchar_t* listed, std::vector<WIN32_FIND_DATAW>& entries) override {
        if (!FileCalls::ListDirectory(listed, entries)) {
            return false;
        }
        for (WIN32_FIND_DATAW& entry : entries) {
            entry.dwFileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
        }
        return true;
    }
};

TEST_F(WindowsFileSystemTest, DotNamesSuchAsTheInstallersFolderAreNotListed) {
    WindowsListingCalls calls;
    WindowsFileSystem files(calls);
    ASSERT_FALSE(files.CreateDirectory(Path(L".cginstall")));
    Write(L".hidden.txt", "x");
    Write(L"P5bFull.bmp", "x");
    std::error_code error;
    EXPECT_EQ(files.ListEntries(Narrow(root_.wstring()), error),
              (std::vector<DirectoryEntry>{{"P5bFull.bmp", EntryKind::File, 1}}));
    EXPECT_FALSE(error);
    // Reached by name all the same.
    EXPECT_TRUE(files.DirectoryExists(Path(L".cginstall")));
    EXPECT_FALSE(files.WriteFile(Path(L".cginstall\\record.txt"), "record"));
    EXPECT_EQ(files.ListEntries(Path(L".cginstall"), error),
              (std::vector<DirectoryEntry>{{"record.txt", EntryKind::File, 6}}));
}

TEST_F(WindowsFileSystemTest, ADirectoryExistsOnlyAsADirectory) {
    Write(L"file.txt", "x");
    fs::create_directory(root_ / L"ゲーム");
    EXPECT_TRUE(files_.DirectoryExists(Path(L"ゲーム")));
    EXPECT_TRUE(files_.DirectoryExists(Narrow(root_.wstring()) + "\\"));
    EXPECT_FALSE(files_.DirectoryExists(Path(L"file.txt")));
    EXPECT_FALSE(files_.DirectoryExists(Path(L"missing")));
}

// The layout of an installation's record: the previous content of a replaced file is kept
// under a link in the installer's folder, and an undo moves it back.
TEST_F(WindowsFileSystemTest, ALinkKeepsTheOldContentWhenTheFileIsReplacedAndMovesBack) {
    fs::create_directory(root_ / L"Data");
    Write(L"Data\\wave1.wav", "old sound");
    Write(L"new.wav", "new sound");
    for (const wchar_t* folder :
         {L".cginstall", L".cginstall\\kept", L".cginstall\\kept\\20261221T070438Z-001",
          L".cginstall\\kept\\20261221T070438Z-001\\Data"}) {
        ASSERT_FALSE(files_.CreateDirectory(Path(folder)));
    }
    const std::wstring kept = L".cginstall\\kept\\20261221T070438Z-001\\Data\\wave1.wav";
    EXPECT_FALSE(files_.LinkFile(Path(L"Data\\wave1.wav"), Path(kept)));
    EXPECT_EQ(files_.LinkFile(Path(L"new.wav"), Path(kept)), std::errc::file_exists);
    EXPECT_EQ(files_.LinkFile(Path(L"gone.wav"), Path(L"Data\\gone.wav")),
              std::errc::no_such_file_or_directory);
    EXPECT_EQ(Read(kept), "old sound");

    const CopyResult copy = files_.CopyFile(Path(L"new.wav"), Path(L"Data\\wave1.wav"));
    EXPECT_FALSE(copy.error);
    EXPECT_TRUE(copy.replaced);
    EXPECT_EQ(Read(L"Data\\wave1.wav"), "new sound");
    EXPECT_EQ(Read(kept), "old sound");

    EXPECT_FALSE(files_.MoveFile(Path(kept), Path(L"Data\\wave1.wav")));
    EXPECT_EQ(Read(L"Data\\wave1.wav"), "old sound");
    EXPECT_FALSE(fs::exists(root_ / kept));
    EXPECT_EQ(files_.MoveFile(Path(kept), Path(L"Data\\wave1.wav")),
              std::errc::no_such_file_or_directory);
}

TEST_F(WindowsFileSystemTest, NoFileTakesTheNameOfADirectory) {
    Write(L"wave1.wav", "x");
    fs::create_directory(root_ / L"Data");
    EXPECT_EQ(files_.MoveFile(Path(L"wave1.wav"), Path(L"Data")), std::errc::is_a_directory);
    EXPECT_EQ(files_.WriteFile(Path(L"Data"), "x"), std::errc::is_a_directory);
    EXPECT_TRUE(fs::is_directory(root_ / L"Data"));
    EXPECT_EQ(Read(L"wave1.wav"), "x");
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Data", L"wave1.wav"}));
}

TEST_F(WindowsFileSystemTest, AFileSystemWithoutLinksRefusesThemAsNotSupported) {
    Write(L"wave1.wav", "x");
    // FAT's answers.
    for (const DWORD refusal : {ERROR_INVALID_FUNCTION, ERROR_NOT_SUPPORTED}) {
        calls_.failLinks = refusal;
        EXPECT_EQ(files_.LinkFile(Path(L"wave1.wav"), Path(L"kept.wav")),
                  std::errc::operation_not_supported)
            << refusal;
        calls_.failLinks = ERROR_SUCCESS;
        EXPECT_FALSE(fs::exists(root_ / L"kept.wav"));
    }
}

TEST_F(WindowsFileSystemTest, FilesAndOnlyEmptyDirectoriesAreRemoved) {
    fs::create_directory(root_ / L"Data");
    Write(L"Data\\p9tPlace.txt", "x");
    EXPECT_EQ(files_.RemoveDirectory(Path(L"Data")), std::errc::directory_not_empty);
    EXPECT_FALSE(files_.RemoveFile(Path(L"Data\\p9tPlace.txt")));
    EXPECT_EQ(files_.RemoveFile(Path(L"Data\\p9tPlace.txt")), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(files_.RemoveDirectory(Path(L"Data")));
    EXPECT_EQ(files_.RemoveDirectory(Path(L"Data")), std::errc::no_such_file_or_directory);
    EXPECT_EQ(Names(), std::vector<std::wstring>{});
}

TEST_F(WindowsFileSystemTest, AFolderWrittenIntoIsEmptyOnceItsFilesAreRemoved) {
    fs::create_directory(root_ / L"records");
    EXPECT_FALSE(files_.WriteFile(Path(L"records\\20261221T070438Z-001.txt"), "record"));
    EXPECT_FALSE(files_.RemoveFile(Path(L"records\\20261221T070438Z-001.txt")));
    EXPECT_FALSE(files_.RemoveDirectory(Path(L"records")));
    EXPECT_EQ(Names(), std::vector<std::wstring>{});
}

TEST_F(WindowsFileSystemTest, LinksAndMovesRunBesideCopies) {
    Write(L"source.wav", std::string(256 * 1024, 's'));
    constexpr int kThreads = 4;
    for (int i = 0; i < kThreads; ++i) {
        Write(L"game" + std::to_wstring(i) + L".wav", "old " + std::to_string(i));
    }
    std::vector<std::error_code> errors(kThreads * 3);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            const std::wstring game = L"game" + std::to_wstring(i) + L".wav";
            const std::wstring kept = L"kept" + std::to_wstring(i) + L".wav";
            errors[i * 3] = files_.LinkFile(Path(game), Path(kept));
            errors[i * 3 + 1] = files_.CopyFile(Path(L"source.wav"), Path(game)).error;
            errors[i * 3 + 2] = files_.MoveFile(Path(kept), Path(L"back" + std::to_wstring(i)));
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        for (int step = 0; step < 3; ++step) {
            EXPECT_FALSE(errors[i * 3 + step]) << i << ": " << errors[i * 3 + step].message();
        }
        EXPECT_EQ(Read(L"back" + std::to_wstring(i)), "old " + std::to_string(i));
        EXPECT_TRUE(Read(L"game" + std::to_wstring(i) + L".wav") == std::string(256 * 1024, 's'));
    }
}

// Links as Windows lists them: reparse points whose target opens as another path, or as
// nothing when it leads nowhere. Wine makes no such links of its own.
class LinkingFileCalls : public FaultyFileCalls {
  public:
    struct Link {
        std::wstring name;
        DWORD attributes;
        std::optional<std::wstring> target;
    };
    std::wstring directory;
    std::vector<Link> links;

    bool ListDirectory(const wchar_t* listed, std::vector<WIN32_FIND_DATAW>& entries) override {
        if (!FileCalls::ListDirectory(listed, entries)) {
            return false;
        }
        for (const Link& link : links) {
            WIN32_FIND_DATAW entry{};
            entry.dwFileAttributes = link.attributes | FILE_ATTRIBUTE_REPARSE_POINT;
            entry.dwReserved0 = IO_REPARSE_TAG_SYMLINK;
            link.name.copy(entry.cFileName, MAX_PATH - 1);
            entries.push_back(entry);
        }
        return true;
    }
    HANDLE Open(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) override {
        const Link* link = LinkAt(path);
        if (link && !link->target) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        return FileCalls::Open(link ? link->target->c_str() : path, access, share, disposition,
                               flags);
    }
    DWORD Attributes(const wchar_t* path) override {
        const Link* link = LinkAt(path);
        if (link && !link->target) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_FILE_ATTRIBUTES;
        }
        return FileCalls::Attributes(link ? link->target->c_str() : path);
    }
    bool PathStamp(const wchar_t* path, FileStamp& stamp) override {
        const Link* link = LinkAt(path);
        if (link && !link->target) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return false;
        }
        return FileCalls::PathStamp(link ? link->target->c_str() : path, stamp);
    }

  private:
    const Link* LinkAt(const wchar_t* path) const {
        for (const Link& link : links) {
            if (path == directory + L"\\" + link.name) {
                return &link;
            }
        }
        return nullptr;
    }
};

TEST_F(WindowsFileSystemTest, ALinkIsAFileOnlyWhenItLeadsToAFileOfTheSameFolder) {
    const fs::path pack = root_ / L"pack";
    const fs::path elsewhere = root_ / L"elsewhere";
    fs::create_directory(pack);
    fs::create_directory(elsewhere);
    std::ofstream(pack / L"P5bFull.bmp") << "picture";
    std::ofstream(elsewhere / L"P5bFull.bmp") << "picture";
    LinkingFileCalls calls;
    calls.directory = L"\\\\?\\" + pack.wstring();
    // Targets in the file namespace, as the file system passes every path on.
    const std::wstring file = L"\\\\?\\";
    calls.links = {
        {L"same.bmp", FILE_ATTRIBUTE_ARCHIVE, file + (pack / L"P5bFull.bmp").wstring()},
        {L"outside.bmp", FILE_ATTRIBUTE_ARCHIVE, file + (elsewhere / L"P5bFull.bmp").wstring()},
        {L"nowhere.bmp", FILE_ATTRIBUTE_ARCHIVE, std::nullopt},
        {L"folder.wav", FILE_ATTRIBUTE_DIRECTORY, file + elsewhere.wstring()},
        {L"gone folder.wav", FILE_ATTRIBUTE_DIRECTORY, std::nullopt},
    };
    WindowsFileSystem files(calls);
    std::error_code error;
    std::vector<DirectoryEntry> entries = files.ListEntries(Narrow(pack.wstring()), error);
    EXPECT_FALSE(error);
    EXPECT_EQ(entries, (std::vector<DirectoryEntry>{
                           {"P5bFull.bmp", EntryKind::File, 7},
                           {"same.bmp", EntryKind::File, 7},
                           {"outside.bmp", EntryKind::LinkOutside},
                           {"nowhere.bmp", EntryKind::Other},
                           {"folder.wav", EntryKind::Directory},
                           {"gone folder.wav", EntryKind::Other},
                       }));
    // What a copy opens is checked too: the pack may have changed since it was listed.
    EXPECT_FALSE(files.CopyFile(Narrow((pack / L"same.bmp").wstring()), Path(L"same.bmp")).error);
    EXPECT_EQ(Read(L"same.bmp"), "picture");
    EXPECT_EQ(files.CopyFile(Narrow((pack / L"outside.bmp").wstring()), Path(L"outside.bmp")).error,
              CopyError::LinksOutside);
    EXPECT_FALSE(fs::exists(root_ / L"outside.bmp"));
}

// Drive D: as the storage stack describes it, each step able to fail. Opening a drive
// for its data takes administrator rights, so that is refused as Windows refuses it.
class DriveCalls : public FileCalls {
  public:
    std::wstring askedFor;
    std::wstring volume = L"D:\\";
    bool volumeKnown = true;
    bool opens = true;
    DWORD controlError = ERROR_SUCCESS;
    DWORD answerSize = sizeof(DEVICE_SEEK_PENALTY_DESCRIPTOR);
    BOOLEAN seekPenalty = TRUE;
    int openDrives = 0;

    bool VolumePath(const wchar_t* path, std::wstring& root) override {
        askedFor = path;
        root = volume;
        return volumeKnown || Fail(ERROR_INVALID_NAME);
    }
    HANDLE Open(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) override {
        if (!opens || std::wstring_view(path) != L"\\\\.\\D:" || disposition != OPEN_EXISTING) {
            Fail(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        if (access != 0 ||
            (share & (FILE_SHARE_READ | FILE_SHARE_WRITE)) !=
                (FILE_SHARE_READ | FILE_SHARE_WRITE) ||
            flags != 0) {
            Fail(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        ++openDrives;
        return kDrive;
    }
    bool Close(HANDLE file) override {
        if (file != kDrive) {
            return Fail(ERROR_INVALID_HANDLE);
        }
        --openDrives;
        return true;
    }
    bool Control(HANDLE device, DWORD code, const void* input, DWORD inputSize, void* output,
                 DWORD outputSize, DWORD& returned) override {
        const auto* query = static_cast<const STORAGE_PROPERTY_QUERY*>(input);
        if (device != kDrive || code != IOCTL_STORAGE_QUERY_PROPERTY ||
            inputSize < sizeof(*query) || query->PropertyId != StorageDeviceSeekPenaltyProperty ||
            query->QueryType != PropertyStandardQuery ||
            outputSize < sizeof(DEVICE_SEEK_PENALTY_DESCRIPTOR)) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        if (controlError != ERROR_SUCCESS) {
            return Fail(controlError);
        }
        auto& answer = *static_cast<DEVICE_SEEK_PENALTY_DESCRIPTOR*>(output);
        answer.Version = answer.Size = sizeof(answer);
        answer.IncursSeekPenalty = seekPenalty;
        returned = answerSize;
        return true;
    }

  private:
    static bool Fail(DWORD error) {
        SetLastError(error);
        return false;
    }
    const HANDLE kDrive = reinterpret_cast<HANDLE>(0x5eed);
};

TEST(WindowsDrives, ADriveIsRotatingOnlyWhenItSaysItIncursASeekPenalty) {
    const struct {
        const char* what;
        std::function<void(DriveCalls&)> arrange;
        bool rotating;
    } cases[] = {
        {"seek penalty", [](DriveCalls&) {}, true},
        {"no seek penalty", [](DriveCalls& drive) { drive.seekPenalty = FALSE; }, false},
        {"volume unknown", [](DriveCalls& drive) { drive.volumeKnown = false; }, false},
        {"a share", [](DriveCalls& drive) { drive.volume = L"\\\\server\\games\\"; }, false},
        {"a mounted folder", [](DriveCalls& drive) { drive.volume = L"D:\\Mounted\\"; }, false},
        {"drive not opened", [](DriveCalls& drive) { drive.opens = false; }, false},
        // As Wine answers.
        {"query not supported", [](DriveCalls& drive) { drive.controlError = ERROR_NOT_SUPPORTED; },
         false},
        {"answer cut short", [](DriveCalls& drive) { drive.answerSize = 4; }, false},
    };
    for (const auto& c : cases) {
        DriveCalls drive;
        c.arrange(drive);
        WindowsFileSystem files(drive);
        EXPECT_EQ(files.OnRotatingDisk("D:/Games\\Brasmoor\\"), c.rotating) << c.what;
        EXPECT_EQ(drive.askedFor, L"\\\\?\\D:\\Games\\Brasmoor") << c.what;
        EXPECT_EQ(drive.openDrives, 0) << c.what;
    }
}

TEST_F(WindowsFileSystemTest, AFolderLiesOnTheVolumeOfItsDrive) {
    std::wstring volume;
    ASSERT_TRUE(FileCalls::Default().VolumePath(root_.c_str(), volume));
    EXPECT_EQ(volume, root_.wstring().substr(0, 3));
}

TEST_F(WindowsFileSystemTest, FreeSpaceIsWhatTheVolumeLeavesToTheUser) {
    const std::optional<std::uintmax_t> free = files_.FreeSpace(Path(L""));
    ASSERT_TRUE(free.has_value());
    // Others write to the same disk meanwhile.
    EXPECT_NEAR(static_cast<double>(*free), static_cast<double>(fs::space(root_).available),
                64.0 * (1 << 20));
}

TEST_F(WindowsFileSystemTest, ExistenceMeansARegularFile) {
    Write(L"opponent2.dta", "x");
    fs::create_directory(root_ / L"Data");
    EXPECT_TRUE(files_.FileExists(Path(L"OPPONENT2.DTA")));
    EXPECT_FALSE(files_.FileExists(Path(L"Data")));
    EXPECT_FALSE(files_.FileExists(Path(L"missing.dta")));
}

TEST_F(WindowsFileSystemTest, PathsAreTakenAsWindowsTakesThemAndANulNamesNothing) {
    Write(L"file.txt", "x");
    fs::create_directory(root_ / L"sub");
    const Text root = Narrow(root_.wstring());
    const struct {
        Text path;
        bool exists;
    } cases[] = {
        {root + "\\sub.\\..\\file.txt. .", true},
        {root + "/sub//./../file.txt", true},
        {root + "\\..\\" + Narrow(root_.filename().wstring()) + "\\file.txt", true},
        {root + "\\file.txt" + std::string(1, '\0') + "more", false},
        {root + "\\file.txtx", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(files_.FileExists(c.path), c.exists) << c.path;
    }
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
    // Folders of temporaries that a killed run left: emptied of temporaries, removed when
    // nothing else is in them.
    fs::create_directory(root_ / L".cginstall-Qw12Er.tmp");
    Write(L".cginstall-Qw12Er.tmp\\.cginstall-Zx34Cv.tmp", "cut short");
    fs::create_directory(root_ / L".cginstall-Ty56Ui.tmp");
    Write(L".cginstall-Ty56Ui.tmp\\.cginstall-Op78As.tmp", "cut short");
    Write(L".cginstall-Ty56Ui.tmp\\notes.txt", "kept");
    fs::create_directory(root_ / L"Pics");
    Write(L"Pics\\.cginstall-Df90Gh.tmp", "not in a folder of ours");
    EXPECT_FALSE(files_.RemoveStaleTemporaries(Narrow(root_.wstring())));
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L".cginstall-Ty56Ui.tmp", L".cginstall-short.tmp",
                                                  L"P5bFull.bmp", L"Pics"}));
    EXPECT_EQ(Read(L".cginstall-Ty56Ui.tmp\\notes.txt"), "kept");
    EXPECT_FALSE(fs::exists(root_ / L".cginstall-Ty56Ui.tmp" / L".cginstall-Op78As.tmp"));
    EXPECT_TRUE(fs::exists(root_ / L"Pics" / L".cginstall-Df90Gh.tmp"));
}

// A run rolls back what a killed one left, writing records, before it clears the killed
// run's temporaries: its own folder of temporaries is none of them.
TEST_F(WindowsFileSystemTest, TheRunsOwnFolderOfTemporariesIsNotStale) {
    const std::string record = Narrow((root_ / L"first.txt").wstring());
    ASSERT_FALSE(files_.WriteFile(record, "rolled back"));
    EXPECT_FALSE(files_.RemoveStaleTemporaries(Narrow(root_.wstring())));
    EXPECT_FALSE(files_.WriteFile(Narrow((root_ / L"second.txt").wstring()), "recorded"));
    EXPECT_EQ(Read(L"second.txt"), "recorded");
}

TEST_F(WindowsFileSystemTest, CopiesWriteTheirTemporariesInAFolderOfTheirOwnGoneWhenTheyEnd) {
    Write(L"source.wav", std::string(64 * 1024, 'a'));
    fs::create_directory(root_ / L"Wave");
    std::vector<fs::path> folders;
    calls_.afterWrite = [&] {
        for (const auto& entry : fs::directory_iterator(root_ / L"Wave")) {
            folders.push_back(entry.path());
        }
    };
    EXPECT_FALSE(files_.CopyFile(Path(L"source.wav"), Path(L"Wave\\one.wav")).error);
    calls_.afterWrite = nullptr;
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(IsTemporaryName(Narrow(folders[0].filename().wstring())));
    EXPECT_TRUE(fs::is_directory(folders[0]));
    // The next copy into the directory uses the same folder.
    EXPECT_FALSE(files_.CopyFile(Path(L"source.wav"), Path(L"Wave\\two.wav")).error);
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(root_ / L"Wave")) {
        names.push_back(entry.path().filename().wstring());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::wstring>{folders[0].filename().wstring(), L"one.wav", L"two.wav"}));
    EXPECT_FALSE(files_.FlushFileSystemOf(Path(L"Wave")).error);
    EXPECT_FALSE(fs::exists(folders[0]));
}

}  // namespace
}  // namespace cg::testing
