/*
 * Keeps one key for each app in the current user's uninstall list in the registry. Both Add and
 * Remove check the key name before they touch the registry, then build the path from it. Add
 * writes the string values, then the two numbers, and calls Remove to take the key away when a
 * write fails.
 */
#include "platform/windows/WindowsInstalledApps.h"

#include <string>
#include <string_view>
#include <utility>

#include "platform/windows/WideText.h"
#include "platform/windows/WindowsApi.h"
#include "platform/windows/WindowsError.h"

namespace cg {

namespace {

constexpr std::wstring_view kUninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// An empty name would be the list itself, and a "\" would reach below another entry.
bool NamesOneEntry(const Text& key) {
    return !key.empty() && key.find('\\') == Text::npos;
}

std::error_code SetText(HKEY entry, const wchar_t* name, const Text& value) {
    const std::wstring data = Widen(value);
    // The size is in bytes and counts the terminating null, which REG_SZ data includes: "1.0"
    // gives (3 + 1) * 2 = 8.
    return WindowsError(static_cast<DWORD>(
        RegSetValueExW(entry, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)))));
}

std::error_code SetNumber(HKEY entry, const wchar_t* name, DWORD value) {
    return WindowsError(static_cast<DWORD>(RegSetValueExW(
        entry, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value))));
}

}  // namespace

std::error_code WindowsInstalledApps::Add(const InstalledApp& app) {
    if (!NamesOneEntry(app.key)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    const std::wstring path = std::wstring(kUninstallKey) + Widen(app.key);
    HKEY entry = nullptr;
    // Opens the key if it exists already, so adding an app again overwrites its values.
    if (const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                               KEY_SET_VALUE, nullptr, &entry, nullptr);
        status != ERROR_SUCCESS) {
        return WindowsError(static_cast<DWORD>(status));
    }
    const Text publisher = "cginstall";
    const std::pair<const wchar_t*, const Text*> texts[] = {
        {L"DisplayName", &app.displayName},         {L"UninstallString", &app.uninstallCommand},
        {L"InstallLocation", &app.installLocation}, {L"DisplayIcon", &app.displayIcon},
        {L"DisplayVersion", &app.displayVersion},   {L"Publisher", &publisher},
    };
    // Holds the first failure: the writes after it are skipped, so none can replace it.
    std::error_code error;
    for (const auto& [name, value] : texts) {
        if (!error) {
            error = SetText(entry, name, *value);
        }
    }
    // Nothing to change or repair: an installation is only undone.
    for (const wchar_t* name : {L"NoModify", L"NoRepair"}) {
        if (!error) {
            error = SetNumber(entry, name, 1);
        }
    }
    RegCloseKey(entry);
    // An entry without its command would be one the user cannot uninstall.
    if (error) {
        // The result of Remove is dropped, so the caller learns why the write failed.
        Remove(app.key);
    }
    return error;
}

std::error_code WindowsInstalledApps::Remove(const Text& key) {
    if (!NamesOneEntry(key)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    const std::wstring path = std::wstring(kUninstallKey) + Widen(key);
    // Takes subkeys along too, so an empty key name, which leaves the path of the whole list, has
    // to be refused above.
    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    // An entry that is not there counts as removed, so removing twice succeeds.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return WindowsError(static_cast<DWORD>(status));
    }
    return {};
}

}  // namespace cg
