#include "app/GetGamePath.h"

#include "text/Printable.h"
#include "util/Registry.h"

namespace cg {

void GetGamePath(const SettingsEntry& entry, Text& result, SettingsStore& store) {
    Registry registry(store);
    registry.SetAppname(entry.application);
    registry.SetSection(entry.section);
    registry.SetKey(entry.key);
    registry.RegGet();
    result = registry.Setting();
}

GameDirectory ReadGameDirectory(SettingsStore& store) {
    Text recorded;
    GetGamePath(kGameDirectorySetting, recorded, store);
    GameDirectory directory{WithFinalSeparator(recorded), std::nullopt};
    if (directory.path != "\\" && !IsWindowsPath(directory.path)) {
        directory.refused = directory.path.substr(0, directory.path.size() - 1);
        directory.path = "\\";
    }
    return directory;
}

Text UnreadableSettingsMessage(const Text& gameTitle, const SettingsStoreError& failure) {
    return "The settings in which " + gameTitle +
           " records its directory cannot be read: " + Printable(failure.what());
}

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

bool IsWindowsPath(const Text& path) {
    const char first = LowerAscii(path.empty() ? '\0' : path[0]);
    if (path.size() >= 3 && first >= 'a' && first <= 'z' && path[1] == ':' &&
        IsSeparator(path[2])) {
        return true;
    }
    if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) {
        return false;
    }
    const std::size_t serverEnd = path.find_first_of("\\/", 2);
    if (serverEnd == Text::npos || serverEnd == 2 || serverEnd + 1 == path.size()) {
        return false;
    }
    return !IsSeparator(path[serverEnd + 1]);
}

}  // namespace cg
