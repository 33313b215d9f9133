/*
 * Reads and edits the text of a registry file, keeping the bytes an edit does not concern as they
 * are. Walk is the one parser: it goes through the lines and hands the keys, values and options it
 * recognises to a visitor as byte positions in bytes_, with whether the current key is the wanted
 * one. Lookups keep such positions and decode the text behind them on demand; edits splice bytes_
 * at them. The positions hold only until bytes_ changes, so an edit finishes its walk first. Key
 * paths come in plain, with single backslashes, and are escaped only on writing.
 */
#include "platform/linux/wine/WineRegistryFile.h"

#include <algorithm>
#include <array>
#include <vector>

#include "text/Utf8.h"

namespace cg {

namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
// Stands in for a surrogate without a partner, for which UTF-8 has no form.
constexpr char32_t kReplacement = 0xFFFD;
// Seconds from 1601-01-01 (the FILETIME epoch) to 1970-01-01.
constexpr std::uint64_t kFileTimeEpochOffset = 11644473600ULL;
constexpr std::uint64_t kTicksPerSecond = 10000000ULL;

// isspace() in the C locale, which is what the loader skips.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    return static_cast<unsigned>(LowerAscii(c) - 'a' + 10);
}

bool IsOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// UTF-16 writes a character beyond U+FFFF as a high surrogate followed by a low one; ReadEscaped
// joins such pairs and AppendEscaped splits them.
bool IsHighSurrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

std::size_t SkipSpaces(std::string_view s, std::size_t pos) {
    while (pos < s.size() && IsSpace(s[pos])) {
        ++pos;
    }
    return pos;
}

// A byte of a text that is no part of well-formed UTF-8 travels as a lone low surrogate
// U+DC80 to U+DCFF, which no character can be, so every text reads back as it was written.
constexpr char32_t kLoneByteBase = 0xDC00;

bool IsLoneByteUnit(char32_t u) {
    return u >= kLoneByteBase + 0x80 && u <= kLoneByteBase + 0xFF;
}

