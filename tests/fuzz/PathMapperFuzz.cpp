#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/PathMapper.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/MemorySystemCalls.h"
#include "text/Text.h"

namespace cg::testing {

namespace {

constexpr std::string_view kPrefix = "/pfx";
constexpr std::size_t kMaxTexts = 64;

void BuildPrefix(MemorySystemCalls& calls) {
    for (const char* directory : {"/pfx", "/pfx/dosdevices", "/pfx/drive_c", "/pfx/drive_c/Games",
                                  "/pfx/drive_c/Games/Brasmoor", "/pfx/drive_c/Games/Brasmoor/Wave",
                                  "/pfx/drive_c/Games/Brasmoor/Data", "/pfx/drive_c/Games/Twins",
                                  "/pfx/drive_c/Games/Twins/Same", "/pfx/drive_c/Games/Twins/same",
                                  "/pfx/drive_c/\xC3\x9C"
                                  "ber",
                                  "/mnt", "/mnt/Music", "/etc"}) {
        calls.AddDirectory(directory);
    }
    for (const char* file :
         {"/pfx/drive_c/Games/Brasmoor/Wave/Hello.wav", "/mnt/Music/Song.wav", "/etc/passwd"}) {
        calls.AddFile(file);
    }
    const std::pair<const char*, const char*> links[] = {
        {"/pfx/dosdevices/c:", "../drive_c"},
        {"/pfx/dosdevices/d:", "/mnt"},
        {"/pfx/dosdevices/z:", "/"},
        {"/pfx/dosdevices/e:", "e:"},
        {"/pfx/dosdevices/f:", "/nowhere"},
        {"/pfx/dosdevices/g:", "../drive_c/Games/Brasmoor/Wave/Hello.wav"},
        {"/pfx/drive_c/Games/Out", "/etc"},
        {"/pfx/drive_c/Games/Loop", "Loop"},
    };
    for (const auto& [path, target] : links) {
        calls.AddLink(path, target);
    }
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

struct Lexical {
    std::string root;  // host path of the root, empty for a drive without a link
    std::vector<std::string_view> components;
};

// What the text names, taken apart as the mapper documents it: the root, then the
// components left after dropping empty ones and ".", with ".." going up but never
// above the root. In a drive path "\\" separates too, a directory's name loses one
// trailing dot and the last component every trailing dot and blank.
std::optional<Lexical> Expected(std::string_view text, MemorySystemCalls& calls) {
    Lexical lexical;
    std::string_view rest;
    bool drivePath = false;
    if (text.size() >= 2 && text[1] == ':' && IsLetter(text[0])) {
        drivePath = true;
        lexical.root = std::string(kPrefix) + "/dosdevices/" + LowerAscii(text[0]) + ":";
        struct stat info {};
        if (calls.Lstat(lexical.root.c_str(), &info) != 0) {
            if (LowerAscii(text[0]) != 'c') {
                return std::nullopt;
            }
            lexical.root = std::string(kPrefix) + "/drive_c";
        }
        rest = text.substr(2);
    } else if (!text.empty() && text[0] == '/') {
        lexical.root = "/";
        rest = text.substr(1);
    } else {
        return std::nullopt;
    }
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        const std::size_t end =
            std::min(rest.find_first_of(drivePath ? "\\/" : "/", pos), rest.size());
        std::string_view component = rest.substr(pos, end - pos);
        pos = end + 1;
        if (drivePath && component != "." && component != "..") {
            if (end == rest.size()) {
                while (component.ends_with('.') || component.ends_with(' ')) {
                    component.remove_suffix(1);
                }
            } else if (component.ends_with('.')) {
                component.remove_suffix(1);
            }
        }
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            if (!lexical.components.empty()) {
                lexical.components.pop_back();
            }
            continue;
        }
        lexical.components.push_back(component);
    }
    return lexical;
}

void CheckMapped(std::string_view text, const std::optional<PathMapper::HostPath>& mapped,
                 MemorySystemCalls& calls) {
    if (text.find('\0') != std::string_view::npos) {
        // No host path can hold it: the system calls would see a shorter one.
        Check(!mapped.has_value(), "a text holding NUL maps to nothing");
        return;
    }
    const std::optional<Lexical> expected = Expected(text, calls);
    Check(mapped.has_value() == expected.has_value(), "maps exactly the drive and host paths");
    if (!mapped) {
        return;
    }
    const std::string& path = mapped->path;
    Check(mapped->isRoot == expected->components.empty(), "the root alone is the root");
    // Under the root, never beside or above it.
    Check(path.starts_with(expected->root), "stays under its root");
    std::string_view below = std::string_view(path).substr(expected->root.size());
    if (expected->root != "/") {
        Check(below.empty() || below[0] == '/', "stays under its root, not beside it");
    } else {
        Check(below.empty() || below[0] != '/', "one separator after the host root");
    }
    std::vector<std::string_view> names;
    std::size_t pos = below.starts_with('/') ? 1 : 0;
    while (pos < below.size()) {
        const std::size_t end = std::min(below.find('/', pos), below.size());
        names.push_back(below.substr(pos, end - pos));
        pos = end + 1;
    }
    Check(names.size() == expected->components.size(), "one host name per component");
    for (std::size_t i = 0; i < names.size(); ++i) {
        Check(names[i] != "." && names[i] != ".." && !names[i].empty(),
              "no name that moves elsewhere");
        Check(EqualsNoCase(names[i], expected->components[i]),
              "each name is its component, without regard to case");
    }
}

std::vector<std::string_view> HostNames(std::string_view path, const std::string& root) {
    std::vector<std::string_view> names;
    std::size_t pos = root.size();
    while (pos < path.size()) {
        if (path[pos] == '/') {
            ++pos;
            continue;
        }
        const std::size_t end = std::min(path.find('/', pos), path.size());
        names.push_back(path.substr(pos, end - pos));
        pos = end;
    }
    return names;
}

// The same as a new mapper gives, except where neither took the text's own spelling and
// both took an entry that exists: which of two names differing only in case is taken
// then is arbitrary.
void CheckSameEntry(std::string_view text, const std::optional<PathMapper::HostPath>& mapped,
                    const std::optional<PathMapper::HostPath>& again, const Lexical& lexical,
                    MemorySystemCalls& calls) {
    const std::string what = "maps as a new mapper does: " + std::string(text) + " gave " +
                             (mapped ? mapped->path : "nothing") + ", a new mapper " +
                             (again ? again->path : "nothing");
    Check(mapped.has_value() == again.has_value(), what);
    if (!mapped || mapped->path == again->path) {
        return;
    }
    const auto ours = HostNames(mapped->path, lexical.root);
    const auto theirs = HostNames(again->path, lexical.root);
    Check(ours.size() == theirs.size() && ours.size() == lexical.components.size(), what);
    std::size_t i = 0;
    while (i < ours.size() && ours[i] == theirs[i]) {
        ++i;
    }
    Check(i < ours.size(), what);
    const std::string_view given = lexical.components[i];
    const auto exists = [&](std::string_view path) {
        struct stat info {};
        return calls.Lstat(std::string(path).c_str(), &info) == 0;
    };
    const auto through = [&](const std::string& path, std::string_view name) {
        return path.substr(0, static_cast<std::size_t>(name.data() - path.data()) + name.size());
    };
    Check(ours[i] != given && theirs[i] != given && exists(through(mapped->path, ours[i])) &&
              exists(through(again->path, theirs[i])),
          what);
}

}  // namespace

