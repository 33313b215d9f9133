#include "platform/linux/BlockDevices.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

namespace cg {

namespace {

// The first byte of a sysfs flag file: '1', '0', or nothing when it cannot be read.
char FlagAt(SystemCalls& calls, const std::string& path) {
    const int fd = calls.Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) {
        return 0;
    }
    char flag = 0;
    if (calls.Read(fd, &flag, 1) != 1) {
        flag = 0;
    }
    calls.Close(fd);
    return flag;
}

}  // namespace

bool IsRotatingDevice(SystemCalls& calls, dev_t device, const std::string& sysRoot) {
    const std::string node = sysRoot + "/dev/block/" + std::to_string(major(device)) + ":" +
                             std::to_string(minor(device));
    // A partition has no queue of its own: its disk, one level up, has.
    for (const char* queue : {"/queue/rotational", "/../queue/rotational"}) {
        if (const char flag = FlagAt(calls, node + queue); flag != 0) {
            return flag == '1';
        }
    }
    return false;
}

}  // namespace cg
