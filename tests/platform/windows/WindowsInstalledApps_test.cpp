/*
 * Runs WindowsInstalledApps against the current user's real registry. Tests add and remove entries
 * through the class, then look at the registry directly with Exists, TextValue and NumberValue, so
 * the class is never its own witness. One test also starts the system's uninstaller.exe and
 * searches the output that OutputOf collects. The fixture builds its key names from the process
 * id, and its destructor deletes both keys whether or not the test created them.
 */
#include "platform/windows/WindowsInstalledApps.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/windows/WideText.h"
#include "platform/windows/WindowsApi.h"

namespace cg::testing {
namespace {

// Ends in a backslash so that a key name can be appended as it stands. An empty name would
// therefore address the list itself instead of one entry.
const std::wstring kUninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// What a program wrote to its standard output, read through a pipe. Read while it runs,
// so that a full pipe never stops it, and only what it wrote until it ended: Wine's
// helper processes may hold the pipe's other end open long after.
std::string OutputOf(std::wstring commandLine) {
    SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inherited, 0)) {
        return {};
    }
    // Both ends were created inheritable. The child needs only the write end, so the read end is
    // taken out of what it inherits.
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line it gets, hence the parameter taken by value
    // and the mutable data().
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    // Our copy of the write end has to go before reading starts. While it is open, the pipe can't
    // report that its last writer has left.
    CloseHandle(write);
    std::string output;
    if (started) {
        // An exit seen by the wait doesn't end the loop at once. The pipe is looked at once more,
        // so text written between the last look and the exit is still collected, and only an empty
        // pipe after that stops the reading.
        for (bool ended = false;;) {
            DWORD available = 0;
            if (!PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr)) {
                break;
            }
            if (available > 0) {
                std::string chunk(available, '\0');
                DWORD got = 0;
                // Asks for no more than the bytes already waiting, so the read doesn't block.
                ReadFile(read, chunk.data(), available, &got, nullptr);
                output.append(chunk, 0, got);
            } else if (ended) {
                break;
            } else {
                ended = WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0;
            }
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(read);
    return output;
}

// An entry of its own, so runs in parallel and the installer's tests never meet.
class WindowsInstalledAppsTest : public ::testing::Test {
  protected:
    ~WindowsInstalledAppsTest() override {
        for (const Text& key : {app_.key, other_}) {
            RegDeleteTreeW(HKEY_CURRENT_USER, (kUninstall + Widen(key)).c_str());
        }
    }

    bool Exists(const Text& key) const {
        HKEY entry = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, (kUninstall + Widen(key)).c_str(), 0, KEY_READ,
                          &entry) != ERROR_SUCCESS) {
            return false;
        }
        RegCloseKey(entry);
        return true;
    }
    std::wstring TextValue(const wchar_t* name) const {
        wchar_t value[512] = {};
        DWORD bytes = sizeof(value);
        if (RegGetValueW(HKEY_CURRENT_USER, (kUninstall + Widen(app_.key)).c_str(), name,
                         RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS) {
            // Stands for a value that is missing, is no string or doesn't fit into the 512
            // characters, and makes the comparison fail with a readable text.
            return L"(none)";
        }
        return value;
    }
    DWORD NumberValue(const wchar_t* name) const {
        // Stays 0 when the value can't be read, so a missing flag fails a check for 1.
        DWORD value = 0;
        DWORD bytes = sizeof(value);
        RegGetValueW(HKEY_CURRENT_USER, (kUninstall + Widen(app_.key)).c_str(), name,
                     RRF_RT_REG_DWORD, nullptr, &value, &bytes);
        return value;
    }

    // Declared before app_ and other_ because their initialisers use it, and members are
    // initialised in the order of declaration.
    const std::string pid_ = std::to_string(GetCurrentProcessId());
    const InstalledApp app_{
        "cginstall test " + pid_ + " 20261221T070438Z-001",
        "Knights of Ash " + pid_ + " (Brasmoor character group 3)",
        "\"C:\\Games\\Br\xC3\xA4smoor\\cginstall.exe\" --uninstall 20261221T070438Z-001",
        "C:\\Games\\Br\xC3\xA4smoor\\\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0",
        "C:\\Games\\Br\xC3\xA4smoor\\cginstall.exe",
        "0.1.0"};
    const Text other_ = "cginstall test " + pid_ + " other";
    WindowsInstalledApps apps_;
};

TEST_F(WindowsInstalledAppsTest, AnEntryHoldsWhatTheListShowsAndRuns) {
    ASSERT_FALSE(apps_.Add(app_));
    EXPECT_EQ(Narrow(TextValue(L"DisplayName")), app_.displayName);
    EXPECT_EQ(Narrow(TextValue(L"UninstallString")), app_.uninstallCommand);
    EXPECT_EQ(Narrow(TextValue(L"InstallLocation")), app_.installLocation);
    EXPECT_EQ(Narrow(TextValue(L"DisplayIcon")), app_.displayIcon);
    EXPECT_EQ(TextValue(L"DisplayVersion"), L"0.1.0");
    EXPECT_EQ(TextValue(L"Publisher"), L"cginstall");
    EXPECT_EQ(NumberValue(L"NoModify"), 1u);
    EXPECT_EQ(NumberValue(L"NoRepair"), 1u);
}

TEST_F(WindowsInstalledAppsTest, TheSystemsListOfProgramsShowsTheEntry) {
    ASSERT_FALSE(apps_.Add(app_));
    wchar_t system[MAX_PATH + 1] = {};
    GetSystemDirectoryW(system, MAX_PATH + 1);
    const std::string listed =
        OutputOf(L"\"" + std::wstring(system) + L"\\uninstaller.exe\" --list");
    // The process id in the name keeps an entry of a parallel run from matching. Finding the name
    // here also shows that the list can be read before its absence is checked below.
    EXPECT_NE(listed.find(app_.displayName), std::string::npos) << listed;
    ASSERT_FALSE(apps_.Remove(app_.key));
    EXPECT_EQ(OutputOf(L"\"" + std::wstring(system) + L"\\uninstaller.exe\" --list")
                  .find(app_.displayName),
              std::string::npos);
}

TEST_F(WindowsInstalledAppsTest, RemovingDeletesTheEntryAloneAndGoneIsNoError) {
    InstalledApp other = app_;
    other.key = other_;
    ASSERT_FALSE(apps_.Add(app_));
    ASSERT_FALSE(apps_.Add(other));
    EXPECT_FALSE(apps_.Remove(app_.key));
    EXPECT_FALSE(Exists(app_.key));
    EXPECT_TRUE(Exists(other_));
    // The key is already gone, and a second removal must still report success.
    EXPECT_FALSE(apps_.Remove(app_.key));
    // No name that reaches the whole list or below another entry.
    for (const Text& key : {Text(""), other_ + "\\..", Text("\\")}) {
        // The exact error matters: a failed registry call would also return an error, but only
        // after the odd path had been tried.
        EXPECT_EQ(apps_.Remove(key), std::errc::invalid_argument) << key;
        InstalledApp odd = app_;
        odd.key = key;
        EXPECT_EQ(apps_.Add(odd), std::errc::invalid_argument) << key;
    }
    EXPECT_TRUE(Exists(other_));
}

}  // namespace
}  // namespace cg::testing
