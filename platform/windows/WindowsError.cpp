#include "platform/windows/WindowsError.h"

#include <string>

#include "platform/windows/WideText.h"

namespace cg {

namespace {

class WindowsCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "windows"; }

    std::string message(int code) const override {
        wchar_t* buffer = nullptr;
        const DWORD length = FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        std::wstring text(buffer, length);
        LocalFree(buffer);
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' ||
                                 text.back() == L' ' || text.back() == L'.')) {
            text.pop_back();
        }
        if (text.empty()) {
            return "Windows error " + std::to_string(static_cast<DWORD>(code));
        }
        return Narrow(text);
    }

    std::error_condition default_error_condition(int code) const noexcept override {
        switch (static_cast<DWORD>(code)) {
            case ERROR_FILE_EXISTS:
            case ERROR_ALREADY_EXISTS:
                return std::errc::file_exists;
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
            case ERROR_INVALID_DRIVE:
            case ERROR_BAD_NETPATH:
            case ERROR_BAD_NET_NAME:
                return std::errc::no_such_file_or_directory;
            case ERROR_ACCESS_DENIED:
            case ERROR_WRITE_PROTECT:
                return std::errc::permission_denied;
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL:
                return std::errc::no_space_on_device;
            case ERROR_SHARING_VIOLATION:
            case ERROR_LOCK_VIOLATION:
                return std::errc::device_or_resource_busy;
            case ERROR_DIRECTORY:
                return std::errc::not_a_directory;
            case ERROR_FILENAME_EXCED_RANGE:
                return std::errc::filename_too_long;
            case ERROR_INVALID_NAME:
                return std::errc::invalid_argument;
            case ERROR_DIR_NOT_EMPTY:
                return std::errc::directory_not_empty;
            case ERROR_NOT_SAME_DEVICE:
                return std::errc::cross_device_link;
            // What FAT and exFAT answer to a request for a hard link.
            case ERROR_INVALID_FUNCTION:
            case ERROR_NOT_SUPPORTED:
                return std::errc::operation_not_supported;
            default:
                return {code, *this};
        }
    }
};

}  // namespace

std::error_code WindowsError(DWORD code) {
    static const WindowsCategory category;
    return {static_cast<int>(code), category};
}

std::error_code LastWindowsError() {
    return WindowsError(GetLastError());
}

}  // namespace cg
