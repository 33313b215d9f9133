#include "platform/windows/WideText.h"

#include "text/Utf8.h"

namespace cg {

namespace {

void AppendUtf16(std::wstring& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<wchar_t>(c));
        return;
    }
    c -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
}

// ED A0..BF xx: the three-byte form of a surrogate, which UTF-8 proper forbids.
bool IsEncodedSurrogate(std::string_view text, std::size_t pos) {
    return text.size() - pos >= 3 && static_cast<unsigned char>(text[pos]) == 0xED &&
           (static_cast<unsigned char>(text[pos + 1]) & 0xE0) == 0xA0 &&
           (static_cast<unsigned char>(text[pos + 2]) & 0xC0) == 0x80;
}

}  // namespace

std::wstring Widen(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        if (IsEncodedSurrogate(text, pos)) {
            wide.push_back(static_cast<wchar_t>(0xD000 | ((text[pos + 1] & 0x3F) << 6) |
                                                (text[pos + 2] & 0x3F)));
            pos += 3;
            continue;
        }
        AppendUtf16(wide, NextUtf8Character(text, pos));
    }
    return wide;
}

Text Narrow(std::wstring_view text) {
    Text narrow;
    narrow.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char16_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            const char32_t low = static_cast<char16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(narrow, c);
    }
    return narrow;
}

}  // namespace cg
