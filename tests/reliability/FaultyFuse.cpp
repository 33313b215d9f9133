// A FUSE file system that shows a directory as it is, but for one fault:
//   failing-fsync      every fsync of a file fails with EIO: a disk behind a network or a
//                      user-space driver that cannot keep what it was given;
//   stalled-user-reg   each read of a file named user.reg waits a minute first: a network
//                      or FUSE mount that stopped answering.
//   slow-fsync         each fsync of a file takes ten seconds, unless the caller is
//                      interrupted (its process ends): a disk far behind its writes.
//
//   faulty_fuse FAULT BACKING MOUNTPOINT   (stays in the foreground until unmounted)

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Like the flags below, set in main before fuse_main starts serving and only read afterwards, so
// the handlers need no lock.
std::string backing;
bool failingFsync = false;
bool stalledUserReg = false;
bool slowFsync = false;

// FUSE paths begin with a slash, so joining is enough: backing "/tmp/b" and "/p5/5.tlk" give
// "/tmp/b/p5/5.tlk".
std::string Real(const char* path) {
    return backing + path;
}

// FUSE wants failures as a negated errno: -1 with ENOENT set becomes -ENOENT. Callers make the
// system call in the argument itself, so errno is read before anything else can change it.
int Result(int result) {
    return result < 0 ? -errno : 0;
}

// An open file is asked through its descriptor, which still works after a rename or unlink. By
// path, lstat reports a link as a link rather than as its target.
int GetAttributes(const char* path, struct stat* info, fuse_file_info* file) {
    if (file != nullptr) {
        return Result(::fstat(static_cast<int>(file->fh), info));
    }
    return Result(::lstat(Real(path).c_str(), info));
}

int ReadLink(const char* path, char* buffer, std::size_t size) {
    // readlink adds no terminator, so one byte is kept for it: a buffer of 8 takes at most 7
    // characters, and the zero lands at index 7 or before.
    const ssize_t length = ::readlink(Real(path).c_str(), buffer, size - 1);
    if (length < 0) {
        return -errno;
    }
    buffer[length] = '\0';
    return 0;
}

int ReadDirectory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                  fuse_readdir_flags) {
    DIR* directory = ::opendir(Real(path).c_str());
    if (directory == nullptr) {
        return -errno;
    }
    while (const dirent* entry = ::readdir(directory)) {
        // Offset 0 tells FUSE that the whole listing comes in this one call, which is why the
        // handler ignores the offset it is given.
        fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    }
    ::closedir(directory);
    return 0;
}

int MakeDirectory(const char* path, mode_t mode) {
    return Result(::mkdir(Real(path).c_str(), mode));
}

int Unlink(const char* path) {
    return Result(::unlink(Real(path).c_str()));
}

int RemoveDirectory(const char* path) {
    return Result(::rmdir(Real(path).c_str()));
}

int Rename(const char* from, const char* to, unsigned int flags) {
    // Flags such as RENAME_NOREPLACE ask for what plain rename cannot do; ignoring them could
    // overwrite a target the caller meant to keep.
    return flags != 0 ? -EINVAL : Result(::rename(Real(from).c_str(), Real(to).c_str()));
}

int Link(const char* from, const char* to) {
    return Result(::link(Real(from).c_str(), Real(to).c_str()));
}

int Truncate(const char* path, off_t size, fuse_file_info* file) {
    return Result(file != nullptr ? ::ftruncate(static_cast<int>(file->fh), size)
                                  : ::truncate(Real(path).c_str(), size));
}

int Create(const char* path, mode_t mode, fuse_file_info* file) {
    const int fd = ::open(Real(path).c_str(), file->flags, mode);
    if (fd < 0) {
        return -errno;
    }
    // The handlers that take an open file work on this descriptor until Release closes it.
    file->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Open(const char* path, fuse_file_info* file) {
    // The kernel handles O_CREAT itself and does not pass it to open, so the mode of 0 goes
    // unused.
    return Create(path, 0, file);
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
    // The slash makes the whole file name match: "/prefix/user.reg" stalls, "/prefix/old-user.reg"
    // does not. The read is still answered after the wait.
    if (stalledUserReg && std::string_view(path).ends_with("/user.reg")) {
        std::this_thread::sleep_for(std::chrono::minutes(1));
    }
    // pread takes the offset with the call, so requests served at once on one descriptor do not
    // disturb each other's position.
    const ssize_t count = ::pread(static_cast<int>(file->fh), buffer, size, offset);
    return count < 0 ? -errno : static_cast<int>(count);
}

int Write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* file) {
    const ssize_t count = ::pwrite(static_cast<int>(file->fh), buffer, size, offset);
    return count < 0 ? -errno : static_cast<int>(count);
}

int Release(const char*, fuse_file_info* file) {
    ::close(static_cast<int>(file->fh));
    return 0;
}

int Fsync(const char*, int dataOnly, fuse_file_info* file) {
    if (failingFsync) {
        return -EIO;
    }
    if (slowFsync) {
        const auto done = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Waits in steps of 10 ms, so an interrupted caller is let go almost at once instead of
        // after the full ten seconds. Without an interrupt the real flush still follows.
        while (std::chrono::steady_clock::now() < done) {
            if (fuse_interrupted() != 0) {
                return -EINTR;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const int fd = static_cast<int>(file->fh);
    return Result(dataOnly != 0 ? ::fdatasync(fd) : ::fsync(fd));
}

int StatFileSystem(const char* path, struct statvfs* info) {
    return Result(::statvfs(Real(path).c_str(), info));
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong argument count leaves all three flags false and so ends in the usage text like an
    // unknown fault; argv[2] and argv[3] are read only past that check.
    const std::string_view fault = argc == 4 ? argv[1] : "";
    failingFsync = fault == "failing-fsync";
    stalledUserReg = fault == "stalled-user-reg";
    slowFsync = fault == "slow-fsync";
    if (!failingFsync && !stalledUserReg && !slowFsync) {
        std::fprintf(stderr,
                     "usage: %s failing-fsync|stalled-user-reg|slow-fsync BACKING MOUNTPOINT\n",
                     argv[0]);
        return 2;
    }
    backing = argv[2];
    // The braces zero every handler, and libfuse treats a null one as an operation that is not
    // supported.
    fuse_operations operations{};
    operations.getattr = GetAttributes;
    operations.readlink = ReadLink;
    operations.readdir = ReadDirectory;
    operations.mkdir = MakeDirectory;
    operations.unlink = Unlink;
    operations.rmdir = RemoveDirectory;
    operations.rename = Rename;
    operations.link = Link;
    operations.truncate = Truncate;
    operations.create = Create;
    operations.open = Open;
    operations.read = Read;
    operations.write = Write;
    operations.release = Release;
    operations.fsync = Fsync;
    operations.statfs = StatFileSystem;
    // Enough threads that a stalled read holds up no other request.
    char foreground[] = "-f";
    char option[] = "-o";
    char threads[] = "max_threads=16";
    // The count passed below is 5, as the closing null is not an argument. The options are arrays
    // because argv needs writable strings.
    char* arguments[] = {argv[0], foreground, option, threads, argv[3], nullptr};
    return fuse_main(5, arguments, &operations, nullptr);
}