// Reads escaped text from pos up to the first unescaped endChar, as the loader does,
// decoding into out when given: \x escapes are UTF-16 code units, raw bytes are kept.
// The position after endChar, or nothing when the text ends before it.
std::optional<std::size_t> ReadEscaped(std::string_view s, std::size_t pos, char endChar,
                                       Text* out) {
    // A high surrogate waiting for its partner, or 0 when none waits.
    char32_t high = 0;
    const auto flushHigh = [&] {
        if (high != 0) {
            AppendUtf8(*out, kReplacement);
            high = 0;
        }
    };
    const auto unit = [&](char32_t u) {
        if (out == nullptr) {
            return;
        }
        // \xd83d\xde00 gives 0x10000 + (0x3d << 10) + 0x200 = U+1F600. This test must come before
        // the one for lone bytes, because U+DC80 to U+DCFF are also valid second halves.
        if (high != 0 && IsLowSurrogate(u)) {
            AppendUtf8(*out, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
            high = 0;
            return;
        }
        flushHigh();
        if (IsHighSurrogate(u)) {
            high = u;
        } else if (IsLoneByteUnit(u)) {
            out->push_back(static_cast<char>(u - kLoneByteBase));
        } else {
            AppendUtf8(*out, IsLowSurrogate(u) ? kReplacement : u);
        }
    };
    const auto byte = [&](char b) {
        if (out != nullptr) {
            flushHigh();
            out->push_back(b);
        }
    };
    // The two tables share their index: 'n' is at 4, and so is 0x0A.
    static constexpr std::string_view kNamed = "abefnrtv";
    static constexpr std::array<char32_t, 8> kNamedCodes = {0x07, 0x08, 0x1B, 0x0C,
                                                            0x0A, 0x0D, 0x09, 0x0B};
    while (pos < s.size() && s[pos] != endChar) {
        const char c = s[pos++];
        if (c != '\\') {
            byte(c);
            continue;
        }
        if (pos == s.size()) {
            return std::nullopt;
        }
        const char e = s[pos++];
        if (const auto named = kNamed.find(e); named != std::string_view::npos) {
            unit(kNamedCodes[named]);
        } else if (e == 'x') {
            if (pos == s.size() || !IsHexDigit(s[pos])) {
                unit('x');
                continue;
            }
            // At most four digits belong to the escape: \x00412 is "A" followed by a plain 2.
            char32_t u = 0;
            for (int digits = 0; digits < 4 && pos < s.size() && IsHexDigit(s[pos]); ++digits) {
                u = u * 16 + HexValue(s[pos++]);
            }
            unit(u);
        } else if (IsOctalDigit(e)) {
            // The digit already read is the first of up to three: \101 goes 1, 8, 65, which is
            // "A".
            char32_t u = static_cast<char32_t>(e - '0');
            for (int digits = 1; digits < 3 && pos < s.size() && IsOctalDigit(s[pos]); ++digits) {
                u = u * 8 + static_cast<char32_t>(s[pos++] - '0');
            }
            unit(u);
        } else {
            // Any other character stands for itself, which covers the escaped backslash, quote and
            // brackets.
            byte(e);
        }
    }
    if (pos == s.size()) {
        return std::nullopt;
    }
    if (out != nullptr) {
        flushHigh();
    }
    return pos + 1;
}

// The span includes its endChar so that ReadEscaped comes to its regular end, where it writes out
// a high surrogate still waiting.
Text Decoded(std::string_view escapedWithEnd, char endChar) {
    Text out;
    ReadEscaped(escapedWithEnd, 0, endChar, &out);
    return out;
}

// Escapes a UTF-8 text the way Wine writes names and strings, every character beyond
// ASCII as \x and four digits (a safe form for old and new readers alike), and a byte
// outside well-formed UTF-8 as its lone surrogate.
void AppendEscaped(std::string& out, std::string_view text, char quote1, char quote2) {
    static constexpr std::string_view kControlEscapes = ".......abtnvfr.............e....";
    static_assert(kControlEscapes.size() == 32 && kControlEscapes[27] == 'e');
    const auto hexUnit = [&out](char32_t u) {
        static constexpr std::string_view kDigits = "0123456789abcdef";
        out += "\\x";
        for (int shift = 12; shift >= 0; shift -= 4) {
            out.push_back(kDigits[(u >> shift) & 0xF]);
        }
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = NextUtf8Character(text, pos);
        // A well-formed character beyond ASCII takes at least two bytes, so one that took a single
        // byte is a stray byte: 0xE9 is written as \xdce9.
        if (c >= 0x80 && pos == start + 1) {
            hexUnit(kLoneByteBase + c);
        } else if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper bits 0x3d and lower ten bits 0x200 give
            // \xd83d\xde00.
            hexUnit(0xD800 + ((c - 0x10000) >> 10));
            hexUnit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else if (c >= 0x80) {
            hexUnit(c);
        } else if (c < 0x20) {
            // Code 1 becomes \1 and 0x1f becomes \37, but code 1 before a "2" becomes \0012.
            out.push_back('\\');
            if (kControlEscapes[c] != '.') {
                out.push_back(kControlEscapes[c]);
                continue;
            }
            // Three digits when an octal digit follows, which would otherwise join in.
            if (pos < text.size() && IsOctalDigit(text[pos])) {
                out.push_back(static_cast<char>('0' + (c >> 6)));
                out.push_back(static_cast<char>('0' + ((c >> 3) & 7)));
            } else if (c >= 8) {
                out.push_back(static_cast<char>('0' + (c >> 3)));
            }
            out.push_back(static_cast<char>('0' + (c & 7)));
        } else {
            const char ascii = static_cast<char>(c);
            // The callers pass the double quote twice for names and data, and the two brackets for
            // keys.
            if (ascii == '\\' || ascii == quote1 || ascii == quote2) {
                out.push_back('\\');
            }
            out.push_back(ascii);
        }
    }
}

// The parts point into path, which must outlive them. Empty ones are dropped, so "\A\\B\" gives A
// and B. When no separator is left, the last part ends at the path's length and the next pos, one
// beyond it, ends the loop.
std::vector<std::string_view> Components(std::string_view path) {
    std::vector<std::string_view> components;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const std::size_t separator = std::min(path.find('\\', pos), path.size());
        if (separator > pos) {
            components.push_back(path.substr(pos, separator - pos));
        }
        pos = separator + 1;
    }
    return components;
}

