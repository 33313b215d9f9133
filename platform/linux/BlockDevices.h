#pragma once

#include <sys/types.h>

#include <string>

#include "platform/linux/SystemCalls.h"

namespace cg {

// Whether the block device of a file system (a st_dev) turns, as the kernel tells in the
// device's queue/rotational, or in that of the disk a partition lies on. A virtual disk
// (virtio, Xen, a disk a hypervisor emulates) says 1 whatever the host keeps it on, so it
// counts as not turning; a device made of others (device mapper, md, a loop device's
// file) turns when one of those does. False for a file system without a block device of
// its own (tmpfs, NFS, FUSE, btrfs) and whenever it cannot be read. sysRoot is where sysfs
// is mounted.
bool IsRotatingDevice(SystemCalls& calls, dev_t device, const std::string& sysRoot = "/sys");

}  // namespace cg
