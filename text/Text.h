#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cg {

// A text is a counted run of single-byte character codes 0 to 255; code 0 is ordinary.
// File names and paths are texts too, using "\" (or "/") as separator.
using Text = std::string;

constexpr char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

Text LowerAscii(std::string_view text);

// The character's simple case folding (Unicode's CaseFolding.txt, status C and S): the
// one character that every case form of it folds to, the character itself when it has
// no other case.
char32_t FoldCase(char32_t c);

// The folded character at pos of a UTF-8 text, advancing pos past it. A byte that does
// not start a well-formed sequence gives a value above 0x10FFFF of its own, so that it
// equals only the same byte, never a character.
char32_t NextFoldedCharacter(std::string_view text, std::size_t& pos);

// The text with every well-formed UTF-8 character folded; other bytes stay as they are.
// Texts that are equal without regard to case have the same folded form.
Text FoldCase(std::string_view text);

// Names are compared without regard to case: UTF-8 characters by their simple case
// folding, as Wine compares file names; bytes that are no UTF-8 as they are.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Below, at or above 0 as a's folded characters come before, equal or after b's.
int CompareNoCase(std::string_view a, std::string_view b);

// Ascending order of the folded characters; names that differ only in case fall back to
// byte order so the order is total and repeatable.
bool LessNoCase(std::string_view a, std::string_view b);

// The decimal number text: no leading blank, no leading zeros, "-" for negatives.
Text NumberText(long value);

// Appends the path's separator unless the text already ends in it: "/" for a host path
// (one starting with "/"), "\" for any other.
Text WithFinalSeparator(Text directory);

}  // namespace cg