// Whether a key path names the wanted components; empty components do not count.
bool PathIs(std::string_view path, const std::vector<std::string_view>& wanted) {
    std::size_t matched = 0;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const std::size_t separator = std::min(path.find('\\', pos), path.size());
        if (separator > pos) {
            // A path deeper than the wanted one has no component left to compare with, so the
            // count is tested first.
            if (matched == wanted.size() ||
                !EqualsNoCase(path.substr(pos, separator - pos), wanted[matched])) {
                return false;
            }
            ++matched;
        }
        pos = separator + 1;
    }
    return matched == wanted.size();
}

// Skips a list of comma-separated hex bytes as the loader does; nothing when a number
// is larger than a byte.
std::optional<std::size_t> SkipHexList(std::string_view s, std::size_t pos) {
    while (pos < s.size() && IsHexDigit(s[pos])) {
        unsigned value = 0;
        while (pos < s.size() && IsHexDigit(s[pos])) {
            // The cap at 0x100 keeps a long run of digits from overflowing while it still counts
            // as too large: "1ff" goes 1, 31, 256.
            value = std::min(value * 16 + HexValue(s[pos++]), 0x100U);
        }
        if (value > 0xFF) {
            return std::nullopt;
        }
        pos = SkipSpaces(s, pos);
        if (pos < s.size() && s[pos] == ',') {
            ++pos;
        }
        pos = SkipSpaces(s, pos);
    }
    return pos;
}

// Where hex data starts ("hex:" or "hex(N):"), the only data that may go on over lines.
std::optional<std::size_t> HexDataStart(std::string_view s, std::size_t data) {
    const std::string_view rest = s.substr(data);
    if (rest.starts_with("hex:")) {
        return data + 4;
    }
    if (!rest.starts_with("hex(")) {
        return std::nullopt;
    }
    std::size_t pos = data + 4;
    while (pos < s.size() && IsHexDigit(s[pos])) {
        ++pos;
    }
    if (s.substr(pos).starts_with("):")) {
        return pos + 2;
    }
    return std::nullopt;
}

// Gives the upper 32 bits without leading zeros, then the lower ones as exactly eight digits:
// unixTime 0 gives 19db1de and d53e8000 in one string. The sum is unsigned and wraps, so times
// before 1970 come out right too, back to 1601.
std::string FileTimeHex(std::int64_t unixTime) {
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(unixTime) + kFileTimeEpochOffset) * kTicksPerSecond;
    static constexpr std::string_view kDigits = "0123456789abcdef";
    std::string low;
    for (int shift = 28; shift >= 0; shift -= 4) {
        low.push_back(kDigits[(ticks >> shift) & 0xF]);
    }
    std::string high;
    for (std::uint64_t rest = ticks >> 32; rest != 0 || high.empty(); rest >>= 4) {
        high.insert(high.begin(), kDigits[rest & 0xF]);
    }
    return high + low;
}

}  // namespace

// A walk with a visitor that does nothing serves as the check. It fails on a wrong first line or a
// refused #arch line; other malformed lines are passed over and do not make it fail.
std::optional<WineRegistryFile> WineRegistryFile::Parse(std::string bytes) {
    WineRegistryFile file(std::move(bytes));
    if (!file.Walk({}, [](const Entry&, bool) {})) {
        return std::nullopt;
    }
    return file;
}

WineRegistryFile WineRegistryFile::Create() {
    return WineRegistryFile(
        "WINE REGISTRY Version 2\n"
        ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
        "\n"
        "#arch=win64\n");
}

