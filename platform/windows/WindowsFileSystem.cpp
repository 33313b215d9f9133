#include "platform/windows/WindowsFileSystem.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <string_view>
#include <tuple>

#include "platform/TemporaryName.h"
#include "platform/windows/HandleInputStream.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsError.h"

#include <winioctl.h>

namespace cg {

namespace {

constexpr DWORD kBufferSize = 1024 * 1024;

// Listed names leave out what Explorer hides by default.
constexpr DWORD kUnlisted = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

std::wstring WindowsPath(const Text& path) {
    std::wstring wide = Widen(path);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

std::wstring DirectoryOf(const std::wstring& path) {
    const std::size_t separator = path.rfind(L'\\');
    return separator == std::wstring::npos ? std::wstring(L".") : path.substr(0, separator);
}

std::wstring Join(const std::wstring& directory, std::wstring_view name) {
    std::wstring path = directory;
    if (path.empty() || path.back() != L'\\') {
        path += L'\\';
    }
    path += name;
    return path;
}

bool IsDotEntry(const WIN32_FIND_DATAW& entry) {
    const std::wstring_view name = entry.cFileName;
    return name == L"." || name == L"..";
}

bool IsRegular(DWORD attributes) {
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// The volume and the file's index on it name one file, whatever path leads to it.
using FileIdentity = std::tuple<DWORD, DWORD, DWORD>;

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information) {
    return {information.dwVolumeSerialNumber, information.nFileIndexHigh,
            information.nFileIndexLow};
}

bool IsDriveRoot(std::wstring_view volume) {
    return volume.size() == 3 && volume[1] == L':' && volume[2] == L'\\' &&
           ((volume[0] >= L'A' && volume[0] <= L'Z') || (volume[0] >= L'a' && volume[0] <= L'z'));
}

}  // namespace

WindowsFileSystem::WindowsFileSystem(FileCalls& calls) : calls_(calls) {}

std::optional<std::string> WindowsFileSystem::ToHostPath(const Text& path) {
    return Narrow(WindowsPath(path));
}

bool WindowsFileSystem::FileExists(const Text& path) {
    const DWORD attributes = calls_.Attributes(WindowsPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && IsRegular(attributes);
}

std::error_code WindowsFileSystem::CreateDirectory(const Text& path) {
    if (!calls_.MakeDirectory(WindowsPath(path).c_str())) {
        return LastWindowsError();
    }
    return {};
}

void WindowsFileSystem::CancelCopies() {
    cancelled_ = true;
}

bool WindowsFileSystem::OnRotatingDisk(const Text& directory) {
    std::wstring volume;
    // Shares and folders that a volume is mounted on do not open as a drive: not told.
    if (!calls_.VolumePath(WindowsPath(directory).c_str(), volume) || !IsDriveRoot(volume)) {
        return false;
    }
    // Asking a drive for its properties needs no access to its data.
    const HANDLE drive = calls_.Open((L"\\\\.\\" + volume.substr(0, 2)).c_str(), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
    if (drive == INVALID_HANDLE_VALUE) {
        return false;
    }
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceSeekPenaltyProperty;
    query.QueryType = PropertyStandardQuery;
    DEVICE_SEEK_PENALTY_DESCRIPTOR answer{};
    DWORD returned = 0;
    const bool told = calls_.Control(drive, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query),
                                     &answer, sizeof(answer), returned) &&
                      returned >= sizeof(answer);
    calls_.Close(drive);
    return told && answer.IncursSeekPenalty != FALSE;
}

CopyResult WindowsFileSystem::CopyFile(const Text& source, const Text& target) {
    if (cancelled_) {
        return {std::make_error_code(std::errc::operation_canceled)};
    }
    const std::wstring sourcePath = WindowsPath(source);
    const std::wstring targetPath = WindowsPath(target);
    const DWORD attributes = calls_.Attributes(sourcePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return {LastWindowsError()};
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {std::make_error_code(std::errc::is_a_directory)};
    }
    const HANDLE sourceFile = calls_.Open(sourcePath.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (sourceFile == INVALID_HANDLE_VALUE) {
        return {LastWindowsError()};
    }

    const std::wstring directory = DirectoryOf(targetPath);
    std::wstring temporaryPath;
    HANDLE targetFile = INVALID_HANDLE_VALUE;
    std::error_code error;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && targetFile == INVALID_HANDLE_VALUE;
         ++attempt) {
        temporaryPath = Join(directory, Widen(NewTemporaryName()));
        targetFile = calls_.Open(temporaryPath.c_str(), GENERIC_WRITE, 0, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
        if (targetFile == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            error = WindowsError(code);
            if (code != ERROR_FILE_EXISTS) {
                break;
            }
        }
    }
    if (targetFile == INVALID_HANDLE_VALUE) {
        calls_.Close(sourceFile);
        return {error};
    }

    error = CopyData(sourceFile, targetFile);
    calls_.Close(sourceFile);
    // The data reaches the disk before the file takes the target's name, so the target
    // is the old file or the whole new one, whenever the power goes.
    if (!error && !calls_.Flush(targetFile)) {
        error = LastWindowsError();
    }
    if (!calls_.Close(targetFile) && !error) {
        error = LastWindowsError();
    }
    const bool replaced =
        !error && calls_.Attributes(targetPath.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!error && !calls_.Move(temporaryPath.c_str(), targetPath.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = LastWindowsError();
    }
    if (error) {
        calls_.Delete(temporaryPath.c_str());
    }
    return {error, !error && replaced};
}

std::error_code WindowsFileSystem::CopyData(HANDLE source, HANDLE target) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    for (;;) {
        if (cancelled_) {
            return std::make_error_code(std::errc::operation_canceled);
        }
        DWORD count = 0;
        if (!calls_.Read(source, buffer.get(), kBufferSize, count)) {
            return LastWindowsError();
        }
        if (count == 0) {
            return {};
        }
        for (DWORD done = 0; done < count;) {
            DWORD written = 0;
            if (!calls_.Write(target, buffer.get() + done, count - done, written)) {
                return LastWindowsError();
            }
            if (written == 0) {
                return WindowsError(ERROR_WRITE_FAULT);
            }
            done += written;
        }
    }
}

std::optional<BY_HANDLE_FILE_INFORMATION> WindowsFileSystem::Followed(const std::wstring& path) {
    // No access asked for: only the attributes are read. Backup semantics let a
    // directory be opened too.
    const HANDLE file =
        calls_.Open(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = calls_.Information(file, information);
    calls_.Close(file);
    if (!known) {
        return std::nullopt;
    }
    return information;
}

bool WindowsFileSystem::DirectoryExists(const Text& path) {
    const std::wstring windowsPath = WindowsPath(path);
    const DWORD attributes = calls_.Attributes(windowsPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return true;
    }
    const std::optional<BY_HANDLE_FILE_INFORMATION> target = Followed(windowsPath);
    return target && (target->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<DirectoryEntry> WindowsFileSystem::ListEntries(const Text& directory,
                                                           std::error_code& error) {
    std::vector<DirectoryEntry> listed;
    const std::wstring windowsDirectory = WindowsPath(directory);
    std::vector<WIN32_FIND_DATAW> entries;
    if (!calls_.ListDirectory(windowsDirectory.c_str(), entries)) {
        error = LastWindowsError();
        return listed;
    }
    error.clear();

    // A link (any reparse point) is one of the directory's files when it leads to the
    // same file as one of the directory's own entries; its target's name could be fooled
    // by "..", mounted folders or further links.
    std::set<FileIdentity> ownFiles;
    bool ownFilesKnown = false;
    const auto isOwnFile = [&](const BY_HANDLE_FILE_INFORMATION& target) {
        if (!ownFilesKnown) {
            ownFilesKnown = true;
            for (const WIN32_FIND_DATAW& entry : entries) {
                if (IsDotEntry(entry) || !IsRegular(entry.dwFileAttributes) ||
                    (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                    continue;
                }
                if (const auto own = Followed(Join(windowsDirectory, entry.cFileName))) {
                    ownFiles.insert(IdentityOf(*own));
                }
            }
        }
        return ownFiles.count(IdentityOf(target)) > 0;
    };

    for (const WIN32_FIND_DATAW& entry : entries) {
        if (IsDotEntry(entry) || (entry.dwFileAttributes & kUnlisted) != 0) {
            continue;
        }
        EntryKind kind = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                             ? EntryKind::Directory
                         : IsRegular(entry.dwFileAttributes) ? EntryKind::File
                                                             : EntryKind::Other;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            const auto target = Followed(Join(windowsDirectory, entry.cFileName));
            if (!target) {
                kind = EntryKind::Other;
            } else if ((target->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                kind = EntryKind::Directory;
            } else if (!IsRegular(target->dwFileAttributes)) {
                kind = EntryKind::Other;
            } else {
                kind = isOwnFile(*target) ? EntryKind::File : EntryKind::LinkOutside;
            }
        }
        listed.push_back({Narrow(entry.cFileName), kind});
    }
    return listed;
}

std::unique_ptr<std::istream> WindowsFileSystem::OpenForReading(const Text& path,
                                                                std::error_code& error) {
    const std::wstring windowsPath = WindowsPath(path);
    const DWORD attributes = calls_.Attributes(windowsPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = LastWindowsError();
        return nullptr;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = std::make_error_code(std::errc::is_a_directory);
        return nullptr;
    }
    const HANDLE file = calls_.Open(windowsPath.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (file == INVALID_HANDLE_VALUE) {
        error = LastWindowsError();
        return nullptr;
    }
    error.clear();
    return std::make_unique<HandleInputStream>(calls_, file);
}

// Each copy was flushed before it took its name, and without administrator rights there
// is no flush of a whole volume: nothing is left to write.
FlushResult WindowsFileSystem::FlushFileSystemOf(const Text&) {
    return {};
}

int WindowsFileSystem::MostCopiesAtOnce() {
    // Handles are not counted against a small limit.
    return std::numeric_limits<int>::max();
}

std::error_code WindowsFileSystem::RemoveStaleTemporaries(const Text& directory) {
    const std::wstring windowsDirectory = WindowsPath(directory);
    std::vector<WIN32_FIND_DATAW> entries;
    if (!calls_.ListDirectory(windowsDirectory.c_str(), entries)) {
        return LastWindowsError();
    }
    std::error_code firstError;
    for (const WIN32_FIND_DATAW& entry : entries) {
        if (!IsTemporaryName(Narrow(entry.cFileName)) || !IsRegular(entry.dwFileAttributes)) {
            continue;
        }
        // Gone meanwhile is as good as removed.
        if (!calls_.Delete(Join(windowsDirectory, entry.cFileName).c_str()) &&
            GetLastError() != ERROR_FILE_NOT_FOUND && !firstError) {
            firstError = LastWindowsError();
        }
    }
    return firstError;
}

std::error_code WindowsFileSystem::LockInstallationInto(const Text& /*gameDirectory*/,
                                                        const std::function<void()>& /*waiting*/) {
    // Not yet: two installers into one game are not held apart on Windows.
    return {};
}

}  // namespace cg
