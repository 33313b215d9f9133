#include <string_view>
#include <vector>

#include "tests/fuzz/FuzzTargets.h"
#include "text/PatternMatch.h"
#include "text/Text.h"

namespace cg::testing {

namespace {

// The longest name and pattern the quadratic reference takes on.
constexpr std::size_t kReferenceLimit = 512;

std::vector<char32_t> FoldedCharacters(std::string_view text) {
    std::vector<char32_t> characters;
    for (std::size_t pos = 0; pos < text.size();) {
        characters.push_back(NextFoldedCharacter(text, pos));
    }
    return characters;
}

// The plain definition, by dynamic programming over the folded characters: matches[i][j]
// tells whether the name from i on matches the pattern from j on.
bool ReferenceWildcards(std::string_view nameText, std::string_view patternText) {
    const std::vector<char32_t> name = FoldedCharacters(nameText);
    const std::vector<char32_t> pattern = FoldedCharacters(patternText);
    const std::size_t width = pattern.size() + 1;
    std::vector<char> matches((name.size() + 1) * width, 0);
    const auto at = [&](std::size_t i, std::size_t j) -> char& { return matches[i * width + j]; };
    at(name.size(), pattern.size()) = 1;
    for (std::size_t i = name.size() + 1; i-- > 0;) {
        for (std::size_t j = pattern.size(); j-- > 0;) {
            if (pattern[j] == U'*') {
                at(i, j) = at(i, j + 1) || (i < name.size() && at(i + 1, j));
            } else if (i < name.size() && (pattern[j] == U'?' || pattern[j] == name[i])) {
                at(i, j) = at(i + 1, j + 1);
            }
        }
    }
    return at(0, 0) != 0;
}

bool Reference(std::string_view name, std::string_view pattern) {
    if (ReferenceWildcards(name, pattern)) {
        return true;
    }
    return pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
           ReferenceWildcards(name, pattern.substr(0, pattern.size() - 2));
}

}  // namespace

int FuzzPatternMatch(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view name = input.substr(0, split);
    const std::string_view pattern =
        split == std::string_view::npos ? std::string_view("*.*") : input.substr(split + 1);

    const bool matches = MatchesPattern(name, pattern);
    Check(MatchesPattern(name, "*"), "\"*\" matches every name");
    Check(MatchesPattern(LowerAscii(name), pattern) == matches, "case of the name is ignored");
    if (name.size() <= kReferenceLimit && pattern.size() <= kReferenceLimit) {
        Check(matches == Reference(name, pattern), "matches as the wildcards define");
    }
    return 0;
}

}  // namespace cg::testing
