#pragma once

#include <sys/types.h>

#include <string>

#include "platform/linux/SystemCalls.h"

namespace cg {

// Whether the block device of a file system (a st_dev) turns, as the kernel tells in the
// device's queue/rotational, or in that of the disk a partition lies on. False for a file
// system without a block device of its own (tmpfs, NFS, FUSE, btrfs) and whenever it
// cannot be read. sysRoot is where sysfs is mounted.
bool IsRotatingDevice(SystemCalls& calls, dev_t device, const std::string& sysRoot = "/sys");

}  // namespace cg
