/*
 * Checks that Printable turns control characters and broken UTF-8 into visible escapes and leaves
 * other text as it is, letters outside ASCII included.
 */
#include "text/Printable.h"

#include <gtest/gtest.h>

namespace cg::testing {
namespace {

TEST(Printable, EscapesWhatATerminalWouldObey) {
    // Backslashes are not doubled, so an escape cannot be told from the same text in the input.
    // The length 8 carries the zero byte into the view; C2 9B is one control character, U+009B,
    // and gets one escape.
    const struct {
        std::string_view given;
        std::string_view printed;
    } cases[] = {
        {"Greet5.tlk", "Greet5.tlk"},
        {"C:\\Games\\Brasmoor", "C:\\Games\\Brasmoor"},
        {"\x1b]0;owned\x07.wav", "\\x1B]0;owned\\x07.wav"},
        {"a\nInstallation Complete.", "a\\nInstallation Complete."},
        {"tab\there\r", "tab\\there\\r"},
        {std::string_view("nul\0.dta", 8), "nul\\x00.dta"},
        {"del\x7f", "del\\x7F"},
        {"\xc2\x9b"
         "2J",
         "\\u009B2J"},
        {"Brasmo\xc3\xb6r \xce\xb1\xce\xb2 \xe6\x97\xa5",
         "Brasmo\xc3\xb6r \xce\xb1\xce\xb2 \xe6\x97\xa5"},
        {"lone \xe9 byte", "lone \\xE9 byte"},
        {"cut \xe6\x97", "cut \\xE6\\x97"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Printable(c.given), c.printed) << c.printed;
    }
}

}  // namespace
}  // namespace cg::testing
