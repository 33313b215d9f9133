#include "tests/wine_real/ExportedRegistry.h"

#include <vector>

#include "text/Utf8.h"

namespace cg::testing {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// UTF-16LE after its byte-order mark, as UTF-8; nothing without the mark.
std::optional<std::string> FromUtf16(std::string_view bytes) {
    if (bytes.size() % 2 != 0 || !bytes.starts_with("\xFF\xFE")) {
        return std::nullopt;
    }
    std::vector<char32_t> units;
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
        units.push_back(static_cast<unsigned char>(bytes[i]) |
                        (static_cast<char32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8));
    }
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00));
        } else {
            AppendUtf8(text, IsSurrogate(unit) ? 0xFFFD : unit);
        }
    }
    return text;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// A quoted name from its opening quote; the position after the closing quote.
std::optional<std::size_t> ReadName(std::string_view line, std::string& name) {
    std::size_t pos = 1;
    while (pos < line.size() && line[pos] != '"') {
        if (line[pos] == '\\' && pos + 1 < line.size()) {
            ++pos;
        }
        name.push_back(line[pos++]);
    }
    if (pos == line.size()) {
        return std::nullopt;
    }
    return pos + 1;
}

}  // namespace

std::optional<ExportedRegistry> ExportedRegistry::Parse(std::string_view bytes) {
    const std::optional<std::string> text = FromUtf16(bytes);
    if (!text) {
        return std::nullopt;
    }
    const std::vector<std::string_view> lines = Lines(*text);
    if (lines.empty() || lines[0] != kHeader) {
        return std::nullopt;
    }
    ExportedRegistry exported;
    Values* values = nullptr;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty()) {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            values = &exported.keys_[std::string(line.substr(1, line.size() - 2))];
            continue;
        }
        std::string name;
        std::size_t after = 1;
        if (line.front() == '"') {
            const auto end = ReadName(line, name);
            if (!end) {
                return std::nullopt;
            }
            after = *end;
        } else if (line.front() != '@') {
            return std::nullopt;
        }
        if (values == nullptr || after == line.size() || line[after] != '=') {
            return std::nullopt;
        }
        std::string data(line.substr(after + 1));
        // Only hex data goes on over lines, each continued line ending in "\".
        while (data.starts_with("hex") && data.ends_with('\\') && i + 1 < lines.size()) {
            data.pop_back();
            const std::string_view next = lines[++i];
            data += next.substr(std::min(next.find_first_not_of(' '), next.size()));
        }
        (*values)[name] = data;
    }
    return exported;
}

std::string ExportedRegistry::StringData(std::string_view text) {
    std::string data = "\"";
    for (const char c : text) {
        switch (c) {
            case '\\':
                data += "\\\\";
                break;
            case '"':
                data += "\\\"";
                break;
            case '\n':
                data += "\\n";
                break;
            case '\r':
                data += "\\r";
                break;
            default:
                data.push_back(c);
        }
    }
    return data + "\"";
}

std::string ExportedRegistry::Differences(const Keys& expected, const Keys& actual) {
    std::string report;
    const auto note = [&report](const std::string& line) { report += line + "\n"; };
    for (const auto& [path, values] : expected) {
        const auto found = actual.find(path);
        if (found == actual.end()) {
            note("missing key [" + path + "]");
            continue;
        }
        for (const auto& [name, data] : values) {
            const auto value = found->second.find(name);
            if (value == found->second.end()) {
                note("[" + path + "] lacks \"" + name + "\"=" + data);
            } else if (value->second != data) {
                note("[" + path + "] \"" + name + "\"=" + value->second + " instead of " + data);
            }
        }
        for (const auto& [name, data] : found->second) {
            if (!values.contains(name)) {
                note("[" + path + "] has an unexpected \"" + name + "\"=" + data);
            }
        }
    }
    for (const auto& [path, values] : actual) {
        if (!expected.contains(path)) {
            note("unexpected key [" + path + "] with " + std::to_string(values.size()) + " values");
        }
    }
    return report;
}

}  // namespace cg::testing
