#include "platform/posix/PathMapper.h"

#include <sys/stat.h>

#include <utility>

#include "platform/Text.h"

namespace cg {

namespace {

constexpr std::string_view kHostRootKey = "/";

std::string Join(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string ChildKey(const std::string& parentKey, std::string_view name) {
    return parentKey + '\\' + LowerAscii(name);
}

}  // namespace

PathMapper::PathMapper(std::string prefix, SystemCalls& calls)
    : prefix_(std::move(prefix)), calls_(calls) {
    while (prefix_.size() > 1 && prefix_.back() == '/') {
        prefix_.pop_back();
    }
}

std::optional<PathMapper::Parsed> PathMapper::Parse(std::string_view path) const {
    Parsed parsed;
    std::string_view rest;
    if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) {
        parsed.rootKey = {LowerAscii(path[0]), ':'};
        rest = path.substr(2);
    } else if (!path.empty() && path[0] == '/') {
        parsed.rootKey = kHostRootKey;
        rest = path.substr(1);
    } else {
        return std::nullopt;
    }
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !IsSeparator(rest[end])) {
            ++end;
        }
        const std::string_view component = rest.substr(0, end);
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            if (!parsed.components.empty()) {
                parsed.components.pop_back();
            }
            continue;
        }
        parsed.components.push_back(component);
    }
    return parsed;
}

PathMapper::Directory* PathMapper::Root(const std::string& rootKey) {
    if (auto found = directories_.find(rootKey); found != directories_.end()) {
        return &found->second;
    }
    std::string hostPath;
    if (rootKey == kHostRootKey) {
        hostPath = "/";
    } else {
        // Wine names the links in lower case; the kernel follows a relative target from
        // dosdevices/ itself.
        hostPath = prefix_ + "/dosdevices/" + rootKey;
        struct stat info {};
        if (calls_.Lstat(hostPath.c_str(), &info) != 0) {
            if (rootKey != "c:") {
                return nullptr;
            }
            hostPath = prefix_ + "/drive_c";
        }
    }
    return &directories_.emplace(rootKey, Directory{std::move(hostPath), false, {}}).first->second;
}

std::optional<std::string> PathMapper::FindEntry(Directory& directory, std::string_view name) {
    const std::string exact = Join(directory.hostPath, name);
    struct stat info {};
    if (calls_.Lstat(exact.c_str(), &info) == 0) {
        return std::string(name);
    }
    if (!directory.listed) {
        std::vector<SystemCalls::Entry> entries;
        if (calls_.ReadDirectory(directory.hostPath.c_str(), entries) != 0) {
            return std::nullopt;
        }
        for (auto& entry : entries) {
            directory.names.emplace(LowerAscii(entry.name), std::move(entry.name));
        }
        directory.listed = true;
    }
    if (auto found = directory.names.find(LowerAscii(name)); found != directory.names.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::optional<PathMapper::HostPath> PathMapper::Map(std::string_view path) {
    std::optional<Parsed> parsed = Parse(path);
    if (!parsed) {
        return std::nullopt;
    }
    Directory* directory = Root(parsed->rootKey);
    if (directory == nullptr) {
        return std::nullopt;
    }
    const std::vector<std::string_view>& components = parsed->components;

    // keys[i] names the directory reached after i components.
    std::vector<std::string> keys{parsed->rootKey};
    for (std::string_view component : components) {
        keys.push_back(ChildKey(keys.back(), component));
    }
    std::size_t start = components.empty() ? 0 : components.size() - 1;
    for (; start > 0; --start) {
        if (auto found = directories_.find(keys[start]); found != directories_.end()) {
            directory = &found->second;
            break;
        }
    }

    std::string hostPath = directory->hostPath;
    bool exists = true;
    for (std::size_t i = start; i < components.size(); ++i) {
        std::string name(components[i]);
        if (exists) {
            if (std::optional<std::string> found = FindEntry(*directory, name)) {
                name = std::move(*found);
            } else {
                // Nothing below a missing entry can exist: keep the given case from here.
                exists = false;
            }
        }
        hostPath = Join(hostPath, name);
        if (exists && i + 1 < components.size()) {
            directory = &directories_.try_emplace(keys[i + 1], Directory{hostPath, false, {}})
                             .first->second;
        }
    }
    return HostPath{std::move(hostPath), components.empty()};
}

void PathMapper::NoteCreated(std::string_view path, const std::string& hostPath, bool isDirectory) {
    std::optional<Parsed> parsed = Parse(path);
    if (!parsed || parsed->components.empty()) {
        return;
    }
    std::string parentKey = parsed->rootKey;
    for (std::size_t i = 0; i + 1 < parsed->components.size(); ++i) {
        parentKey = ChildKey(parentKey, parsed->components[i]);
    }
    const std::string name = hostPath.substr(hostPath.rfind('/') + 1);
    if (auto parent = directories_.find(parentKey);
        parent != directories_.end() && parent->second.listed) {
        parent->second.names.emplace(LowerAscii(name), name);
    }
    if (isDirectory) {
        // Just made, so empty: no scan needed to place new entries in it.
        directories_.try_emplace(ChildKey(parentKey, parsed->components.back()),
                                 Directory{hostPath, true, {}});
    }
}

}  // namespace cg
