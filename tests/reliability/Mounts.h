#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace cg::testing {

// A file system mounted on a directory for the life of the object: a tmpfs of a given
// size, an ext4 image, or a bindfs view of the directory itself with options. Needs root; Mounted()
// tells whether it worked.
class Mount {
  public:
    static Mount Tmpfs(const std::filesystem::path& at, const std::string& size) {
        Mount mount(at);
        mount.mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
        return mount;
    }

    static Mount Bindfs(const std::filesystem::path& at, const std::string& options) {
        Mount mount(at);
        const std::string command =
            "bindfs " + options + " '" + at.string() + "' '" + at.string() + "' >/dev/null 2>&1";
        mount.mounted_ = ::geteuid() == 0 && std::system(command.c_str()) == 0;
        return mount;
    }

    // A fresh ext4 file system in an image file of the given size (sparse), on a loop
    // device.
    static Mount Ext4Image(const std::filesystem::path& at, const std::filesystem::path& image,
                           const std::string& size) {
        Mount mount(at);
        const std::string command = "truncate -s " + size + " '" + image.string() +
                                    "' && mkfs.ext4 -q -F '" + image.string() +
                                    "' && mount -o loop '" + image.string() + "' '" + at.string() +
                                    "' >/dev/null 2>&1";
        mount.mounted_ = ::geteuid() == 0 && std::system(command.c_str()) == 0;
        return mount;
    }

    // From now on every write reaches the device before it returns (mount -o sync).
    bool MakeSynchronous() const {
        return mounted_ &&
               ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_SYNCHRONOUS, nullptr) == 0;
    }

    Mount(Mount&& other) noexcept : at_(std::move(other.at_)), mounted_(other.mounted_) {
        other.mounted_ = false;
    }
    Mount& operator=(Mount&&) = delete;
    ~Mount() {
        if (mounted_) {
            ::umount2(at_.c_str(), MNT_DETACH);
        }
    }

    bool Mounted() const { return mounted_; }

  private:
    explicit Mount(std::filesystem::path at) : at_(std::move(at)) {}

    std::filesystem::path at_;
    bool mounted_ = false;
};

}  // namespace cg::testing
