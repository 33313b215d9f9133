#pragma once

#include <stdexcept>

#include "text/Text.h"

namespace cg {

// One stored text: the key in the application's section.
struct SettingsEntry {
    Text application;
    Text section;
    Text key;
};

class SettingsStoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The per-user application settings store: one text per (application, section, key).
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;

    // The stored text; empty when nothing is stored (no store yet, no such key or value).
    // Throws SettingsStoreError, naming the store and the reason, when a store exists
    // but cannot be read.
    virtual Text Read(const Text& application, const Text& section, const Text& key) = 0;
    // Throws SettingsStoreError when the store cannot be written.
    virtual void Write(const Text& application, const Text& section, const Text& key,
                       const Text& value) = 0;
    // Throws SettingsStoreError when the store cannot be written.
    virtual void Delete(const Text& application, const Text& section, const Text& key) = 0;
};

}  // namespace cg
