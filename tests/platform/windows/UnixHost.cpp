#include "UnixHost.h"

#include <stdexcept>

#include "platform/windows/WideText.h"
#include "platform/windows/WindowsApi.h"

namespace cg::testing {

namespace fs = std::filesystem;

std::string UnixPathOf(const fs::path& path) {
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    const auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixFileName == nullptr) {
        throw std::runtime_error("not running under Wine");
    }
    char* unixPath = unixFileName(path.c_str());
    if (unixPath == nullptr) {
        throw std::runtime_error("no Unix path for " + Narrow(path.wstring()));
    }
    std::string result = unixPath;
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

void RunUnixShell(const std::string& command) {
    // Wine starts a Unix program as it is; neither its exit status nor its end come back
    // reliably, so a file the command makes last tells that it succeeded.
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    const fs::path done = fs::path(temp) / (L"unix-done-" + std::to_wstring(GetCurrentProcessId()) +
                                            L"-" + std::to_wstring(GetCurrentThreadId()));
    fs::remove(done);
    std::wstring commandLine =
        L"/bin/sh -c \"" + Widen("(" + command + ") && : > " + Quoted(UnixPathOf(done))) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        throw std::runtime_error("cannot start the Unix shell, error " +
                                 std::to_string(GetLastError()));
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The handle may be signalled before the Unix program has ended.
    for (int wait = 0; wait < 200 && !fs::exists(done); ++wait) {
        Sleep(50);
    }
    if (!fs::exists(done)) {
        throw std::runtime_error("failed: " + command);
    }
    fs::remove(done);
}

}  // namespace cg::testing
