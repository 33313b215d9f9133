#include "platform/linux/PosixFileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <thread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <istream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/TemporaryName.h"
#include "platform/linux/FileReplacement.h"
#include "tests/support/FaultySystemCalls.h"
#include "tests/support/HostTempDirectory.h"

namespace cg::testing {
namespace {

using cg::testing::FaultySystemCalls;

namespace fs = std::filesystem;

std::string RandomBytes(std::size_t size) {
    std::mt19937 engine(42);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(engine());
    }
    return bytes;
}

std::error_code Errno(int error) {
    return {error, std::generic_category()};
}

class PosixFileSystemTest : public ::testing::Test {
  protected:
    PosixFileSystemTest() {
        fs::create_directories(tmp_.Path("pfx/dosdevices"));
        fs::create_directory_symlink("../drive_c", tmp_.Path("pfx/dosdevices/c:"));
        fs::create_directories(tmp_.Path("pfx/drive_c"));
        fs::create_directories(tmp_.Path("src"));
        fs::create_directories(tmp_.Path("dst"));
    }

    std::string Src(std::string_view name) const { return tmp_.Path("src/" + std::string(name)); }
    std::string Dst(std::string_view name) const { return tmp_.Path("dst/" + std::string(name)); }

    HostTempDirectory tmp_;
    FaultySystemCalls calls_;
    PathMapper mapper_{tmp_.Path("pfx"), calls_};
    PosixFileSystem fileSystem_{mapper_, calls_};
};

TEST_F(PosixFileSystemTest, FileExistsForRegularFilesAndLinksToThem) {
    WriteFile(Src("file.txt"), "x");
    fs::create_symlink(Src("file.txt"), Src("link"));
    fs::create_symlink(Src("gone"), Src("dangling"));
    fs::create_directory(Src("dir"));
    ASSERT_EQ(::mkfifo(Src("fifo").c_str(), 0644), 0);
    const struct {
        std::string path;
        bool exists;
    } cases[] = {
        {Src("file.txt"), true},  {Src("FILE.TXT"), true}, {Src("link"), true},
        {Src("dangling"), false}, {Src("dir"), false},     {Src("fifo"), false},
        {Src("missing"), false},  {"Q:\\file.txt", false}, {"file.txt", false},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(fileSystem_.FileExists(one.path), one.exists) << one.path;
    }
}

// What df tells a user who is not root, for the host path a drive of the prefix maps to.
TEST_F(PosixFileSystemTest, FreeSpaceIsWhatTheFileSystemLeavesToUsers) {
    const std::optional<std::uintmax_t> free = fileSystem_.FreeSpace("C:\\");
    ASSERT_TRUE(free.has_value());
    // Others write to the same disk meanwhile.
    EXPECT_NEAR(static_cast<double>(*free),
                static_cast<double>(fs::space(tmp_.Path("pfx/drive_c")).available),
                64.0 * (1 << 20));
    EXPECT_EQ(fileSystem_.FreeSpace("Q:\\Games"), std::nullopt);
}

TEST_F(PosixFileSystemTest, CreateDirectoryMakesOneLevel) {
    const mode_t previous = ::umask(022);
    EXPECT_FALSE(fileSystem_.CreateDirectory(Dst("New")));
    ::umask(previous);
    EXPECT_TRUE(fs::is_directory(Dst("New")));
    EXPECT_EQ(ModeOf(Dst("New")), 0755u);

    WriteFile(Dst("file"), "x");
    EXPECT_EQ(fileSystem_.CreateDirectory(Dst("New")), std::errc::file_exists);
    EXPECT_EQ(fileSystem_.CreateDirectory(Dst("NEW")), std::errc::file_exists);
    EXPECT_EQ(fileSystem_.CreateDirectory(Dst("file")), std::errc::file_exists);
    EXPECT_EQ(fileSystem_.CreateDirectory(Dst("a/b")), std::errc::no_such_file_or_directory);
    EXPECT_EQ(fileSystem_.CreateDirectory("Q:\\Games"), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(Dst("a")));
}

TEST_F(PosixFileSystemTest, CreatedEntriesAreReusedWhateverTheCase) {
    WriteFile(Src("one.wav"), "one");
    WriteFile(Src("two.wav"), "two");
    ASSERT_FALSE(fileSystem_.CreateDirectory(Dst("p5")));
    EXPECT_EQ(fileSystem_.CreateDirectory(Dst("P5")), std::errc::file_exists);
    ASSERT_FALSE(fileSystem_.CopyFile(Src("one.wav"), Dst("P5/Voice.wav")).error);
    ASSERT_FALSE(fileSystem_.CopyFile(Src("ONE.WAV"), Dst("P5/Other.wav")).error);
    ASSERT_FALSE(fileSystem_.CopyFile(Src("two.wav"), Dst("p5/VOICE.WAV")).error);
    ASSERT_FALSE(fileSystem_.FlushFileSystemOf(tmp_.Path("dst")).error);
    EXPECT_EQ(Names(tmp_.Path("dst")), std::vector<std::string>{"p5"});
    EXPECT_EQ(Names(Dst("p5")), (std::vector<std::string>{"Other.wav", "Voice.wav"}));
    EXPECT_EQ(demo::ReadFileBytes(Dst("p5/Voice.wav")), "two");
}

TEST_F(PosixFileSystemTest, CopyReplacesTheTargetWithTheSourcesDataAndMode) {
    const std::string data("new\0data\r\n", 10);
    WriteFile(Src("a.dat"), data, 0640);
    WriteFile(Src("b.dat"), "exe", 0755);
    WriteFile(Dst("t.dat"), "old old old", 0600);

    EXPECT_FALSE(fileSystem_.CopyFile(Src("a.dat"), Dst("T.DAT")).error);
    EXPECT_EQ(demo::ReadFileBytes(Dst("t.dat")), data);
    EXPECT_EQ(ModeOf(Dst("t.dat")), 0640u);
    EXPECT_EQ(ModeOf(Src("a.dat")), 0640u);

    EXPECT_FALSE(fileSystem_.CopyFile(Src("b.dat"), Dst("t.dat")).error);
    EXPECT_EQ(demo::ReadFileBytes(Dst("t.dat")), "exe");
    EXPECT_EQ(ModeOf(Dst("t.dat")), 0755u);
    ASSERT_FALSE(fileSystem_.FlushFileSystemOf(tmp_.Path("dst")).error);
    EXPECT_EQ(Names(tmp_.Path("dst")), std::vector<std::string>{"t.dat"});
}

TEST_F(PosixFileSystemTest, CopiesGetThePackFilesModeLessTheUmaskAsCpGivesIt) {
    const struct {
        mode_t source;
        mode_t umask;
        mode_t installed;
    } cases[] = {
        // Off a FAT stick every file is 0777: nothing may become writable by all.
        {0777, 022, 0755}, {0777, 077, 0700}, {0666, 002, 0664},
        {0644, 022, 0644}, {0400, 022, 0400}, {04755, 022, 0755},
    };
    for (const auto& one : cases) {
        WriteFile(Src("a.dat"), "a", one.source);
        const mode_t previous = ::umask(one.umask);
        const std::error_code error = fileSystem_.CopyFile(Src("a.dat"), Dst("a.dat")).error;
        ::umask(previous);
        EXPECT_FALSE(error) << std::oct << one.source;
        EXPECT_EQ(ModeOf(Dst("a.dat")), one.installed)
            << std::oct << one.source << " " << one.umask;
        ::chmod(Src("a.dat").c_str(), 0644);
    }
}

TEST_F(PosixFileSystemTest, APackFileThatChangesWhileCopiedIsNotInstalled) {
    const std::string data = RandomBytes(64 * 1024);
    const struct {
        const char* name;
        std::function<void(const std::string&)> change;
    } cases[] = {
        {"cut short", [](const std::string& path) { ::truncate(path.c_str(), 4096); }},
        {"grown", [](const std::string& path) { ::truncate(path.c_str(), 200 * 1024); }},
        {"rewritten in place",
         [](const std::string& path) {
             const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
             ::pwrite(fd, "changed", 7, 100);
             ::close(fd);
         }},
        {"replaced by another file",
         [this](const std::string& path) {
             WriteFile(Src("other.dat"), RandomBytes(64 * 1024));
             ::rename(Src("other.dat").c_str(), path.c_str());
         }},
    };
    for (const auto& one : cases) {
        WriteFile(Src("wave.wav"), data);
        WriteFile(Dst("wave.wav"), "previous", 0600);
        FaultySystemCalls calls;
        calls.clone.error = EOPNOTSUPP;
        calls.copyRangeChunk = 4096;
        bool changed = false;
        calls.afterData = [&] {
            if (!changed) {
                changed = true;
                one.change(Src("wave.wav"));
            }
        };
        PathMapper mapper(tmp_.Path("pfx"), calls);
        PosixFileSystem fileSystem(mapper, calls);
        const std::error_code error = fileSystem.CopyFile(Src("wave.wav"), Dst("wave.wav")).error;
        EXPECT_TRUE(changed) << one.name;
        EXPECT_EQ(error.message(), "it changed while it was being copied") << one.name;
        EXPECT_EQ(demo::ReadFileBytes(Dst("wave.wav")), "previous") << one.name;
        EXPECT_FALSE(fileSystem.FlushFileSystemOf(tmp_.Path("dst")).error) << one.name;
        EXPECT_EQ(Names(tmp_.Path("dst")), std::vector<std::string>{"wave.wav"}) << one.name;
    }
    // Left alone, the same file copies.
    WriteFile(Src("wave.wav"), data);
    EXPECT_FALSE(fileSystem_.CopyFile(Src("wave.wav"), Dst("wave.wav")).error);
    EXPECT_TRUE(demo::ReadFileBytes(Dst("wave.wav")) == data);
}

// The copy opens the file the listing saw under the name, and no other: a name swapped
// between listing and copy is reported as changed, whatever now stands there.
TEST_F(PosixFileSystemTest, APackFileSwappedAfterTheListingIsNotInstalled) {
    const auto swapFor = [this](const std::function<void(const std::string&)>& make) {
        return [this, make](const std::string& name) {
            make(Src("new"));
            ::rename(Src("new").c_str(), Src(name).c_str());
        };
    };
    const struct {
        const char* name;
        std::function<void(const std::string&)> swap;
    } cases[] = {
        {"a link outside the pack",
         swapFor([this](const std::string& path) { fs::create_symlink(Dst("secret"), path); })},
        {"a link to another file of the pack",
         swapFor([](const std::string& path) { fs::create_symlink("b.wav", path); })},
        {"a hard link to a file outside the pack",
         swapFor([this](const std::string& path) { fs::create_hard_link(Dst("secret"), path); })},
        {"another file", swapFor([](const std::string& path) { WriteFile(path, "other"); })},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        fs::remove_all(tmp_.Path("src"));
        fs::create_directories(tmp_.Path("src"));
        WriteFile(Src("a.wav"), "pack a");
        WriteFile(Src("b.wav"), "pack b");
        WriteFile(Dst("secret"), "outside");
        WriteFile(Dst("a.wav"), "previous");
        std::error_code error;
        ASSERT_EQ(fileSystem_.ListEntries(tmp_.Path("src"), error).size(), 2u);
        one.swap("a.wav");
        EXPECT_EQ(fileSystem_.CopyFile(Src("a.wav"), Dst("a.wav")).error.message(),
                  "it changed while it was being copied");
        EXPECT_EQ(demo::ReadFileBytes(Dst("a.wav")), "previous");
    }
}

// A link to another file of the pack is copied from that file, as the listing saw it.
TEST_F(PosixFileSystemTest, ALinkToAnotherPackFileIsCopiedFromThatFile) {
    WriteFile(Src("a.wav"), "pack a");
    fs::create_symlink("a.wav", Src("link.wav"));
    fs::create_symlink("link.wav", Src("linktolink.wav"));
    std::error_code error;
    ASSERT_EQ(fileSystem_.ListEntries(tmp_.Path("src"), error).size(), 3u);
    for (const char* name : {"link.wav", "linktolink.wav"}) {
        EXPECT_FALSE(fileSystem_.CopyFile(Src(name), Dst(name)).error) << name;
        EXPECT_EQ(demo::ReadFileBytes(Dst(name)), "pack a") << name;
    }
    // Not listed, a link is not followed.
    fs::create_symlink("a.wav", Src("late.wav"));
    EXPECT_EQ(fileSystem_.CopyFile(Src("late.wav"), Dst("late.wav")).error, Errno(ELOOP));
    EXPECT_FALSE(fs::exists(Dst("late.wav")));
}

TEST_F(PosixFileSystemTest, FlushCoversEveryFileSystemWrittenTo) {
    // Wave may be a link to another disk: here a directory on the shared-memory file
    // system, linked from the game's tree.
    testing::TempDirectory otherDisk("/dev/shm");
    struct stat here {};
    struct stat there {};
    ASSERT_EQ(::stat(tmp_.Path("dst").c_str(), &here), 0);
    ASSERT_EQ(::stat(otherDisk.Path().c_str(), &there), 0);
    if (here.st_dev == there.st_dev) {
        GTEST_SKIP() << "/dev/shm is on the same file system as the temporary directory";
    }
    fs::create_directory_symlink(otherDisk.Path(), Dst("Wave"));
    WriteFile(Src("a.dat"), "a");
    ASSERT_FALSE(fileSystem_.CopyFile(Src("a.dat"), Dst("a.dat")).error);
    ASSERT_FALSE(fileSystem_.CopyFile(Src("a.dat"), Dst("wave/a.wav")).error);
    ASSERT_FALSE(fileSystem_.CopyFile(Src("a.dat"), Dst("wave/b.wav")).error);
    EXPECT_FALSE(fileSystem_.FlushFileSystemOf(tmp_.Path("dst")).error);
    EXPECT_EQ(calls_.syncedDevices, (std::set<dev_t>{here.st_dev, there.st_dev}));

    // A failure on the other disk is reported too.
    ASSERT_FALSE(fileSystem_.CopyFile(Src("a.dat"), Dst("wave/a.wav")).error);
    calls_.syncfs = {EIO, 1};
    EXPECT_EQ(fileSystem_.FlushFileSystemOf(tmp_.Path("dst")).error, Errno(EIO));
}

TEST_F(PosixFileSystemTest, CopyRefusals) {
    WriteFile(Src("a.dat"), "a");
    fs::create_directory(Src("dir"));
    ASSERT_EQ(::mkfifo(Src("fifo").c_str(), 0644), 0);
    fs::create_directory(Dst("adir"));
    const struct {
        std::string source;
        std::string target;
        std::errc expected;
    } cases[] = {
        {Src("missing"), Dst("x"), std::errc::no_such_file_or_directory},
        {Src("a.dat"), Dst("nodir/x"), std::errc::no_such_file_or_directory},
        {Src("a.dat"), "Q:\\x", std::errc::no_such_file_or_directory},
        {Src("dir"), Dst("x"), std::errc::is_a_directory},
        {Src("fifo"), Dst("x"), std::errc::invalid_argument},
        {Src("a.dat"), Dst("ADIR"), std::errc::is_a_directory},
        {Src("a.dat"), "C:\\", std::errc::is_a_directory},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(fileSystem_.CopyFile(one.source, one.target).error, one.expected) << one.target;
    }
    EXPECT_EQ(Names(tmp_.Path("dst")), std::vector<std::string>{"adir"});
    EXPECT_TRUE(fs::is_empty(Dst("adir")));
    EXPECT_TRUE(fs::is_symlink(tmp_.Path("pfx/dosdevices/c:")));
}

TEST_F(PosixFileSystemTest, EveryWayOfCopyingGivesTheSameData) {
    const struct {
        const char* name;
        std::function<void(FaultySystemCalls&)> arm;
    } cases[] = {
        {"as the kernel does it", [](FaultySystemCalls&) {}},
        {"copy_file_range in pieces",
         [](FaultySystemCalls& c) {
             c.clone.error = EOPNOTSUPP;
             c.copyRangeChunk = 7000;
         }},
        {"copy_file_range stops part way",
         [](FaultySystemCalls& c) {
             c.clone.error = EOPNOTSUPP;
             c.copyRangeChunk = 30000;
             c.copyRange = {EXDEV, 100000};
         }},
        {"ENOSYS", [](FaultySystemCalls& c) { c.copyRange.error = c.clone.error = ENOSYS; }},
        {"EXDEV", [](FaultySystemCalls& c) { c.copyRange.error = c.clone.error = EXDEV; }},
        {"EINVAL", [](FaultySystemCalls& c) { c.copyRange.error = c.clone.error = EINVAL; }},
        {"ENOTSUP", [](FaultySystemCalls& c) { c.copyRange.error = c.clone.error = ENOTSUP; }},
        {"EBADF", [](FaultySystemCalls& c) { c.copyRange.error = c.clone.error = EBADF; }},
    };
    const std::string data = RandomBytes(300 * 1024 + 17);
    WriteFile(Src("big.dat"), data);
    for (const auto& one : cases) {
        FaultySystemCalls calls;
        one.arm(calls);
        PathMapper mapper(tmp_.Path("pfx"), calls);
        PosixFileSystem fileSystem(mapper, calls);
        EXPECT_FALSE(fileSystem.CopyFile(Src("big.dat"), Dst("big.dat")).error) << one.name;
        EXPECT_TRUE(demo::ReadFileBytes(Dst("big.dat")) == data) << one.name;
        EXPECT_FALSE(fileSystem.FlushFileSystemOf(tmp_.Path("dst")).error) << one.name;
        EXPECT_EQ(Names(tmp_.Path("dst")), std::vector<std::string>{"big.dat"}) << one.name;
    }
}

TEST_F(PosixFileSystemTest, FailedCopyLeavesThePreviousTargetAndNoTemporary) {
    const struct {
        const char* name;
        std::function<void(FaultySystemCalls&)> arm;
        int expected;
    } cases[] = {
        {"no space in copy_file_range",
         [](FaultySystemCalls& c) {
             c.clone.error = EOPNOTSUPP;
             c.copyRangeChunk = 16384;
             c.copyRange = {ENOSPC, 65536};
         },
         ENOSPC},
        {"no space in write",
         [](FaultySystemCalls& c) {
             c.clone.error = c.copyRange.error = ENOSYS;
             c.write = {ENOSPC, 200000};
         },
         ENOSPC},
        {"read error",
         [](FaultySystemCalls& c) {
             c.clone.error = c.copyRange.error = EXDEV;
             c.read = {EIO, 131072 + 5};
         },
         EIO},
        {"creation refused", [](FaultySystemCalls& c) { c.create.error = EACCES; }, EACCES},
        {"rename refused", [](FaultySystemCalls& c) { c.rename.error = EBUSY; }, EBUSY},
        {"no name for the new file", [](FaultySystemCalls& c) { c.linkOpenFile.error = ENOSPC; },
         ENOSPC},
        {"close fails", [](FaultySystemCalls& c) { c.close.error = EIO; }, EIO},
    };
    WriteFile(Src("big.dat"), RandomBytes(300 * 1024));
    WriteFile(Dst("big.dat"), "previous", 0600);
    for (const auto& one : cases) {
        FaultySystemCalls calls;
        one.arm(calls);
        PathMapper mapper(tmp_.Path("pfx"), calls);
        PosixFileSystem fileSystem(mapper, calls);
        EXPECT_EQ(fileSystem.CopyFile(Src("big.dat"), Dst("big.dat")).error, Errno(one.expected))
            << one.name;
        EXPECT_EQ(demo::ReadFileBytes(Dst("big.dat")), "previous") << one.name;
        EXPECT_EQ(ModeOf(Dst("big.dat")), 0600u) << one.name;
        EXPECT_EQ(Names(tmp_.Path("dst")), std::vector<std::string>{"big.dat"}) << one.name;
    }
}

// The program is about to end: the copy under way gives up, and so does every later one.
TEST_F(PosixFileSystemTest, CancelledCopiesLeaveThePreviousTargetAndNoTemporary) {
    WriteFile(Src("big.dat"), RandomBytes(300 * 1024));
    WriteFile(Dst("big.dat"), "previous", 0600);
    for (const bool throughBuffer : {false, true}) {
        FaultySystemCalls calls;
        calls.clone.error = EOPNOTSUPP;
        calls.copyRangeChunk = 16384;
        if (throughBuffer) {
            calls.copyRange.error = ENOSYS;
        }
        PathMapper mapper(tmp_.Path("pfx"), calls);
        PosixFileSystem fileSystem(mapper, calls);
        calls.afterData = [&] { fileSystem.CancelCopies(); };
        const auto canceled = std::make_error_code(std::errc::operation_canceled);
        EXPECT_EQ(fileSystem.CopyFile(Src("big.dat"), Dst("big.dat")).error, canceled)
            << throughBuffer;
        EXPECT_EQ(fileSystem.CopyFile(Src("big.dat"), Dst("new.dat")).error, canceled)
            << throughBuffer;
        fileSystem.FinishPendingWork();
        EXPECT_EQ(demo::ReadFileBytes(Dst("big.dat")), "previous") << throughBuffer;
        EXPECT_EQ(Names(tmp_.Path("dst")), std::vector<std::string>{"big.dat"}) << throughBuffer;
    }
}

// An end asked for during a huge file is seen after a few MiB, not after the file.
TEST_F(PosixFileSystemTest, ACancellationIsSeenWithinAFewMebibytesOfAHugeFile) {
    WriteFile(Src("huge.wav"), std::string(std::size_t{64} << 20, 'w'));
    FaultySystemCalls calls;
    calls.clone.error = EOPNOTSUPP;
    PathMapper mapper(tmp_.Path("pfx"), calls);
    PosixFileSystem fileSystem(mapper, calls);
    calls.afterData = [&] { fileSystem.CancelCopies(); };
    EXPECT_EQ(fileSystem.CopyFile(Src("huge.wav"), Dst("huge.wav")).error,
              std::make_error_code(std::errc::operation_canceled));
    EXPECT_LE(calls.copyRange.passed, std::size_t{8} << 20);
    fileSystem.FinishPendingWork();
    EXPECT_TRUE(fs::is_empty(tmp_.Path("dst")));
}

// Holes stay holes, as cp leaves them, whichever way the data is copied; a hole at the
// end too.
TEST_F(PosixFileSystemTest, ASparsePackFileIsCopiedWithItsHoles) {
    constexpr off_t kSize = off_t{1} << 30;
    constexpr off_t kSecondData = kSize / 2;
    const std::string first = RandomBytes(4096);
    const std::string second(4096, 's');
    {
        const int fd = ::open(Src("sparse.wav").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, first.data(), first.size(), 0), 4096);
        ASSERT_EQ(::pwrite(fd, second.data(), second.size(), kSecondData), 4096);
        ASSERT_EQ(::ftruncate(fd, kSize), 0);
        ::close(fd);
    }
    struct stat source {};
    ASSERT_EQ(::stat(Src("sparse.wav").c_str(), &source), 0);
    if (source.st_blocks * 512 > (off_t{1} << 20)) {
        GTEST_SKIP() << "the temporary directory's file system keeps no holes";
    }
    const struct {
        const char* name;
        std::function<void(FaultySystemCalls&)> arm;
    } cases[] = {
        {"as the kernel does it", [](FaultySystemCalls&) {}},
        {"copy_file_range in pieces",
         [](FaultySystemCalls& c) {
             c.clone.error = EOPNOTSUPP;
             c.copyRangeChunk = 1000;
         }},
        {"through a buffer",
         [](FaultySystemCalls& c) { c.copyRange.error = c.clone.error = ENOSYS; }},
    };
    for (const auto& one : cases) {
        FaultySystemCalls calls;
        one.arm(calls);
        PathMapper mapper(tmp_.Path("pfx"), calls);
        PosixFileSystem fileSystem(mapper, calls);
        ASSERT_FALSE(fileSystem.CopyFile(Src("sparse.wav"), Dst("sparse.wav")).error) << one.name;
        struct stat copy {};
        ASSERT_EQ(::stat(Dst("sparse.wav").c_str(), &copy), 0);
        EXPECT_EQ(copy.st_size, kSize) << one.name;
        EXPECT_LE(copy.st_blocks, source.st_blocks + 64) << one.name;
        const int fd = ::open(Dst("sparse.wav").c_str(), O_RDONLY | O_CLOEXEC);
        std::string read(4096, '\0');
        for (const auto& [at, expected] : {std::pair{off_t{0}, first},
                                           {kSecondData, second},
                                           {off_t{1} << 20, std::string(4096, '\0')},
                                           {kSize - 4096, std::string(4096, '\0')}}) {
            EXPECT_EQ(::pread(fd, read.data(), read.size(), at), 4096) << one.name;
            EXPECT_TRUE(read == expected) << one.name << " at " << at;
        }
        ::close(fd);
    }
}

