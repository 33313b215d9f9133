#include "platform/linux/PathMapper.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "text/Text.h"

namespace cg {

namespace {

constexpr std::string_view kHostRootKey = "/";

// In place, so that a path of thousands of components is built in linear time.
void Append(std::string& path, std::string_view name) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
}

std::string Join(const std::string& directory, std::string_view name) {
    std::string path = directory;
    Append(path, name);
    return path;
}

// Only "/" separates in a host path: "\" is an ordinary character of a host name.
bool IsSeparator(char c, bool hostPath) {
    return c == '/' || (!hostPath && c == '\\');
}

// What Windows makes of a component of a drive path (Wine does the same before it looks
// anything up): one trailing dot goes from a directory's name, and every trailing dot and
// blank from the last component of the text.
std::string_view AsWindowsOpensIt(std::string_view component, bool last) {
    if (last) {
        while (!component.empty() && (component.back() == '.' || component.back() == ' ')) {
            component.remove_suffix(1);
        }
    } else if (component.ends_with('.')) {
        component.remove_suffix(1);
    }
    return component;
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string ChildKey(const std::string& parentKey, std::string_view name) {
    return parentKey + '\\' + FoldCase(name);
}

// Whether the directory remembered at rememberedPath is the entry name of parentPath.
bool IsRememberedChild(SystemCalls& calls, const std::string& parentPath, std::string_view name,
                       const std::string& rememberedPath) {
    const std::string exact = Join(parentPath, name);
    if (rememberedPath == exact) {
        return true;
    }
    if (rememberedPath.size() != exact.size() || !EqualsNoCase(rememberedPath, exact) ||
        rememberedPath.compare(0, exact.size() - name.size(), exact, 0,
                               exact.size() - name.size()) != 0) {
        return false;
    }
    // Spelled otherwise on disk: right unless the exact name exists too.
    struct stat info {};
    return calls.Lstat(exact.c_str(), &info) != 0;
}

}  // namespace

PathMapper::PathMapper(std::string prefix, SystemCalls& calls)
    : prefix_(std::move(prefix)), calls_(calls) {
    while (prefix_.size() > 1 && prefix_.back() == '/') {
        prefix_.pop_back();
    }
}

std::optional<PathMapper::Parsed> PathMapper::Parse(std::string_view path) const {
    // No host path holds a NUL: the system calls would see only the text before it.
    if (path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    Parsed parsed;
    std::string_view rest;
    bool hostPath = false;
    if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) {
        parsed.rootKey = {LowerAscii(path[0]), ':'};
        rest = path.substr(2);
    } else if (!path.empty() && path[0] == '/') {
        parsed.rootKey = kHostRootKey;
        rest = path.substr(1);
        hostPath = true;
    } else {
        return std::nullopt;
    }
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !IsSeparator(rest[end], hostPath)) {
            ++end;
        }
        std::string_view component = rest.substr(0, end);
        const bool last = end == rest.size();
        rest.remove_prefix(last ? end : end + 1);
        if (!hostPath && component != "." && component != "..") {
            component = AsWindowsOpensIt(component, last);
        }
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
    const std::string folded = FoldCase(name);
    const auto lookUp = [&]() -> std::optional<std::string> {
        if (auto found = directory.names.find(folded); found != directory.names.end()) {
            return found->second;
        }
        return std::nullopt;
    };
    {
        std::shared_lock lock(mutex_);
        if (directory.listed) {
            return lookUp();
        }
    }
    std::vector<SystemCalls::Entry> entries;
    if (calls_.ReadDirectory(directory.hostPath.c_str(), entries) != 0) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    // Another thread may have listed it meanwhile; one listing is as good as the other.
    if (!directory.listed) {
        for (auto& entry : entries) {
            directory.names.emplace(FoldCase(entry.name), std::move(entry.name));
        }
        directory.listed = true;
    }
    return lookUp();
}

