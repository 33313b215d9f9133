#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace cg::testing {

// A file system mounted on a directory for the life of the object: a tmpfs of a given
// size, a bindfs view of the directory itself with options, ext4 on a loop device over
// an image file, or a FUSE file system of a program's serving another directory. Needs
// root; Mounted() tells whether it worked.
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

    // The image is made sparse at that size: on a file system with less room, the device
    // fails the writes beyond that room while ext4 believes it has space.
    static Mount Ext4OnLoop(const std::filesystem::path& at, const std::filesystem::path& image,
                            const std::string& size) {
        Mount mount(at);
        const std::string command = "truncate -s " + size + " '" + image.string() +
                                    "' && mkfs.ext4 -q -F '" + image.string() +
                                    "' >/dev/null 2>&1 && mount -o loop '" + image.string() +
                                    "' '" + at.string() + "' >/dev/null 2>&1";
        mount.mounted_ = ::geteuid() == 0 && std::system(command.c_str()) == 0;
        return mount;
    }

    // The program is started as `program FAULT BACKING AT` (faulty_fuse) and serves until
    // unmounted.
    static Mount Fuse(const std::filesystem::path& at, const std::string& program,
                      const std::string& fault, const std::filesystem::path& backing) {
        Mount mount(at);
        struct stat before {};
        if (::geteuid() != 0 || ::stat(at.c_str(), &before) != 0) {
            return mount;
        }
        std::string arguments[] = {program, fault, backing.string(), at.string()};
        char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(),
                        arguments[3].data(), nullptr};
        if (::posix_spawn(&mount.server_, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
            mount.server_ = -1;
            return mount;
        }
        // Mounted once the directory is another file system's.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        struct stat now = before;
        while (now.st_dev == before.st_dev && std::chrono::steady_clock::now() < giveUp &&
               ::waitpid(mount.server_, nullptr, WNOHANG) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::stat(at.c_str(), &now);
        }
        mount.mounted_ = now.st_dev != before.st_dev;
        return mount;
    }

    // From now on every write reaches the device before it returns (mount -o sync).
    bool MakeSynchronous() const {
        return mounted_ &&
               ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_SYNCHRONOUS, nullptr) == 0;
    }

    Mount(Mount&& other) noexcept
        : at_(std::move(other.at_)), mounted_(other.mounted_), server_(other.server_) {
        other.mounted_ = false;
        other.server_ = -1;
    }
    Mount& operator=(Mount&&) = delete;
    ~Mount() {
        if (mounted_) {
            ::umount2(at_.c_str(), MNT_DETACH);
        }
        if (server_ > 0) {
            // Never left behind, even with a read stalled on purpose.
            ::kill(server_, SIGKILL);
            ::waitpid(server_, nullptr, 0);
        }
    }

    bool Mounted() const { return mounted_; }

  private:
    explicit Mount(std::filesystem::path at) : at_(std::move(at)) {}

    std::filesystem::path at_;
    bool mounted_ = false;
    pid_t server_ = -1;
};

}  // namespace cg::testing