int FuzzPathMapper(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const char separator = static_cast<char>(data[0]);
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    MemorySystemCalls calls;
    BuildPrefix(calls);
    PathMapper mapper{std::string(kPrefix), calls};
    std::set<std::string> createdRoots;
    for (std::size_t count = 0; count < kMaxTexts && !input.empty(); ++count) {
        const std::size_t end = input.find(separator);
        std::string_view text = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        const char action = text.empty() ? '\0' : text[0];
        if (action == '+' || action == '*') {
            text.remove_prefix(1);
        }

        const std::optional<PathMapper::HostPath> mapped = mapper.Map(text);
        CheckMapped(text, mapped, calls);
        // What the mapper remembers must never change what a text names. Entries made
        // through one root are not learnt by others that reach the same directory (the
        // host root, Z: and links lead everywhere), so only C: and D: are compared then.
        const std::optional<Lexical> lexical = Expected(text, calls);
        if (lexical && (createdRoots.empty() ||
                        (createdRoots.size() == 1 && createdRoots.count(lexical->root) == 1 &&
                         (lexical->root.ends_with("/c:") || lexical->root.ends_with("/d:"))))) {
            PathMapper fresh{std::string(kPrefix), calls};
            CheckSameEntry(text, mapped, fresh.Map(text), *lexical, calls);
        }

        if (mapped && !mapped->isRoot && (action == '+' || action == '*')) {
            const bool directory = action == '+';
            if (directory ? calls.AddDirectory(mapped->path) : calls.AddFile(mapped->path)) {
                mapper.NoteCreated(text, mapped->path, directory);
                createdRoots.insert(Expected(text, calls)->root);
            }
        }
    }
    return 0;
}

}  // namespace cg::testing