// The writeback a copy starts is a hint; waiting for its end tells whether the data got
// to the device, and the flush names the copies whose data did not.
TEST_F(PosixFileSystemTest, WritebackOfEachCopyIsStartedAndItsEndChecked) {
    WriteFile(Src("a.dat"), "first");
    WriteFile(Src("b.dat"), "second");
    EXPECT_FALSE(fileSystem_.CopyFile(Src("a.dat"), Dst("a.dat")).error);
    FlushResult flushed = fileSystem_.FlushFileSystemOf(tmp_.Path("dst"));
    ASSERT_FALSE(flushed.error);
    EXPECT_TRUE(flushed.unwritten.empty());
    EXPECT_EQ(calls_.writebackOfCreatedFiles, 1);
    EXPECT_EQ(calls_.waitsOfCreatedFiles, 1);

    calls_.writeback.error = EIO;
    EXPECT_FALSE(fileSystem_.CopyFile(Src("b.dat"), Dst("a.dat")).error);
    flushed = fileSystem_.FlushFileSystemOf(tmp_.Path("dst"));
    ASSERT_FALSE(flushed.error);
    EXPECT_TRUE(flushed.unwritten.empty());
    EXPECT_EQ(calls_.writebackOfCreatedFiles, 2);
    EXPECT_EQ(demo::ReadFileBytes(Dst("a.dat")), "second");
    EXPECT_EQ(Names(tmp_.Path("dst")), std::vector<std::string>{"a.dat"});

    calls_.waitForWriteback = {.error = EIO, .after = 1, .times = 1};
    EXPECT_FALSE(fileSystem_.CopyFile(Src("a.dat"), Dst("a.dat")).error);
    EXPECT_FALSE(fileSystem_.CopyFile(Src("b.dat"), Dst("b.dat")).error);
    flushed = fileSystem_.FlushFileSystemOf(tmp_.Path("dst"));
    ASSERT_EQ(flushed.unwritten.size(), 1u);
    EXPECT_EQ(flushed.unwritten[0].target, Dst("b.dat"));
    EXPECT_EQ(flushed.unwritten[0].error, Errno(EIO));
    EXPECT_TRUE(fileSystem_.FlushFileSystemOf(tmp_.Path("dst")).unwritten.empty());
}

