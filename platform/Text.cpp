#include "platform/Text.h"

#include <algorithm>

namespace cg {

Text LowerAscii(std::string_view text) {
    Text lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return LowerAscii(c); });
    return lower;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

bool LessNoCase(std::string_view a, std::string_view b) {
    const auto byLowerByte = [](char x, char y) {
        return static_cast<unsigned char>(LowerAscii(x)) <
               static_cast<unsigned char>(LowerAscii(y));
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), byLowerByte)) {
        return true;
    }
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), byLowerByte)) {
        return false;
    }
    return a < b;
}

Text NumberText(long value) {
    return std::to_string(value);
}

Text WithFinalSeparator(Text directory) {
    if (directory.empty() || directory.back() != '\\') {
        directory += '\\';
    }
    return directory;
}

}  // namespace cg
