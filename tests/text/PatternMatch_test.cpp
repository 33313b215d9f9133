/*
 * Checks MatchesPattern against two tables of name, pattern and expected answer. The first holds
 * the wildcard rules on mostly ASCII names, the second what counts as one character and which
 * letters are equal when names are UTF-8 or broken UTF-8. Both loops print the name and pattern of
 * a failing row, so a row needs no label.
 */
#include "text/PatternMatch.h"

#include <gtest/gtest.h>

#include <string_view>

namespace cg::testing {
namespace {

using namespace std::string_view_literals;

// A pattern must cover the whole name, so "5.tlk.wav" fails "*5.tlk". A final ".*" also accepts a
// name without a dot, as "readme" against "read*.*" shows, while "*.txt" still needs its dot.
TEST(PatternMatch, WildcardsWithoutRegardToCase) {
    // Some rows need a star to try again: for "abcabd" against "*abd" the first "ab" runs into
    // 'c', and the match is found from the fourth character. The sv suffix keeps the zero byte
    // inside the text, where a plain literal would end.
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
    };
    for (const auto& one : cases) {
        EXPECT_EQ(MatchesPattern(one.name, one.pattern), one.matches)
            << '"' << one.name << "\" against \"" << one.pattern << '"';
    }
}

TEST(PatternMatch, UnicodeLettersAreOneCharacterAndMeetByCaseFolding) {
    // Literals are split after an escape where a digit follows, since "\xA95" would be read as one
    // longer hex escape. The byte C9 must not match É although that letter's code point is also
    // C9.
    const struct {
        std::string_view name;
        std::string_view pattern;
        bool matches;
    } cases[] = {
        {"\xC3\xA9"
         "5tPlace.txt",
         "??tPlace.txt", true},  // é5tPlace.txt
        {"\xE2\x82\xAC"
         "5tPlace.txt",
         "??tPlace.txt", true},  // a three-byte letter
        {"\xF0\x9F\x8E\xB5"
         "5tPlace.txt",
         "??tPlace.txt", true},  // a four-byte one
        {"\xC3\xA9\xC3\xA9"
         "5tPlace.txt",
         "??tPlace.txt", false},
        {"\xC3\xA9.txt", "\xC3\x89.TXT", true},          // é and É
        {"Brasmo\xC3\xB6r", "BRASMO\xC3\x96R", true},    // ö and Ö
        {"\xCF\x82", "\xCE\xA3", true},                  // final sigma and Sigma
        {"\xE2\x84\xAA", "k", true},                     // Kelvin sign
        {"\xD0\x96\xD0\xB8", "\xD0\xB6\xD0\x98", true},  // Cyrillic
        {"\xC3\x9F", "ss", false},                       // no full folding
        {"\xC3\xA9", "e", false},
        // Bytes that are no UTF-8 are single characters that equal only themselves.
        {"\xC9.txt", "?.txt", true},
        {"\xC9.txt", "\xC3\x89.txt", false},
        {"\xC3\xA9", "\xC3?", false},
        {"x\xC3\xA9y", "x*y", true},
        {"\xC3\xA9\xC3\xA9x", "*\xC3\x89x", true},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(MatchesPattern(one.name, one.pattern), one.matches)
            << '"' << one.name << "\" against \"" << one.pattern << '"';
    }
}

}  // namespace
}  // namespace cg::testing