// The copies and the files waiting for their check share the process's descriptors: a
// copy that finds none free gets those the waiting files hold.
TEST_F(PosixFileSystemTest, ACopyWithoutADescriptorFreeGetsThoseOfTheFilesWaitingForTheirCheck) {
    WriteFile(Src("a.dat"), "a");
    // A slow device: the first file still waits for its check.
    calls_.beforeWriteback = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
    ASSERT_FALSE(fileSystem_.CopyFile(Src("a.dat"), Dst("a.dat")).error);
    calls_.create = {.error = EMFILE, .after = 0, .times = 1};
    EXPECT_FALSE(fileSystem_.CopyFile(Src("a.dat"), Dst("b.dat")).error);
    EXPECT_EQ(calls_.create.failed, 1u);
    EXPECT_TRUE(fileSystem_.FlushFileSystemOf(tmp_.Path("dst")).unwritten.empty());
    // With nothing to give back, the copy fails as it would.
    calls_.create = {.error = EMFILE, .after = 0, .times = 1};
    EXPECT_EQ(fileSystem_.CopyFile(Src("a.dat"), Dst("c.dat")).error, Errno(EMFILE));
}

// A new file takes its name only once complete: where the file system makes files without
// a name, by giving it one; elsewhere by renaming a temporary. Either way the copy tells
// whether it replaced a file, and a close that fails leaves the target as it was.
TEST_F(PosixFileSystemTest, CopiesTellWhetherTheyReplacedAFile) {
    for (const bool unnamed : {true, false}) {
        for (const bool linksRefused : {false, true}) {
            SCOPED_TRACE(std::string(unnamed ? "unnamed files" : "no unnamed files") +
                         (linksRefused ? ", links refused" : ""));
            fs::remove_all(tmp_.Path("dst"));
            fs::create_directories(tmp_.Path("dst"));
            FaultySystemCalls calls;
            calls.createUnnamed.error = unnamed ? 0 : EOPNOTSUPP;
            calls.link.error = linksRefused ? EPERM : 0;
            PathMapper mapper(tmp_.Path("pfx"), calls);
            PosixFileSystem fileSystem(mapper, calls);
            WriteFile(Src("a.dat"), "new");
            WriteFile(Dst("old.dat"), "old");

            const CopyResult fresh = fileSystem.CopyFile(Src("a.dat"), Dst("new.dat"));
            EXPECT_FALSE(fresh.error);
            EXPECT_FALSE(fresh.replaced);
            const CopyResult over = fileSystem.CopyFile(Src("a.dat"), Dst("OLD.DAT"));
            EXPECT_FALSE(over.error);
            EXPECT_TRUE(over.replaced);
            EXPECT_EQ(demo::ReadFileBytes(Dst("new.dat")), "new");
            EXPECT_EQ(demo::ReadFileBytes(Dst("old.dat")), "new");
            // A target name that is taken only by the time of the copy.
            WriteFile(Dst("late.dat"), "late");
            EXPECT_TRUE(fileSystem.CopyFile(Src("a.dat"), Dst("late.dat")).replaced);

            calls.close.error = EIO;
            EXPECT_EQ(fileSystem.CopyFile(Src("a.dat"), Dst("closed.dat")).error, Errno(EIO));
            EXPECT_EQ(calls.rename.passed, unnamed ? 2u : 3u);
            EXPECT_FALSE(fileSystem.FlushFileSystemOf(tmp_.Path("dst")).error);
            EXPECT_EQ(Names(tmp_.Path("dst")),
                      (std::vector<std::string>{"late.dat", "new.dat", "old.dat"}));
        }
    }
}