// Calls visit for key lines, for those that never close, for values below a readable key and for #
// lines there; other lines are passed over. The flag tells whether the current key is keyPath,
// whatever its case. The visitor must not change bytes_, which is being read through views. False
// means the first line or an #arch line was refused, and visits may have taken place before that.
bool WineRegistryFile::Walk(std::string_view keyPath, const Visitor& visit) const {
    const std::string_view all(bytes_);
    std::size_t cursor = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    // The loader reads a line up to its newline but takes it as ending at its first NUL
    // (it measures the line with strlen), which then also keeps its "\r".
    std::size_t nul = all.find('\0');
    const auto nextLine = [&] {
        // On failure begin, end and cursor stay as they were, which the hex data loop below relies
        // on.
        if (cursor == all.size()) {
            return false;
        }
        begin = cursor;
        const std::size_t newline = all.find('\n', cursor);
        if (newline == std::string_view::npos) {
            end = cursor = all.size();
        } else {
            end = newline;
            cursor = newline + 1;
            if (end > begin && all[end - 1] == '\r' && nul >= end) {
                --end;
            }
        }
        if (nul < begin) {
            nul = all.find('\0', begin);
        }
        end = std::min(end, nul);
        return true;
    };
    const auto content = [&] { return all.substr(begin, end - begin); };

    if (!nextLine() || content() != kHeader) {
        return false;
    }
    const auto wanted = Components(keyPath);
    Text path;
    bool inKey = false;
    bool atPath = false;
    std::string_view arch;
    while (nextLine()) {
        const std::string_view s = content();
        const std::size_t p = SkipSpaces(s, 0);
        if (p == s.size()) {
            continue;
        }
        // Positions in an entry count from the start of bytes_, hence the added begin, while p,
        // close and data count from the start of the line.
        Entry entry{EntryKind::Option, begin, end, cursor, begin + p + 1, begin + p + 1, 0};
        switch (s[p]) {
            case '[': {
                path.clear();
                // A key line that never closes also ends the key before it, so the values below it
                // are not reported until the next good key.
                const auto close = ReadEscaped(s, p + 1, ']', &path);
                inKey = close.has_value();
                entry.kind = inKey ? EntryKind::Key : EntryKind::BrokenKey;
                entry.textEnd = inKey ? begin + *close - 1 : entry.textBegin;
                atPath = inKey && PathIs(path, wanted);
                visit(entry, atPath);
                break;
            }
            case '@':
            case '"': {
                if (!inKey) {
                    break;
                }
                // For "@" the text stays empty, which marks the key's unnamed value; a name
                // written as "" leaves the same mark.
                std::size_t after = p + 1;
                if (s[p] == '"') {
                    // Only the closing quote is wanted here; the name is decoded later, when a
                    // lookup needs it.
                    const auto close = ReadEscaped(s, p + 1, '"', nullptr);
                    if (!close) {
                        break;
                    }
                    after = *close;
                    entry.textEnd = begin + after - 1;
                }
                after = SkipSpaces(s, after);
                if (after == s.size() || s[after] != '=') {
                    break;
                }
                entry.kind = EntryKind::Value;
                const std::size_t data = SkipSpaces(s, after + 1);
                entry.dataBegin = begin + data;
                if (auto hex = HexDataStart(s, data)) {
                    // The loader takes a line ending in "\" as going on at the next line,
                    // whatever that line holds.
                    for (;;) {
                        const std::string_view line = content();
                        const auto listEnd = SkipHexList(line, *hex);
                        if (!listEnd) {
                            break;
                        }
                        const std::size_t rest = SkipSpaces(line, *listEnd);
                        if (rest == line.size() || line[rest] != '\\' || !nextLine()) {
                            break;
                        }
                        hex = SkipSpaces(content(), 0);
                    }
                    // The value now spans its continuation lines too, so replacing or deleting it
                    // takes them along. With "hex:01,02,\" and then "03", end and next are those
                    // of the second line.
                    entry.end = end;
                    entry.next = cursor;
                }
                visit(entry, atPath);
                break;
            }
            case '#':
                // Below a key a # line is an option, such as #time; elsewhere only #arch= counts.
                // The same architecture may be repeated, but an unknown one, or two that differ,
                // make the whole file refused.
                if (inKey) {
                    visit(entry, atPath);
                } else if (s.substr(p).starts_with("#arch=")) {
                    const std::string_view value = s.substr(p + 6);
                    if ((value != "win32" && value != "win64") ||
                        (!arch.empty() && arch != value)) {
                        return false;
                    }
                    arch = value;
                }
                break;
            default:
                break;
        }
    }
    return true;
}

