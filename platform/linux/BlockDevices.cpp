#include "platform/linux/BlockDevices.h"

#include <sys/sysmacros.h>

#include <cstddef>

#include "platform/linux/SmallFile.h"

namespace cg {

namespace {

// sysfs gives each attribute file the size of a page, 64 KiB at the most.
constexpr std::size_t kAttributeSize = 64 * 1024;

}  // namespace

bool IsRotatingDevice(SystemCalls& calls, dev_t device, const std::string& sysRoot) {
    const std::string node = sysRoot + "/dev/block/" + std::to_string(major(device)) + ":" +
                             std::to_string(minor(device));
    // A partition has no queue of its own: its disk, one level up, has.
    for (const char* queue : {"/queue/rotational", "/../queue/rotational"}) {
        if (const auto flag = ReadSmallFile(calls, node + queue, kAttributeSize);
            flag && !flag->empty()) {
            return flag->front() == '1';
        }
    }
    return false;
}

}  // namespace cg
