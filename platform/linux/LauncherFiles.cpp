#include "platform/linux/LauncherFiles.h"

#include <algorithm>
#include <optional>

#include "platform/Text.h"
#include "platform/Utf8.h"

namespace cg {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One token of a VDF file: a quoted string (backslash escapes its next character), "{"
// or "}". Comments ("//" to the end of the line) and blanks are skipped.
struct VdfToken {
    enum class Kind { Text, Open, Close, End, Broken } kind;
    std::string text;
};

VdfToken NextVdfToken(std::string_view vdf, std::size_t& pos) {
    for (;;) {
        while (pos < vdf.size() && IsBlank(vdf[pos])) {
            ++pos;
        }
        if (pos == vdf.size()) {
            return {VdfToken::Kind::End, {}};
        }
        if (vdf.substr(pos).starts_with("//")) {
            pos = std::min(vdf.find('\n', pos), vdf.size());
            continue;
        }
        break;
    }
    const char c = vdf[pos++];
    if (c == '{') {
        return {VdfToken::Kind::Open, {}};
    }
    if (c == '}') {
        return {VdfToken::Kind::Close, {}};
    }
    if (c != '"') {
        return {VdfToken::Kind::Broken, {}};
    }
    std::string text;
    while (pos < vdf.size() && vdf[pos] != '"') {
        if (vdf[pos] == '\\' && pos + 1 < vdf.size()) {
            ++pos;
        }
        text.push_back(vdf[pos++]);
    }
    if (pos == vdf.size()) {
        return {VdfToken::Kind::Broken, {}};
    }
    ++pos;
    return {VdfToken::Kind::Text, std::move(text)};
}

// A YAML scalar as Lutris writes a path: plain, or in single or double quotes.
std::string YamlScalar(std::string_view value) {
    value = Trimmed(value);
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
        value.back() == value.front()) {
        return std::string(value.substr(1, value.size() - 2));
    }
    if (const std::size_t comment = value.find(" #"); comment != std::string_view::npos) {
        value = Trimmed(value.substr(0, comment));
    }
    return std::string(value);
}

// A JSON string from its opening quote; nothing when it does not end.
std::optional<std::string> JsonString(std::string_view json, std::size_t& pos) {
    std::string text;
    ++pos;
    while (pos < json.size() && json[pos] != '"') {
        if (json[pos] != '\\') {
            text.push_back(json[pos++]);
            continue;
        }
        if (++pos == json.size()) {
            return std::nullopt;
        }
        const char e = json[pos++];
        if (e == 'u') {
            char32_t unit = 0;
            for (int i = 0; i < 4; ++i) {
                const char h = pos < json.size() ? LowerAscii(json[pos++]) : '\0';
                if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f'))) {
                    return std::nullopt;
                }
                unit = unit * 16 + static_cast<char32_t>(h <= '9' ? h - '0' : h - 'a' + 10);
            }
            AppendUtf8(text, IsSurrogate(unit) ? 0xFFFD : unit);
        } else {
            static constexpr std::string_view kFrom = "bfnrt";
            static constexpr std::string_view kTo = "\b\f\n\r\t";
            const std::size_t named = kFrom.find(e);
            text.push_back(named == std::string_view::npos ? e : kTo[named]);
        }
    }
    if (pos == json.size()) {
        return std::nullopt;
    }
    ++pos;
    return text;
}

}  // namespace

std::vector<std::string> SteamLibraryPaths(std::string_view vdf) {
    std::vector<std::string> paths;
    std::vector<std::string> keys;  // the key of each open block
    std::optional<std::string> key;
    std::size_t pos = 0;
    for (;;) {
        VdfToken token = NextVdfToken(vdf, pos);
        switch (token.kind) {
            case VdfToken::Kind::End:
            case VdfToken::Kind::Broken:
                return paths;
            case VdfToken::Kind::Open:
                if (!key) {
                    return paths;
                }
                keys.push_back(std::move(*key));
                key.reset();
                break;
            case VdfToken::Kind::Close:
                if (keys.empty() || key) {
                    return paths;
                }
                keys.pop_back();
                break;
            case VdfToken::Kind::Text:
                if (!key) {
                    key = std::move(token.text);
                    break;
                }
                if (keys.size() == 1 && AllDigits(*key)) {
                    paths.push_back(std::move(token.text));
                } else if (keys.size() == 2 && AllDigits(keys[1]) && EqualsNoCase(*key, "path")) {
                    paths.push_back(std::move(token.text));
                }
                key.reset();
                break;
        }
    }
}

std::vector<std::string> LutrisGamePrefixes(std::string_view yaml) {
    std::vector<std::string> prefixes;
    bool inGame = false;
    while (!yaml.empty()) {
        const std::size_t end = std::min(yaml.find('\n'), yaml.size());
        const std::string_view line = yaml.substr(0, end);
        yaml.remove_prefix(std::min(end + 1, yaml.size()));
        if (Trimmed(line).empty() || Trimmed(line).starts_with('#')) {
            continue;
        }
        if (!IsBlank(line.front())) {
            inGame = Trimmed(line) == "game:";
            continue;
        }
        const std::string_view entry = Trimmed(line);
        if (inGame && entry.starts_with("prefix:")) {
            std::string prefix = YamlScalar(entry.substr(7));
            if (!prefix.empty()) {
                prefixes.push_back(std::move(prefix));
            }
        }
    }
    return prefixes;
}

std::vector<std::string> JsonStringValues(std::string_view json, std::string_view key) {
    std::vector<std::string> values;
    std::size_t pos = 0;
    while ((pos = json.find('"', pos)) != std::string_view::npos) {
        const auto name = JsonString(json, pos);
        if (!name) {
            break;
        }
        std::size_t after = pos;
        while (after < json.size() && IsBlank(json[after])) {
            ++after;
        }
        if (after == json.size() || json[after] != ':') {
            continue;
        }
        ++after;
        while (after < json.size() && IsBlank(json[after])) {
            ++after;
        }
        if (after == json.size() || json[after] != '"') {
            pos = after;
            continue;
        }
        pos = after;
        const auto value = JsonString(json, pos);
        if (!value) {
            break;
        }
        if (*name == key && !value->empty()) {
            values.push_back(*value);
        }
    }
    return values;
}

}  // namespace cg
