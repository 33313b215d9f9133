#pragma once

#include <cstddef>
#include <string>

#include "platform/SettingsStore.h"
#include "platform/linux/SystemCalls.h"

namespace cg {

// The classic BASIC runtime's per-user settings, kept by a Wine prefix in its user.reg
// (HKEY_CURRENT_USER): the entry (application, section, key) is the string value named
// key under Software\VB and VBA Program Settings\<application>\<section>.
//
// Writes replace the file atomically and change only the lines of that value (plus a new
// key when needed). A file that is not Wine's is never written. Edits made while a
// wineserver runs on the prefix are lost at its next save of the registry.
class WineSettingsStore : public SettingsStore {
  public:
    // Larger files are taken as unreadable.
    static constexpr std::size_t kMaxFileSize = std::size_t{256} << 20;

    // The registry key that holds the application's section.
    static Text KeyPath(const Text& application, const Text& section);

    // The file is read and replaced through calls.
    explicit WineSettingsStore(std::string userRegPath, SystemCalls& calls = SystemCalls::Default(),
                               std::size_t maxFileSize = kMaxFileSize);

    // A user.reg that exists but is a directory, unreadable, too large or not Wine's is
    // a SettingsStoreError naming the file and the reason.
    Text Read(const Text& application, const Text& section, const Text& key) override;
    // An empty application, section or key is refused, as the runtime refuses it.
    void Write(const Text& application, const Text& section, const Text& key,
               const Text& value) override;
    void Delete(const Text& application, const Text& section, const Text& key) override;

  private:
    std::string path_;
    SystemCalls& calls_;
    std::size_t maxFileSize_;
};

}  // namespace cg