TEST_F(PosixFileSystemTest, AClonePackFilesCannotHaveIsNotAskedForAgain) {
    WriteFile(Src("a.dat"), "a");
    for (const auto& [error, asked] : {std::pair{EOPNOTSUPP, 1u}, {EXDEV, 3u}, {EINVAL, 3u}}) {
        SCOPED_TRACE(error);
        FaultySystemCalls calls;
        calls.clone.error = error;
        PathMapper mapper(tmp_.Path("pfx"), calls);
        PosixFileSystem fileSystem(mapper, calls);
        for (const char* target : {"1.dat", "2.dat", "3.dat"}) {
            EXPECT_FALSE(fileSystem.CopyFile(Src("a.dat"), Dst(target)).error);
            EXPECT_EQ(demo::ReadFileBytes(Dst(target)), "a");
        }
        EXPECT_EQ(calls.clone.failed, asked);
    }
}

TEST_F(PosixFileSystemTest, ReplacedFileIsGoneOnceTheFlushReturns) {
    // With a second name the previous file is freed on the removal thread; where links
    // are refused (vfat, protected hard links) the rename frees it at once.
    for (const bool linksRefused : {false, true}) {
        SCOPED_TRACE(linksRefused ? "links refused" : "links made");
        FaultySystemCalls calls;
        calls.link.error = linksRefused ? EPERM : 0;
        PathMapper mapper(tmp_.Path("pfx"), calls);
        PosixFileSystem fileSystem(mapper, calls);
        WriteFile(Src("a.dat"), "new");
        WriteFile(Dst("a.dat"), "old");
        const int previous = ::open(Dst("a.dat").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(previous, 0);

        EXPECT_FALSE(fileSystem.CopyFile(Src("a.dat"), Dst("a.dat")).error);
        EXPECT_EQ(demo::ReadFileBytes(Dst("a.dat")), "new");
        EXPECT_FALSE(fileSystem.FlushFileSystemOf(tmp_.Path("dst")).error);

        struct stat info {};
        EXPECT_EQ(::fstat(previous, &info), 0);
        EXPECT_EQ(info.st_nlink, 0u);
        ::close(previous);
        EXPECT_EQ(Names(tmp_.Path("dst")), std::vector<std::string>{"a.dat"});
        EXPECT_EQ(calls.link.passed, linksRefused ? 0u : 1u);
    }
}

TEST_F(PosixFileSystemTest, FlushReportsWhatSyncfsReports) {
    EXPECT_FALSE(fileSystem_.FlushFileSystemOf(tmp_.Path("dst")).error);
    EXPECT_FALSE(fileSystem_.FlushFileSystemOf(Dst("not-yet.txt")).error);
    EXPECT_EQ(fileSystem_.FlushFileSystemOf("Q:\\").error, std::errc::no_such_file_or_directory);
    calls_.syncfs.error = EIO;
    EXPECT_EQ(fileSystem_.FlushFileSystemOf(tmp_.Path("dst")).error, Errno(EIO));
}

TEST_F(PosixFileSystemTest, RemoveStaleTemporariesRemovesOnlyOurs) {
    // A replacement interrupted after the new file got its temporary name: it cannot be
    // renamed nor removed.
    WriteFile(Src("a.dat"), "a");
    WriteFile(Dst("a.dat"), "keep");
    calls_.rename.error = EIO;
    calls_.unlink.error = EIO;
    EXPECT_TRUE(fileSystem_.CopyFile(Src("a.dat"), Dst("a.dat")).error);
    calls_.unlink = {};
    // The new file and the second name of the one it was to replace.
    std::vector<std::string> leftOver = Names(tmp_.Path("dst"));
    std::erase(leftOver, "a.dat");
    ASSERT_EQ(leftOver.size(), 2u);
    for (const std::string& name : leftOver) {
        EXPECT_TRUE(IsTemporaryName(name)) << name;
    }

    const std::vector<std::string> kept = {
        ".cginstall-AB3.tmp",     ".cginstall-Ab3dE9.tmp.bak",
        ".cginstall-Ab3d_9.tmp",  ".cginstall-Ab3dE9.TMP",
        "cginstall-Ab3dE9.tmp",   ".cginstall-Ab3dE9x.tmp",
        "x.cginstall-Ab3dE9.tmp", "a.dat",
    };
    for (const std::string& name : kept) {
        WriteFile(Dst(name), "keep");
    }
    WriteFile(Dst(".cginstall-Ab3dE9.tmp"), "ours");
    fs::create_directory(Dst(".cginstall-Dir000.tmp"));
    fs::create_symlink(Dst("a.dat"), Dst(".cginstall-Link00.tmp"));

    for (const bool hideTypes : {false, true}) {
        calls_.hideTypes = hideTypes;
        EXPECT_FALSE(fileSystem_.RemoveStaleTemporaries(tmp_.Path("dst")));
        std::vector<std::string> expected = kept;
        expected.push_back(".cginstall-Dir000.tmp");
        expected.push_back(".cginstall-Link00.tmp");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(tmp_.Path("dst")), expected);
        WriteFile(Dst(".cginstall-zZ09aQ.tmp"), "ours");
    }
    EXPECT_TRUE(fileSystem_.RemoveStaleTemporaries(Dst("missing")));
}

