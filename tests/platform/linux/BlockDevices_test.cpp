#include "platform/linux/BlockDevices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/HostTempDirectory.h"

namespace cg::testing {
namespace {

namespace fs = std::filesystem;

// A sysfs as the kernel lays it out: /sys/dev/block/MAJ:MIN links into the device tree,
// where a partition is a directory inside its disk and only the disk has a queue, and a
// disk's device links to the bus it hangs on.
class SysfsTree {
  public:
    SysfsTree() { fs::create_directories(root_.Path("dev/block")); }

    // What the disk's device says it is: its bus, and for a SCSI or ATA disk the vendor
    // and model it reports.
    struct Device {
        std::string bus;
        std::string vendor;
        std::string model;
    };

    void AddDisk(const std::string& node, const std::string& name,
                 std::optional<std::string> rotational,
                 const std::optional<Device>& device = std::nullopt) {
        const fs::path disk = root_.Path("devices/virtual/block/" + name);
        fs::create_directories(disk / "queue");
        if (rotational) {
            std::ofstream(disk / "queue/rotational") << *rotational;
        }
        if (device) {
            const fs::path bus = root_.Path("bus/" + device->bus);
            const fs::path own = root_.Path("devices/" + name + "-device");
            fs::create_directories(bus);
            fs::create_directories(own);
            fs::create_directory_symlink(bus, own / "subsystem");
            std::ofstream(own / "vendor") << device->vendor << "\n";
            std::ofstream(own / "model") << device->model << "\n";
            fs::create_directory_symlink(own, disk / "device");
        }
        fs::create_directory_symlink("../../devices/virtual/block/" + name,
                                     root_.Path("dev/block/" + node));
    }

    void AddPartition(const std::string& node, const std::string& disk, const std::string& name) {
        fs::create_directories(root_.Path("devices/virtual/block/" + disk + "/" + name));
        fs::create_directory_symlink("../../devices/virtual/block/" + disk + "/" + name,
                                     root_.Path("dev/block/" + node));
    }

    // A device made of others (device mapper, md): its slaves, each a disk or a partition
    // as a path under the block devices ("vda/vda1").
    void AddStack(const std::string& node, const std::string& name, const std::string& rotational,
                  const std::vector<std::string>& slaves) {
        AddDisk(node, name, rotational);
        const fs::path slavesDir = root_.Path("devices/virtual/block/" + name + "/slaves");
        fs::create_directories(slavesDir);
        for (const std::string& slave : slaves) {
            fs::create_directory_symlink(root_.Path("devices/virtual/block/" + slave),
                                         slavesDir / fs::path(slave).filename());
        }
    }

    // A loop device over a file.
    void AddLoop(const std::string& node, const std::string& name, const std::string& rotational,
                 const std::string& backingFile) {
        AddDisk(node, name, rotational);
        const fs::path loop = root_.Path("devices/virtual/block/" + name + "/loop");
        fs::create_directories(loop);
        std::ofstream(loop / "backing_file") << backingFile << "\n";
    }

    const std::string& Root() const { return root_.Path(); }

  private:
    HostTempDirectory root_;
};

TEST(BlockDevices, TellsARotatingDiskByItsOwnQueueOrItsDisksQueue) {
    SysfsTree sys;
    sys.AddDisk("8:0", "sda", "1\n", SysfsTree::Device{"scsi", "ATA", "WDC WD40EFRX-68N"});
    sys.AddPartition("8:1", "sda", "sda1");
    sys.AddDisk("259:0", "nvme0n1", "0\n");
    sys.AddPartition("259:1", "nvme0n1", "nvme0n1p1");
    sys.AddDisk("253:0", "dm-0", "1\n");
    sys.AddDisk("7:0", "loop0", std::nullopt);
    // Virtual disks call themselves rotating whatever stands behind them.
    sys.AddDisk("254:0", "vda", "1\n", SysfsTree::Device{"virtio", "", ""});
    sys.AddPartition("254:1", "vda", "vda1");
    sys.AddDisk("202:0", "xvda", "1\n");
    sys.AddDisk("8:16", "sdb", "1\n", SysfsTree::Device{"scsi", "QEMU", "QEMU HARDDISK"});
    sys.AddDisk("8:32", "sdc", "1\n", SysfsTree::Device{"scsi", "VMware", "Virtual disk"});
    sys.AddDisk("8:48", "sdd", "1\n", SysfsTree::Device{"scsi", "ATA", "VBOX HARDDISK"});
    sys.AddDisk("8:64", "sde", "1\n", SysfsTree::Device{"scsi", "Msft", "Virtual Disk"});
    // Devices made of others turn when one of those does.
    sys.AddStack("253:1", "dm-1", "1\n", {"vda/vda1"});
    sys.AddStack("253:2", "dm-2", "1\n", {"vda/vda1", "sda/sda1"});
    sys.AddStack("9:0", "md0", "0\n", {"nvme0n1/nvme0n1p1"});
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
        {254, 0, false},
        {254, 1, false},
        {202, 0, false},
        {8, 16, false},
        {8, 32, false},
        {8, 48, false},
        {8, 64, false},
        {253, 1, false},
        {253, 2, true},
        {9, 0, false},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(
            IsRotatingDevice(SystemCalls::Default(), makedev(one.major, one.minor), sys.Root()),
            one.rotating)
            << one.major << ":" << one.minor;
    }

    // A loop device turns when the disk under its file does: here the disk of a temporary
    // directory, which the tree makes a rotating one.
    SysfsTree loops;
    HostTempDirectory files;
    struct stat filesInfo {};
    ASSERT_EQ(::stat(files.Path().c_str(), &filesInfo), 0);
    loops.AddDisk(
        std::to_string(major(filesInfo.st_dev)) + ":" + std::to_string(minor(filesInfo.st_dev)),
        "sda", "1\n", SysfsTree::Device{"scsi", "ATA", "ST4000DM004"});
    demo::WriteFileBytes(files.Path("image"), "image");
    loops.AddLoop("7:1", "loop1", "1\n", files.Path("image"));
    loops.AddLoop("7:2", "loop2", "1\n", files.Path("gone"));
    EXPECT_TRUE(IsRotatingDevice(SystemCalls::Default(), makedev(7, 1), loops.Root()));
    EXPECT_FALSE(IsRotatingDevice(SystemCalls::Default(), makedev(7, 2), loops.Root()));
}

}  // namespace
}  // namespace cg::testing
