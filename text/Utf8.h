#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cg {

constexpr bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Appends the UTF-8 form of a character (at most 0x10FFFF).
void AppendUtf8(std::string& out, char32_t c);

// The character at pos of a UTF-8 text, advancing pos past it. A byte that does not start
// a well-formed sequence (cut short, overlong, a surrogate, above 0x10FFFF) is taken alone,
// as the Latin-1 character of that code.
char32_t NextUtf8Character(std::string_view text, std::size_t& pos);

}  // namespace cg
