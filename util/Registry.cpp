#include "util/Registry.h"

namespace cg {

void Registry::RegGet() {
    setting_ = store_.Read(appname_, section_, key_);
}

void Registry::RegSave() {
    store_.Write(appname_, section_, key_, setting_);
}

void Registry::RegDel() {
    store_.Delete(appname_, section_, key_);
}

}  // namespace cg
