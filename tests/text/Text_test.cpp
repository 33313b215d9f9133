/*
 * Checks case folding on single characters and on UTF-8 strings, then the comparisons built on the
 * same idea: equality, three-way order and the sorting predicate. The string tests mix valid
 * letters with stray bytes, which have to stay distinct from letters of the same number.
 */
#include "text/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace cg::testing {
namespace {

// Folding maps one character to one character. U+1E9E therefore becomes ß and not "ss", and U+0130
// stays itself because its common folding takes two characters.
TEST(CaseFolding, FoldsEveryCaseFormToOne) {
    const struct {
        char32_t c;
        char32_t folded;
    } cases[] = {
        {U'A', U'a'},           {U'z', U'z'},
        {U'\u00D6', U'\u00F6'}, {U'\u00F6', U'\u00F6'},
        {U'\u0100', U'\u0101'}, {U'\u0101', U'\u0101'},
        {U'\u00B5', U'\u03BC'}, {U'\u017F', U's'},
        {U'\u212A', U'k'},      {U'\u03A3', U'\u03C3'},
        {U'\u03C2', U'\u03C3'}, {U'\u0410', U'\u0430'},
        {U'\u1E9E', U'\u00DF'}, {U'\U00010400', U'\U00010428'},
        {U'\u00DF', U'\u00DF'}, {U'\u0130', U'\u0130'},
        {U'1', U'1'},           {U'\u4E2D', U'\u4E2D'},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(FoldCase(one.c), one.folded) << static_cast<unsigned>(one.c);
    }
}

TEST(CaseFolding, ComparesNamesByFoldedCharacters) {
    EXPECT_TRUE(EqualsNoCase("Brasmo\xC3\xB6r", "BRASMO\xC3\x96R"));
    EXPECT_TRUE(EqualsNoCase("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"));
    EXPECT_FALSE(EqualsNoCase("\xC9", "\xC3\x89"));  // Latin-1 byte against UTF-8 É
    EXPECT_FALSE(EqualsNoCase("\xC3\xA9", "e"));
    EXPECT_FALSE(EqualsNoCase("ab", "abc"));
    // The stray C9 passes through unchanged instead of becoming é.
    EXPECT_EQ(FoldCase("Brasmo\xC3\x96R \xC9"), "brasmo\xC3\xB6r \xC9");
    // Bytes the two share that end inside a character.
    EXPECT_EQ(CompareNoCase("Br\xC3\xA4smoor", "BR\xC3\x84SMOOR"), 0);
    // The first differing bytes, A4 and 84, are the second halves of ä and Ä, so a comparison that
    // skips equal bytes must step back to the lead byte C3 before decoding.
    EXPECT_EQ(CompareNoCase("C:\\Games\\Br\xC3\xA4smoor", "C:\\Games\\Br\xC3\x84smoor"), 0);
    EXPECT_EQ(CompareNoCase("C:\\Games\\Wave\\Sound0004.wav", "c:\\games\\wave\\sound0008.WAV"),
              -1);
    EXPECT_EQ(CompareNoCase("p\xF0\x90\x90\x80", "p\xF0\x90\x90\xA8"), 0);
    // The Cyrillic letters fold alike, so 'b' against 'A' decides.
    EXPECT_EQ(CompareNoCase("Wave\\\xD0\x90"
                            "b",
                            "wave\\\xD0\xB0"
                            "A"),
              1);
    EXPECT_EQ(CompareNoCase("x\xC3\xA4", "x\xC3\xA5"), -1);
    // By number C3 would come before ä, which is E4; the expected 1 shows that stray bytes have a
    // rank of their own.
    EXPECT_EQ(CompareNoCase("x\xC3", "x\xC3\x84"), 1);  // a stray byte above every character

    std::vector<std::string> names = {"b", "\xC3\x89t\xC3\xA9", "A", "a", "\xC3\xA9T\xC3\xA9", "c"};
    std::sort(names.begin(), names.end(), LessNoCase);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "b", "c", "\xC3\x89t\xC3\xA9",
                                               "\xC3\xA9T\xC3\xA9"}));
}

}  // namespace
}  // namespace cg::testing
