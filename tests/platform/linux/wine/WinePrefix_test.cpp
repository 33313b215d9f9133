/*
 * Checks WinePrefixDirectory against a table of environments: a non-empty WINEPREFIX wins, then a
 * non-empty HOME with .wine below it, then the home directory of the password entry. Trailing
 * slashes are dropped, though a lone / stays.
 */
#include "platform/linux/wine/WinePrefix.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/FakeProcess.h"

namespace cg::testing {
namespace {

using testing::FakeProcess;

// The path is copied out of the entry at once, since getpwuid may reuse its storage on the next
// call.
std::string PasswordHome() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr ? entry->pw_dir : "";
}

TEST(WinePrefixTest, FollowsWinePrefixThenHome) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::string expected;
    };
    // A home of / must give /.wine, not //.wine.
    const std::string fromPassword = PasswordHome() == "/" ? "/.wine" : PasswordHome() + "/.wine";
    const std::vector<Case> cases = {
        {{{"WINEPREFIX", "/games/pfx"}, {"HOME", "/home/u"}}, "/games/pfx"},
        {{{"WINEPREFIX", "/games/pfx//"}}, "/games/pfx"},
        {{{"WINEPREFIX", "/"}}, "/"},
        {{{"WINEPREFIX", " /odd name "}}, " /odd name "},
        {{{"WINEPREFIX", ""}, {"HOME", "/home/u"}}, "/home/u/.wine"},
        {{{"HOME", "/home/u"}}, "/home/u/.wine"},
        {{{"HOME", "/home/u/"}}, "/home/u/.wine"},
        {{{"HOME", "/"}}, "/.wine"},
        {{{"HOME", ""}}, fromPassword},
        {{}, fromPassword},
    };
    for (const Case& c : cases) {
        FakeProcess process(c.environment);
        EXPECT_EQ(WinePrefixDirectory(process), c.expected) << c.expected;
    }
}

}  // namespace
}  // namespace cg::testing
