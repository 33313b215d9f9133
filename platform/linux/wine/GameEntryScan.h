#pragma once

#include <cstddef>
#include <string>

#include "platform/SettingsStore.h"
#include "platform/linux/SystemCalls.h"
#include "text/Text.h"

namespace cg {

// What a prefix's user.reg says of the game, read only as far as the game's key.
struct GameEntry {
    enum class State {
        // There is no user.reg: no prefix.
        Missing,
        // Unreadable, too large or not Wine's: the reason is in problem.
        Unreadable,
        // No value of the game's entry, or an empty one.
        Absent,
        Found,
    };
    State state = State::Unreadable;
    Text programPath;
    // A REG_EXPAND_SZ: its %NAME% parts want the prefix's environment.
    bool expandable = false;
    std::string problem;
};

// Streams the file in chunks, looking for the key line of the game's settings entry as
// Wine writes it (names in any case), and parses only that key's lines. A file that does
// not start as Wine's, or is larger than maxFileSize, is unreadable.
GameEntry ScanForGameEntry(SystemCalls& calls, const std::string& userRegPath,
                           const SettingsEntry& game, std::size_t maxFileSize);

}  // namespace cg
