#include "text/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "text/Utf8.h"

namespace cg {

namespace {

struct FoldRun {
    char32_t first;
    char32_t last;
    std::uint8_t step;
    std::int32_t distance;
};

constexpr FoldRun kFoldRuns[] = {
#include "CaseFoldTable.inc"
};

// Above every character, so that a stray byte never equals one.
constexpr char32_t kStrayByteBase = 0x110000;

}  // namespace

Text LowerAscii(std::string_view text) {
    Text lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return LowerAscii(c); });
    return lower;
}

char32_t FoldCase(char32_t c) {
    if (c < 0x80) {
        return static_cast<unsigned char>(LowerAscii(static_cast<char>(c)));
    }
    const auto after =
        std::upper_bound(std::begin(kFoldRuns), std::end(kFoldRuns), c,
                         [](char32_t x, const FoldRun& run) { return x < run.first; });
    if (after == std::begin(kFoldRuns)) {
        return c;
    }
    const FoldRun& run = *std::prev(after);
    if (c > run.last || (c - run.first) % run.step != 0) {
        return c;
    }
    return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.distance);
}

char32_t NextFoldedCharacter(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return static_cast<unsigned char>(LowerAscii(static_cast<char>(lead)));
    }
    const std::size_t start = pos;
    const char32_t c = NextUtf8Character(text, pos);
    if (pos == start + 1) {
        return kStrayByteBase + lead;
    }
    return FoldCase(c);
}

Text FoldCase(std::string_view text) {
    Text folded;
    folded.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = NextFoldedCharacter(text, pos);
        if (c >= kStrayByteBase) {
            folded += text[start];
        } else {
            AppendUtf8(folded, c);
        }
    }
    return folded;
}

namespace {

// Where the folded comparison of two texts may start: past the bytes they share, back to
// just after an ASCII byte, which always ends a character, so that both are read from
// the start of a character.
std::size_t SharedStart(std::string_view a, std::string_view b) {
    // Paths share long beginnings: eight bytes at a time up to the first that differ.
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t start = 0;
    for (std::uint64_t x = 0, y = 0; start + sizeof x <= shorter; start += sizeof x) {
        std::memcpy(&x, a.data() + start, sizeof x);
        std::memcpy(&y, b.data() + start, sizeof y);
        if (x != y) {
            break;
        }
    }
    while (start < shorter && a[start] == b[start]) {
        ++start;
    }
    while (start > 0 && static_cast<unsigned char>(a[start - 1]) >= 0x80) {
        --start;
    }
    return start;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    std::size_t i = SharedStart(a, b);
    std::size_t j = i;
    while (i < a.size() && j < b.size()) {
        if (NextFoldedCharacter(a, i) != NextFoldedCharacter(b, j)) {
            return false;
        }
    }
    return i == a.size() && j == b.size();
}

int CompareNoCase(std::string_view a, std::string_view b) {
    std::size_t i = SharedStart(a, b);
    std::size_t j = i;
    while (i < a.size() && j < b.size()) {
        const char32_t x = NextFoldedCharacter(a, i);
        const char32_t y = NextFoldedCharacter(b, j);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return (i < a.size() ? 1 : 0) - (j < b.size() ? 1 : 0);
}

bool LessNoCase(std::string_view a, std::string_view b) {
    const int order = CompareNoCase(a, b);
    return order != 0 ? order < 0 : a < b;
}

Text NumberText(long value) {
    return std::to_string(value);
}

Text WithFinalSeparator(Text directory) {
    // "\" is an ordinary character of a host name, so a host path takes "/".
    const char separator = directory.starts_with('/') ? '/' : '\\';
    if (directory.empty() || directory.back() != separator) {
        directory += separator;
    }
    return directory;
}

}  // namespace cg
