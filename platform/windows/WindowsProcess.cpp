#include "platform/windows/WindowsProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>

#include "platform/windows/WideText.h"
#include "platform/windows/WindowsApi.h"

#include <shellapi.h>

namespace cg {

namespace {

bool Usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

WindowsProcess::~WindowsProcess() {
    if (consoleOpened_) {
        CloseHandle(console_);
    }
}

Text WindowsProcess::ProgramDirectory() {
    const std::wstring path = Widen(ProgramFile());
    const std::size_t separator = path.rfind(L'\\');
    if (separator == std::wstring::npos) {
        return {};
    }
    // A drive's root keeps its separator, as "C:" alone would name a current directory.
    return Narrow(path.substr(0, separator == 2 ? 3 : separator));
}

Text WindowsProcess::ProgramFile() {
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
    return Narrow(path);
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

bool WindowsProcess::HasConsole() {
    if (console_ != INVALID_HANDLE_VALUE) {
        return true;
    }
    if (const HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE); Usable(given)) {
        console_ = given;
        return true;
    }
    // Under Wine a window program started from a console program shares its console
    // already, which AttachConsole refuses as access denied.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) {
        return false;
    }
    console_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    consoleOpened_ = console_ != INVALID_HANDLE_VALUE;
    return consoleOpened_;
}

bool WindowsProcess::WriteToConsole(const Text& text) {
    if (!HasConsole()) {
        return false;
    }
    DWORD mode = 0;
    if (GetConsoleMode(console_, &mode)) {
        // A console shows UTF-16 whatever its code page.
        const std::wstring wide = Widen(text);
        for (std::size_t done = 0; done < wide.size();) {
            DWORD written = 0;
            const auto count = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 4096));
            if (!WriteConsoleW(console_, wide.data() + done, count, &written, nullptr) ||
                written == 0) {
                return false;
            }
            done += written;
        }
        return true;
    }
    for (std::size_t done = 0; done < text.size();) {
        DWORD written = 0;
        const auto count = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 65536));
        if (!WriteFile(console_, text.data() + done, count, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

std::chrono::sys_seconds WindowsProcess::Now() {
    return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

void WindowsProcess::WriteErrorLine(const Text& line) {
    std::cerr << line << '\n' << std::flush;
}

void WindowsProcess::AtEnd(std::function<void()> cleanUp) {
    cleanUps_.push_back(std::move(cleanUp));
}

void WindowsProcess::End(int status) {
    for (const std::function<void()>& cleanUp : cleanUps_) {
        cleanUp();
    }
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(status));
}

}  // namespace cg
