#pragma once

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

// Names are compared without regard to case (ASCII letters only: bytes above 127 are
// parts of UTF-8 sequences on Linux and compare as they are).
bool EqualsNoCase(std::string_view a, std::string_view b);

// Ascending order without regard to case; names that differ only in case fall back to
// byte order so the order is total and repeatable.
bool LessNoCase(std::string_view a, std::string_view b);

// The decimal number text: no leading blank, no leading zeros, "-" for negatives.
Text NumberText(long value);

// Appends "\" unless the text already ends in one.
Text WithFinalSeparator(Text directory);

}  // namespace cg