TEST_F(PosixFileSystemTest, ListEntriesTellsWhatEachVisibleEntryIs) {
    WriteFile(Src("file.txt"), "four");
    WriteFile(Src("NoDot"), "x");
    WriteFile(Src(".hidden"), "x");
    WriteFile(Dst("elsewhere.txt"), "x");
    fs::create_symlink(Src("file.txt"), Src("link.txt"));
    fs::create_symlink("link.txt", Src("linktolink.txt"));
    fs::create_symlink("../src/./file.txt", Src("roundabout.txt"));
    fs::create_symlink(Dst("elsewhere.txt"), Src("outside.txt"));
    fs::create_symlink("/proc/self/environ", Src("environ.txt"));
    fs::create_symlink(Src("gone"), Src("dangling.txt"));
    fs::create_symlink("loop.txt", Src("loop.txt"));
    fs::create_directory(Src("dir.txt"));
    fs::create_directory_symlink(Src("dir.txt"), Src("dirlink.txt"));
    ASSERT_EQ(::mkfifo(Src("fifo.txt").c_str(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = Src("sock.txt");
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);

    const std::vector<DirectoryEntry> expected = {
        {"NoDot", EntryKind::File, 1},           {"dangling.txt", EntryKind::Other},
        {"dir.txt", EntryKind::Directory},       {"dirlink.txt", EntryKind::Directory},
        {"environ.txt", EntryKind::LinkOutside}, {"fifo.txt", EntryKind::Other},
        {"file.txt", EntryKind::File, 4},        {"link.txt", EntryKind::File, 4},
        {"linktolink.txt", EntryKind::File, 4},  {"loop.txt", EntryKind::Other},
        {"outside.txt", EntryKind::LinkOutside}, {"roundabout.txt", EntryKind::File, 4},
        {"sock.txt", EntryKind::Other},
    };
    for (const bool hideTypes : {false, true}) {
        calls_.hideTypes = hideTypes;
        std::error_code error = std::make_error_code(std::errc::io_error);
        std::vector<DirectoryEntry> entries = fileSystem_.ListEntries(tmp_.Path("SRC"), error);
        EXPECT_FALSE(error);
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        EXPECT_EQ(entries, expected) << hideTypes;
    }
    ::close(sock);

    std::error_code error;
    EXPECT_TRUE(fileSystem_.ListEntries(Src("missing"), error).empty());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_TRUE(fileSystem_.ListEntries(Src("file.txt"), error).empty());
    EXPECT_EQ(error, std::errc::not_a_directory);
}

TEST_F(PosixFileSystemTest, DirectoryExistsForDirectoriesAndLinksToThem) {
    WriteFile(Src("file.txt"), "x");
    fs::create_directory_symlink(tmp_.Path("dst"), Src("dirlink"));
    for (const auto& [path, exists] :
         std::vector<std::pair<std::string, bool>>{{tmp_.Path("DST"), true},
                                                   {Src("dirlink"), true},
                                                   {Src("file.txt"), false},
                                                   {Src("missing"), false},
                                                   {"Q:\\", false}}) {
        EXPECT_EQ(fileSystem_.DirectoryExists(path), exists) << path;
    }
}

TEST_F(PosixFileSystemTest, OpenForReadingReadsBinaryAndSeeks) {
    const std::string data = RandomBytes(40000) + std::string("\0\r\n\x1a", 4);
    WriteFile(Src("Opponent2.dta"), data);
    std::error_code error = std::make_error_code(std::errc::io_error);
    std::unique_ptr<std::istream> in = fileSystem_.OpenForReading(Src("OPPONENT2.DTA"), error);
    ASSERT_TRUE(in);
    EXPECT_FALSE(error);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*in), {}), data);

    in->clear();
    in->seekg(0, std::ios::end);
    EXPECT_EQ(in->tellg(), static_cast<std::streamoff>(data.size()));
    in->seekg(128 * 3);
    char record[2] = {};
    in->read(record, 2);
    EXPECT_EQ(std::string(record, 2), data.substr(384, 2));
    EXPECT_EQ(in->tellg(), 386);
    in->seekg(20000, std::ios::cur);
    in->read(record, 2);
    EXPECT_EQ(std::string(record, 2), data.substr(20386, 2));
}

TEST_F(PosixFileSystemTest, OpenForReadingFailures) {
    fs::create_directory(Src("dir"));
    const struct {
        std::string path;
        std::errc expected;
    } cases[] = {
        {Src("missing"), std::errc::no_such_file_or_directory},
        {"Q:\\x", std::errc::no_such_file_or_directory},
        {Src("dir"), std::errc::is_a_directory},
    };
    for (const auto& one : cases) {
        std::error_code error;
        EXPECT_FALSE(fileSystem_.OpenForReading(one.path, error)) << one.path;
        EXPECT_EQ(error, one.expected) << one.path;
    }
}

