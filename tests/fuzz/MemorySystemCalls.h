#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/SystemCalls.h"

namespace cg::testing {

// A file system tree in memory behind the calls a path lookup makes (lstat, stat and
// reading a directory), resolving links as the kernel does. Every other call fails, so
// nothing here ever touches the disk.
class MemorySystemCalls : public SystemCalls {
  public:
    MemorySystemCalls();

    // Add an entry at an absolute path; false, as mkdir would fail, when its parent is
    // no directory or the name is taken or too long.
    bool AddDirectory(const std::string& path);
    bool AddFile(const std::string& path);
    bool AddLink(const std::string& path, const std::string& target);

    int Lstat(const char* path, struct stat* info) override;
    int Stat(const char* path, struct stat* info) override;
    int ReadDirectory(const char* path, std::vector<Entry>& entries) override;

    int Open(const char* path, int flags, mode_t mode) override;
    ssize_t Read(int fd, void* buffer, std::size_t size) override;
    ssize_t Write(int fd, const void* buffer, std::size_t size) override;
    int Mkdir(const char* path, mode_t mode) override;
    int Rename(const char* from, const char* to) override;
    int Link(const char* from, const char* to) override;
    int Duplicate(int fd) override;
    int Unlink(const char* path) override;
    int Rmdir(const char* path) override;

  private:
    struct Node {
        enum class Kind { Directory, File, Link } kind;
        std::string target;
        // Ordered, so that listings come in a repeatable order.
        std::map<std::string, std::unique_ptr<Node>> children;
    };

    // The node at the path, or null with errno set; links in the last component are
    // followed only when told.
    Node* Resolve(const std::string& path, bool followLast);
    bool Add(const std::string& path, Node::Kind kind, const std::string& target);
    static int Fill(const Node& node, struct stat* info);

    Node root_{Node::Kind::Directory, {}, {}};
};

}  // namespace cg::testing