// An empty name asks for the key's unnamed value. The span taken below runs up to and including
// the closing quote, which Decoded needs.
bool WineRegistryFile::NameIs(const Entry& value, std::string_view name) const {
    if (value.textEnd == value.textBegin) {
        return name.empty();
    }
    const std::string_view escaped =
        std::string_view(bytes_).substr(value.textBegin, value.textEnd + 1 - value.textBegin);
    if (escaped.find('\\') == std::string_view::npos) {
        // Without escapes the name is its bytes.
        return EqualsNoCase(escaped.substr(0, escaped.size() - 1), name);
    }
    return EqualsNoCase(Decoded(escaped, '"'), name);
}

// The entry holds positions, so it is good only until the next edit. Sections that repeat the path
// count as one: the last matching line in the file wins.
std::optional<WineRegistryFile::Entry> WineRegistryFile::FindValue(std::string_view keyPath,
                                                                   std::string_view name) const {
    std::optional<Entry> found;
    // The loader lets a later line of the same name replace an earlier one.
    Walk(keyPath, [&](const Entry& entry, bool atPath) {
        if (atPath && entry.kind == EntryKind::Value && NameIs(entry, name)) {
            found = entry;
        }
    });
    return found;
}

// The first line decides for the whole file, so that added lines end as it does; without a newline
// it is "\n".
std::string WineRegistryFile::Newline() const {
    const std::size_t newline = bytes_.find('\n');
    return newline != std::string::npos && newline > 0 && bytes_[newline - 1] == '\r' ? "\r\n"
                                                                                      : "\n";
}

// Reads a quoted string, bare or after str: or str(2):, and gives nothing for other data, such as
// hex, or for a quote that never closes. What follows the closing quote is ignored.
std::optional<WineRegistryFile::String> WineRegistryFile::StringOf(const Entry& value) const {
    const std::string_view data =
        std::string_view(bytes_).substr(value.dataBegin, value.end - value.dataBegin);
    String string;
    std::size_t start = 0;
    if (data.starts_with("\"")) {
        start = 1;
    } else if (data.starts_with("str:\"")) {
        start = 5;
    } else if (data.starts_with("str(2):\"")) {
        start = 8;
        string.expandable = true;
    } else {
        return std::nullopt;
    }
    if (!ReadEscaped(data, start, '"', &string.text)) {
        return std::nullopt;
    }
    return string;
}

std::optional<WineRegistryFile::String> WineRegistryFile::StringData(std::string_view keyPath,
                                                                     std::string_view name) const {
    const auto value = FindValue(keyPath, name);
    return value ? StringOf(*value) : std::nullopt;
}

// Drops the expandable mark; a caller who must tell the two kinds apart needs StringData.
std::optional<Text> WineRegistryFile::StringValue(std::string_view keyPath,
                                                  std::string_view name) const {
    auto string = StringData(keyPath, name);
    return string ? std::optional<Text>(std::move(string->text)) : std::nullopt;
}

// The values come in file order, without those that are not strings. Unlike in FindValue, a
// repeated name comes once for each of its lines, the one in force last.
std::vector<std::pair<Text, WineRegistryFile::String>> WineRegistryFile::StringValues(
    std::string_view keyPath) const {
    std::vector<std::pair<Text, String>> values;
    Walk(keyPath, [&](const Entry& entry, bool atPath) {
        if (!atPath || entry.kind != EntryKind::Value) {
            return;
        }
        auto string = StringOf(entry);
        if (!string) {
            return;
        }
        const std::string_view escaped =
            std::string_view(bytes_).substr(entry.textBegin, entry.textEnd + 1 - entry.textBegin);
        values.emplace_back(entry.textEnd == entry.textBegin ? Text() : Decoded(escaped, '"'),
                            std::move(*string));
    });
    return values;
}