TEST_F(PosixFileSystemTest, ReadErrorMakesTheStreamBad) {
    WriteFile(Src("a.dta"), RandomBytes(100000));
    calls_.read = {EIO, 50000};
    std::error_code error;
    std::unique_ptr<std::istream> in = fileSystem_.OpenForReading(Src("a.dta"), error);
    ASSERT_TRUE(in);
    std::string buffer(100000, '\0');
    in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    EXPECT_TRUE(in->bad());
    EXPECT_LT(in->gcount(), 100000);
}

// Writes straight to a descriptor, so another thread can wait for what was written.
class DescriptorBuffer : public std::streambuf {
  public:
    explicit DescriptorBuffer(int fd) : fd_(fd) {}

  protected:
    int_type overflow(int_type c) override {
        const char byte = static_cast<char>(c);
        return c == traits_type::eof() || ::write(fd_, &byte, 1) == 1 ? traits_type::not_eof(c)
                                                                      : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize size) override {
        return ::write(fd_, text, static_cast<std::size_t>(size));
    }

  private:
    int fd_;
};

std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

TEST_F(PosixFileSystemTest, AnInstallationWaitsForAnotherIntoTheSameGame) {
    fs::create_directories(tmp_.Path("pfx/drive_c/Games/Brasmoor"));
    const std::vector<std::string> before = Names(tmp_.Path("pfx/drive_c/Games/Brasmoor"));
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // The earlier installer: takes the lock, then runs until it is killed.
        PathMapper mapper(tmp_.Path("pfx"));
        PosixFileSystem fileSystem(mapper);
        const bool locked = !fileSystem.LockInstallationInto("C:\\Games\\Brasmoor", [] {});
        ::write(ready[1], locked ? "locked\n" : "failed\n", 7);
        char c = 0;
        ::read(hold[0], &c, 1);
        ::_exit(0);
    }
    ::close(hold[0]);
    ASSERT_EQ(ReadLine(ready[0]), "locked");

    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    DescriptorBuffer buffer(told[1]);
    std::ostream diagnostics(&buffer);
    auto fileSystem = std::make_unique<PosixFileSystem>(mapper_, calls_, diagnostics);
    std::error_code error = std::make_error_code(std::errc::io_error);
    std::thread later(
        [&] { error = fileSystem->LockInstallationInto("C:\\GAMES\\brasmoor\\", [] {}); });
    EXPECT_EQ(ReadLine(told[0]),
              "cginstall: another installation into C:\\GAMES\\brasmoor\\ is running; waiting "
              "for it to end");
    // However the earlier one ends, the kernel lets the lock go.
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    later.join();
    EXPECT_FALSE(error);
    EXPECT_EQ(Names(tmp_.Path("pfx/drive_c/Games/Brasmoor")), before);
    for (const int fd : {ready[0], ready[1], hold[1], told[0], told[1]}) {
        ::close(fd);
    }

    // Released with its file system; uncontended, it says nothing; a missing game
    // directory is an error.
    fileSystem.reset();
    std::ostringstream nothing;
    PosixFileSystem quiet(mapper_, calls_, nothing);
    EXPECT_FALSE(quiet.LockInstallationInto("C:\\Games\\Brasmoor", [] {}));
    EXPECT_EQ(quiet.LockInstallationInto("C:\\Games\\Moved", [] {}),
              std::errc::no_such_file_or_directory);
    EXPECT_EQ(nothing.str(), "");
}

// A game directory of the prefix, where an installation keeps the files it replaces.
class GameDirectoryWritesTest : public PosixFileSystemTest {
  protected:
    GameDirectoryWritesTest() { fs::create_directories(Host("Data")); }

    static std::string Game(std::string_view relative) {
        return "C:\\Games\\Brasmoor\\" + std::string(relative);
    }
    // Where a path of the game directory lies, "/" between its names.
    std::string Host(std::string_view relative) const {
        return tmp_.Path("pfx/dosdevices/c:/Games/Brasmoor/" + std::string(relative));
    }
    static std::pair<dev_t, ino_t> Identity(const std::string& hostPath) {
        struct stat info {};
        EXPECT_EQ(::stat(hostPath.c_str(), &info), 0) << hostPath;
        return {info.st_dev, info.st_ino};
    }
    void MakeKeptDirectory(PosixFileSystem& fileSystem) {
        for (const char* directory : {".cginstall", ".cginstall\\kept", ".cginstall\\kept\\ID",
                                      ".cginstall\\kept\\ID\\Data"}) {
            ASSERT_FALSE(fileSystem.CreateDirectory(Game(directory))) << directory;
        }
    }

    // A file system of its own, on system calls a case arms.
    struct Armed {
        explicit Armed(const std::string& prefix)
            : mapper(prefix, calls), fileSystem(mapper, calls) {}
        FaultySystemCalls calls;
        PathMapper mapper;
        PosixFileSystem fileSystem;
    };
};

// How an installation keeps the file it replaces: a second name, which the copy over the
// first (with its own second name for the replaced file, removed later) leaves alone.
TEST_F(GameDirectoryWritesTest, ALinkedFileKeepsItsContentThroughACopyOverTheOtherName) {
    WriteFile(Host("Data/Wave1.wav"), "previous");
    WriteFile(Src("wave1.wav"), "installed");
    MakeKeptDirectory(fileSystem_);
    EXPECT_FALSE(fileSystem_.LinkFile(Game("data\\WAVE1.WAV"),
                                      Game(".cginstall\\kept\\ID\\Data\\Wave1.wav")));
    const CopyResult copy = fileSystem_.CopyFile(Src("wave1.wav"), Game("Data\\wave1.wav"));
    EXPECT_FALSE(copy.error);
    EXPECT_TRUE(copy.replaced);
    ASSERT_FALSE(fileSystem_.FlushFileSystemOf(Game("")).error);

    EXPECT_EQ(demo::ReadFileBytes(Host("Data/Wave1.wav")), "installed");
    EXPECT_EQ(demo::ReadFileBytes(Host(".cginstall/kept/ID/Data/Wave1.wav")), "previous");
    EXPECT_EQ(Names(Host("Data")), std::vector<std::string>{"Wave1.wav"});
    EXPECT_EQ(Names(Host(".cginstall/kept/ID/Data")), std::vector<std::string>{"Wave1.wav"});

    // Found in any case, by this file system and by a fresh one, while listings of the
    // game directory leave the folder out.
    const Text kept = Game(".CGINSTALL\\Kept\\id\\DATA\\wave1.WAV");
    PathMapper freshMapper(tmp_.Path("pfx"), calls_);
    PosixFileSystem fresh(freshMapper, calls_);
    for (PosixFileSystem* fileSystem : {&fileSystem_, &fresh}) {
        EXPECT_EQ(fileSystem->ToHostPath(kept), Host(".cginstall/kept/ID/Data/Wave1.wav"));
        std::error_code error;
        const std::unique_ptr<std::istream> stream = fileSystem->OpenForReading(kept, error);
        ASSERT_TRUE(stream) << error.message();
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*stream), {}), "previous");
        const std::vector<DirectoryEntry> entries = fileSystem->ListEntries(Game(""), error);
        ASSERT_FALSE(error);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, "Data");
    }
}

