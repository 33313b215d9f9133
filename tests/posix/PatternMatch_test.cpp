#include "platform/PatternMatch.h"

#include <gtest/gtest.h>

#include <string_view>

namespace cg {
namespace {

using namespace std::string_view_literals;

TEST(PatternMatch, WildcardsWithoutRegardToCase) {
    const struct {
        std::string_view name;
        std::string_view pattern;
        bool matches;
    } cases[] = {
        {"p5tplace.TXT", "??tPlace.txt", true},
        {"P8TPLACE.txt", "??tPlace.txt", true},
        {"5tPlace.txt", "??tPlace.txt", false},
        {"p55tPlace.txt", "??tPlace.txt", false},
        {"p5tPlace.txt.bak", "??tPlace.txt", false},
        {"readme", "*.*", true},
        {"a.b.c", "*.*", true},
        {"trailing.", "*.*", true},
        {"p5", "p5*.*", true},
        {"readme", "read*.*", true},
        {"readme", "*.txt", false},
        {"AddInfo1.dta", "AddInfo*.dta", true},
        {"addinfo.DTA", "AddInfo*.dta", true},
        {"AddInfo1.dtax", "AddInfo*.dta", false},
        {"XAddInfo1.dta", "AddInfo*.dta", false},
        {"ab.c5.tlk", "*5.tlk", true},
        {"5.tlk", "*5.tlk", true},
        {"5.tlk.wav", "*5.tlk", false},
        {"P5a.BMP", "p5*.bmp", true},
        {"p5.bmp.txt", "p5*.bmp", false},
        {"p6a.wav", "p5*.wav", false},
        {"wav", "*.wav", false},
        {"x.wav", "*.wav", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abbc", "a?c", false},
        {"a", "?", true},
        {"", "?", false},
        {"ab", "*", true},
        {"aXbXc", "*b*c", true},
        {"abcabd", "*abd", true},
        {"mississippi", "*sip*", true},
        {"mississippi", "*sip*x", false},
        {"a\0b"sv, "a?b", true},
        {"a\0b"sv, "a\0B"sv, true},
        {"\xC3\xA9.txt", "\xC3\x89.txt", false},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(MatchesPattern(one.name, one.pattern), one.matches)
            << '"' << one.name << "\" against \"" << one.pattern << '"';
    }
}

}  // namespace
}  // namespace cg
