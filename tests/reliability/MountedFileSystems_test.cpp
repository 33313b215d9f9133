// Installations onto file systems that behave unlike a local disk, mounted for the test
// (root only).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/DiskInstallation.h"
#include "tests/reliability/Mounts.h"
#include "tests/reliability/PackFiles.h"
#include "tests/reliability/TreeFiles.h"
#include "tests/support/FaultySystemCalls.h"

namespace cg::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = std::size_t{1} << 20;

class MountedFileSystems : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "mounting needs root";
        }
    }

    // Writes every pack file with `size` bytes of the given seed.
    void WritePack(std::size_t size, unsigned seed) {
        for (const auto& file : kGroupTwoFiles) {
            WriteBytes(installation_.Pack() / file.name, PatternBytes(size, seed++));
            ::chmod((installation_.Pack() / file.name).c_str(), 0777);
        }
    }

    void ExpectThePackInstalled() const {
        for (const auto& file : kGroupTwoFiles) {
            const fs::path target = installation_.Game() / file.target;
            EXPECT_TRUE(fs::exists(target) &&
                        ReadBytes(target) == ReadBytes(installation_.Pack() / file.name))
                << file.target;
        }
        EXPECT_EQ(TemporariesUnder(installation_.Game()), std::vector<std::string>{});
    }

    // The game's tree moved onto a fresh tmpfs at the game directory.
    void MoveGameOntoTmpfs(const std::string& size) {
        const fs::path saved = installation_.Root() / "game-before";
        fs::rename(installation_.Game(), saved);
        fs::create_directory(installation_.Game());
        mounts_.push_back(Mount::Tmpfs(installation_.Game(), size));
        ASSERT_TRUE(mounts_.back().Mounted()) << "could not mount on " << installation_.Game();
        fs::copy(saved, installation_.Game(), fs::copy_options::recursive);
    }

    testing::FaultySystemCalls calls_;
    DiskInstallation installation_{calls_};
    std::vector<Mount> mounts_;
};

// FAT, exFAT and many FUSE and network mounts refuse mode changes; cp copies there.
TEST_F(MountedFileSystems, AFileSystemThatRefusesModeChangesTakesTheCopies) {
    if (std::system("command -v bindfs >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "bindfs is not installed";
    }
    // A view of the game's tree over itself.
    mounts_.push_back(Mount::Bindfs(installation_.Game(), "--chmod-deny"));
    ASSERT_TRUE(mounts_.back().Mounted()) << "bindfs could not mount";
    WritePack(1000, 1);
    EXPECT_EQ(installation_.Run(), 0) << installation_.MessageText();
    ExpectThePackInstalled();
    // The pack came off a FAT stick (every file 0777); umask 022 is the common one.
    struct stat info {};
    ASSERT_EQ(::stat((installation_.Game() / "Wave/Theme.wav").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0002, 0u) << "world-writable";
}

// Replaced files are removed in the background; when the disk runs full, the copy waits
// for them, so that a re-install needs no more room than cp and mv.
TEST_F(MountedFileSystems, AReinstallOntoANearlyFullDiskNeedsNoMoreRoomThanCpAndMv) {
    const std::size_t size = 4 * kMiB;
    // The game's own tree, all the pack once, and room for one more file.
    MoveGameOntoTmpfs(std::to_string((std::size(kGroupTwoFiles) + 1) * size + kMiB));
    WritePack(size, 1);
    ASSERT_EQ(installation_.Run(), 0) << installation_.MessageText();
    ExpectThePackInstalled();

    // A slow device: each removal of a replaced file takes a while.
    calls_.beforeUnlink = [] { std::this_thread::sleep_for(std::chrono::milliseconds(40)); };
    WritePack(size, 100);
    EXPECT_EQ(installation_.Run(), 0) << installation_.MessageText();
    calls_.beforeUnlink = nullptr;
    ExpectThePackInstalled();
}

}  // namespace
}  // namespace cg::testing