TEST_F(GameDirectoryWritesTest, LinkRefusals) {
    WriteFile(Host("Data/a.wav"), "a");
    WriteFile(Host("Data/Taken.wav"), "taken");
    fs::create_directory(Host("Data/Dir"));
    const struct {
        const char* existing;
        const char* newName;
        std::errc expected;
    } cases[] = {
        {"Data\\a.wav", "Data\\Taken.wav", std::errc::file_exists},
        {"Data\\a.wav", "Data\\TAKEN.WAV", std::errc::file_exists},
        {"Data\\a.wav", "data\\dir", std::errc::file_exists},
        {"Data\\a.wav", "Data\\A.WAV", std::errc::file_exists},
        {"Data\\missing.wav", "Data\\b.wav", std::errc::no_such_file_or_directory},
        {"Data\\a.wav", "Missing\\b.wav", std::errc::no_such_file_or_directory},
        {"Data\\Dir", "Data\\b.wav", std::errc::is_a_directory},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(fileSystem_.LinkFile(Game(one.existing), Game(one.newName)), one.expected)
            << one.existing << " " << one.newName;
    }
    EXPECT_EQ(fileSystem_.LinkFile("Q:\\a.wav", Game("Data\\b.wav")),
              std::errc::no_such_file_or_directory);

    // vfat and exFAT have no links, nor have some FUSE file systems.
    for (const auto& [error, expected] :
         {std::pair{EPERM, std::make_error_code(std::errc::operation_not_supported)},
          {EOPNOTSUPP, std::make_error_code(std::errc::operation_not_supported)},
          {EXDEV, Errno(EXDEV)},
          {ENOSPC, Errno(ENOSPC)}}) {
        Armed armed(tmp_.Path("pfx"));
        armed.calls.link.error = error;
        EXPECT_EQ(armed.fileSystem.LinkFile(Game("Data\\a.wav"), Game("Data\\b.wav")), expected)
            << error;
    }
    EXPECT_EQ(Names(Host("Data")), (std::vector<std::string>{"Dir", "Taken.wav", "a.wav"}));
    EXPECT_EQ(demo::ReadFileBytes(Host("Data/Taken.wav")), "taken");
}

TEST_F(GameDirectoryWritesTest, MoveReplacesTheTargetByRenameAndPutsBothDirectoriesOnTheDisk) {
    MakeKeptDirectory(fileSystem_);
    ASSERT_FALSE(fileSystem_.WriteFile(Game(".cginstall\\kept\\ID\\Data\\Wave1.wav"), "previous"));
    WriteFile(Host("Data/Wave1.wav"), "installed");
    const auto moved = Identity(Host(".cginstall/kept/ID/Data/Wave1.wav"));

    EXPECT_FALSE(fileSystem_.MoveFile(Game(".cginstall\\kept\\ID\\Data\\WAVE1.WAV"),
                                      Game("data\\wave1.wav")));
    // The file itself took the name: no reader saw a part of it.
    EXPECT_EQ(Identity(Host("Data/Wave1.wav")), moved);
    EXPECT_EQ(demo::ReadFileBytes(Host("Data/Wave1.wav")), "previous");
    EXPECT_EQ(Names(Host("Data")), std::vector<std::string>{"Wave1.wav"});
    EXPECT_TRUE(Names(Host(".cginstall/kept/ID/Data")).empty());
    EXPECT_TRUE(calls_.fsynced.contains(Identity(Host("Data"))));
    EXPECT_TRUE(calls_.fsynced.contains(Identity(Host(".cginstall/kept/ID/Data"))));
    EXPECT_FALSE(fileSystem_.FileExists(Game(".cginstall\\kept\\ID\\Data\\wave1.wav")));

    // To a new name, and back, found in other case after each.
    EXPECT_FALSE(fileSystem_.MoveFile(Game("Data\\wave1.wav"), Game(".cginstall\\Moved.wav")));
    EXPECT_TRUE(fileSystem_.FileExists(Game(".CGINSTALL\\moved.WAV")));
    EXPECT_FALSE(fileSystem_.FileExists(Game("DATA\\WAVE1.WAV")));
    EXPECT_FALSE(fileSystem_.MoveFile(Game(".cginstall\\MOVED.wav"), Game("Data\\Back.wav")));
    EXPECT_EQ(fileSystem_.ToHostPath(Game("data\\back.WAV")), Host("Data/Back.wav"));
    EXPECT_EQ(Names(Host(".cginstall")), std::vector<std::string>{"kept"});
}

// Before the game file is replaced, its kept copy is a second name of the same file: a
// rename between them would do nothing, and leave both.
TEST_F(GameDirectoryWritesTest, MovingASecondNameOverTheFirstLeavesOneName) {
    MakeKeptDirectory(fileSystem_);
    WriteFile(Host("Data/Wave1.wav"), "previous");
    ASSERT_FALSE(fileSystem_.LinkFile(Game("Data\\Wave1.wav"),
                                      Game(".cginstall\\kept\\ID\\Data\\Wave1.wav")));
    EXPECT_FALSE(fileSystem_.MoveFile(Game(".cginstall\\kept\\ID\\Data\\Wave1.wav"),
                                      Game("Data\\Wave1.wav")));
    EXPECT_EQ(demo::ReadFileBytes(Host("Data/Wave1.wav")), "previous");
    EXPECT_TRUE(Names(Host(".cginstall/kept/ID/Data")).empty());

    // One name reached two ways is no second name: it stays.
    EXPECT_FALSE(fileSystem_.MoveFile(Host("Data/Wave1.wav"), Game("DATA\\wave1.wav")));
    EXPECT_EQ(demo::ReadFileBytes(Host("Data/Wave1.wav")), "previous");
}

TEST_F(GameDirectoryWritesTest, MoveRefusals) {
    WriteFile(Host("Data/a.wav"), "a");
    fs::create_directory(Host("Data/Dir"));
    const struct {
        std::string from;
        std::string to;
        std::errc expected;
    } cases[] = {
        {Game("Data\\missing.wav"), Game("Data\\b.wav"), std::errc::no_such_file_or_directory},
        {Game("Data\\a.wav"), Game("Missing\\b.wav"), std::errc::no_such_file_or_directory},
        {Game("Data\\a.wav"), Game("Data\\DIR"), std::errc::is_a_directory},
        {Game("Data\\Dir"), Game("Data\\b.wav"), std::errc::is_a_directory},
        {Game("Data\\a.wav"), "C:\\", std::errc::is_a_directory},
        {"C:", Game("Data\\b.wav"), std::errc::is_a_directory},
        {"Q:\\a.wav", Game("Data\\b.wav"), std::errc::no_such_file_or_directory},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(fileSystem_.MoveFile(one.from, one.to), one.expected)
            << one.from << " " << one.to;
    }
    EXPECT_TRUE(fs::is_symlink(tmp_.Path("pfx/dosdevices/c:")));

    Armed refused(tmp_.Path("pfx"));
    refused.calls.rename.error = EXDEV;
    EXPECT_EQ(refused.fileSystem.MoveFile(Game("Data\\a.wav"), Game("Data\\b.wav")), Errno(EXDEV));
    EXPECT_EQ(Names(Host("Data")), (std::vector<std::string>{"Dir", "a.wav"}));

    // Moved, but the new name may not be on the disk.
    Armed unsynced(tmp_.Path("pfx"));
    unsynced.calls.fsync.error = EIO;
    EXPECT_EQ(unsynced.fileSystem.MoveFile(Game("Data\\a.wav"), Game("Data\\b.wav")), Errno(EIO));
}

TEST_F(GameDirectoryWritesTest, RemovalsOfFilesAndEmptyDirectories) {
    MakeKeptDirectory(fileSystem_);
    ASSERT_FALSE(fileSystem_.WriteFile(Game(".cginstall\\kept\\ID\\Data\\Wave1.wav"), "previous"));
    EXPECT_EQ(fileSystem_.RemoveDirectory(Game(".cginstall\\kept\\ID\\Data")),
              std::errc::directory_not_empty);
    EXPECT_EQ(fileSystem_.RemoveFile(Game(".cginstall\\kept\\ID\\Data")),
              std::errc::is_a_directory);
    EXPECT_FALSE(fileSystem_.RemoveFile(Game(".CGINSTALL\\KEPT\\id\\data\\WAVE1.wav")));
    EXPECT_TRUE(calls_.fsynced.contains(Identity(Host(".cginstall/kept/ID/Data"))));
    EXPECT_EQ(fileSystem_.RemoveFile(Game(".cginstall\\kept\\ID\\Data\\Wave1.wav")),
              std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fileSystem_.RemoveDirectory(Game(".cginstall\\KEPT\\id\\DATA")));
    EXPECT_TRUE(calls_.fsynced.contains(Identity(Host(".cginstall/kept/ID"))));
    EXPECT_FALSE(fileSystem_.RemoveDirectory(Game(".cginstall\\kept\\id")));
    EXPECT_EQ(fileSystem_.RemoveDirectory(Game(".cginstall\\kept\\ID")),
              std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fileSystem_.DirectoryExists(Game(".cginstall\\kept\\ID")));
    EXPECT_TRUE(Names(Host(".cginstall/kept")).empty());

    // Never a drive's link.
    EXPECT_EQ(fileSystem_.RemoveFile("C:\\"), std::errc::is_a_directory);
    EXPECT_TRUE(fileSystem_.RemoveDirectory("C:"));
    EXPECT_TRUE(fs::is_symlink(tmp_.Path("pfx/dosdevices/c:")));

    // POSIX lets rmdir say EEXIST for a directory with entries.
    WriteFile(Host("Data/a.wav"), "a");
    for (const auto& [error, expected] :
         {std::pair{EEXIST, std::make_error_code(std::errc::directory_not_empty)},
          {EBUSY, Errno(EBUSY)}}) {
        Armed armed(tmp_.Path("pfx"));
        armed.calls.rmdir.error = error;
        EXPECT_EQ(armed.fileSystem.RemoveDirectory(Game(".cginstall\\kept")), expected) << error;
    }
    Armed unsynced(tmp_.Path("pfx"));
    unsynced.calls.fsync.error = EIO;
    EXPECT_EQ(unsynced.fileSystem.RemoveFile(Game("Data\\a.wav")), Errno(EIO));
    EXPECT_EQ(unsynced.fileSystem.RemoveDirectory(Game(".cginstall\\kept")), Errno(EIO));
}

