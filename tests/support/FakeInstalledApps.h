#pragma once

#include <map>
#include <system_error>

#include "platform/InstalledApps.h"

namespace cg::testing {

// The list of installed programs, in memory.
class FakeInstalledApps : public InstalledApps {
  public:
    std::error_code Add(const InstalledApp& app) override {
        if (refused) {
            return refused;
        }
        entries[app.key] = app;
        return {};
    }
    std::error_code Remove(const Text& key) override {
        if (refused) {
            return refused;
        }
        entries.erase(key);
        return {};
    }

    std::map<Text, InstalledApp> entries;
    // Every change fails with this, when set.
    std::error_code refused;
};

}  // namespace cg::testing
