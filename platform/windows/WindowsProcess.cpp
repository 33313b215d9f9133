#include "platform/windows/WindowsProcess.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/windows/WideText.h"
#include "platform/windows/WindowsApi.h"

#include <shellapi.h>

namespace cg {

Text WindowsProcess::ProgramDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.rfind(L'\\');
    if (separator == std::wstring::npos) {
        return {};
    }
    // A drive's root keeps its separator, as "C:" alone would name a current directory.
    return Narrow(path.substr(0, separator == 2 ? 3 : separator));
}

Text WindowsProcess::CommandLine() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) {
        return {};
    }
    Text line;
    for (int i = 1; i < count; ++i) {
        if (i > 1) {
            line += ' ';
        }
        line += Narrow(arguments[i]);
    }
    LocalFree(arguments);
    return line;
}

std::optional<std::string> WindowsProcess::EnvironmentVariable(std::string_view name) {
    const std::wstring wideName = Widen(name);
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(),
                                                     static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return Narrow(value);
        }
        value.resize(length);
    }
}

void WindowsProcess::WriteErrorLine(const Text& line) {
    std::cerr << line << '\n' << std::flush;
}

void WindowsProcess::End(int status) {
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(status));
}

}  // namespace cg
