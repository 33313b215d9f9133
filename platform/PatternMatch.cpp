#include "platform/PatternMatch.h"

#include "platform/Text.h"

namespace cg {

namespace {

// Iterative wildcard match with one backtrack point: linear in practice and never
// recursive, whatever the pattern.
bool MatchesWildcards(std::string_view name, std::string_view pattern) {
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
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
