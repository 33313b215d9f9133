// A FUSE file system that shows a directory as it is, except that each read of a file
// named user.reg waits for a minute first: a network or FUSE mount that stopped
// answering. Usage: stalled_mount <directory> <mount point>; it runs until killed.
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Set once in main before fuse_main starts serving and only read afterwards, so the threads that
// answer requests need no lock for it.
std::string source;

// FUSE gives paths from the mount's root with a leading slash, so joining is enough: "/a" and
// "/b/user.reg" give "/a/b/user.reg".
std::string Real(const char* path) {
    return source + path;
}

// lstat, so that a link is shown as a link and the kernel then asks Link for its target. FUSE
// takes failures as negated errno values, here and in the other operations.
int Attributes(const char* path, struct stat* status, fuse_file_info*) {
    return ::lstat(Real(path).c_str(), status) == 0 ? 0 : -errno;
}

int Link(const char* path, char* buffer, std::size_t size) {
    // readlink does not end the text with a zero, so one byte is held back for it.
    const ssize_t length = ::readlink(Real(path).c_str(), buffer, size - 1);
    if (length < 0) {
        return -errno;
    }
    buffer[length] = '\0';
    return 0;
}

int List(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
         fuse_readdir_flags) {
    DIR* directory = ::opendir(Real(path).c_str());
    if (directory == nullptr) {
        return -errno;
    }
    while (const dirent* entry = ::readdir(directory)) {
        // With offset 0 the whole directory is handed over in one call, and the offset parameter
        // can be ignored.
        fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    }
    ::closedir(directory);
    return 0;
}

int Open(const char* path, fuse_file_info* file) {
    const int fd = ::open(Real(path).c_str(), file->flags);
    if (fd < 0) {
        return -errno;
    }
    // The descriptor travels in fh to Read and is closed by Close.
    file->fh = static_cast<std::uint64_t>(fd);
    return 0;
}

int Read(const char* path, char* buffer, std::size_t size, off_t offset, fuse_file_info* file) {
    // Only reading stalls; attributes, listing and opening still answer at once. The slash keeps
    // names such as "olduser.reg" out.
    if (std::string_view(path).ends_with("/user.reg")) {
        std::this_thread::sleep_for(std::chrono::minutes(1));
    }
    // pread leaves the descriptor's position alone, so parallel reads of one open file do not
    // disturb each other.
    const ssize_t count = ::pread(static_cast<int>(file->fh), buffer, size, offset);
    return count < 0 ? -errno : static_cast<int>(count);
}

int Close(const char*, fuse_file_info* file) {
    ::close(static_cast<int>(file->fh));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    source = argv[1];
    fuse_operations operations{};
    operations.getattr = Attributes;
    operations.readlink = Link;
    operations.readdir = List;
    operations.open = Open;
    operations.read = Read;
    operations.release = Close;
    std::string program = argv[0];
    std::string foreground = "-f";
    std::string option = "-o";
    // Several stalled reads can wait at once while other threads go on answering. With -f the
    // process stays in the foreground, so killing the process that was started ends the file
    // system.
    std::string threads = "max_threads=16";
    std::string mountPoint = argv[2];
    char* arguments[] = {program.data(), foreground.data(), option.data(),
                         threads.data(), mountPoint.data(), nullptr};
    return fuse_main(5, arguments, &operations, nullptr);
}
