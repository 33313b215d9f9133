#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace cg::testing {

// The keys and values of a registry export as `wine reg export` writes it: UTF-16 text
// starting "Windows Registry Editor Version 5.00". Texts are held as UTF-8; each value as
// its data text after "=" (continued lines joined), e.g. "C:\\Games" with its quotes.
class ExportedRegistry {
  public:
    using Values = std::map<std::string, std::string>;  // name ("" for the default) -> data
    using Keys = std::map<std::string, Values>;         // full path -> values

    // Nothing when the bytes are not such an export.
    static std::optional<ExportedRegistry> Parse(std::string_view bytes);

    // The data text of a REG_SZ value holding the text.
    static std::string StringData(std::string_view text);

    // One line per difference between two sets of keys; empty when they are equal.
    static std::string Differences(const Keys& expected, const Keys& actual);

    const Keys& Contents() const { return keys_; }
    Keys& Contents() { return keys_; }

  private:
    Keys keys_;
};

}  // namespace cg::testing
