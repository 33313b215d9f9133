#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/SettingsStore.h"

namespace cg::testing {

// Entries in a map. Records each call with the names it was given; while failure is set,
// every call throws it, as a store that cannot be read or written does.
class FakeSettingsStore : public SettingsStore {
  public:
    Text Read(const Text& application, const Text& section, const Text& key) override {
        Record("read", application, section, key);
        const auto found = values.find({application, section, key});
        return found == values.end() ? Text() : found->second;
    }
    void Write(const Text& application, const Text& section, const Text& key,
               const Text& value) override {
        Record("write", application, section, key);
        values[{application, section, key}] = value;
    }
    void Delete(const Text& application, const Text& section, const Text& key) override {
        Record("delete", application, section, key);
        values.erase({application, section, key});
    }

    std::map<std::tuple<Text, Text, Text>, Text> values;
    std::vector<std::string> calls;
    std::optional<Text> failure;

  private:
    void Record(const char* what, const Text& application, const Text& section, const Text& key) {
        calls.push_back(std::string(what) + "|" + application + "|" + section + "|" + key);
        if (failure) {
            throw SettingsStoreError(*failure);
        }
    }
};

}  // namespace cg::testing
