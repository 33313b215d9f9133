#pragma once

#include <string>

#include "platform/windows/WindowsApi.h"

namespace cg::testing {

// What a screen reader reads of a control through MSAA (oleacc), from any process.
struct Told {
    bool reached = false;
    long role = 0;
    long state = 0;
    std::wstring name;
    std::wstring value;
    std::wstring description;
};
Told ToldOf(HWND control);

}  // namespace cg::testing
