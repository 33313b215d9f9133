#pragma once

#include "platform/windows/WindowsApi.h"

#include <system_error>

namespace cg {

// A Windows error code as an error_code: its message is the system's own text, and the
// codes the program's logic tests for (a file that exists, a missing parent) compare
// equal to their errc.
std::error_code WindowsError(DWORD code);

// The calling thread's last error.
std::error_code LastWindowsError();

}  // namespace cg
