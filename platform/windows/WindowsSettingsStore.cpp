#include "platform/windows/WindowsSettingsStore.h"

#include <string>

#include "platform/windows/WideText.h"
#include "platform/windows/WindowsError.h"

namespace cg {

namespace {

constexpr std::string_view kSettingsKey = "Software\\VB and VBA Program Settings\\";

Text KeyPath(const Text& application, const Text& section) {
    return Text(kSettingsKey) + application + "\\" + section;
}

[[noreturn]] void Fail(const Text& keyPath, const std::string& what, LSTATUS status = 0) {
    std::string message = "HKEY_CURRENT_USER\\" + keyPath + ": " + what;
    if (status != ERROR_SUCCESS) {
        message += ": " + WindowsError(static_cast<DWORD>(status)).message();
    }
    throw SettingsStoreError(message);
}

void RefuseEmptyNames(const Text& application, const Text& section, const Text& key,
                      const char* what) {
    if (application.empty() || section.empty() || key.empty()) {
        Fail(KeyPath(application, section),
             std::string("an empty application, section or key name cannot be ") + what);
    }
}

}  // namespace

Text WindowsSettingsStore::Read(const Text& application, const Text& section, const Text& key) {
    if (application.empty() || section.empty() || key.empty()) {
        return {};
    }
    const Text keyPath = KeyPath(application, section);
    const std::wstring subkey = Widen(keyPath);
    const std::wstring name = Widen(key);
    std::wstring value;
    LSTATUS status = ERROR_MORE_DATA;
    // The value may grow between asking its size and reading it.
    while (status == ERROR_MORE_DATA) {
        DWORD bytes = 0;
        status = RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), name.c_str(), RRF_RT_REG_SZ,
                              nullptr, nullptr, &bytes);
        if (status != ERROR_SUCCESS) {
            break;
        }
        value.assign(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        status = RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), name.c_str(), RRF_RT_REG_SZ,
                              nullptr, value.data(), &bytes);
        if (status == ERROR_SUCCESS) {
            // The size counts the terminating null, which RegGetValueW always writes.
            value.resize(bytes / sizeof(wchar_t) > 0 ? bytes / sizeof(wchar_t) - 1 : 0);
        }
    }
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_UNSUPPORTED_TYPE) {
        return {};
    }
    if (status != ERROR_SUCCESS) {
        Fail(keyPath, "cannot be read", status);
    }
    return Narrow(value);
}

void WindowsSettingsStore::Write(const Text& application, const Text& section, const Text& key,
                                 const Text& value) {
    RefuseEmptyNames(application, section, key, "stored");
    const Text keyPath = KeyPath(application, section);
    const std::wstring data = Widen(value);
    const LSTATUS status =
        RegSetKeyValueW(HKEY_CURRENT_USER, Widen(keyPath).c_str(), Widen(key).c_str(), REG_SZ,
                        data.c_str(), static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) {
        Fail(keyPath, "cannot be written", status);
    }
}

void WindowsSettingsStore::Delete(const Text& application, const Text& section, const Text& key) {
    RefuseEmptyNames(application, section, key, "deleted");
    const Text keyPath = KeyPath(application, section);
    const LSTATUS status =
        RegDeleteKeyValueW(HKEY_CURRENT_USER, Widen(keyPath).c_str(), Widen(key).c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        Fail(keyPath, "cannot be written", status);
    }
}

}  // namespace cg
