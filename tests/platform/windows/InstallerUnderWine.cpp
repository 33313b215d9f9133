#include "InstallerUnderWine.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/windows/WideText.h"
#include "tools/demo/FileBytes.h"

namespace cg::testing {

namespace fs = std::filesystem;

namespace {

constexpr auto kPoll = std::chrono::milliseconds(50);
const std::wstring kSettingsKey =
    L"HKCU\\Software\\VB and VBA Program Settings\\Brasmoor\\Settings";

PROCESS_INFORMATION Start(
    const std::wstring& program, const std::wstring& arguments, const fs::path& directory,
    InstallerUnderWine::StartedFrom from = InstallerUnderWine::StartedFrom::Desktop,
    const fs::path& standardError = {}) {
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // Given as none unless a file is named, so that they are not the test's own.
    startup.dwFlags = STARTF_USESTDHANDLES;
    HANDLE errorFile = INVALID_HANDLE_VALUE;
    if (!standardError.empty()) {
        SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
        errorFile =
            CreateFileW(standardError.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = errorFile;
        startup.hStdError = errorFile;
    }
    const DWORD flags = from == InstallerUnderWine::StartedFrom::Desktop ? DETACHED_PROCESS : 0;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(
        nullptr, commandLine.data(), nullptr, nullptr, errorFile != INVALID_HANDLE_VALUE, flags,
        nullptr, directory.empty() ? nullptr : directory.c_str(), &startup, &process);
    const DWORD error = GetLastError();
    if (errorFile != INVALID_HANDLE_VALUE) {
        CloseHandle(errorFile);
    }
    if (!started) {
        throw std::runtime_error("cannot start a program, error " + std::to_string(error));
    }
    return process;
}

DWORD RunToEnd(const std::wstring& program, const std::wstring& arguments) {
    const PROCESS_INFORMATION process = Start(program, arguments, {});
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

struct WindowSearch {
    DWORD processId;
    const wchar_t* windowClass;
    HWND found = nullptr;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.processId && IsWindowVisible(window) &&
        ClassName(window) == search.windowClass) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// The relative paths of the regular files under a directory, listed by Windows itself:
// a name such as "com1.wav" is a file there.
std::vector<std::wstring> FilesUnder(const fs::path& directory, const std::wstring& prefix = {}) {
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW((directory.wstring() + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return files;
    }
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            for (std::wstring& file : FilesUnder(directory / name, prefix + name + L"\\")) {
                files.push_back(std::move(file));
            }
        } else {
            files.push_back(prefix + name);
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return files;
}

}  // namespace

fs::path BuiltInstaller() {
    std::wstring path = L"Z:" + fs::path(CG_CGINSTALL_EXE).wstring();
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

InstallerUnderWine::InstallerUnderWine(const fs::path& packDirectory, const std::wstring& arguments,
                                       StartedFrom from, const fs::path& standardError) {
    const fs::path installer = packDirectory / L"cginstall.exe";
    // A second installer in the same pack runs the copy already there.
    if (!fs::exists(installer)) {
        fs::copy_file(BuiltInstaller(), installer);
    }
    process_ = Start(installer.wstring(), arguments, packDirectory, from, standardError);
}

InstallerUnderWine::~InstallerUnderWine() {
    Kill();
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

void InstallerUnderWine::Kill() {
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 99);
        WaitForSingleObject(process_.hProcess, INFINITE);
    }
}

std::optional<DWORD> InstallerUnderWine::ExitStatus(std::chrono::milliseconds timeout) {
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD status = 0;
    GetExitCodeProcess(process_.hProcess, &status);
    return status;
}

HWND InstallerUnderWine::WaitForWindow(const wchar_t* windowClass,
                                       std::chrono::milliseconds timeout) {
    WindowSearch search{process_.dwProcessId, windowClass};
    Eventually(
        [&] {
            EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        timeout);
    return search.found;
}

std::string UnixPath(const fs::path& path) {
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    // Through void*: a FARPROC takes no arguments.
    const auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (unixFileName == nullptr) {
        throw std::runtime_error("not under Wine: no host paths");
    }
    char* const name = unixFileName(path.c_str());
    if (name == nullptr) {
        throw std::runtime_error("no host path for " + Narrow(path.wstring()));
    }
    std::string unix = name;
    HeapFree(GetProcessHeap(), 0, name);
    return unix;
}

ShellRun RunFromShell(const fs::path& packDirectory, const std::string& command,
                      std::chrono::seconds timeout) {
    fs::copy_file(BuiltInstaller(), packDirectory / L"cginstall.exe",
                  fs::copy_options::overwrite_existing);
    const fs::path files = packDirectory.parent_path() / L"shell-run";
    fs::remove_all(files);
    fs::create_directories(files);
    const fs::path status = files / L"status";
    // A process of the host cannot be waited for from inside Wine: the script leaves its
    // status in a file once it is done.
    std::ofstream(files / L"run.sh", std::ios::binary)
        << "cd '" << UnixPath(packDirectory) << "' || exit\n"
        << "export WINEPREFIX=\"$CG_WINE_PREFIX\" WINEDEBUG=-all\n"
        // The shell script(1) starts, the same on every machine.
        << "export SHELL=/bin/sh\n"
        << "timeout " << timeout.count() << " sh -c '" << command << "' </dev/null >'"
        << UnixPath(files / L"output") << "' 2>'" << UnixPath(files / L"errors") << "'\n"
        << "echo $? >'" << UnixPath(files / L"status.part") << "'\n"
        << "mv '" << UnixPath(files / L"status.part") << "' '" << UnixPath(status) << "'\n";
    const PROCESS_INFORMATION shell =
        Start(L"Z:\\bin\\sh", L"\"" + Widen(UnixPath(files / L"run.sh")) + L"\"", {});
    CloseHandle(shell.hThread);
    CloseHandle(shell.hProcess);
    ShellRun run;
    if (Eventually([&] { return fs::exists(status); }, timeout + std::chrono::seconds(30))) {
        const int code = std::stoi(demo::ReadFileBytes(status));
        // timeout's own status when it stopped the command.
        if (code != 124) {
            run.status = code;
        }
    }
    run.output = demo::ReadFileBytes(files / L"output");
    run.errors = demo::ReadFileBytes(files / L"errors");
    return run;
}

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring ClassName(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::vector<HWND> ChildrenWithText(HWND parent, const std::wstring& text) {
    std::vector<HWND> found;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (WindowText(child) == text) {
            found.push_back(child);
        }
    }
    return found;
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

void PressKeyOnKeyboard(HWND window, WORD key) {
    SetForegroundWindow(window);
    Eventually([&] { return GetForegroundWindow() == window; }, std::chrono::seconds(5));
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = key;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

HWND FocusIn(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) {
        return nullptr;
    }
    return info.hwndFocus;
}

MessageBoxSeen ReadAndDismiss(HWND box) {
    MessageBoxSeen seen{WindowText(box), {}};
    // The box's text is the static control that is not its icon.
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassName(child) == L"Static" && !WindowText(child).empty()) {
            seen.text = WindowText(child);
        }
    }
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    return seen;
}

void RegisterGame(const std::wstring& programPath) {
    const DWORD status =
        RunToEnd(L"reg.exe", L"add \"" + kSettingsKey + L"\" /v \"Program Path\" /d \"" +
                                 programPath + L"\" /f");
    if (status != 0) {
        throw std::runtime_error("reg add failed");
    }
}

void UnregisterGame() {
    RunToEnd(L"reg.exe", L"delete \"" + kSettingsKey + L"\" /v \"Program Path\" /f");
}

fs::path InFileNamespace(const fs::path& path) {
    return L"\\\\?\\" + path.wstring();
}

std::string Contents(const fs::path& path) {
    return fs::exists(path) ? demo::ReadFileBytes(path) : std::string();
}

std::vector<std::string> Differences(const fs::path& root,
                                     const std::map<std::wstring, std::string>& expected,
                                     const std::map<std::wstring, std::string>& previous) {
    std::vector<std::string> differences;
    std::set<std::wstring> seen;
    for (const std::wstring& relative : FilesUnder(InFileNamespace(root))) {
        // The installer's own folder of records and kept copies is no target.
        if (relative.starts_with(L".cginstall\\")) {
            continue;
        }
        seen.insert(relative);
        const std::string contents = Contents(InFileNamespace(root / relative));
        const auto found = expected.find(relative);
        if (found == expected.end()) {
            differences.push_back("unexpected " + Narrow(relative));
        } else if (const auto before = previous.find(relative);
                   contents != found->second &&
                   (before == previous.end() || contents != before->second)) {
            differences.push_back("different " + Narrow(relative));
        }
    }
    for (const auto& [relative, contents] : expected) {
        if (seen.count(relative) == 0) {
            differences.push_back("missing " + Narrow(relative));
        }
    }
    return differences;
}

}  // namespace cg::testing
