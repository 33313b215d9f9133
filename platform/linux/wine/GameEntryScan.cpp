#include "platform/linux/wine/GameEntryScan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/linux/wine/WineRegistryFile.h"
#include "platform/linux/wine/WineSettingsStore.h"

namespace cg {

namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
constexpr std::size_t kChunk = std::size_t{256} << 10;

// The key line as Wine writes it, lower case: it starts a line and its components are
// joined by an escaped backslash.
std::string KeyLine(const Text& keyPath) {
    std::string line = "\n[";
    for (const char c : keyPath) {
        line += c == '\\' ? "\\\\" : std::string(1, LowerAscii(c));
    }
    return line + "]";
}

// Boyer-Moore-Horspool over ASCII letters in any case, so most of the file is skipped
// rather than compared.
class KeyLineSearch {
  public:
    explicit KeyLineSearch(std::string keyLine) : keyLine_(std::move(keyLine)) {
        skip_.fill(keyLine_.size());
        for (std::size_t i = 0; i + 1 < keyLine_.size(); ++i) {
            const auto c = static_cast<unsigned char>(keyLine_[i]);
            const std::size_t shift = keyLine_.size() - 1 - i;
            skip_[c] = shift;
            skip_[static_cast<unsigned char>(UpperAscii(keyLine_[i]))] = shift;
        }
    }

    std::size_t Size() const { return keyLine_.size(); }

    std::size_t Find(std::string_view text) const {
        const std::size_t last = keyLine_.size() - 1;
        std::size_t at = 0;
        while (at + keyLine_.size() <= text.size()) {
            std::size_t i = last;
            while (LowerAscii(text[at + i]) == keyLine_[i]) {
                if (i == 0) {
                    return at;
                }
                --i;
            }
            at += skip_[static_cast<unsigned char>(text[at + last])];
        }
        return std::string_view::npos;
    }

  private:
    static char UpperAscii(char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }

    std::string keyLine_;
    std::array<std::size_t, 256> skip_{};
};

GameEntry Unreadable(std::string problem, int error = 0) {
    GameEntry entry;
    if (error != 0) {
        problem += ": ";
        problem += std::strerror(error);
    }
    entry.problem = std::move(problem);
    return entry;
}

bool StartsAsWines(std::string_view bytes) {
    if (!bytes.starts_with(kHeader)) {
        return false;
    }
    const std::string_view rest = bytes.substr(kHeader.size());
    return rest.empty() || rest.starts_with("\n") || rest.starts_with("\r\n") || rest == "\r";
}

// The entry in the key's lines, from its key line up to the next key line.
GameEntry EntryOf(std::string_view section, const Text& keyPath, const Text& valueName) {
    std::string bytes(kHeader);
    bytes += section;
    GameEntry entry;
    const auto file = WineRegistryFile::Parse(std::move(bytes));
    if (!file) {
        return Unreadable("is not a Wine registry file");
    }
    const auto value = file->StringData(keyPath, valueName);
    if (value) {
        entry.programPath = value->text;
        entry.expandable = value->expandable;
    }
    entry.state = entry.programPath.empty() ? GameEntry::State::Absent : GameEntry::State::Found;
    return entry;
}

}  // namespace

GameEntry ScanForGameEntry(SystemCalls& calls, const std::string& userRegPath,
                           const SettingsEntry& game, std::size_t maxFileSize) {
    const Text keyPath = WineSettingsStore::KeyPath(game.application, game.section);
    const KeyLineSearch search(KeyLine(keyPath));
    const int fd = calls.Open(userRegPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        GameEntry missing;
        missing.state = GameEntry::State::Missing;
        return missing;
    }
    if (fd < 0) {
        return Unreadable("cannot be opened", errno);
    }
    struct Closer {
        SystemCalls& calls;
        int fd;
        ~Closer() { calls.Close(fd); }
    } closer{calls, fd};
    struct stat status {};
    if (calls.Fstat(fd, &status) != 0) {
        return Unreadable("cannot be examined", errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return Unreadable("is not a regular file");
    }
    if (static_cast<std::uintmax_t>(status.st_size) > maxFileSize) {
        return Unreadable("is too large to be a registry file");
    }

    // The tail of one chunk stays for the next, since a key line may span both.
    const std::size_t tail = search.Size() - 1;
    std::vector<char> buffer(tail + kChunk);
    std::size_t carried = 0;
    std::size_t total = 0;
    bool headerChecked = false;
    // The key's lines, from its key line on, once found.
    std::string section;
    bool found = false;
    for (;;) {
        const ssize_t count = calls.Read(fd, buffer.data() + carried, kChunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return Unreadable("cannot be read", errno);
        }
        total += static_cast<std::size_t>(count);
        if (total > maxFileSize) {
            return Unreadable("is too large to be a registry file");
        }
        const bool atEnd = count == 0;
        const std::string_view chunk(buffer.data(), carried + static_cast<std::size_t>(count));
        if (found) {
            const std::size_t searchFrom = section.size() > 0 ? section.size() - 1 : 0;
            section.append(chunk);
            const std::size_t next = section.find("\n[", std::max<std::size_t>(searchFrom, 1));
            // The key is read whole, however large: the file's size bounds it.
            if (next != std::string::npos || atEnd) {
                return EntryOf(std::string_view(section).substr(0, next), keyPath, game.key);
            }
            carried = 0;
            continue;
        }
        if (!headerChecked) {
            if (chunk.size() <= kHeader.size() + 1 && !atEnd) {
                carried = chunk.size();
                continue;
            }
            if (!StartsAsWines(chunk)) {
                return Unreadable("is not a Wine registry file");
            }
            headerChecked = true;
        }
        const std::size_t keyAt = search.Find(chunk);
        if (keyAt != std::string_view::npos) {
            found = true;
            section.assign(chunk.substr(keyAt));
            const std::size_t next = section.find("\n[", 1);
            if (next != std::string::npos || atEnd) {
                return EntryOf(std::string_view(section).substr(0, next), keyPath, game.key);
            }
            carried = 0;
            continue;
        }
        if (atEnd) {
            GameEntry absent;
            absent.state = GameEntry::State::Absent;
            return absent;
        }
        carried = std::min(chunk.size(), tail);
        std::memmove(buffer.data(), chunk.data() + chunk.size() - carried, carried);
    }
}

}  // namespace cg
