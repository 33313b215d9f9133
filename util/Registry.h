#pragma once

#include "platform/SettingsStore.h"
#include "text/Text.h"

namespace cg {

// One entry of the per-user settings store, named by application, section and key, with
// its value travelling in Setting. Each store operation addresses the entry afresh from
// the names as they are then; the texts are kept exactly as set. Store failures pass
// through unchanged.
class Registry {
  public:
    explicit Registry(SettingsStore& store) : store_(store) {}

    Text Appname() const { return appname_; }
    void SetAppname(const Text& appname) { appname_ = appname; }
    Text Section() const { return section_; }
    void SetSection(const Text& section) { section_ = section; }
    Text Key() const { return key_; }
    void SetKey(const Text& key) { key_ = key; }
    Text Setting() const { return setting_; }
    void SetSetting(const Text& setting) { setting_ = setting; }

    // Setting becomes the stored text, or the empty text when none is stored; when the
    // read fails, Setting keeps its value.
    void RegGet();
    // Stores Setting under the three names.
    void RegSave();
    // Deletes the entry; Setting keeps its value.
    void RegDel();

  private:
    SettingsStore& store_;
    Text appname_;
    Text section_;
    Text key_;
    Text setting_;
};

}  // namespace cg
