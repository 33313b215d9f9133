/*
 * Turns text into a form fit for display by walking it one UTF-8 character at a time and copying
 * or escaping each. NextUtf8Character moves the position, and the distance moved tells a stray
 * byte from a decoded character.
 */
#include "text/Printable.h"

#include <cstdio>

#include "text/Utf8.h"

namespace cg {

namespace {

void AppendEscape(Text& out, const char* format, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

}  // namespace

Text Printable(std::string_view text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = NextUtf8Character(text, pos);
        const bool single = pos == start + 1;
        const auto byte = static_cast<unsigned char>(text[start]);
        if (single && byte >= 0x80) {
            // Not part of a well-formed sequence: the terminal would guess.
            AppendEscape(out, "\\x%02X", byte);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            AppendEscape(out, "\\x%02X", static_cast<unsigned>(c));
        } else if (c >= 0x80 && c <= 0x9F) {
            AppendEscape(out, "\\u%04X", static_cast<unsigned>(c));
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

}  // namespace cg
