// A FUSE file system that shows a directory as it is, except that every fsync of a file
// fails with EIO: a disk behind a network or a user-space driver that cannot keep what it
// was given.
//
//   FsyncFailingFs BACKING MOUNTPOINT   (stays in the foreground until unmounted)

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// Set once in main before fuse_main starts serving and only read by the callbacks, so they can run
// on several threads without a lock.
std::string backing;

// FUSE passes paths from the root of the mount with a leading slash, so plain joining is enough:
// with "/srv/data" as backing, "/a/b" becomes "/srv/data/a/b".
std::string Real(const char* path) {
    return backing + path;
}

// libfuse expects a negated errno. Nothing that could overwrite errno may run between the failing
// call and this one.
int Result(int result) {
    return result < 0 ? -errno : 0;
}

// An open file is asked through its descriptor, which still works after its name is gone;
// otherwise lstat describes a link itself, not its target.
int GetAttributes(const char* path, struct stat* info, fuse_file_info* file) {
    if (file != nullptr) {
        return Result(::fstat(static_cast<int>(file->fh), info));
    }
    return Result(::lstat(Real(path).c_str(), info));
}

int ReadDirectory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                  fuse_readdir_flags) {
    DIR* directory = ::opendir(Real(path).c_str());
    if (directory == nullptr) {
        return -errno;
    }
    // An offset of 0 given to fill makes libfuse gather the whole listing in one call, so the
    // offset this function receives can be ignored.
    while (const dirent* entry = ::readdir(directory)) {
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

// Flags ask for variants such as not replacing the target, which plain rename cannot promise, so
// they are refused rather than dropped.
int Rename(const char* from, const char* to, unsigned int flags) {
    return flags != 0 ? -EINVAL : Result(::rename(Real(from).c_str(), Real(to).c_str()));
}

int Link(const char* from, const char* to) {
    return Result(::link(Real(from).c_str(), Real(to).c_str()));
}

int Truncate(const char* path, off_t size, fuse_file_info* file) {
    return Result(file != nullptr ? ::ftruncate(static_cast<int>(file->fh), size)
                                  : ::truncate(Real(path).c_str(), size));
}

// The descriptor travels in file->fh: Read, Write, Truncate and GetAttributes use it, and Release
// closes it.
int Create(const char* path, mode_t mode, fuse_file_info* file) {
    const int fd = ::open(Real(path).c_str(), file->flags, mode);
    if (fd < 0) {
        return -errno;
    }
    file->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Open(const char* path, fuse_file_info* file) {
    return Create(path, 0, file);
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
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

// Write has already handed the bytes to the backing file, so a reader sees them; only the promise
// of durability is refused. The ignored int tells fdatasync from fsync, so both fail.
int Fsync(const char*, int, fuse_file_info*) {
    return -EIO;
}

int StatFileSystem(const char* path, struct statvfs* info) {
    return Result(::statvfs(Real(path).c_str(), info));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BACKING MOUNTPOINT\n", argv[0]);
        return 2;
    }
    backing = argv[1];
    fuse_operations operations{};
    operations.getattr = GetAttributes;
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
    // fuse_main takes pointers to writable characters, so the option is an array and not a string
    // literal.
    char foreground[] = "-f";
    char* arguments[] = {argv[0], foreground, argv[2], nullptr};
    return fuse_main(3, arguments, &operations, nullptr);
}
