#include "platform/windows/FileCalls.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include <winternl.h>

// Exported by ntdll on every Windows NT, declared only in the driver kit's headers.
extern "C" NTSTATUS NTAPI NtQueryFullAttributesFile(POBJECT_ATTRIBUTES attributes,
                                                    PFILE_NETWORK_OPEN_INFORMATION information);

namespace cg {

namespace {

// The native name of a path in the file namespace: "\\?\" is "\??\" to the kernel.
std::wstring NativePath(const wchar_t* path) {
    std::wstring native = path;
    if (native.starts_with(L"\\\\?\\")) {
        native[1] = L'?';
    }
    return native;
}

bool Failed(NTSTATUS status) {
    if (NT_SUCCESS(status)) {
        return false;
    }
    SetLastError(RtlNtStatusToDosError(status));
    return true;
}

FILETIME FileTime(const LARGE_INTEGER& time) {
    return {static_cast<DWORD>(time.QuadPart), static_cast<DWORD>(time.QuadPart >> 32)};
}

}  // namespace

FileCalls& FileCalls::Default() {
    static FileCalls calls;
    return calls;
}

HANDLE FileCalls::Open(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                       DWORD flags) {
    return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}

bool FileCalls::Read(HANDLE file, void* buffer, DWORD size, DWORD& read) {
    return ReadFile(file, buffer, size, &read, nullptr) != FALSE;
}

bool FileCalls::Write(HANDLE file, const void* buffer, DWORD size, DWORD& written) {
    return ::WriteFile(file, buffer, size, &written, nullptr) != FALSE;
}

bool FileCalls::Flush(HANDLE file) {
    return FlushFileBuffers(file) != FALSE;
}

bool FileCalls::Information(HANDLE file, BY_HANDLE_FILE_INFORMATION& information) {
    return GetFileInformationByHandle(file, &information) != FALSE;
}

bool FileCalls::Stamp(HANDLE file, FileStamp& stamp) {
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof(basic)) ||
        !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof(standard))) {
        return false;
    }
    stamp.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    stamp.creation = FileTime(basic.CreationTime);
    stamp.lastWrite = FileTime(basic.LastWriteTime);
    stamp.change = FileTime(basic.ChangeTime);
    stamp.attributes = basic.FileAttributes;
    return true;
}

bool FileCalls::PathStamp(const wchar_t* path, FileStamp& stamp) {
    std::wstring native = NativePath(path);
    UNICODE_STRING name{static_cast<USHORT>(native.size() * sizeof(wchar_t)),
                        static_cast<USHORT>(native.size() * sizeof(wchar_t)), native.data()};
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    FILE_NETWORK_OPEN_INFORMATION information{};
    if (Failed(NtQueryFullAttributesFile(&attributes, &information))) {
        return false;
    }
    stamp.size = static_cast<std::uint64_t>(information.EndOfFile.QuadPart);
    stamp.creation = FileTime(information.CreationTime);
    stamp.lastWrite = FileTime(information.LastWriteTime);
    stamp.change = FileTime(information.ChangeTime);
    stamp.attributes = information.FileAttributes;
    return true;
}

DWORD FileCalls::FileType(HANDLE file) {
    return GetFileType(file);
}

bool FileCalls::FinalPath(HANDLE file, std::wstring& path) {
    std::wstring final(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            file, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return false;
        }
        if (length < final.size()) {
            final.resize(length);
            path = std::move(final);
            return true;
        }
        final.resize(length);
    }
}

bool FileCalls::Close(HANDLE file) {
    return CloseHandle(file) != FALSE;
}

bool FileCalls::Rename(HANDLE file, const wchar_t* to, bool replace) {
    // The native call takes the kernel's name of the target, which SetFileInformationByHandle
    // leaves to the caller on Windows.
    const std::wstring native = NativePath(to);
    const std::size_t bytes = native.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFORMATION, FileName) + bytes);
    auto* information = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    information->ReplaceIfExists = replace ? TRUE : FALSE;
    information->RootDirectory = nullptr;
    information->FileNameLength = static_cast<ULONG>(bytes);
    std::copy(native.begin(), native.end(), information->FileName);
    IO_STATUS_BLOCK status{};
    return !Failed(NtSetInformationFile(file, &status, information,
                                        static_cast<ULONG>(buffer.size()), FileRenameInformation));
}

bool FileCalls::Delete(const wchar_t* path) {
    return DeleteFileW(path) != FALSE;
}

bool FileCalls::Link(const wchar_t* existing, const wchar_t* newName) {
    return CreateHardLinkW(newName, existing, nullptr) != FALSE;
}

bool FileCalls::Move(const wchar_t* from, const wchar_t* to) {
    return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool FileCalls::MakeDirectory(const wchar_t* path) {
    return CreateDirectoryW(path, nullptr) != FALSE;
}

bool FileCalls::RemoveDirectory(const wchar_t* path) {
    return RemoveDirectoryW(path) != FALSE;
}

DWORD FileCalls::Attributes(const wchar_t* path) {
    return GetFileAttributesW(path);
}

bool FileCalls::ListDirectory(const wchar_t* directory, std::vector<WIN32_FIND_DATAW>& entries) {
    entries.clear();
    std::wstring pattern = directory;
    if (!pattern.empty() && pattern.back() != L'\\') {
        pattern += L'\\';
    }
    pattern += L'*';
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        // A drive's root has no "." entry, so an empty one finds nothing at all.
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    do {
        entries.push_back(entry);
    } while (FindNextFileW(find, &entry));
    const DWORD error = GetLastError();
    FindClose(find);
    SetLastError(error);
    return error == ERROR_NO_MORE_FILES;
}

bool FileCalls::FreeSpace(const wchar_t* directory, std::uint64_t& free) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(directory, &available, nullptr, nullptr)) {
        return false;
    }
    free = available.QuadPart;
    return true;
}

bool FileCalls::VolumePath(const wchar_t* path, std::wstring& volume) {
    // The root is never longer than the path with a separator added.
    std::wstring root(std::max<std::size_t>(wcslen(path) + 2, MAX_PATH + 1), L'\0');
    if (!GetVolumePathNameW(path, root.data(), static_cast<DWORD>(root.size()))) {
        return false;
    }
    root.resize(wcslen(root.c_str()));
    volume = std::move(root);
    return true;
}

bool FileCalls::Control(HANDLE device, DWORD code, const void* input, DWORD inputSize, void* output,
                        DWORD outputSize, DWORD& returned) {
    return DeviceIoControl(device, code, const_cast<void*>(input), inputSize, output, outputSize,
                           &returned, nullptr) != FALSE;
}

HANDLE FileCalls::NamedEvent(const wchar_t* name) {
    return CreateEventW(nullptr, TRUE, FALSE, name);
}

}  // namespace cg