// Changes the value's last line when there is one, else adds a line to the key, else adds the key
// at the end of the file. unixTime goes only into a new key.
void WineRegistryFile::SetStringValue(std::string_view keyPath, std::string_view name,
                                      std::string_view value, std::int64_t unixTime) {
    std::string data = "\"";
    AppendEscaped(data, value, '"', '"');
    data += '"';

    if (const auto existing = FindValue(keyPath, name)) {
        // The part before the data is copied as it stands, with the name's spelling and spacing,
        // and so is the line ending. The old data goes together with its type, so str(2) data, or
        // hex data over several lines, becomes one plain string.
        std::string line = bytes_.substr(existing->begin, existing->dataBegin - existing->begin);
        line += data;
        line.append(bytes_, existing->end, existing->next - existing->end);
        bytes_.replace(existing->begin, existing->next - existing->begin, line);
        return;
    }

    const std::string newline = Newline();
    std::string valueLine;
    if (name.empty()) {
        valueLine = "@=";
    } else {
        valueLine = "\"";
        AppendEscaped(valueLine, name, '"', '"');
        valueLine += "\"=";
    }
    valueLine += data + newline;

    // Right after the last key line of that path and the option lines that follow it.
    std::optional<std::size_t> insertAt;
    Walk(keyPath, [&](const Entry& entry, bool atPath) {
        if (!atPath) {
            return;
        }
        // A key line from 100 to 130 sets 130; a #time line from 130 to 150 begins right there and
        // moves it to 150. An option further down begins elsewhere and moves nothing. A later key
        // line of the same path starts over.
        if (entry.kind == EntryKind::Key ||
            (entry.kind == EntryKind::Option && insertAt && entry.begin == *insertAt)) {
            insertAt = entry.next;
        }
    });
    const bool endsInNewline = !bytes_.empty() && bytes_.back() == '\n';
    if (insertAt) {
        // The key line or its option may end the file without a newline; the value would then join
        // that line.
        if (*insertAt == bytes_.size() && !endsInNewline) {
            bytes_ += newline;
            insertAt = bytes_.size();
        }
        bytes_.insert(*insertAt, valueLine);
        return;
    }

    if (!endsInNewline) {
        bytes_ += newline;
    }
    std::string keyLine = newline + "[";
    bool first = true;
    for (const std::string_view component : Components(keyPath)) {
        if (!first) {
            // This puts two backslashes in the file, as a single one would start an escape when
            // the key is read: Software\\Wine reads back as Software\Wine.
            keyLine += "\\\\";
        }
        first = false;
        AppendEscaped(keyLine, component, '[', ']');
    }
    // The time is written in seconds on the key line and as a FILETIME on the line below it.
    keyLine += "] " + std::to_string(static_cast<std::uint32_t>(unixTime)) + newline;
    keyLine += "#time=" + FileTimeHex(unixTime) + newline;
    bytes_ += keyLine + valueLine;
}

// Removes every line of that name, as taking only the last would bring an earlier one back into
// force. The text is gathered in kept and bytes_ replaced only after the walk, which still reads
// it. False, with the text untouched, when there is no such value.
bool WineRegistryFile::DeleteValue(std::string_view keyPath, std::string_view name) {
    std::string kept;
    std::size_t copied = 0;
    bool removed = false;
    Walk(keyPath, [&](const Entry& entry, bool atPath) {
        if (atPath && entry.kind == EntryKind::Value && NameIs(entry, name)) {
            // With 100 bytes and the value at 50 to 70, this copies bytes 0 to 50, and the append
            // after the walk copies 70 to 100.
            kept.append(bytes_, copied, entry.begin - copied);
            copied = entry.next;
            removed = true;
        }
    });
    if (!removed) {
        return false;
    }
    kept.append(bytes_, copied);
    bytes_ = std::move(kept);
    return true;
}

}  // namespace cg
