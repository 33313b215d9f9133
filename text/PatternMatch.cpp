#include "text/PatternMatch.h"

#include "text/Text.h"

namespace cg {

namespace {

// Iterative wildcard match with one backtrack point: linear in practice and never
// recursive, whatever the pattern. Both texts are walked by UTF-8 character, so "?"
// takes a whole letter and letters meet by their case folding.
bool MatchesWildcards(std::string_view name, std::string_view pattern) {
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
            continue;
        }
        if (p < pattern.size()) {
            std::size_t nextN = n;
            std::size_t nextP = p;
            const char32_t c = NextFoldedCharacter(name, nextN);
            if (pattern[p] == '?') {
                ++nextP;
            } else if (NextFoldedCharacter(pattern, nextP) != c) {
                nextP = p;
            }
            if (nextP != p) {
                p = nextP;
                n = nextN;
                continue;
            }
        }
        if (starP == std::string_view::npos) {
            return false;
        }
        p = starP + 1;
        NextFoldedCharacter(name, starN);
        n = starN;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    if (MatchesWildcards(name, pattern)) {
        return true;
    }
    if (pattern.ends_with(".*") && name.find('.') == std::string_view::npos) {
        return MatchesWildcards(name, pattern.substr(0, pattern.size() - 2));
    }
    return false;
}

}  // namespace cg
