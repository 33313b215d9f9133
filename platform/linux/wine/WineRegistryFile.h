#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/Text.h"

namespace cg {

// A registry file in Wine's text format (user.reg and its kin), held as its bytes and
// read line by line the way wineserver loads it.
//
// Key paths are texts with "\" between the components; key and value names are compared
// without regard to case (ASCII letters). Names and values travel as UTF-8; a byte that
// is no part of well-formed UTF-8 is stored as the lone surrogate \xdc80 to \xdcff and
// read back as that byte, so any text comes back as it went in. Edits splice only the
// lines of the value they concern, so every other line keeps its bytes, line ends
// included. Every operation is one pass over the bytes and never reads outside them.
class WineRegistryFile {
  public:
    // Nothing when the bytes are not a file Wine would load: a first line other than
    // "WINE REGISTRY Version 2", or an unknown or contradicting "#arch=". A line ends at
    // its first NUL byte, as the loader reads it.
    static std::optional<WineRegistryFile> Parse(std::string bytes);

    // An empty file with the header lines Wine writes for a 64-bit prefix.
    static WineRegistryFile Create();

    // A string value's text, escapes decoded, and whether it is a REG_EXPAND_SZ (Wine
    // writes those as str(2):"..."), whose %NAME% parts the reader expands.
    struct String {
        Text text;
        bool expandable = false;
    };

    // The string value (REG_SZ or REG_EXPAND_SZ) of that name under the key; nothing when
    // there is no such value, when it has another type or when its data is malformed. The
    // empty name stands for the key's default value.
    std::optional<String> StringData(std::string_view keyPath, std::string_view name) const;
    // Its text alone.
    std::optional<Text> StringValue(std::string_view keyPath, std::string_view name) const;
    // Every string value under the key, with its name, in the file's order.
    std::vector<std::pair<Text, String>> StringValues(std::string_view keyPath) const;

    // Stores the text as a REG_SZ value. An existing value keeps its place and the spelling
    // of its name; a new value goes to the top of the key; a new key, stamped with the
    // Unix time as Wine stamps it, goes to the end of the file.
    void SetStringValue(std::string_view keyPath, std::string_view name, std::string_view value,
                        std::int64_t unixTime);

    // Removes every line of the value; false when there was none and nothing changed.
    bool DeleteValue(std::string_view keyPath, std::string_view name);

    const std::string& Bytes() const { return bytes_; }

  private:
    enum class EntryKind { Key, BrokenKey, Option, Value };

    // One line the loader acts on (a value's continued hex data included), by position.
    struct Entry {
        EntryKind kind;
        std::size_t begin;      // first byte of its first line
        std::size_t end;        // end of its last line's content, before "\n" and one "\r"
        std::size_t next;       // first byte after its last line
        std::size_t textBegin;  // Key: escaped path up to "]"; Value: escaped name (empty: "@")
        std::size_t textEnd;    // at the closing "]" or quote
        std::size_t dataBegin;  // Value: after "=" and the blanks around it
    };
    using Visitor = std::function<void(const Entry&, bool atPath)>;

    explicit WineRegistryFile(std::string bytes) : bytes_(std::move(bytes)) {}

    // Visits the entries in file order, telling for each whether it lies in a key at the
    // path; false when the file is not one Wine would load.
    bool Walk(std::string_view keyPath, const Visitor& visit) const;
    bool NameIs(const Entry& value, std::string_view name) const;
    std::optional<Entry> FindValue(std::string_view keyPath, std::string_view name) const;
    std::optional<String> StringOf(const Entry& value) const;
    std::string Newline() const;

    std::string bytes_;
};

}  // namespace cg