std::optional<PathMapper::HostPath> PathMapper::Map(std::string_view path, Last lastTaken) {
    std::optional<Parsed> parsed = Parse(path);
    if (!parsed) {
        return std::nullopt;
    }
    Directory* directory = nullptr;
    {
        std::shared_lock lock(mutex_);
        if (auto found = directories_.find(parsed->rootKey); found != directories_.end()) {
            directory = &found->second;
        }
    }
    if (directory == nullptr) {
        std::lock_guard lock(mutex_);
        directory = Root(parsed->rootKey);
    }
    if (directory == nullptr) {
        return std::nullopt;
    }
    const std::vector<std::string_view>& components = parsed->components;

    // Walks down from the root. A remembered directory is taken only when it is the one
    // this walk reaches: two directories that differ only in case share a key, and the
    // exact name wins. Below a directory the key does not hold, nothing is remembered.
    std::string hostPath = directory->hostPath;
    std::string key = parsed->rootKey;
    bool remembered = true;
    bool exists = true;
    std::vector<std::unique_ptr<Directory>> unremembered;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        if (exists && remembered && !last) {
            key = ChildKey(key, components[i]);
            Directory* child = nullptr;
            {
                std::shared_lock lock(mutex_);
                if (auto found = directories_.find(key); found != directories_.end()) {
                    child = &found->second;
                }
            }
            if (child != nullptr &&
                IsRememberedChild(calls_, hostPath, components[i], child->hostPath)) {
                directory = child;
                hostPath = directory->hostPath;
                continue;
            }
        }
        std::string name(components[i]);
        if (exists && !(last && lastTaken == Last::AsGiven)) {
            if (std::optional<std::string> found = FindEntry(*directory, name)) {
                name = std::move(*found);
            } else {
                // Nothing below a missing entry can exist: keep the given case from here.
                exists = false;
            }
        }
        Append(hostPath, name);
        if (!exists || last) {
            continue;
        }
        if (remembered) {
            {
                std::lock_guard lock(mutex_);
                directory =
                    &directories_.try_emplace(key, Directory{hostPath, false, {}}).first->second;
            }
            if (directory->hostPath == hostPath) {
                continue;
            }
            remembered = false;
        }
        directory =
            unremembered.emplace_back(std::make_unique<Directory>(Directory{hostPath, false, {}}))
                .get();
    }
    return HostPath{std::move(hostPath), components.empty()};
}

std::optional<PathMapper::Placed> PathMapper::Place(std::string_view path,
                                                    const std::string& hostPath) const {
    std::optional<Parsed> parsed = Parse(path);
    const std::size_t slash = hostPath.rfind('/');
    if (!parsed || parsed->components.empty() || slash == std::string::npos) {
        return std::nullopt;
    }
    Placed placed;
    placed.parentKey = parsed->rootKey;
    for (std::size_t i = 0; i + 1 < parsed->components.size(); ++i) {
        placed.parentKey = ChildKey(placed.parentKey, parsed->components[i]);
    }
    placed.parentPath = slash == 0 ? "/" : hostPath.substr(0, slash);
    placed.name = hostPath.substr(slash + 1);
    placed.key = ChildKey(placed.parentKey, parsed->components.back());
    return placed;
}

void PathMapper::NoteCreated(std::string_view path, const std::string& hostPath, bool isDirectory) {
    const std::optional<Placed> placed = Place(path, hostPath);
    if (!placed) {
        return;
    }
    std::lock_guard lock(mutex_);
    const auto parent = directories_.find(placed->parentKey);
    // Only the directory the entry was made in learns of it, not a twin of another case.
    if (parent == directories_.end() || parent->second.hostPath != placed->parentPath) {
        return;
    }
    if (parent->second.listed) {
        parent->second.names.emplace(FoldCase(placed->name), placed->name);
    }
    if (isDirectory) {
        // Just made, so empty: no scan needed to place new entries in it.
        directories_.try_emplace(placed->key, Directory{hostPath, true, {}});
    }
}

void PathMapper::NoteRemoved(std::string_view path, const std::string& hostPath, bool isDirectory) {
    const std::optional<Placed> placed = Place(path, hostPath);
    if (!placed) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (isDirectory) {
        // A directory made again, in whatever case, is then remembered afresh.
        if (const auto found = directories_.find(placed->key);
            found != directories_.end() && found->second.hostPath == hostPath) {
            removed_.push_back(directories_.extract(found));
        }
    }
    const auto parent = directories_.find(placed->parentKey);
    if (parent == directories_.end() || parent->second.hostPath != placed->parentPath) {
        return;
    }
    // A twin of another case may be the one the listing holds under the folded name.
    auto& names = parent->second.names;
    if (const auto found = names.find(FoldCase(placed->name));
        found != names.end() && found->second == placed->name) {
        names.erase(found);
    }
}

}  // namespace cg
