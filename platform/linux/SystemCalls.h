#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace cg {

// The system calls the file system makes, one virtual function each, so a test can make
// any of them fail. Every function does the real call and returns what it returns: -1
// with errno set on failure.
class SystemCalls {
  public:
    // One directory entry: its name and its d_type (DT_UNKNOWN when the file system
    // does not tell).
    struct Entry {
        std::string name;
        unsigned char type;
    };

    virtual ~SystemCalls() = default;

    // The instance that makes the real calls.
    static SystemCalls& Default();

    virtual int Open(const char* path, int flags, mode_t mode);
    virtual int Close(int fd);
    // A second descriptor for the same open file, closed on exec.
    virtual int Duplicate(int fd);
    virtual ssize_t Read(int fd, void* buffer, std::size_t size);
    virtual ssize_t Write(int fd, const void* buffer, std::size_t size);
    virtual off_t Seek(int fd, off_t offset, int whence);
    // ftruncate: sets the file's size; a file made longer ends in a hole.
    virtual int Truncate(int fd, off_t size);
    // ioctl FICLONE: makes the target share the source's data blocks.
    virtual int Clone(int targetFd, int sourceFd);
    // copy_file_range from the current offset of each descriptor.
    virtual ssize_t CopyFileRange(int sourceFd, int targetFd, std::size_t size);
    virtual int Fstat(int fd, struct stat* info);
    virtual int Stat(const char* path, struct stat* info);
    virtual int Lstat(const char* path, struct stat* info);
    virtual int Mkdir(const char* path, mode_t mode);
    virtual int Rename(const char* from, const char* to);
    // A second name (hard link) for the file at `from`; a link itself is not followed.
    virtual int Link(const char* from, const char* to);
    // A name for a file opened with O_TMPFILE, which has none yet (linkat through
    // /proc/self/fd); fails with EEXIST when the name is taken.
    virtual int LinkOpenFile(int fd, const char* to);
    virtual int Unlink(const char* path);
    virtual int Rmdir(const char* path);
    virtual int Fsync(int fd);
    virtual int Fdatasync(int fd);
    virtual int Fchmod(int fd, mode_t mode);
    virtual int Fchown(int fd, uid_t owner, gid_t group);
    // realpath: the absolute path with every link resolved; 0 on success.
    virtual int RealPath(const char* path, std::string& resolved);
    virtual int Syncfs(int fd);
    // flock: an advisory lock on the open file, dropped when its last descriptor closes.
    virtual int Flock(int fd, int operation);
    // sync_file_range with SYNC_FILE_RANGE_WRITE over the whole file: starts writing its
    // dirty pages to the device without waiting for them.
    virtual int StartWriteback(int fd);
    // sync_file_range with SYNC_FILE_RANGE_WAIT_BEFORE, WRITE and WAIT_AFTER over the
    // whole file: returns once its data is on the device, with the error of a failed
    // write to it that this open file has not been told yet. No journal commit.
    virtual int WaitForWriteback(int fd);
    virtual int Fstatfs(int fd, struct statfs* info);
    virtual int Statvfs(const char* path, struct statvfs* info);
    // getrlimit(RLIMIT_NOFILE).
    virtual int DescriptorLimit(struct rlimit* limit);
    // Every entry of a directory except "." and "..", through opendir, readdir and
    // closedir; 0 on success.
    virtual int ReadDirectory(const char* path, std::vector<Entry>& entries);
};

}  // namespace cg
