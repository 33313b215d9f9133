#include "AccessibilityClient.h"

#include <oleacc.h>

namespace cg::testing {

namespace {

std::wstring Taken(BSTR text) {
    std::wstring taken = text != nullptr ? std::wstring(text, SysStringLen(text)) : L"";
    SysFreeString(text);
    return taken;
}

}  // namespace

Told ToldOf(HWND control) {
    Told told;
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&accessible)))) {
        return told;
    }
    told.reached = true;
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT role{};
    VARIANT state{};
    accessible->get_accRole(self, &role);
    accessible->get_accState(self, &state);
    told.role = role.vt == VT_I4 ? role.lVal : 0;
    told.state = state.vt == VT_I4 ? state.lVal : 0;
    BSTR text = nullptr;
    accessible->get_accName(self, &text);
    told.name = Taken(text);
    text = nullptr;
    accessible->get_accValue(self, &text);
    told.value = Taken(text);
    text = nullptr;
    accessible->get_accDescription(self, &text);
    told.description = Taken(text);
    accessible->Release();
    return told;
}

}  // namespace cg::testing
