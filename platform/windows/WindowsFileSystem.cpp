#include "platform/windows/WindowsFileSystem.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string_view>
#include <tuple>

#include "platform/CopyErrors.h"
#include "platform/TemporaryName.h"
#include "platform/windows/HandleInputStream.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsError.h"
#include "text/Printable.h"

#include <winioctl.h>

namespace cg {

namespace {

constexpr DWORD kBufferSize = 1024 * 1024;

// How often a waiting installation asks again for the game directory's lock.
constexpr DWORD kLockRetryMilliseconds = 50;

// Listed names leave out what Explorer hides by default.
constexpr DWORD kUnlisted = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

std::wstring WindowsPath(const Text& path) {
    std::wstring wide = Widen(path);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

bool StartsWith(std::wstring_view text, std::wstring_view start) {
    return text.substr(0, start.size()) == start;
}

bool IsDriveLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// The current directory as a full path, or the one of the drive or the root of the
// current drive; none of these texts can name a device.
std::wstring FullPathOf(const wchar_t* relative) {
    std::wstring full(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(relative, static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

// The path in the file namespace ("\\?\C:\..." or "\\?\UNC\server\share\..."), so that
// no name reaches a device (COM1, AUX, CON, NUL) and no length limit applies. Since that
// namespace takes names as they are, the path is first made what Windows makes of it:
// full, without "." and "..", one trailing dot gone from a directory's name and every
// trailing dot and blank from the last component. A NUL ends no path: it names nothing.
std::wstring FilePath(const Text& path) {
    std::wstring wide = WindowsPath(path);
    if (wide.find(L'\0') != std::wstring::npos) {
        return {};
    }
    if (StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\\\.\\")) {
        return L"\\\\?\\" + wide.substr(4);
    }
    std::wstring root;
    std::wstring_view rest;
    if (StartsWith(wide, L"\\\\")) {
        // A share's root is its server and share name.
        const std::size_t server = wide.find(L'\\', 2);
        const std::size_t share =
            server == std::wstring::npos ? server : wide.find(L'\\', server + 1);
        root = L"\\\\?\\UNC\\" + wide.substr(2, share == std::wstring::npos ? share : share - 2);
        rest = share == std::wstring::npos ? std::wstring_view()
                                           : std::wstring_view(wide).substr(share);
    } else if (wide.size() >= 3 && IsDriveLetter(wide[0]) && wide[1] == L':' && wide[2] == L'\\') {
        root = L"\\\\?\\" + wide.substr(0, 2);
        rest = std::wstring_view(wide).substr(2);
    } else {
        // Relative to the current directory, the drive's or the current drive's root.
        const bool onDrive = wide.size() >= 2 && IsDriveLetter(wide[0]) && wide[1] == L':';
        const std::wstring base = onDrive ? FullPathOf((wide.substr(0, 2) + L".").c_str())
                                  : StartsWith(wide, L"\\") ? FullPathOf(L"\\")
                                                            : FullPathOf(L".");
        if (base.empty()) {
            return {};
        }
        return FilePath(Narrow(base + L"\\" + wide.substr(onDrive ? 2 : 0)));
    }
    std::vector<std::wstring_view> components;
    while (!rest.empty()) {
        rest.remove_prefix(1);
        const std::size_t end = std::min(rest.find(L'\\'), rest.size());
        std::wstring_view component = rest.substr(0, end);
        const bool last = end == rest.size();
        rest.remove_prefix(end);
        if (component.empty() || component == L".") {
            continue;
        }
        if (component == L"..") {
            if (!components.empty()) {
                components.pop_back();
            }
            continue;
        }
        if (last) {
            while (!component.empty() && (component.back() == L'.' || component.back() == L' ')) {
                component.remove_suffix(1);
            }
        } else if (component.back() == L'.') {
            component.remove_suffix(1);
        }
        if (!component.empty()) {
            components.push_back(component);
        }
    }
    std::wstring file = root;
    for (const std::wstring_view component : components) {
        file += L'\\';
        file += component;
    }
    // A drive's root ends in its separator: without one it names the volume itself.
    if (components.empty()) {
        file += L'\\';
    }
    return file;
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

std::uint64_t SizeOf(DWORD high, DWORD low) {
    return (std::uint64_t{high} << 32) | low;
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

WindowsFileSystem::WindowsFileSystem(FileCalls& calls, std::ostream& diagnostics)
    : calls_(calls), diagnostics_(diagnostics) {}

WindowsFileSystem::~WindowsFileSystem() {
    FinishCopies();
    if (lock_ != nullptr) {
        calls_.Close(lock_);
    }
}

std::optional<std::string> WindowsFileSystem::ToHostPath(const Text& path) {
    return Narrow(WindowsPath(path));
}

bool WindowsFileSystem::FileExists(const Text& path) {
    const DWORD attributes = calls_.Attributes(FilePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && IsRegular(attributes);
}

std::optional<FileStatus> WindowsFileSystem::StatusOf(const Text& path, std::error_code& error) {
    FileStamp stamp;
    if (!calls_.PathStamp(FilePath(path).c_str(), stamp)) {
        error = LastWindowsError();
        return std::nullopt;
    }
    if (!IsRegular(stamp.attributes)) {
        error = std::make_error_code((stamp.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                         ? std::errc::is_a_directory
                                         : std::errc::invalid_argument);
        return std::nullopt;
    }
    error.clear();
    FileStatus status{stamp.size, {}};
    // FAT keeps no change time: there nothing tells one version of a file from another.
    if (stamp.change.dwLowDateTime != 0 || stamp.change.dwHighDateTime != 0) {
        for (const FILETIME& time : {stamp.creation, stamp.lastWrite, stamp.change}) {
            const std::uint64_t ticks =
                (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
            status.identity += (status.identity.empty() ? "" : ":") + std::to_string(ticks);
        }
    }
    return status;
}

std::error_code WindowsFileSystem::CreateDirectory(const Text& path) {
    if (!calls_.MakeDirectory(FilePath(path).c_str())) {
        return LastWindowsError();
    }
    return {};
}

void WindowsFileSystem::CancelCopies() {
    cancelled_ = true;
    // The program is about to end: the last copy under way removes the folders, or this.
    std::lock_guard lock(copiesMutex_);
    if (copiesUnderWay_ == 0) {
        RemoveTemporaryFolders();
    }
}

std::optional<std::uintmax_t> WindowsFileSystem::FreeSpace(const Text& directory) {
    std::uint64_t free = 0;
    if (!calls_.FreeSpace(FilePath(directory).c_str(), free)) {
        return std::nullopt;
    }
    return free;
}

bool WindowsFileSystem::OnRotatingDisk(const Text& directory) {
    std::wstring volume;
    // Shares and folders that a volume is mounted on do not open as a drive: not told.
    if (!calls_.VolumePath(FilePath(directory).c_str(), volume)) {
        return false;
    }
    if (StartsWith(volume, L"\\\\?\\")) {
        volume.erase(0, 4);
    }
    if (!IsDriveRoot(volume)) {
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

// Counts a write through a temporary as under way, so that the temporaries' folders
// outlive it.
class WindowsFileSystem::UnderWay {
  public:
    explicit UnderWay(WindowsFileSystem& files) : files_(files) {
        std::lock_guard lock(files_.copiesMutex_);
        cancelledBefore_ = files_.cancelled_;
        ++files_.copiesUnderWay_;
    }
    ~UnderWay() {
        std::lock_guard lock(files_.copiesMutex_);
        if (--files_.copiesUnderWay_ == 0 && files_.cancelled_) {
            files_.RemoveTemporaryFolders();
        }
    }
    UnderWay(const UnderWay&) = delete;
    UnderWay& operator=(const UnderWay&) = delete;

    // Whether the program was about to end before the write began.
    bool CancelledBefore() const { return cancelledBefore_; }

  private:
    WindowsFileSystem& files_;
    bool cancelledBefore_ = false;
};

CopyResult WindowsFileSystem::CopyFile(const Text& source, const Text& target) {
    const UnderWay underWay(*this);
    if (underWay.CancelledBefore()) {
        return {std::make_error_code(std::errc::operation_canceled)};
    }
    return Copy(source, target);
}

CopyResult WindowsFileSystem::Copy(const Text& source, const Text& target) {
    const std::wstring sourcePath = FilePath(source);
    const std::wstring targetPath = FilePath(target);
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
    FileStamp before;
    if (const std::error_code refused = CheckOpenedSource(sourceFile, sourcePath, before)) {
        calls_.Close(sourceFile);
        return {refused};
    }

    std::wstring temporaryPath;
    HANDLE targetFile = INVALID_HANDLE_VALUE;
    if (const std::error_code unmade = CreateTemporaryFor(targetPath, temporaryPath, targetFile)) {
        calls_.Close(sourceFile);
        return {unmade};
    }
    std::uint64_t copied = 0;
    std::error_code error = CopyData(sourceFile, targetFile, copied);
    calls_.Close(sourceFile);
    if (!error && !calls_.Flush(targetFile)) {
        error = LastWindowsError();
    }
    // A pack file rewritten, cut short or replaced meanwhile gives a copy of neither version.
    if (!error && (copied != before.size || !StillThere(sourcePath, before))) {
        error = CopyError::SourceChanged;
    }
    return TakeTargetName(targetFile, temporaryPath, targetPath, error);
}

std::error_code WindowsFileSystem::CreateTemporaryFor(const std::wstring& targetPath,
                                                      std::wstring& temporaryPath, HANDLE& file) {
    std::wstring folder;
    if (const std::error_code unmade = TemporaryFolderIn(DirectoryOf(targetPath), folder)) {
        return unmade;
    }
    std::error_code error;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temporaryPath = Join(folder, Widen(NewTemporaryName()));
        // Renamed through its own handle: no second open, no second lookup of its name.
        file = calls_.Open(temporaryPath.c_str(), GENERIC_WRITE | DELETE, 0, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
        if (file != INVALID_HANDLE_VALUE) {
            return {};
        }
        const DWORD code = GetLastError();
        error = WindowsError(code);
        if (code != ERROR_FILE_EXISTS) {
            break;
        }
    }
    return error;
}

CopyResult WindowsFileSystem::TakeTargetName(HANDLE file, const std::wstring& temporaryPath,
                                             const std::wstring& targetPath,
                                             std::error_code error) {
    // The data reached the disk before the file takes the target's name, so the target
    // is the old file or the whole new one, whenever the power goes. A name the directory
    // lacks costs Wine a read of the whole directory, so a new file's name is looked up
    // only by the rename that gives it; a file to replace is found by its exact name at once.
    bool replaced = false;
    if (!error && !calls_.Rename(file, targetPath.c_str(), false)) {
        const DWORD code = GetLastError();
        replaced = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
        if (!replaced || !calls_.Rename(file, targetPath.c_str(), true)) {
            error = replaced ? LastWindowsError() : WindowsError(code);
        }
    }
    // The flush told every write error: closing can tell nothing more.
    calls_.Close(file);
    if (error) {
        calls_.Delete(temporaryPath.c_str());
    }
    return {error, !error && replaced};
}

std::error_code WindowsFileSystem::TemporaryFolderIn(const std::wstring& directory,
                                                     std::wstring& folder) {
    std::lock_guard lock(copiesMutex_);
    if (const auto found = folders_.find(directory); found != folders_.end()) {
        folder = found->second;
        return {};
    }
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        folder = Join(directory, Widen(NewTemporaryName()));
        if (!calls_.MakeDirectory(folder.c_str())) {
            const DWORD code = GetLastError();
            if (code == ERROR_ALREADY_EXISTS) {
                continue;
            }
            return WindowsError(code);
        }
        folders_.emplace(directory, folder);
        return {};
    }
    return WindowsError(ERROR_ALREADY_EXISTS);
}

void WindowsFileSystem::FinishPendingWork() {
    std::lock_guard lock(copiesMutex_);
    if (copiesUnderWay_ == 0) {
        RemoveTemporaryFolders();
    }
}

void WindowsFileSystem::FinishCopies() {
    std::lock_guard lock(copiesMutex_);
    RemoveTemporaryFolders();
    finalFolders_.clear();
}

void WindowsFileSystem::RemoveTemporaryFolders() {
    // One that a copy could not empty is a stale temporary for the next run.
    for (const auto& [directory, folder] : folders_) {
        calls_.RemoveDirectory(folder.c_str());
    }
    folders_.clear();
}

std::error_code WindowsFileSystem::CheckOpenedSource(HANDLE file, const std::wstring& path,
                                                     FileStamp& stamp) {
    if (calls_.FileType(file) != FILE_TYPE_DISK) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (!calls_.Stamp(file, stamp)) {
        return LastWindowsError();
    }
    if ((stamp.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    // What the name opened, not what it says: a link (a symbolic link or junction, or a
    // Unix link under Wine) to a file elsewhere leads out of the pack.
    std::wstring opened;
    if (!calls_.FinalPath(file, opened)) {
        return LastWindowsError();
    }
    const std::optional<std::wstring> folder = FinalPathOfFolder(DirectoryOf(path));
    if (!folder) {
        return LastWindowsError();
    }
    if (DirectoryOf(opened) != *folder) {
        return CopyError::LinksOutside;
    }
    return {};
}

std::error_code WindowsFileSystem::CopyData(HANDLE source, HANDLE target, std::uint64_t& copied) {
    // One buffer for each copy thread, kept: memory of this size is mapped afresh for each
    // allocation, and each unmapping interrupts every thread of the program.
    thread_local const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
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
        if (const std::error_code unwritten = WriteAll(target, {buffer.get(), count})) {
            return unwritten;
        }
        copied += count;
    }
}

std::error_code WindowsFileSystem::WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kBufferSize));
        if (!calls_.Write(file, bytes.data(), size, written)) {
            return LastWindowsError();
        }
        if (written == 0) {
            return WindowsError(ERROR_WRITE_FAULT);
        }
        bytes.remove_prefix(written);
    }
    return {};
}

// Another file at the path, or the same one written meanwhile, has another change time: the
// path's attributes tell, without opening it.
bool WindowsFileSystem::StillThere(const std::wstring& path, const FileStamp& stamp) {
    FileStamp now;
    return calls_.PathStamp(path.c_str(), now) && now.size == stamp.size &&
           CompareFileTime(&now.lastWrite, &stamp.lastWrite) == 0 &&
           CompareFileTime(&now.change, &stamp.change) == 0;
}

std::optional<std::wstring> WindowsFileSystem::FinalPathOfFolder(const std::wstring& directory) {
    {
        std::lock_guard lock(copiesMutex_);
        if (const auto found = finalFolders_.find(directory); found != finalFolders_.end()) {
            return found->second;
        }
    }
    const HANDLE file =
        calls_.Open(directory.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::wstring final;
    const bool known = calls_.FinalPath(file, final);
    const DWORD error = GetLastError();
    calls_.Close(file);
    if (!known) {
        SetLastError(error);
        return std::nullopt;
    }
    std::lock_guard lock(copiesMutex_);
    finalFolders_.emplace(directory, final);
    return final;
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
    const std::wstring windowsPath = FilePath(path);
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
    const std::wstring windowsDirectory = FilePath(directory);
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
        // A leading dot hides a name, as under Wine and Unix: the installer's own folders
        // and temporaries among them.
        if (entry.cFileName[0] == L'.' || (entry.dwFileAttributes & kUnlisted) != 0) {
            continue;
        }
        EntryKind kind = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                             ? EntryKind::Directory
                         : IsRegular(entry.dwFileAttributes) ? EntryKind::File
                                                             : EntryKind::Other;
        std::uint64_t size = SizeOf(entry.nFileSizeHigh, entry.nFileSizeLow);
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
                size = SizeOf(target->nFileSizeHigh, target->nFileSizeLow);
            }
        }
        listed.push_back({Narrow(entry.cFileName), kind, kind == EntryKind::File ? size : 0});
    }
    return listed;
}

std::unique_ptr<std::istream> WindowsFileSystem::OpenForReading(const Text& path,
                                                                std::error_code& error) {
    const std::wstring windowsPath = FilePath(path);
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
    if (calls_.FileType(file) != FILE_TYPE_DISK) {
        calls_.Close(file);
        error = std::make_error_code(std::errc::invalid_argument);
        return nullptr;
    }
    error.clear();
    return std::make_unique<HandleInputStream>(calls_, file);
}

// Each copy was flushed before it took its name, and without administrator rights there
// is no flush of a whole volume: nothing is left to write.
FlushResult WindowsFileSystem::FlushFileSystemOf(const Text&) {
    FinishCopies();
    return {};
}

int WindowsFileSystem::MostCopiesAtOnce() {
    // Handles are not counted against a small limit.
    return std::numeric_limits<int>::max();
}

std::error_code WindowsFileSystem::RemoveStaleTemporaries(const Text& directory) {
    const std::wstring windowsDirectory = FilePath(directory);
    std::vector<WIN32_FIND_DATAW> entries;
    if (!calls_.ListDirectory(windowsDirectory.c_str(), entries)) {
        return LastWindowsError();
    }
    std::error_code firstError;
    const auto keep = [&firstError](bool removed) {
        // Gone meanwhile is as good as removed.
        if (!removed && GetLastError() != ERROR_FILE_NOT_FOUND &&
            GetLastError() != ERROR_PATH_NOT_FOUND && !firstError) {
            firstError = LastWindowsError();
        }
    };
    std::set<std::wstring> ours;
    {
        std::lock_guard lock(copiesMutex_);
        for (const auto& [inDirectory, folder] : folders_) {
            ours.insert(folder);
        }
    }
    for (const WIN32_FIND_DATAW& entry : entries) {
        const std::wstring path = Join(windowsDirectory, entry.cFileName);
        // This run's own folder (made by a record written before) is in use, not stale.
        if (!IsTemporaryName(Narrow(entry.cFileName)) || ours.count(path) > 0) {
            continue;
        }
        if (IsRegular(entry.dwFileAttributes)) {
            keep(calls_.Delete(path.c_str()));
        } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                   (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            // A folder of temporaries that a killed run left: only temporaries of ours are
            // removed from it, and it only once empty.
            if (const std::error_code inner = RemoveStaleTemporaries(Narrow(path))) {
                firstError = firstError ? firstError : inner;
            } else {
                keep(calls_.RemoveDirectory(path.c_str()) || GetLastError() == ERROR_DIR_NOT_EMPTY);
            }
        }
    }
    return firstError;
}

std::error_code WindowsFileSystem::LockInstallationInto(const Text& gameDirectory,
                                                        const std::function<void()>& waiting) {
    // A lock of our own from before would make us wait for ourselves.
    if (lock_ != nullptr) {
        calls_.Close(lock_);
        lock_ = nullptr;
    }
    // Named after the directory itself (its volume and its index there), whatever path
    // leads to it; in the global namespace, so that other users' sessions are held off too.
    const std::optional<BY_HANDLE_FILE_INFORMATION> directory = Followed(FilePath(gameDirectory));
    if (!directory) {
        return LastWindowsError();
    }
    wchar_t name[64] = {};
    swprintf(name, std::size(name), L"Global\\cginstall-%08lx-%08lx%08lx",
             directory->dwVolumeSerialNumber, directory->nFileIndexHigh, directory->nFileIndexLow);
    // The reason is kept at once: writing the message sets the thread's last error.
    HANDLE lock = TryLock(name);
    DWORD reason = lock == nullptr ? GetLastError() : ERROR_SUCCESS;
    // Another user's object may not even be opened.
    const auto held = [&] {
        return reason == ERROR_ALREADY_EXISTS || reason == ERROR_ACCESS_DENIED;
    };
    if (held()) {
        diagnostics_ << "cginstall: another installation into " << Printable(gameDirectory)
                     << " is running; waiting for it to end\n"
                     << std::flush;
        // Asked again and again, so that the window goes on answering meanwhile.
        while (held() && !cancelled_) {
            waiting();
            Sleep(kLockRetryMilliseconds);
            lock = TryLock(name);
            reason = lock == nullptr ? GetLastError() : ERROR_SUCCESS;
        }
        if (lock == nullptr && cancelled_) {
            return std::make_error_code(std::errc::operation_canceled);
        }
    }
    if (lock == nullptr) {
        return WindowsError(reason);
    }
    lock_ = lock;
    return {};
}

HANDLE WindowsFileSystem::TryLock(const std::wstring& name) {
    const HANDLE lock = calls_.NamedEvent(name.c_str());
    if (lock != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        calls_.Close(lock);
        SetLastError(ERROR_ALREADY_EXISTS);
        return nullptr;
    }
    return lock;
}

std::error_code WindowsFileSystem::LinkFile(const Text& existing, const Text& newName) {
    if (!calls_.Link(FilePath(existing).c_str(), FilePath(newName).c_str())) {
        return LastWindowsError();
    }
    return {};
}

std::error_code WindowsFileSystem::MoveFile(const Text& from, const Text& to) {
    const std::wstring target = FilePath(to);
    if (!calls_.Move(FilePath(from).c_str(), target.c_str())) {
        return ReplaceError(target, LastWindowsError());
    }
    return {};
}

std::error_code WindowsFileSystem::RemoveFile(const Text& path) {
    if (!calls_.Delete(FilePath(path).c_str())) {
        return LastWindowsError();
    }
    return {};
}

std::error_code WindowsFileSystem::RemoveDirectory(const Text& path) {
    const std::wstring directory = FilePath(path);
    {
        // The folder of earlier writes' temporaries is none of the caller's content, and
        // empty while no copy runs.
        std::lock_guard lock(copiesMutex_);
        if (const auto found = folders_.find(directory);
            found != folders_.end() && copiesUnderWay_ == 0) {
            calls_.RemoveDirectory(found->second.c_str());
            folders_.erase(found);
        }
    }
    if (!calls_.RemoveDirectory(directory.c_str())) {
        return LastWindowsError();
    }
    return {};
}

std::error_code WindowsFileSystem::WriteFile(const Text& path, std::string_view bytes) {
    const UnderWay underWay(*this);
    const std::wstring targetPath = FilePath(path);
    std::wstring temporaryPath;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (const std::error_code unmade = CreateTemporaryFor(targetPath, temporaryPath, file)) {
        return unmade;
    }
    std::error_code error = WriteAll(file, bytes);
    if (!error && !calls_.Flush(file)) {
        error = LastWindowsError();
    }
    error = TakeTargetName(file, temporaryPath, targetPath, error).error;
    return error ? ReplaceError(targetPath, error) : error;
}

std::error_code WindowsFileSystem::ReplaceError(const std::wstring& targetPath,
                                                std::error_code error) {
    const DWORD attributes = calls_.Attributes(targetPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    return error;
}

}  // namespace cg
