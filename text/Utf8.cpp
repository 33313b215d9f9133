/*
 * Converts between code points and UTF-8 bytes, one character per call. The decoder keeps no state
 * but the caller's position, which must lie inside the text and moves on by at least one byte, so
 * loops over it end.
 */
#include "text/Utf8.h"

#include <array>

namespace cg {

void AppendUtf8(std::string& out, char32_t c) {
    const auto byte = [&out](char32_t b) { out.push_back(static_cast<char>(b)); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        // U+00E4 gives C3 A4: the top bits 3 go into the lead, the low six bits 24 into the
        // follower.
        byte(0xC0 | (c >> 6));
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | (c >> 12));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | (c >> 18));
        byte(0x80 | ((c >> 12) & 0x3F));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

char32_t NextUtf8Character(std::string_view s, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    struct Form {
        unsigned char first;
        unsigned char last;
        std::size_t length;
        char32_t leadBits;
        char32_t least;  // smaller ones are overlong
    };
    // Leads C0 and C1 are left out since they could only begin overlong forms, and those from F5
    // up would exceed 0x10FFFF.
    static constexpr std::array<Form, 3> kForms = {{{0xC2, 0xDF, 2, 0x1F, 0x80},
                                                    {0xE0, 0xEF, 3, 0x0F, 0x800},
                                                    {0xF0, 0xF4, 4, 0x07, 0x10000}}};
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    for (const Form& form : kForms) {
        if (lead >= form.first && lead <= form.last) {
            length = form.length;
            c = lead & form.leadBits;
            least = form.least;
        }
    }
    if (length != 0 && s.size() - pos >= length) {
        std::size_t i = 1;
        for (; i < length; ++i) {
            const auto follow = static_cast<unsigned char>(s[pos + i]);
            if ((follow & 0xC0) != 0x80) {
                break;
            }
            c = (c << 6) | (follow & 0x3F);
        }
        if (i == length && c >= least && c <= 0x10FFFF && !IsSurrogate(c)) {
            pos += length;
            return c;
        }
    }
    // ASCII ends up here too. After a broken sequence only the lead is consumed, so E2 82 41
    // yields E2, 82 and then "A".
    ++pos;
    return lead;
}

}  // namespace cg
