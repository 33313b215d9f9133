/*
 * Checks UTF-8 encoding and decoding one character at a time. The first test runs both directions
 * over the edges of the sequence lengths; the second feeds the decoder malformed bytes and expects
 * each of them back as a separate value.
 */
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cg::testing {
namespace {

// The loop has no step of its own: NextUtf8Character moves pos forward, and has to do so even on a
// malformed byte or the loop would not end.
std::vector<char32_t> Characters(std::string_view text) {
    std::vector<char32_t> characters;
    for (std::size_t pos = 0; pos < text.size();) {
        characters.push_back(NextUtf8Character(text, pos));
    }
    return characters;
}

// 0x7FF is the last two-byte character, 0x800 the first of three bytes and 0x10000 the first of
// four.
TEST(Utf8Test, EncodesEveryLengthAndDecodesItBack) {
    const struct {
        char32_t character;
        std::string bytes;
    } cases[] = {
        {U'A', "A"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& one : cases) {
        std::string out;
        AppendUtf8(out, one.character);
        EXPECT_EQ(out, one.bytes) << std::hex << static_cast<unsigned>(one.character);
        EXPECT_EQ(Characters(one.bytes), std::vector<char32_t>{one.character})
            << std::hex << static_cast<unsigned>(one.character);
    }
}

// A stray byte comes back as its own number, so by value alone C3 looks like U+00C3. The rows
// cover forms that plain bit arithmetic would accept: C0 AF would give '/', ED A0 80 would give
// D800 and F4 90 80 80 would give 0x110000.
TEST(Utf8Test, AByteOutsideAWellFormedSequenceStandsAlone) {
    const struct {
        const char* name;
        std::string bytes;
        std::vector<char32_t> characters;
    } cases[] = {
        {"cut short", "\xC3", {0xC3}},
        {"cut short before ASCII",
         "\xE2\x82"
         "A",
         {0xE2, 0x82, U'A'}},
        {"stray continuation",
         "\x80"
         "a",
         {0x80, U'a'}},
        {"overlong two bytes", "\xC0\xAF", {0xC0, 0xAF}},
        {"overlong three bytes", "\xE0\x80\xAF", {0xE0, 0x80, 0xAF}},
        {"overlong four bytes", "\xF0\x80\x80\xAF", {0xF0, 0x80, 0x80, 0xAF}},
        {"surrogate", "\xED\xA0\x80", {0xED, 0xA0, 0x80}},
        {"above 0x10FFFF", "\xF4\x90\x80\x80", {0xF4, 0x90, 0x80, 0x80}},
        {"no such lead byte", "\xFF", {0xFF}},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(Characters(one.bytes), one.characters) << one.name;
    }
}

}  // namespace
}  // namespace cg::testing
