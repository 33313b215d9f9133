/*
 * Works out a prefix directory from the environment, with the password database as the fallback
 * for a missing home. WINEPREFIX settles the matter at once; the home directory is looked up only
 * without it, and a variable set to nothing counts as unset.
 */
#include "platform/linux/wine/WinePrefix.h"

#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace cg {

namespace {

std::optional<std::string> NonEmpty(Process& process, const char* name) {
    auto value = process.EnvironmentVariable(name);
    if (value && value->empty()) {
        value.reset();
    }
    return value;
}

std::optional<std::string> PasswordHome() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    struct passwd entry {};
    struct passwd* found = nullptr;
    for (;;) {
        const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit, so the buffer doubles and the call runs again.
        // Growth stops at 1 MiB (from 4096 bytes, after eight doublings); ERANGE then counts as a
        // failure.
        if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_dir == nullptr || !*found->pw_dir) {
            return std::nullopt;
        }
        return std::string(found->pw_dir);
    }
}

}  // namespace

std::string WithoutFinalSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::optional<std::string> HomeDirectory(Process& process) {
    auto home = NonEmpty(process, "HOME");
    if (!home) {
        home = PasswordHome();
    }
    if (home) {
        home = WithoutFinalSlashes(std::move(*home));
    }
    return home;
}

std::string WinePrefixDirectory(Process& process) {
    if (auto prefix = NonEmpty(process, "WINEPREFIX")) {
        return WithoutFinalSlashes(std::move(*prefix));
    }
    const auto home = HomeDirectory(process);
    if (!home) {
        return {};
    }
    // A home of "/" gives "/.wine" rather than "//.wine".
    return (*home == "/" ? "" : *home) + "/.wine";
}

}  // namespace cg
