#include "platform/linux/BlockDevices.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/linux/SmallFile.h"

namespace cg {

namespace {

// sysfs gives each attribute file the size of a page, 64 KiB at the most.
constexpr std::size_t kAttributeSize = 64 * 1024;

// Devices stacked deeper than this (a loop on a mapper on a loop ...) are taken as they
// say they are.
constexpr int kMostLayers = 8;

std::optional<std::string> Attribute(SystemCalls& calls, const std::string& path) {
    std::optional<std::string> text = ReadSmallFile(calls, path, kAttributeSize);
    if (text) {
        while (!text->empty() && std::isspace(static_cast<unsigned char>(text->back()))) {
            text->pop_back();
        }
    }
    return text;
}

std::string LastComponent(SystemCalls& calls, const std::string& path) {
    std::string resolved;
    if (calls.RealPath(path.c_str(), resolved) != 0) {
        return {};
    }
    return resolved.substr(resolved.rfind('/') + 1);
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// A disk a hypervisor gives: its queue says rotating whatever the host keeps it on. A
// paravirtual disk (virtio-blk, Xen), or an emulated one that names its maker.
bool IsVirtualDisk(SystemCalls& calls, const std::string& disk) {
    const std::string name = LastComponent(calls, disk);
    const std::string bus = LastComponent(calls, disk + "/device/subsystem");
    if (name.starts_with("vd") || name.starts_with("xvd") || bus == "virtio" || bus == "xen") {
        return true;
    }
    const std::string identity = Upper(Attribute(calls, disk + "/device/vendor").value_or("") +
                                       " " + Attribute(calls, disk + "/device/model").value_or(""));
    constexpr std::array<std::string_view, 4> kEmulated = {"QEMU", "VBOX", "VMWARE", "VIRTUAL"};
    return std::any_of(kEmulated.begin(), kEmulated.end(), [&](std::string_view maker) {
        return identity.find(maker) != std::string::npos;
    });
}

// The directory of the device of a file system (a st_dev) in sysfs.
std::string DeviceNode(const std::string& sysRoot, dev_t device) {
    return sysRoot + "/dev/block/" + std::to_string(major(device)) + ":" +
           std::to_string(minor(device));
}

bool IsRotating(SystemCalls& calls, const std::string& node, const std::string& sysRoot, int layer);

bool IsRotatingFile(SystemCalls& calls, const std::string& path, const std::string& sysRoot,
                    int layer) {
    struct stat info {};
    return calls.Stat(path.c_str(), &info) == 0 &&
           IsRotating(calls, DeviceNode(sysRoot, info.st_dev), sysRoot, layer + 1);
}

// node: a block device's directory in sysfs, a disk's or a partition's.
bool IsRotating(SystemCalls& calls, const std::string& node, const std::string& sysRoot,
                int layer) {
    // A partition has no queue of its own: its disk, one level up, has.
    std::string disk = node;
    std::optional<std::string> flag = Attribute(calls, disk + "/queue/rotational");
    if (!flag || flag->empty()) {
        disk = node + "/..";
        flag = Attribute(calls, disk + "/queue/rotational");
    }
    if (!flag || flag->empty() || flag->front() != '1') {
        return false;
    }
    if (layer >= kMostLayers) {
        return true;
    }
    // A device made of others (device mapper, md) takes its flag from them.
    std::vector<SystemCalls::Entry> slaves;
    if (calls.ReadDirectory((disk + "/slaves").c_str(), slaves) == 0 && !slaves.empty()) {
        return std::any_of(slaves.begin(), slaves.end(), [&](const SystemCalls::Entry& slave) {
            return IsRotating(calls, disk + "/slaves/" + slave.name, sysRoot, layer + 1);
        });
    }
    // A loop device turns when the disk under its file does.
    if (const std::optional<std::string> backing = Attribute(calls, disk + "/loop/backing_file")) {
        return IsRotatingFile(calls, *backing, sysRoot, layer);
    }
    return !IsVirtualDisk(calls, disk);
}

}  // namespace

bool IsRotatingDevice(SystemCalls& calls, dev_t device, const std::string& sysRoot) {
    return IsRotating(calls, DeviceNode(sysRoot, device), sysRoot, 0);
}

}  // namespace cg
