#include "tests/fuzz/MemorySystemCalls.h"

#include <dirent.h>
#include <limits.h>

#include <cerrno>
#include <deque>

namespace cg::testing {

namespace {

constexpr int kMaxLinks = 40;

std::deque<std::string> Split(const std::string& path) {
    std::deque<std::string> components;
    std::size_t pos = 0;
    while (pos < path.size()) {
        const std::size_t slash = std::min(path.find('/', pos), path.size());
        if (slash > pos) {
            components.emplace_back(path, pos, slash - pos);
        }
        pos = slash + 1;
    }
    return components;
}

int Fail(int error) {
    errno = error;
    return -1;
}

}  // namespace

MemorySystemCalls::MemorySystemCalls() = default;

MemorySystemCalls::Node* MemorySystemCalls::Resolve(const std::string& path, bool followLast) {
    if (path.empty() || path[0] != '/') {
        errno = ENOENT;
        return nullptr;
    }
    if (path.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    std::deque<std::string> rest = Split(path);
    std::vector<Node*> stack{&root_};
    int links = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        if (name.size() > NAME_MAX) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        Node* directory = stack.back();
        if (directory->kind != Node::Kind::Directory) {
            errno = ENOTDIR;
            return nullptr;
        }
        if (name == ".") {
            continue;
        }
        if (name == "..") {
            if (stack.size() > 1) {
                stack.pop_back();
            }
            continue;
        }
        const auto found = directory->children.find(name);
        if (found == directory->children.end()) {
            errno = ENOENT;
            return nullptr;
        }
        Node* node = found->second.get();
        if (node->kind == Node::Kind::Link && (!rest.empty() || followLast)) {
            if (++links > kMaxLinks) {
                errno = ELOOP;
                return nullptr;
            }
            std::deque<std::string> target = Split(node->target);
            rest.insert(rest.begin(), target.begin(), target.end());
            if (!node->target.empty() && node->target[0] == '/') {
                stack.resize(1);
            }
            continue;
        }
        stack.push_back(node);
    }
    return stack.back();
}

bool MemorySystemCalls::Add(const std::string& path, Node::Kind kind, const std::string& target) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return false;
    }
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.size() > NAME_MAX ||
        name.find('\0') != std::string::npos) {
        return false;
    }
    Node* parent = Resolve(slash == 0 ? "/" : path.substr(0, slash), true);
    if (parent == nullptr || parent->kind != Node::Kind::Directory ||
        parent->children.count(name) != 0) {
        return false;
    }
    parent->children.emplace(name, std::make_unique<Node>(Node{kind, target, {}}));
    return true;
}

bool MemorySystemCalls::AddDirectory(const std::string& path) {
    return Add(path, Node::Kind::Directory, {});
}

bool MemorySystemCalls::AddFile(const std::string& path) {
    return Add(path, Node::Kind::File, {});
}

bool MemorySystemCalls::AddLink(const std::string& path, const std::string& target) {
    return Add(path, Node::Kind::Link, target);
}

int MemorySystemCalls::Fill(const Node& node, struct stat* info) {
    *info = {};
    switch (node.kind) {
        case Node::Kind::Directory:
            info->st_mode = S_IFDIR | 0755;
            break;
        case Node::Kind::File:
            info->st_mode = S_IFREG | 0644;
            break;
        case Node::Kind::Link:
            info->st_mode = S_IFLNK | 0777;
            break;
    }
    return 0;
}

int MemorySystemCalls::Lstat(const char* path, struct stat* info) {
    const Node* node = Resolve(path, false);
    return node == nullptr ? -1 : Fill(*node, info);
}

int MemorySystemCalls::Stat(const char* path, struct stat* info) {
    const Node* node = Resolve(path, true);
    return node == nullptr ? -1 : Fill(*node, info);
}

int MemorySystemCalls::ReadDirectory(const char* path, std::vector<Entry>& entries) {
    const Node* node = Resolve(path, true);
    if (node == nullptr) {
        return -1;
    }
    if (node->kind != Node::Kind::Directory) {
        return Fail(ENOTDIR);
    }
    for (const auto& [name, child] : node->children) {
        const unsigned char type = child->kind == Node::Kind::Directory ? DT_DIR
                                   : child->kind == Node::Kind::File    ? DT_REG
                                                                        : DT_LNK;
        entries.push_back({name, type});
    }
    return 0;
}

int MemorySystemCalls::Open(const char*, int, mode_t) {
    return Fail(ENOSYS);
}
ssize_t MemorySystemCalls::Read(int, void*, std::size_t) {
    return Fail(ENOSYS);
}
ssize_t MemorySystemCalls::Write(int, const void*, std::size_t) {
    return Fail(ENOSYS);
}
int MemorySystemCalls::Mkdir(const char*, mode_t) {
    return Fail(ENOSYS);
}
int MemorySystemCalls::Rename(const char*, const char*) {
    return Fail(ENOSYS);
}
int MemorySystemCalls::Duplicate(int) {
    return Fail(ENOSYS);
}
int MemorySystemCalls::Link(const char*, const char*) {
    return Fail(ENOSYS);
}
int MemorySystemCalls::Unlink(const char*) {
    return Fail(ENOSYS);
}
int MemorySystemCalls::Rmdir(const char*) {
    return Fail(ENOSYS);
}

}  // namespace cg::testing
