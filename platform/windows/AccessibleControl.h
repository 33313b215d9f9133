#pragma once

#include <string>

#include "platform/windows/WindowsApi.h"

namespace cg {

// What a control of ours tells screen readers and UI automation, which otherwise know
// a window of our own class only as a bare client area.
struct AccessibleFacts {
    long role = 0;
    std::wstring name;
    std::wstring value;
    std::wstring description;
    // Drawn for the look alone: passed by.
    bool decorative = false;
};

// The answer to WM_GETOBJECT for the control's client area: the system's own object for
// the window, with the facts the control gives in place of its role, name, value,
// description and state.
LRESULT AccessibleObjectFor(HWND control, WPARAM wParam, const AccessibleFacts& facts);

// Makes the control a polite live region for UI Automation, whose proxy for MSAA reads
// the setting from the system's annotations: screen readers speak its changes once they
// have finished what they are saying.
void MarkLivePolite(HWND control);

}  // namespace cg
