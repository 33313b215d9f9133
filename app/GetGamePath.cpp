#include "app/GetGamePath.h"

#include "util/Registry.h"

namespace cg {

void GetGamePath(const Text& title, Text& result, SettingsStore& store) {
    Registry registry(store);
    registry.SetAppname(title);
    registry.SetSection("Settings");
    registry.SetKey("Program Path");
    registry.RegGet();
    result = registry.Setting();
}

}  // namespace cg
