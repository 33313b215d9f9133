#include "platform/linux/wine/LauncherFiles.h"

#include <yaml.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include "text/Text.h"

namespace cg {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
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

// The text of a scalar node; nothing for any other node.
std::optional<std::string_view> ScalarOf(const yaml_node_t* node) {
    if (node == nullptr || node->type != YAML_SCALAR_NODE) {
        return std::nullopt;
    }
    return std::string_view(reinterpret_cast<const char*>(node->data.scalar.value),
                            node->data.scalar.length);
}

}  // namespace

std::vector<std::string> SteamLibraryPaths(std::string_view vdf) {
    std::vector<std::string> paths;
    std::vector<std::string> keys;  // the key of each open block
    std::optional<std::string> key;
    // Files edited on Windows may begin with a UTF-8 byte-order mark.
    std::size_t pos = vdf.starts_with("\xEF\xBB\xBF") ? 3 : 0;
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

std::optional<std::string> YamlString(std::string_view yaml,
                                      std::initializer_list<std::string_view> keys) {
    yaml_parser_t parser;
    if (yaml_parser_initialize(&parser) == 0) {
        return std::nullopt;
    }
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(yaml.data()),
                                 yaml.size());
    yaml_document_t document;
    const bool loaded = yaml_parser_load(&parser, &document) != 0;
    yaml_parser_delete(&parser);
    if (!loaded) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    const yaml_node_t* node = yaml_document_get_root_node(&document);
    for (const std::string_view key : keys) {
        const yaml_node_t* value = nullptr;
        if (node != nullptr && node->type == YAML_MAPPING_NODE) {
            for (const yaml_node_pair_t* pair = node->data.mapping.pairs.start;
                 pair < node->data.mapping.pairs.top; ++pair) {
                if (ScalarOf(yaml_document_get_node(&document, pair->key)) == key) {
                    value = yaml_document_get_node(&document, pair->value);
                }
            }
        }
        node = value;
    }
    if (const auto text = ScalarOf(node); text && !text->empty()) {
        found.emplace(*text);
    }
    yaml_document_delete(&document);
    return found;
}

std::vector<std::string> JsonStringValues(std::string_view json, std::string_view key) {
    std::vector<std::string> values;
    const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    // Without recursion: a file may nest deeper than the stack would.
    std::vector<const nlohmann::json*> pending = {&document};
    while (!pending.empty()) {
        const nlohmann::json& node = *pending.back();
        pending.pop_back();
        if (node.is_object()) {
            for (const auto& [name, value] : node.items()) {
                if (name == key && value.is_string() &&
                    !value.get_ref<const std::string&>().empty()) {
                    values.push_back(value.get<std::string>());
                }
                pending.push_back(&value);
            }
        } else if (node.is_array()) {
            for (const nlohmann::json& value : node) {
                pending.push_back(&value);
            }
        }
    }
    return values;
}

}  // namespace cg
