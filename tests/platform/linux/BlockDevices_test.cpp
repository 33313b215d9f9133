#include "platform/linux/BlockDevices.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/platform/linux/HostTempDirectory.h"

namespace cg::testing {
namespace {

namespace fs = std::filesystem;

// A sysfs as the kernel lays it out: /sys/dev/block/MAJ:MIN links into the device tree,
// where a partition is a directory inside its disk and only the disk has a queue.
class SysfsTree {
  public:
    SysfsTree() { fs::create_directories(root_.Path("dev/block")); }

    void AddDisk(const std::string& node, const std::string& name,
                 std::optional<std::string> rotational) {
        const fs::path disk = root_.Path("devices/virtual/block/" + name);
        fs::create_directories(disk / "queue");
        if (rotational) {
            std::ofstream(disk / "queue/rotational") << *rotational;
        }
        fs::create_directory_symlink("../../devices/virtual/block/" + name,
                                     root_.Path("dev/block/" + node));
    }

    void AddPartition(const std::string& node, const std::string& disk, const std::string& name) {
        fs::create_directories(root_.Path("devices/virtual/block/" + disk + "/" + name));
        fs::create_directory_symlink("../../devices/virtual/block/" + disk + "/" + name,
                                     root_.Path("dev/block/" + node));
    }

    const std::string& Root() const { return root_.Path(); }

  private:
    HostTempDirectory root_;
};

TEST(BlockDevices, TellsARotatingDiskByItsOwnQueueOrItsDisksQueue) {
    SysfsTree sys;
    sys.AddDisk("8:0", "sda", "1\n");
    sys.AddPartition("8:1", "sda", "sda1");
    sys.AddDisk("259:0", "nvme0n1", "0\n");
    sys.AddPartition("259:1", "nvme0n1", "nvme0n1p1");
    sys.AddDisk("253:0", "dm-0", "1\n");
    sys.AddDisk("7:0", "loop0", std::nullopt);

    const struct {
        unsigned major;
        unsigned minor;
        bool rotating;
    } cases[] = {
        {8, 0, true},
        {8, 1, true},
        {259, 0, false},
        {259, 1, false},
        {253, 0, true},
        // No queue to read, no such device, or no block device at all (tmpfs, NFS).
        {7, 0, false},
        {8, 7, false},
        {0, 42, false},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(
            IsRotatingDevice(SystemCalls::Default(), makedev(one.major, one.minor), sys.Root()),
            one.rotating)
            << one.major << ":" << one.minor;
    }
}

}  // namespace
}  // namespace cg::testing
