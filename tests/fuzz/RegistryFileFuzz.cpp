#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/wine/WineRegistryFile.h"
#include "tests/fuzz/FuzzTargets.h"

namespace cg::testing {

namespace {

constexpr std::string_view kSettingsKey =
    "Software\\VB and VBA Program Settings\\Brasmoor\\Settings";
constexpr std::int64_t kTime = 1700000000;

std::vector<std::string_view> Fields(std::string_view input) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t end = input.find('\0');
        fields.push_back(input.substr(0, end));
        if (end == std::string_view::npos) {
            return fields;
        }
        input.remove_prefix(end + 1);
    }
}

// Whether two key paths name the same key: the same components, without regard to case;
// empty components do not count.
bool SameKey(std::string_view a, std::string_view b) {
    const auto components = [](std::string_view path) {
        std::vector<std::string_view> parts;
        std::size_t pos = 0;
        while (pos <= path.size()) {
            const std::size_t end = std::min(path.find('\\', pos), path.size());
            if (end > pos) {
                parts.push_back(path.substr(pos, end - pos));
            }
            pos = end + 1;
        }
        return parts;
    };
    const auto left = components(a);
    const auto right = components(b);
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](std::string_view x, std::string_view y) { return EqualsNoCase(x, y); });
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF. Only such
// texts come back unchanged: a stray byte is stored as the Latin-1 character of its code.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto follow = static_cast<unsigned char>(text[i + k]);
            if (follow < (k == 1 ? low : 0x80) || follow > (k == 1 ? high : 0xBF)) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

}  // namespace

int FuzzRegistryFile(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> fields =
        Fields(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string_view keyPath = fields.size() > 1 ? fields[1] : kSettingsKey;
    const std::string_view name = fields.size() > 2 ? fields[2] : "Program Path";
    const std::string_view value = fields.size() > 3 ? fields[3] : "C:\\Games\\Brasmoor";

    std::optional<WineRegistryFile> file = WineRegistryFile::Parse(std::string(fields[0]));
    if (!file) {
        // Without the header most of the loader would go untried.
        file = WineRegistryFile::Parse("WINE REGISTRY Version 2\n" + std::string(fields[0]));
        if (!file) {
            return 0;
        }
    }
    const std::optional<Text> gamePath = file->StringValue(kSettingsKey, "Program Path");
    file->StringValue(keyPath, name);
    const bool other = !SameKey(keyPath, kSettingsKey) || !EqualsNoCase(name, "Program Path");

    file->SetStringValue(keyPath, name, value, kTime);
    std::optional<WineRegistryFile> written = WineRegistryFile::Parse(file->Bytes());
    Check(written.has_value(), "a stored value leaves a file Wine loads");
    Check(!other || written->StringValue(kSettingsKey, "Program Path") == gamePath,
          "storing a value leaves the others as they were");
    // Names travel as UTF-8; any other name is stored under the name its bytes spell.
    if (!IsUtf8(keyPath) || !IsUtf8(name)) {
        return 0;
    }
    const std::optional<Text> stored = written->StringValue(keyPath, name);
    Check(stored.has_value(), "a stored value is found again");
    if (IsUtf8(value)) {
        Check(*stored == value, "a stored value reads back unchanged");
    }

    Check(written->DeleteValue(keyPath, name), "a stored value can be deleted");
    const std::optional<WineRegistryFile> deleted = WineRegistryFile::Parse(written->Bytes());
    Check(deleted.has_value(), "a deletion leaves a file Wine loads");
    Check(!deleted->StringValue(keyPath, name).has_value(), "a deleted value is gone");
    Check(!other || deleted->StringValue(kSettingsKey, "Program Path") == gamePath,
          "deleting a value leaves the others as they were");
    return 0;
}

}  // namespace cg::testing