// A name removed is forgotten, so that the next one made in another case is spelled as
// asked, not as the name that was there.
TEST_F(GameDirectoryWritesTest, NamesMadeAfterARemovalAreSpelledAsAsked) {
    MakeKeptDirectory(fileSystem_);
    ASSERT_FALSE(fileSystem_.WriteFile(Game("Data\\Record.txt"), "one"));
    ASSERT_FALSE(fileSystem_.RemoveFile(Game("Data\\record.TXT")));
    ASSERT_FALSE(fileSystem_.WriteFile(Game("Data\\RECORD.txt"), "two"));
    EXPECT_EQ(Names(Host("Data")), std::vector<std::string>{"RECORD.txt"});

    ASSERT_FALSE(fileSystem_.MoveFile(Game("Data\\record.txt"), Game("Data\\Aside.txt")));
    ASSERT_FALSE(fileSystem_.LinkFile(Game("Data\\aside.txt"), Game("Data\\record.TXT")));
    EXPECT_EQ(Names(Host("Data")), (std::vector<std::string>{"Aside.txt", "record.TXT"}));

    ASSERT_FALSE(fileSystem_.RemoveDirectory(Game(".cginstall\\kept\\ID\\Data")));
    ASSERT_FALSE(fileSystem_.RemoveDirectory(Game(".cginstall\\kept\\ID")));
    ASSERT_FALSE(fileSystem_.CreateDirectory(Game(".cginstall\\kept\\id")));
    ASSERT_FALSE(fileSystem_.WriteFile(Game(".cginstall\\KEPT\\ID\\File.txt"), "kept"));
    EXPECT_EQ(Names(Host(".cginstall/kept")), std::vector<std::string>{"id"});
    EXPECT_EQ(demo::ReadFileBytes(Host(".cginstall/kept/id/File.txt")), "kept");
}

TEST_F(GameDirectoryWritesTest, WriteFilePutsNameAndDataOnTheDisk) {
    WriteFile(Host("Data/Record.txt"), "previous");
    const std::string bytes("line\0\r\n", 7);
    EXPECT_FALSE(fileSystem_.WriteFile(Game("DATA\\record.TXT"), bytes));
    EXPECT_EQ(demo::ReadFileBytes(Host("Data/Record.txt")), bytes);
    EXPECT_TRUE(calls_.fsynced.contains(Identity(Host("Data/Record.txt"))));
    EXPECT_TRUE(calls_.fsynced.contains(Identity(Host("Data"))));
    EXPECT_FALSE(fileSystem_.WriteFile(Game("Data\\New.txt"), ""));
    EXPECT_EQ(fileSystem_.ToHostPath(Game("data\\NEW.TXT")), Host("Data/New.txt"));
    EXPECT_EQ(demo::ReadFileBytes(Host("Data/New.txt")), "");
    EXPECT_EQ(Names(Host("Data")), (std::vector<std::string>{"New.txt", "Record.txt"}));
}

TEST_F(GameDirectoryWritesTest, AFailedWriteFileLeavesThePreviousFileAndNoTemporary) {
    WriteFile(Host("Data/Record.txt"), "previous");
    fs::create_directory(Host("Data/Dir"));
    const struct {
        const char* name;
        std::function<void(FaultySystemCalls&)> arm;
        int expected;
    } cases[] = {
        {"no space", [](FaultySystemCalls& c) { c.write.error = ENOSPC; }, ENOSPC},
        {"no space, named temporary",
         [](FaultySystemCalls& c) {
             c.createUnnamed.error = EOPNOTSUPP;
             c.write = {ENOSPC, 3};
         },
         ENOSPC},
        {"fsync fails", [](FaultySystemCalls& c) { c.fsync.error = EIO; }, EIO},
        {"close fails", [](FaultySystemCalls& c) { c.close.error = EIO; }, EIO},
        {"no temporary name", [](FaultySystemCalls& c) { c.linkOpenFile.error = ENOSPC; }, ENOSPC},
        {"rename refused", [](FaultySystemCalls& c) { c.rename.error = EBUSY; }, EBUSY},
        {"creation refused", [](FaultySystemCalls& c) { c.create.error = EACCES; }, EACCES},
    };
    for (const auto& one : cases) {
        Armed armed(tmp_.Path("pfx"));
        one.arm(armed.calls);
        EXPECT_EQ(armed.fileSystem.WriteFile(Game("Data\\Record.txt"), "new record"),
                  Errno(one.expected))
            << one.name;
        EXPECT_EQ(demo::ReadFileBytes(Host("Data/Record.txt")), "previous") << one.name;
        EXPECT_EQ(Names(Host("Data")), (std::vector<std::string>{"Dir", "Record.txt"})) << one.name;
    }
    EXPECT_EQ(fileSystem_.WriteFile(Game("Data\\DIR"), "x"), std::errc::is_a_directory);
    EXPECT_EQ(fileSystem_.WriteFile(Game("Missing\\Record.txt"), "x"),
              std::errc::no_such_file_or_directory);
    EXPECT_EQ(fileSystem_.WriteFile("C:", "x"), std::errc::is_a_directory);
    EXPECT_EQ(Names(Host("Data")), (std::vector<std::string>{"Dir", "Record.txt"}));
    EXPECT_TRUE(Names(Host("Data/Dir")).empty());
}

// Kept copies are made and put back while other files are copied.
TEST_F(GameDirectoryWritesTest, LinksAndMovesBesideCopies) {
    constexpr int kFiles = 24;
    MakeKeptDirectory(fileSystem_);
    WriteFile(Src("new.wav"), "installed");
    for (int i = 0; i < kFiles; ++i) {
        WriteFile(Host("Data/Wave" + std::to_string(i) + ".wav"), "previous");
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < kFiles; ++i) {
        threads.emplace_back([this, i] {
            const std::string name = "Wave" + std::to_string(i) + ".wav";
            const Text game = Game("DATA\\" + name);
            const Text kept = Game(".cginstall\\kept\\ID\\data\\" + name);
            EXPECT_FALSE(fileSystem_.LinkFile(game, kept));
            EXPECT_FALSE(fileSystem_.CopyFile(Src("new.wav"), game).error);
            if (i % 2 == 0) {
                EXPECT_FALSE(fileSystem_.MoveFile(kept, game));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_FALSE(fileSystem_.FlushFileSystemOf(Game("")).error);
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "Wave" + std::to_string(i) + ".wav";
        EXPECT_EQ(demo::ReadFileBytes(Host("Data/" + name)), i % 2 == 0 ? "previous" : "installed");
        EXPECT_EQ(fs::exists(Host(".cginstall/kept/ID/Data/" + name)), i % 2 != 0) << name;
    }
    EXPECT_EQ(Names(Host("Data")).size(), std::size_t{kFiles});
}

}  // namespace
}  // namespace cg::testing
